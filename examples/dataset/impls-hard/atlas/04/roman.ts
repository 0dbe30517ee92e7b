const PAIRS: [number, string][] = [
  [1000, "M"], [900, "CM"], [500, "D"], [400, "CD"], [100, "C"], [90, "XC"],
  [50, "L"], [40, "XL"], [10, "X"], [9, "IX"], [5, "V"], [4, "IV"], [1, "I"],
];

export const intToRoman = (n: number): string =>
  PAIRS.reduce((acc, [value, symbol]) => {
    const count = Math.floor(n / value);
    n %= value;
    return acc + symbol.repeat(count);
  }, "");

export function romanToInt(s: string): number {
  const values: Record<string, number> = { I: 1, V: 5, X: 10, L: 50, C: 100, D: 500, M: 1000 };
  return [...s].reduce((total, ch, i) => {
    const v = values[ch];
    const next = values[s[i + 1]] ?? 0;
    return total + (next > v ? -v : v);
  }, 0);
}
