"""Merge overlapping closed intervals."""
from dataclasses import dataclass
from typing import Iterable, List, Tuple


@dataclass(order=True)
class Interval:
    start: int
    end: int

    def overlaps(self, other: "Interval") -> bool:
        return other.start <= self.end

    def absorb(self, other: "Interval") -> None:
        self.end = max(self.end, other.end)


def coalesce_ranges(pairs: Iterable[Tuple[int, int]]) -> List[Tuple[int, int]]:
    intervals = sorted(Interval(*p) for p in pairs)
    if any(iv.start > iv.end for iv in intervals):
        raise ValueError("interval with start after end")
    merged: List[Interval] = []
    for iv in intervals:
        if merged and merged[-1].overlaps(iv):
            merged[-1].absorb(iv)
        else:
            merged.append(Interval(iv.start, iv.end))
    return [(iv.start, iv.end) for iv in merged]
