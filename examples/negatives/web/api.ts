// Thin client for the inventory HTTP API with retries on 5xx answers.
export interface ApiOptions {
  baseUrl: string;
  retries?: number;
  token?: string;
}

export class ApiError extends Error {
  constructor(public readonly status: number, message: string) {
    super(message);
  }
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function request<T>(opts: ApiOptions, path: string, init: RequestInit = {}): Promise<T> {
  const headers = new Headers(init.headers);
  if (opts.token) headers.set("Authorization", `Bearer ${opts.token}`);
  for (let attempt = 0; ; attempt++) {
    const res = await fetch(new URL(path, opts.baseUrl), { ...init, headers });
    if (res.ok) return (await res.json()) as T;
    if (res.status < 500 || attempt >= (opts.retries ?? 2)) {
      throw new ApiError(res.status, await res.text());
    }
    await sleep(200 * 2 ** attempt);
  }
}

export const fetchProduct = (opts: ApiOptions, sku: string) =>
  request<{ sku: string; name: string; price: string }>(opts, `/products/${encodeURIComponent(sku)}`);
