"""Inventory and pricing for the sample shop."""
