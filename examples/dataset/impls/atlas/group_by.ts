export const groupBy = <T, K extends PropertyKey>(items: T[], key: (item: T) => K): Record<K, T[]> =>
  items.reduce((groups, item) => {
    const k = key(item);
    (groups[k] ||= []).push(item);
    return groups;
  }, {} as Record<K, T[]>);
