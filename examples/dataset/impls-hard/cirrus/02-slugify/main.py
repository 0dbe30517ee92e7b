"""URL slugs for article titles."""
import unicodedata
from typing import Optional


def _strip_marks(text: str) -> str:
    decomposed = unicodedata.normalize("NFD", text)
    return "".join(ch for ch in decomposed if unicodedata.category(ch) != "Mn")


def make_slug(title: str, max_len: Optional[int] = 60, sep: str = "-") -> str:
    if not isinstance(title, str):
        raise TypeError("title must be a string")
    words = []
    word = []
    for ch in _strip_marks(title).lower():
        if ch.isascii() and ch.isalnum():
            word.append(ch)
        elif word:
            words.append("".join(word))
            word = []
    if word:
        words.append("".join(word))
    slug = sep.join(words)
    if max_len is not None and len(slug) > max_len:
        slug = slug[:max_len].rstrip(sep)
    return slug
