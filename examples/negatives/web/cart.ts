// Shopping cart state kept in the browser.
export interface CartLine {
  sku: string;
  quantity: number;
  unitPrice: number;
}

export class Cart {
  private lines: CartLine[] = [];

  add(sku: string, unitPrice: number, quantity = 1): void {
    const line = this.lines.find((l) => l.sku === sku);
    if (line) line.quantity += quantity;
    else this.lines.push({ sku, quantity, unitPrice });
  }

  remove(sku: string): void {
    this.lines = this.lines.filter((l) => l.sku !== sku);
  }

  total(): number {
    return this.lines.reduce((sum, l) => sum + l.unitPrice * l.quantity, 0);
  }

  toJSON(): string {
    return JSON.stringify({ lines: this.lines, total: this.total() });
  }
}
