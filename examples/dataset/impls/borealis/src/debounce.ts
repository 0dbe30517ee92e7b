export class Debouncer {
  private timerId: number | null = null;

  constructor(private func: (...args: unknown[]) => void, private waitMs: number) {}

  call(...args: unknown[]): void {
    if (this.timerId !== null) {
      clearTimeout(this.timerId);
    }
    this.timerId = setTimeout(() => {
      this.timerId = null;
      this.func(...args);
    }, this.waitMs) as unknown as number;
  }

  cancel(): void {
    if (this.timerId !== null) {
      clearTimeout(this.timerId);
      this.timerId = null;
    }
  }
}

export function debounce(func: (...args: unknown[]) => void, waitMs: number): Debouncer {
  return new Debouncer(func, waitMs);
}
