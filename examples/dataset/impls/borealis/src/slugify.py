ACCENTS = {"à": "a", "á": "a", "ä": "a", "é": "e", "è": "e", "ê": "e", "ï": "i",
           "ö": "o", "ô": "o", "ü": "u", "ù": "u", "ç": "c", "ñ": "n"}


def slugify(title, max_len=60):
    result = ""
    last_was_dash = True
    for ch in title.lower():
        ch = ACCENTS.get(ch, ch)
        if ch.isascii() and ch.isalnum():
            result += ch
            last_was_dash = False
        elif not last_was_dash:
            result += "-"
            last_was_dash = True
    if len(result) > max_len:
        result = result[:max_len]
    while result.endswith("-"):
        result = result[:-1]
    return result
