export function restockLevels(items: Map<string, number>, minimum: number, batch: number): Map<string, number> {
  const orders = new Map<string, number>();
  for (const [name, count] of items) {
    if (count < minimum) {
      const missing = minimum - count;
      const batches = Math.ceil(missing / batch);
      orders.set(name, batches * batch);
    }
  }
  return orders;
}
