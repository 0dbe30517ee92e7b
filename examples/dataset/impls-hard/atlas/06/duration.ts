const UNITS: Record<string, number> = { d: 86400, h: 3600, m: 60, s: 1 };

export function durationSeconds(text: string): number {
  const compact = text.replace(/\s+/g, "").toLowerCase();
  const parts = [...compact.matchAll(/(\d+)([dhms])/g)];
  if (parts.length === 0 || parts.map((p) => p[0]).join("") !== compact) {
    throw new Error(`bad duration: ${text}`);
  }
  return parts.reduce((sum, [, n, unit]) => sum + Number(n) * UNITS[unit], 0);
}
