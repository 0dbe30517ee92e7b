def coalesce_ranges(intervals):
    if len(intervals) == 0:
        return []
    ordered = sorted(intervals, key=lambda pair: pair[0])
    result = []
    current_start = ordered[0][0]
    current_end = ordered[0][1]
    for index in range(1, len(ordered)):
        start = ordered[index][0]
        end = ordered[index][1]
        if start <= current_end:
            if end > current_end:
                current_end = end
        else:
            result.append((current_start, current_end))
            current_start = start
            current_end = end
    result.append((current_start, current_end))
    return result
