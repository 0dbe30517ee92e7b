"""Prices, discounts and order summaries."""

from decimal import Decimal, ROUND_HALF_UP

TAX_RATES = {"standard": Decimal("0.20"), "reduced": Decimal("0.05"), "zero": Decimal("0")}


def apply_discount(price, percent, floor=Decimal("0.00")):
    """Lower a price by a percentage, never below the floor."""
    if percent < 0 or percent > 100:
        raise ValueError(f"discount out of range: {percent}")
    factor = (Decimal(100) - Decimal(percent)) / Decimal(100)
    discounted = (price * factor).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    if discounted < floor:
        return floor
    return discounted


def compute_tax(amount, category):
    """Tax owed on an amount for a product category."""
    try:
        rate = TAX_RATES[category]
    except KeyError:
        raise ValueError(f"unknown tax category: {category}") from None
    tax = amount * rate
    return tax.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


def format_price(amount, currency="EUR"):
    """Two decimals, thousands separated, currency code after the number."""
    whole, _, cents = f"{amount:.2f}".partition(".")
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    return ",".join(groups) + "." + cents + " " + currency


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


def unique_in_order(items):
    """The items without repeats, first occurrence kept."""
    seen = set()
    result = []
    for item in items:
        if item in seen:
            continue
        seen.add(item)
        result.append(item)
    return result


class PriceBook:
    """Current prices by SKU with a history of changes."""

    def __init__(self):
        self.prices = {}
        self.history = []

    def set_price(self, sku, price):
        old = self.prices.get(sku)
        self.prices[sku] = price
        self.history.append((sku, old, price))
        return old

    def price_of(self, sku):
        if sku not in self.prices:
            raise KeyError(f"no price for {sku}")
        return self.prices[sku]

    def changes_for(self, sku):
        return [(old, new) for (s, old, new) in self.history if s == sku]
