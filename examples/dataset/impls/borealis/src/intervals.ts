export function mergeIntervals(intervals: Array<[number, number]>): Array<[number, number]> {
  if (intervals.length === 0) return [];
  const ordered = intervals.slice().sort((a, b) => a[0] - b[0]);
  const result: Array<[number, number]> = [];
  let currentStart = ordered[0][0];
  let currentEnd = ordered[0][1];
  for (let index = 1; index < ordered.length; index++) {
    const start = ordered[index][0];
    const end = ordered[index][1];
    if (start <= currentEnd) {
      if (end > currentEnd) currentEnd = end;
    } else {
      result.push([currentStart, currentEnd]);
      currentStart = start;
      currentEnd = end;
    }
  }
  result.push([currentStart, currentEnd]);
  return result;
}
