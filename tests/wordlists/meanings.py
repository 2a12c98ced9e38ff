"""Reading a set's word lists and its bedeutungen.txt, for the meanings'
tests and the dictionary report."""
import pathlib

# The languages every shipped set gives a meaning in.
LANGUAGES = ("en", "tr", "ar", "uk", "ru", "pl", "ro", "fa")

# Glosses of one word in one language are separated so.
SEPARATOR = "; "

# Each list: its file, the items of one task, the place (from 1) of the word
# the task looks up, the items the exercise reads at most. The noun of the
# articles, the infinitive of a verb, the singular (whichever form is shown),
# the adjective's base form, the shown word of a pair of opposites, the
# right spelling of the spelling puzzle.
LISTS = (
    ("artikel.txt", 2, 2, 30),
    ("konjug.txt", 25, 25, 150),
    ("plural.txt", 2, 1, 30),
    ("steigern.txt", 3, 1, 30),
    ("gegensa.txt", 2, 1, 20),
    ("lautschr.txt", 2, 2, 10),
)


def list_items(path):
    """The items of a shipped list: CP437 or UTF-8, an item ends at a comma
    or a line end, blanks around it do not count (the shipped lists hold no
    quoted items and no end mark)."""
    raw = path.read_bytes()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("cp437")
    items = []
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.strip():
            items.extend(item.strip() for item in line.split(","))
    return items


def asked_words(directory):
    """The words the tasks of a set look up, each once, in list order."""
    words = []
    for name, size, place, limit in LISTS:
        items = list_items(directory / name)[:limit]
        for start in range(0, len(items) - size + 1, size):
            word = items[start + place - 1]
            if word not in words:
                words.append(word)
    return words


def read_meanings(path):
    """The header and the rows (word: cells after the word) of a
    bedeutungen.txt; ValueError when it is not UTF-8 or not a table."""
    try:
        text = path.read_bytes().decode("utf-8")
    except UnicodeDecodeError as error:
        raise ValueError(f"not UTF-8 at byte {error.start}") from None
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        raise ValueError("empty")
    header = lines[0].split("\t")
    if header[0] != "wort":
        raise ValueError(f"header starts with {header[0]!r}, not 'wort'")
    rows = {}
    for number, line in enumerate(lines[1:], start=2):
        cells = line.split("\t")
        if len(cells) != len(header):
            raise ValueError(f"line {number}: {len(cells)} columns, the header has {len(header)}")
        if cells[0] in rows:
            raise ValueError(f"line {number}: {cells[0]!r} a second time")
        rows[cells[0]] = cells[1:]
    return header, rows


def glosses(cell):
    return cell.split(SEPARATOR) if cell else []


def sets(shipped):
    """The default set and every folder beside it."""
    shipped = pathlib.Path(shipped)
    return [shipped] + sorted(path for path in shipped.iterdir() if (path / "artikel.txt").is_file())
