/** Flatten nested objects into dotted keys. */
type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

function isPlainObject(value: Json): value is { [key: string]: Json } {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function* walk(node: { [key: string]: Json }, path: string[]): Generator<[string[], Json]> {
  for (const [key, value] of Object.entries(node)) {
    const here = [...path, key];
    if (isPlainObject(value) && Object.keys(value).length > 0) yield* walk(value, here);
    else yield [here, value];
  }
}

export function flattenDict(data: { [key: string]: Json }, sep = "."): Record<string, Json> {
  if (!sep) throw new Error("separator must not be empty");
  const out: Record<string, Json> = {};
  for (const [path, value] of walk(data, [])) out[path.join(sep)] = value;
  return out;
}
