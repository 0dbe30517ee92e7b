"""Local smoke checks; not part of any task (the benchmark drops this file)."""
import importlib


def run_checks(modules):
    failures = []
    for name in modules:
        try:
            importlib.import_module(name)
        except Exception as exc:  # noqa: BLE001
            failures.append((name, repr(exc)))
    return failures
