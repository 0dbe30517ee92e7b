function unitSeconds(unit: string): number {
  switch (unit) {
    case "d":
      return 86400;
    case "h":
      return 3600;
    case "m":
      return 60;
    case "s":
      return 1;
    default:
      throw new Error("unknown unit " + unit);
  }
}

export function durationSeconds(text: string): number {
  let total = 0;
  let digits = "";
  let seenUnit = false;
  for (const ch of text.toLowerCase()) {
    if (ch === " ") continue;
    if (ch >= "0" && ch <= "9") {
      digits += ch;
    } else {
      if (digits === "") throw new Error("number expected before " + ch);
      total += parseInt(digits, 10) * unitSeconds(ch);
      digits = "";
      seenUnit = true;
    }
  }
  if (digits !== "" || !seenUnit) throw new Error("bad duration: " + text);
  return total;
}
