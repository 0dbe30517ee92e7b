def group_by(items, key_function):
    result = {}
    for item in items:
        group_key = key_function(item)
        if group_key not in result:
            result[group_key] = []
        result[group_key].append(item)
    return result
