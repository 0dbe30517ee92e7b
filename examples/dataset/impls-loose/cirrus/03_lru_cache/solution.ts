/** A least-recently-used cache with a fixed capacity. */
export class LRUCache<K, V> {
  private readonly values: Record<string, V> = {};
  private order: K[] = [];

  constructor(private readonly capacity: number) {
    if (capacity <= 0) throw new RangeError("capacity must be positive");
  }

  private touch(key: K): void {
    this.order = this.order.filter((k) => k !== key);
    this.order.push(key);
  }

  public get(key: K): V | undefined {
    const slot = String(key);
    if (!(slot in this.values)) return undefined;
    this.touch(key);
    return this.values[slot];
  }

  public put(key: K, value: V): void {
    this.values[String(key)] = value;
    this.touch(key);
    while (this.order.length > this.capacity) {
      const evicted = this.order.shift() as K;
      delete this.values[String(evicted)];
    }
  }

  public get size(): number {
    return this.order.length;
  }
}
