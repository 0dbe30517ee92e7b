"""Stock bookkeeping for a small warehouse."""


def restock_levels(items, minimum, batch):
    """Return how many units of each item to order."""
    orders = {}
    for name, count in items.items():
        if count < minimum:
            missing = minimum - count
            batches = (missing + batch - 1) // batch
            orders[name] = batches * batch
    return orders


def total_value(items, prices):
    total = 0.0
    for name, count in items.items():
        price = prices.get(name)
        if price is None:
            raise KeyError(f"no price for {name}")
        total += price * count
    return round(total, 2)


class Ledger:
    def __init__(self):
        self.entries = []

    def record(self, name, delta, reason):
        if delta == 0:
            return False
        self.entries.append({"name": name, "delta": delta, "reason": reason})
        return True

    def balance(self, name):
        return sum(e["delta"] for e in self.entries if e["name"] == name)
