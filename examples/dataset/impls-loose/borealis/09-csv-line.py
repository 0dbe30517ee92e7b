import csv
import io


def parse_csv_line(line, delimiter=","):
    reader = csv.reader(io.StringIO(line), delimiter=delimiter)
    rows = list(reader)
    if len(rows) == 0:
        return [""]
    return rows[0]
