export function flattenObject(data: { [key: string]: any }, sep: string = "."): { [key: string]: any } {
  const result: { [key: string]: any } = {};
  const stack: Array<[string, { [key: string]: any }]> = [["", data]];
  while (stack.length > 0) {
    const [prefix, current] = stack.pop()!;
    for (const key of Object.keys(current)) {
      const value = current[key];
      let path: string;
      if (prefix === "") {
        path = key;
      } else {
        path = prefix + sep + key;
      }
      if (typeof value === "object" && value !== null && !Array.isArray(value) && Object.keys(value).length > 0) {
        stack.push([path, value]);
      } else {
        result[path] = value;
      }
    }
  }
  return result;
}
