"""Reading the shop's configuration file."""

import os


def parse_config(path, defaults=None):
    """Key = value lines; '#' starts a comment; later keys win."""
    settings = dict(defaults or {})
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, start=1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if "=" not in line:
                raise ValueError(f"{path}:{number}: expected key = value")
            key, value = line.split("=", 1)
            settings[key.strip().lower()] = value.strip()
    return settings


def config_path():
    """The configuration file: $SHOP_CONFIG or ./shop.conf."""
    return os.environ.get("SHOP_CONFIG", os.path.join(os.getcwd(), "shop.conf"))
