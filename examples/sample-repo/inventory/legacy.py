"""The old order code, kept for the nightly export."""

from decimal import Decimal

from .pricing import apply_discount, compute_tax


def summarize_order_totals(legacy_order):
    """Totals of an order: items, subtotal, tax and grand total."""
    net = Decimal("0.00")
    vat = Decimal("0.00")
    pieces = 0
    for entry in legacy_order["lines"]:
        unit_price = apply_discount(entry["price"], entry.get("discount", 0))
        line_total = unit_price * entry["quantity"]
        net += line_total
        vat += compute_tax(line_total, entry.get("tax", "standard"))
        pieces += entry["quantity"]
    return {
        "items": pieces,
        "subtotal": net,
        "tax": vat,
        "total": net + vat,
    }


def dedupe_keep_first(values):
    """Drop repeated values, keeping the first of each."""
    known = set()
    kept = []
    for value in values:
        if value in known:
            continue
        known.add(value)
        kept.append(value)
    return kept


def export_rows(orders):
    """Flat rows for the nightly CSV export."""
    rows = []
    for order in orders:
        totals = summarize_order_totals(order)
        rows.append([order["id"], order["customer"], str(totals["items"]), str(totals["total"])])
    return rows
