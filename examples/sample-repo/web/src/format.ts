// Formatting helpers for prices, titles and lists.

export function formatCurrency(amount: number, currency = "EUR", locale = "en-GB"): string {
  if (!Number.isFinite(amount)) {
    throw new RangeError(`not a finite amount: ${amount}`);
  }
  const formatter = new Intl.NumberFormat(locale, {
    style: "currency",
    currency,
    minimumFractionDigits: 2,
  });
  return formatter.format(amount);
}

export function truncateText(text: string, max: number, ellipsis = "…"): string {
  if (text.length <= max) {
    return text;
  }
  const cut = text.slice(0, Math.max(0, max - ellipsis.length));
  const lastSpace = cut.lastIndexOf(" ");
  const base = lastSpace > max / 2 ? cut.slice(0, lastSpace) : cut;
  return base.trimEnd() + ellipsis;
}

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

export function bucketize<T>(entries: T[], keyOf: (entry: T) => string): Map<string, T[]> {
  const buckets = new Map<string, T[]>();
  for (const entry of entries) {
    const key = keyOf(entry);
    const bucket = buckets.get(key);
    if (bucket) {
      bucket.push(entry);
    } else {
      buckets.set(key, [entry]);
    }
  }
  return buckets;
}
