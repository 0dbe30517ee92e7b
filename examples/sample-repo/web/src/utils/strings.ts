// String utilities shared by the pages.

export function slugify(title: string): string {
  const lowered = title.normalize("NFKD").toLowerCase();
  let slug = "";
  let dash = false;
  for (const ch of lowered) {
    if (/[a-z0-9]/.test(ch)) {
      slug += ch;
      dash = false;
    } else if (!dash && slug.length > 0) {
      slug += "-";
      dash = true;
    }
  }
  return dash ? slug.slice(0, -1) : slug;
}

export function capitalizeWords(text: string): string {
  return text
    .split(/\s+/)
    .filter((word) => word.length > 0)
    .map((word) => word[0].toUpperCase() + word.slice(1).toLowerCase())
    .join(" ");
}

export function pluralize(count: number, singular: string, plural?: string): string {
  if (count === 1) {
    return `${count} ${singular}`;
  }
  return `${count} ${plural ?? singular + "s"}`;
}
