def compute_reorders(stock, floor, pack_size):
    """Units to order per product so each reaches the floor, in whole packs."""
    result = {}
    for product, qty in stock.items():
        if qty < floor:
            shortfall = floor - qty
            packs = (shortfall + pack_size - 1) // pack_size
            result[product] = packs * pack_size
    return result
