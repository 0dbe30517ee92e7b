"""Flatten nested mappings into dotted keys."""
from typing import Any, Iterator, Mapping, Tuple


def _walk(node: Mapping[str, Any], path: Tuple[str, ...]) -> Iterator[Tuple[Tuple[str, ...], Any]]:
    for key, value in node.items():
        here = path + (str(key),)
        if isinstance(value, Mapping) and len(value) > 0:
            yield from _walk(value, here)
        else:
            yield here, value


def flatten_dict(data: Mapping[str, Any], sep: str = ".") -> dict:
    if not sep:
        raise ValueError("separator must not be empty")
    return {sep.join(path): value for path, value in _walk(data, ())}
