function isWordChar(ch: string): boolean {
  return (ch >= "a" && ch <= "z") || ch === "'";
}

function splitWords(text: string): string[] {
  const words: string[] = [];
  let current = "";
  for (const ch of text.toLowerCase() + " ") {
    if (isWordChar(ch)) {
      current = current + ch;
    } else {
      const trimmed = current.replace(/^'+|'+$/g, "");
      if (trimmed !== "") words.push(trimmed);
      current = "";
    }
  }
  return words;
}

export function frequentWords(text: string, n: number = 10): Array<[string, number]> {
  const table: { [word: string]: number } = {};
  for (const word of splitWords(text)) {
    if (table[word] === undefined) table[word] = 0;
    table[word] = table[word] + 1;
  }
  const pairs: Array<[string, number]> = Object.keys(table).map((w) => [w, table[w]]);
  pairs.sort((a, b) => (a[1] !== b[1] ? b[1] - a[1] : a[0] < b[0] ? -1 : 1));
  return pairs.slice(0, n);
}
