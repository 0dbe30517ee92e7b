/** URL slugs for article titles. */
export interface SlugOptions {
  maxLen?: number;
  separator?: string;
}

const stripMarks = (text: string): string => text.normalize("NFD").replace(/\p{Mn}/gu, "");

export function slugify(title: string, options: SlugOptions = {}): string {
  const { maxLen = 60, separator = "-" } = options;
  if (typeof title !== "string") throw new TypeError("title must be a string");
  const words = stripMarks(title)
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter((w) => w.length > 0);
  let slug = words.join(separator);
  if (slug.length > maxLen) {
    slug = slug.slice(0, maxLen);
    while (slug.endsWith(separator)) slug = slug.slice(0, -separator.length);
  }
  return slug;
}
