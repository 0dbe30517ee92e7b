"""Price rules: volume discounts, coupons and VAT rounding."""
from decimal import ROUND_HALF_UP, Decimal

VAT_RATES = {"standard": Decimal("0.20"), "reduced": Decimal("0.05"), "zero": Decimal("0")}
VOLUME_STEPS = [(100, Decimal("0.15")), (50, Decimal("0.10")), (10, Decimal("0.05"))]


def volume_discount(quantity: int) -> Decimal:
    for threshold, rate in VOLUME_STEPS:
        if quantity >= threshold:
            return rate
    return Decimal("0")


def line_total(unit_price: Decimal, quantity: int, coupon: Decimal = Decimal("0")) -> Decimal:
    gross = unit_price * quantity
    discounted = gross * (1 - volume_discount(quantity)) - coupon
    return max(discounted, Decimal("0")).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


def with_vat(amount: Decimal, rate_name: str = "standard") -> Decimal:
    rate = VAT_RATES[rate_name]
    return (amount * (1 + rate)).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
