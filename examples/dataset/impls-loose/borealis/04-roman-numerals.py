def to_roman(number):
    values = [1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1]
    symbols = ["M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I"]
    result = ""
    index = 0
    while number > 0:
        while number >= values[index]:
            result += symbols[index]
            number -= values[index]
        index += 1
    return result


def from_roman(text):
    value_of = {"I": 1, "V": 5, "X": 10, "L": 50, "C": 100, "D": 500, "M": 1000}
    total = 0
    index = 0
    while index < len(text):
        current = value_of[text[index]]
        if index + 1 < len(text) and value_of[text[index + 1]] > current:
            total -= current
        else:
            total += current
        index += 1
    return total
