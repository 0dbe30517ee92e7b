"""Durations such as "1h30m" or "2d 4h" in seconds."""
from dataclasses import dataclass
import re

_TOKEN = re.compile(r"\s*(\d+)\s*(d|h|m|s)\s*", re.IGNORECASE)
_FACTORS = {"d": 24 * 60 * 60, "h": 60 * 60, "m": 60, "s": 1}


@dataclass(frozen=True)
class Duration:
    seconds: int

    @classmethod
    def parse(cls, text: str) -> "Duration":
        pos, total = 0, 0
        while pos < len(text):
            match = _TOKEN.match(text, pos)
            if match is None:
                raise ValueError(f"unexpected input at {pos}: {text[pos:]!r}")
            total += int(match.group(1)) * _FACTORS[match.group(2).lower()]
            pos = match.end()
        if pos == 0:
            raise ValueError("empty duration")
        return cls(total)


def duration_seconds(text: str) -> int:
    return Duration.parse(text).seconds
