def render_table(rows, headers):
    col_widths = [len(h) for h in headers]
    for row in rows:
        for idx, value in enumerate(row):
            col_widths[idx] = max(col_widths[idx], len(str(value)))
    out = ["  ".join(h.ljust(w) for h, w in zip(headers, col_widths))]
    for row in rows:
        out.append("  ".join(str(v).ljust(w) for v, w in zip(row, col_widths)))
    return "\n".join(out)
