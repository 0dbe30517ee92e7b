"""Settings of the export job, read from the same file format."""

import logging

log = logging.getLogger(__name__)


def parse_config(path, defaults=None):
    """Key = value lines; '#' starts a comment; later keys win."""
    settings = dict(defaults or {})
    log.debug("reading settings from %s", path)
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


def export_enabled(settings):
    """Whether the nightly export is switched on."""
    flag = settings.get("export", "off").lower()
    return flag in ("1", "on", "yes", "true")
