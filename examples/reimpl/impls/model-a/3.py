def items_below(stock, threshold):
    return sorted(name for name, qty in stock.items() if qty < threshold)
