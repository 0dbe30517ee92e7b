// Minimal path router for the single-page shop.
type Params = Record<string, string>;
type Handler = (params: Params) => void;

interface Route {
  pattern: RegExp;
  keys: string[];
  handler: Handler;
}

const routes: Route[] = [];

export function route(path: string, handler: Handler): void {
  const keys: string[] = [];
  const pattern = path.replace(/:([a-zA-Z]+)/g, (_, key: string) => {
    keys.push(key);
    return "([^/]+)";
  });
  routes.push({ pattern: new RegExp(`^${pattern}/?$`), keys, handler });
}

export function dispatch(pathname: string): boolean {
  for (const r of routes) {
    const match = r.pattern.exec(pathname);
    if (!match) continue;
    const params: Params = {};
    r.keys.forEach((key, i) => (params[key] = decodeURIComponent(match[i + 1])));
    r.handler(params);
    return true;
  }
  return false;
}
