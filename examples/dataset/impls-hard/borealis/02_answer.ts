const ACCENTS: { [ch: string]: string } = {
  à: "a", á: "a", ä: "a", é: "e", è: "e", ê: "e", ï: "i",
  ö: "o", ô: "o", ü: "u", ù: "u", ç: "c", ñ: "n",
};

function isAlnum(ch: string): boolean {
  return (ch >= "a" && ch <= "z") || (ch >= "0" && ch <= "9");
}

export function make_slug(title: string, maxLen: number = 60): string {
  let result = "";
  let lastWasDash = true;
  for (let ch of title.toLowerCase()) {
    if (ACCENTS[ch] !== undefined) ch = ACCENTS[ch];
    if (isAlnum(ch)) {
      result += ch;
      lastWasDash = false;
    } else if (!lastWasDash) {
      result += "-";
      lastWasDash = true;
    }
  }
  if (result.length > maxLen) result = result.substring(0, maxLen);
  while (result.endsWith("-")) result = result.substring(0, result.length - 1);
  return result;
}
