"""Split one CSV record, honouring quotes and doubled quotes."""
from enum import Enum, auto
from typing import List


class State(Enum):
    START = auto()
    PLAIN = auto()
    QUOTED = auto()
    QUOTE_IN_QUOTED = auto()


def parse_csv_line(line: str, sep: str = ",") -> List[str]:
    fields: List[str] = []
    buf: List[str] = []
    state = State.START
    for ch in line:
        if state is State.QUOTED:
            state = State.QUOTE_IN_QUOTED if ch == '"' else state
            if ch != '"':
                buf.append(ch)
        elif state is State.QUOTE_IN_QUOTED and ch == '"':
            buf.append('"')
            state = State.QUOTED
        elif ch == sep:
            fields.append("".join(buf))
            buf, state = [], State.START
        elif ch == '"' and state is State.START:
            state = State.QUOTED
        else:
            buf.append(ch)
            state = State.PLAIN
    if state is State.QUOTED:
        raise ValueError("unterminated quoted field")
    fields.append("".join(buf))
    return fields
