"""Import a product list exported from the old shop system."""
import csv
import sys
from decimal import Decimal, InvalidOperation


def read_rows(path):
    with open(path, newline="", encoding="utf-8") as handle:
        for row in csv.DictReader(handle, delimiter=";"):
            yield {key.strip().lower(): (value or "").strip() for key, value in row.items()}


def to_product(row):
    try:
        price = Decimal(row["price"].replace(",", "."))
    except (KeyError, InvalidOperation):
        return None
    tags = [t for t in row.get("tags", "").split("|") if t]
    return {"sku": row.get("sku", ""), "name": row.get("name", ""), "price": price, "tags": tags}


def main(argv):
    imported, skipped = 0, 0
    for row in read_rows(argv[1]):
        if to_product(row) is None:
            skipped += 1
        else:
            imported += 1
    print(f"imported {imported}, skipped {skipped}")
    return 0 if skipped == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
