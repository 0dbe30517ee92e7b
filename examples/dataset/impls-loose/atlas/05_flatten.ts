type Nested = { [key: string]: unknown };

export function flattenDict(data: Nested, sep = ".", prefix = ""): Record<string, unknown> {
  return Object.entries(data).reduce<Record<string, unknown>>((flat, [key, value]) => {
    const path = prefix ? `${prefix}${sep}${key}` : key;
    const isObj = value !== null && typeof value === "object" && !Array.isArray(value);
    if (isObj && Object.keys(value as Nested).length > 0) {
      Object.assign(flat, flattenDict(value as Nested, sep, path));
    } else {
      flat[path] = value;
    }
    return flat;
  }, {});
}
