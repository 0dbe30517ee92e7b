export class LRUCache<K, V> {
  private readonly data = new Map<K, V>();

  constructor(private readonly capacity: number) {}

  get(key: K): V | undefined {
    if (!this.data.has(key)) return undefined;
    const value = this.data.get(key) as V;
    this.data.delete(key);
    this.data.set(key, value);
    return value;
  }

  put(key: K, value: V): void {
    this.data.delete(key);
    this.data.set(key, value);
    if (this.data.size > this.capacity) {
      this.data.delete(this.data.keys().next().value as K);
    }
  }
}
