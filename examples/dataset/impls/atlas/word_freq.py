import re
from collections import Counter


def top_words(text, n=10):
    words = re.findall(r"[a-z']+", text.lower())
    counts = Counter(w.strip("'") for w in words if w.strip("'"))
    return sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:n]
