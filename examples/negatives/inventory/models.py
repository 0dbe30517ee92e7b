"""Domain records of the inventory service."""
from dataclasses import dataclass, field
from decimal import Decimal
from typing import List


@dataclass
class Product:
    sku: str
    name: str
    category: str
    price: Decimal
    tags: List[str] = field(default_factory=list)

    def label(self) -> str:
        return f"{self.name} ({self.sku})"

    def has_tag(self, tag: str) -> bool:
        return tag.lower() in (t.lower() for t in self.tags)


@dataclass
class StockLevel:
    sku: str
    warehouse: str
    on_hand: int
    reserved: int = 0

    def available(self) -> int:
        return max(self.on_hand - self.reserved, 0)

    def reserve(self, quantity: int) -> None:
        if quantity > self.available():
            raise ValueError(f"only {self.available()} of {self.sku} left in {self.warehouse}")
        self.reserved += quantity
