import csv
import io


def split_record(line, delimiter=","):
    reader = csv.reader(io.StringIO(line), delimiter=delimiter)
    rows = list(reader)
    if len(rows) == 0:
        return [""]
    return rows[0]
