"""A least-recently-used cache with a fixed capacity."""
from typing import Dict, Generic, Hashable, List, Optional, TypeVar

V = TypeVar("V")


class LRUCache(Generic[V]):
    def __init__(self, capacity: int) -> None:
        if capacity <= 0:
            raise ValueError("capacity must be positive")
        self._capacity = capacity
        self._values: Dict[Hashable, V] = {}
        self._order: List[Hashable] = []

    def _touch(self, key: Hashable) -> None:
        if key in self._order:
            self._order.remove(key)
        self._order.append(key)

    def get(self, key: Hashable, default: Optional[V] = None) -> Optional[V]:
        if key not in self._values:
            return default
        self._touch(key)
        return self._values[key]

    def put(self, key: Hashable, value: V) -> None:
        self._values[key] = value
        self._touch(key)
        while len(self._order) > self._capacity:
            evicted = self._order.pop(0)
            self._values.pop(evicted, None)

    def __len__(self) -> int:
        return len(self._values)
