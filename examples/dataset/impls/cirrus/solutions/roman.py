"""Roman numerals between 1 and 3999."""
from enum import IntEnum


class Numeral(IntEnum):
    M = 1000
    CM = 900
    D = 500
    CD = 400
    C = 100
    XC = 90
    L = 50
    XL = 40
    X = 10
    IX = 9
    V = 5
    IV = 4
    I = 1


def to_roman(n: int) -> str:
    if not 0 < n < 4000:
        raise ValueError(f"{n} is out of range")
    pieces = []
    for numeral in Numeral:
        while n >= numeral.value:
            pieces.append(numeral.name)
            n -= numeral.value
    return "".join(pieces)


def from_roman(s: str) -> int:
    total, i = 0, 0
    while i < len(s):
        pair = s[i:i + 2]
        if len(pair) == 2 and pair in Numeral.__members__:
            total, i = total + Numeral[pair].value, i + 2
        else:
            total, i = total + Numeral[s[i]].value, i + 1
    if to_roman(total) != s:
        raise ValueError(f"not a canonical numeral: {s}")
    return total
