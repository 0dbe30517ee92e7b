"""Group a sequence by a key function, keeping first-seen key order."""
from itertools import groupby
from typing import Callable, Dict, Hashable, Iterable, List, TypeVar

T = TypeVar("T")


def group_by(items: Iterable[T], key: Callable[[T], Hashable]) -> Dict[Hashable, List[T]]:
    indexed = list(enumerate(items))
    first_seen: Dict[Hashable, int] = {}
    for position, item in indexed:
        first_seen.setdefault(key(item), position)
    ordered = sorted(indexed, key=lambda pair: (first_seen[key(pair[1])], pair[0]))
    return {k: [item for _, item in group] for k, group in groupby(ordered, key=lambda pair: key(pair[1]))}
