def unit_seconds(unit):
    if unit == "d":
        return 86400
    if unit == "h":
        return 3600
    if unit == "m":
        return 60
    if unit == "s":
        return 1
    raise ValueError("unknown unit " + unit)


def parse_duration(text):
    total = 0
    digits = ""
    seen_unit = False
    for ch in text.lower():
        if ch == " ":
            continue
        if ch.isdigit():
            digits += ch
        else:
            if digits == "":
                raise ValueError("number expected before " + ch)
            total += int(digits) * unit_seconds(ch)
            digits = ""
            seen_unit = True
    if digits != "" or not seen_unit:
        raise ValueError("bad duration: " + text)
    return total
