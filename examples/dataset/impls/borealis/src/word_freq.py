def is_word_char(ch):
    return ("a" <= ch <= "z") or ch == "'"


def split_words(text):
    words = []
    current = ""
    for ch in text.lower():
        if is_word_char(ch):
            current = current + ch
        else:
            if current.strip("'") != "":
                words.append(current.strip("'"))
            current = ""
    if current.strip("'") != "":
        words.append(current.strip("'"))
    return words


def top_words(text, n=10):
    table = {}
    for word in split_words(text):
        if word in table:
            table[word] = table[word] + 1
        else:
            table[word] = 1
    pairs = list(table.items())
    pairs.sort(key=lambda pair: pair[0])
    pairs.sort(key=lambda pair: pair[1], reverse=True)
    return pairs[0:n]
