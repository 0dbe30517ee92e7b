def flatten_mapping(data, sep="."):
    result = {}
    stack = [("", data)]
    while len(stack) > 0:
        prefix, current = stack.pop()
        for key in current:
            value = current[key]
            if prefix == "":
                path = str(key)
            else:
                path = prefix + sep + str(key)
            if type(value) is dict and len(value) > 0:
                stack.append((path, value))
            else:
                result[path] = value
    return result
