/** Durations such as "1h30m" or "2d 4h" in seconds. */
const FACTORS = { d: 24 * 60 * 60, h: 60 * 60, m: 60, s: 1 } as const;
type UnitName = keyof typeof FACTORS;

export class DurationError extends Error {}

export function durationSeconds(text: string): number {
  const token = /\s*(\d+)\s*([dhms])\s*/iy;
  let total = 0;
  let pos = 0;
  while (pos < text.length) {
    token.lastIndex = pos;
    const match = token.exec(text);
    if (!match) throw new DurationError(`unexpected input at ${pos}: ${text.slice(pos)}`);
    total += Number(match[1]) * FACTORS[match[2].toLowerCase() as UnitName];
    pos = token.lastIndex;
  }
  if (pos === 0) throw new DurationError("empty duration");
  return total;
}
