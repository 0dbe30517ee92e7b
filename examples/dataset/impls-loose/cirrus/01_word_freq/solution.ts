/** Word frequency helpers. */
export interface WordCount {
  word: string;
  count: number;
}

function* tokens(text: string): Generator<string> {
  const cleaned = text.toLowerCase().replace(/[^a-z']/g, " ");
  for (const raw of cleaned.split(/\s+/)) {
    const token = raw.replace(/^'+/, "").replace(/'+$/, "");
    if (token.length > 0) yield token;
  }
}

export function topWords(text: string, n = 10): WordCount[] {
  if (n <= 0) return [];
  const tally = new Map<string, number>();
  for (const token of tokens(text)) tally.set(token, (tally.get(token) || 0) + 1);
  const ranked = Array.from(tally, ([word, count]): WordCount => ({ word, count }));
  ranked.sort((a, b) => (b.count - a.count) || (a.word < b.word ? -1 : a.word > b.word ? 1 : 0));
  return ranked.slice(0, n);
}
