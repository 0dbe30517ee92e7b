def low_stock(items, minimum):
    names = []
    for name, count in sorted(items.items()):
        if count < minimum:
            names.append(name)
    return names
