/** Merge overlapping closed intervals. */
export interface Interval {
  readonly start: number;
  readonly end: number;
}

const overlaps = (a: Interval, b: Interval): boolean => b.start <= a.end;

export function mergeIntervals(input: ReadonlyArray<Interval>): Interval[] {
  if (input.some((iv) => iv.start > iv.end)) throw new RangeError("interval with start after end");
  const sorted = [...input].sort((a, b) => a.start - b.start || a.end - b.end);
  const merged: Interval[] = [];
  for (const iv of sorted) {
    const last = merged.at(-1);
    if (last !== undefined && overlaps(last, iv)) {
      merged[merged.length - 1] = { start: last.start, end: Math.max(last.end, iv.end) };
    } else {
      merged.push({ ...iv });
    }
  }
  return merged;
}
