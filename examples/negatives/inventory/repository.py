"""In-memory product repository used by the tests and the demo server."""
from typing import Dict, Iterable, List, Optional

from .models import Product, StockLevel


class ProductRepository:
    def __init__(self, products: Iterable[Product] = ()):
        self._by_sku: Dict[str, Product] = {p.sku: p for p in products}
        self._stock: Dict[str, List[StockLevel]] = {}

    def add(self, product: Product) -> None:
        if product.sku in self._by_sku:
            raise KeyError(f"duplicate sku {product.sku}")
        self._by_sku[product.sku] = product

    def find(self, sku: str) -> Optional[Product]:
        return self._by_sku.get(sku)

    def search(self, query: str, limit: int = 20) -> List[Product]:
        needle = query.strip().lower()
        hits = [p for p in self._by_sku.values() if needle in p.name.lower() or p.has_tag(needle)]
        hits.sort(key=lambda p: (p.category, p.name))
        return hits[:limit]

    def record_stock(self, level: StockLevel) -> None:
        self._stock.setdefault(level.sku, []).append(level)

    def total_available(self, sku: str) -> int:
        return sum(level.available() for level in self._stock.get(sku, []))
