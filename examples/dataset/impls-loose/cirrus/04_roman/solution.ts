/** Roman numerals between 1 and 3999. */
const NUMERALS: ReadonlyArray<readonly [string, number]> = [
  ["M", 1000], ["CM", 900], ["D", 500], ["CD", 400], ["C", 100], ["XC", 90],
  ["L", 50], ["XL", 40], ["X", 10], ["IX", 9], ["V", 5], ["IV", 4], ["I", 1],
];
const LOOKUP = new Map(NUMERALS);

export function toRoman(n: number): string {
  if (!Number.isInteger(n) || n <= 0 || n >= 4000) throw new RangeError(`${n} is out of range`);
  const pieces: string[] = [];
  for (const [name, value] of NUMERALS) {
    while (n >= value) {
      pieces.push(name);
      n -= value;
    }
  }
  return pieces.join("");
}

export function fromRoman(s: string): number {
  let total = 0;
  let i = 0;
  while (i < s.length) {
    const pair = s.slice(i, i + 2);
    const step = pair.length === 2 && LOOKUP.has(pair) ? 2 : 1;
    total += LOOKUP.get(s.slice(i, i + step)) ?? NaN;
    i += step;
  }
  if (Number.isNaN(total) || toRoman(total) !== s) throw new Error(`not a canonical numeral: ${s}`);
  return total;
}
