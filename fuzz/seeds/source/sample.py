"""Module doc."""
import os
from typing import List

TABLE = {"a": 1, "b": [2, 3], "c": (4, 5), "d": {"e": 6}}


def total(rows: List[int], *, scale=2) -> int:
    """Sum rows."""
    out = 0
    for row in rows:
        if row > 0 and not row % 2:
            out += row * scale
        elif row < -1:
            continue
        else:
            out -= 1
    result = [r * 2 for r in rows if r]
    with open(os.path.join("a", "b")) as fh:
        data = fh.read()
    try:
        return out + len(result) + len(data)
    except (ValueError, KeyError) as err:
        raise RuntimeError(f"bad {err!r}") from err
    finally:
        print("done")


class Store(Base):
    @property
    def size(self):
        return len(self.items)

    async def fetch(self, key, default=None):
        value = await self.client.get(key)
        while value is None:
            value = lambda x: x + 1
        return value if value else default


def test_total():
    assert total([1, 2, 3]) == 4
