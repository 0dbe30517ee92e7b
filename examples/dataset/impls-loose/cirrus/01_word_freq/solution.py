"""Word frequency helpers."""
from typing import Iterable, Iterator, List, Tuple
import string

_ALLOWED = set(string.ascii_lowercase + "'")


def iter_tokens(text: str) -> Iterator[str]:
    """Yield lower-case words, apostrophes kept inside words only."""
    cleaned = "".join(ch if ch in _ALLOWED else " " for ch in text.lower())
    for raw in cleaned.split():
        token = raw.strip("'")
        if token:
            yield token


def top_words(text: str, n: int = 10) -> List[Tuple[str, int]]:
    if n <= 0:
        return []
    tally: dict = {}
    for token in iter_tokens(text):
        tally[token] = tally.get(token, 0) + 1
    ranked: Iterable[Tuple[str, int]] = sorted(tally.items(), key=lambda item: (-item[1], item[0]))
    return list(ranked)[:n]
