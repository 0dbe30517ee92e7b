def flatten_dict(data, sep=".", prefix=""):
    flat = {}
    for key, value in data.items():
        path = f"{prefix}{sep}{key}" if prefix else str(key)
        if isinstance(value, dict) and value:
            flat.update(flatten_dict(value, sep, path))
        else:
            flat[path] = value
    return flat
