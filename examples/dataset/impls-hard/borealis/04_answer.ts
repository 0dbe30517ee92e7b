export function intToRoman(num: number): string {
  const values = [1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1];
  const symbols = ["M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I"];
  let result = "";
  let index = 0;
  while (num > 0) {
    while (num >= values[index]) {
      result += symbols[index];
      num -= values[index];
    }
    index++;
  }
  return result;
}

export function romanToInt(text: string): number {
  const valueOf: { [ch: string]: number } = { I: 1, V: 5, X: 10, L: 50, C: 100, D: 500, M: 1000 };
  let total = 0;
  for (let index = 0; index < text.length; index++) {
    const current = valueOf[text[index]];
    if (index + 1 < text.length && valueOf[text[index + 1]] > current) {
      total -= current;
    } else {
      total += current;
    }
  }
  return total;
}
