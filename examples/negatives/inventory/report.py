"""Plain-text stock reports for the warehouse team."""
from collections import defaultdict
from typing import Dict, List

from .models import Product, StockLevel


def stock_by_category(products: List[Product], levels: List[StockLevel]) -> Dict[str, int]:
    category_of = {p.sku: p.category for p in products}
    totals: Dict[str, int] = defaultdict(int)
    for level in levels:
        totals[category_of.get(level.sku, "unknown")] += level.available()
    return dict(totals)


def render_table(rows: List[List[str]], headers: List[str]) -> str:
    widths = [len(h) for h in headers]
    for row in rows:
        for i, cell in enumerate(row):
            widths[i] = max(widths[i], len(cell))
    lines = ["  ".join(h.ljust(w) for h, w in zip(headers, widths))]
    lines.append("  ".join("-" * w for w in widths))
    for row in rows:
        lines.append("  ".join(cell.ljust(w) for cell, w in zip(row, widths)))
    return "\n".join(lines)


def low_stock(levels: List[StockLevel], minimum: int = 5) -> List[str]:
    return sorted({level.sku for level in levels if level.available() < minimum})
