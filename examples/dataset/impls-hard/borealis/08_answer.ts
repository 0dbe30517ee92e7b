export function bucketBy<T>(items: T[], keyFunction: (item: T) => string): { [key: string]: T[] } {
  const result: { [key: string]: T[] } = {};
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    const groupKey = keyFunction(item);
    if (result[groupKey] === undefined) {
      result[groupKey] = [];
    }
    result[groupKey].push(item);
  }
  return result;
}
