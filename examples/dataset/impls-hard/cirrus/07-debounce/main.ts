/** Debounce calls: only the last call within the quiet period runs. */
export interface Debounced<A extends unknown[]> {
  (...args: A): Promise<void>;
  cancel(): void;
}

export function delayCalls<A extends unknown[]>(action: (...args: A) => unknown, delayMs: number): Debounced<A> {
  let handle: ReturnType<typeof setTimeout> | null = null;
  let settle: (() => void) | null = null;
  const run = ((...args: A) =>
    new Promise<void>((resolve) => {
      if (handle !== null) clearTimeout(handle);
      settle?.();
      settle = resolve;
      handle = setTimeout(() => {
        handle = null;
        settle = null;
        Promise.resolve(action(...args)).then(() => resolve());
      }, delayMs);
    })) as Debounced<A>;
  run.cancel = () => {
    if (handle !== null) clearTimeout(handle);
    handle = null;
  };
  return run;
}
