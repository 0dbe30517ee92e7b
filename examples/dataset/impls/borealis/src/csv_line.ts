export function parseCsvLine(line: string, delimiter: string = ","): string[] {
  const result: string[] = [];
  let position = 0;
  while (true) {
    let value = "";
    if (line.charAt(position) === '"') {
      position++;
      while (position < line.length) {
        if (line.charAt(position) === '"') {
          if (line.charAt(position + 1) === '"') {
            value += '"';
            position += 2;
            continue;
          }
          position++;
          break;
        }
        value += line.charAt(position);
        position++;
      }
    }
    let next = line.indexOf(delimiter, position);
    if (next === -1) next = line.length;
    value += line.substring(position, next);
    result.push(value);
    if (next >= line.length) break;
    position = next + delimiter.length;
  }
  return result;
}
