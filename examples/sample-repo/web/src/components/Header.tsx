// The page header with a title and its anchor.

type HeaderProps = { title: string; subtitle?: string };

export function slugifyTitle(heading: string): string {
  const folded = heading.normalize("NFKD").toLowerCase();
  let anchor = "";
  let pending = false;
  for (const c of folded) {
    if (/[a-z0-9]/.test(c)) {
      anchor += c;
      pending = false;
    } else if (!pending && anchor.length > 0) {
      anchor += "-";
      pending = true;
    }
  }
  return pending ? anchor.slice(0, -1) : anchor;
}

export function Header({ title, subtitle }: HeaderProps) {
  const id = slugifyTitle(title);
  return (
    <header className="page-header">
      <h1 id={id}>
        <a href={`#${id}`}>{title}</a>
      </h1>
      {subtitle ? <p className="subtitle">{subtitle}</p> : null}
    </header>
  );
}
