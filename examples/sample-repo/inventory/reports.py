"""Reports over orders and stock."""

from decimal import Decimal

from .pricing import apply_discount, compute_tax, format_price


def summarize_order(order):
    """Totals of an order: items, subtotal, tax and grand total."""
    subtotal = Decimal("0.00")
    tax = Decimal("0.00")
    count = 0
    for line in order["lines"]:
        price = apply_discount(line["price"], line.get("discount", 0))
        amount = price * line["quantity"]
        subtotal += amount
        tax += compute_tax(amount, line.get("tax", "standard"))
        count += line["quantity"]
    return {
        "items": count,
        "subtotal": subtotal,
        "tax": tax,
        "total": subtotal + tax,
    }


def low_stock(stock, threshold=5):
    """SKUs whose stock is at or below the threshold, lowest first."""
    low = [(count, sku) for sku, count in stock.items() if count <= threshold]
    low.sort()
    return [sku for count, sku in low]


def daily_revenue(orders):
    """Revenue per day, as formatted prices, in date order."""
    per_day = {}
    for order in orders:
        day = order["created"].date()
        per_day[day] = per_day.get(day, Decimal("0.00")) + summarize_order(order)["total"]
    lines = []
    for day in sorted(per_day):
        lines.append(f"{day.isoformat()}  {format_price(per_day[day])}")
    return "\n".join(lines)
