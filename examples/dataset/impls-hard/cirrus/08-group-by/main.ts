/** Group a list by a key function, keeping first-seen key order. */
export function bucketBy<T, K>(items: Iterable<T>, key: (item: T) => K): Map<K, T[]> {
  const groups = new Map<K, T[]>();
  for (const item of items) {
    const k = key(item);
    const bucket = groups.get(k);
    if (bucket) bucket.push(item);
    else groups.set(k, [item]);
  }
  return groups;
}

export const groupByToObject = <T>(items: T[], key: (item: T) => string): Record<string, T[]> =>
  Object.fromEntries(bucketBy(items, key));
