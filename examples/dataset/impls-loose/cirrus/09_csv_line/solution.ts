/** Split one CSV record, honouring quotes and doubled quotes. */
const enum State {
  Start,
  Plain,
  Quoted,
  QuoteInQuoted,
}

export function parseCsvLine(line: string, sep = ","): string[] {
  const fields: string[] = [];
  let buf: string[] = [];
  let state = State.Start;
  for (const ch of line) {
    if (state === State.Quoted) {
      if (ch === '"') state = State.QuoteInQuoted;
      else buf.push(ch);
    } else if (state === State.QuoteInQuoted && ch === '"') {
      buf.push('"');
      state = State.Quoted;
    } else if (ch === sep) {
      fields.push(buf.join(""));
      buf = [];
      state = State.Start;
    } else if (ch === '"' && state === State.Start) {
      state = State.Quoted;
    } else {
      buf.push(ch);
      state = State.Plain;
    }
  }
  if (state === State.Quoted) throw new SyntaxError("unterminated quoted field");
  fields.push(buf.join(""));
  return fields;
}
