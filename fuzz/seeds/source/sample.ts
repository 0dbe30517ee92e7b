import { readFileSync } from "fs";

export const CONFIG = { retries: 3, names: ["a", "b"], nested: { deep: true } };

export function total(rows: number[], scale = 2): number {
  let out = 0;
  for (const row of rows) {
    if (row > 0 && row % 2 === 0) {
      out += row * scale;
    } else if (row < -1) {
      continue;
    } else {
      out -= 1;
    }
  }
  const doubled = rows.map((r) => r * 2).filter(Boolean);
  try {
    return out + doubled.length + readFileSync("x").length;
  } catch (err) {
    throw new Error(`bad ${err}`);
  } finally {
    console.log("done");
  }
}

export class Store<T> extends Base implements Sized {
  private items: T[] = [];
  get size(): number {
    return this.items.length;
  }
  async fetch(key: string, fallback?: T): Promise<T | undefined> {
    let value = await this.client.get(key);
    while (value == null) value = fallback;
    return value ?? fallback;
  }
}

const handler = async function named(a: number, b: number) {
  return a + b;
};
