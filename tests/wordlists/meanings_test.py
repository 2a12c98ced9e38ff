#!/usr/bin/env python3
"""The meanings beside every shipped set: a row for each word a task looks
up, a gloss in each of the languages every set offers, never the German word
itself, no markup, and with --spelling every gloss word known to that
language's hunspell dictionary.

Usage: meanings_test.py WORDLIST_DIR [--spelling]
Exit status 77 (skipped) with --spelling when hunspell or a dictionary is
missing.
"""
import pathlib
import re
import shutil
import subprocess
import sys
import unicodedata

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from meanings import LANGUAGES, asked_words, glosses, read_meanings, sets  # noqa: E402

# The dictionary of each language a shipped set may give: the eight every
# set fills, and further ones where a set has their column.
DICTIONARIES = {
    "en": "en_US",
    "tr": "tr_TR",
    "ar": "ar",
    "uk": "uk_UA",
    "ru": "ru_RU",
    "pl": "pl_PL",
    "ro": "ro_RO",
    "fa": "fa_IR",
    "bg": "bg_BG",
    # Kurmanji's hunspell dictionary lacks everyday words ("ezman" sky,
    # "pisîk" cat): its column is compared with FreeDict alone.
    "kmr": None,
}

# A gloss that is the German word, ignoring case and accents, is a cell
# copied without translating, except for these loanwords, each looked at:
# the language writes the word so.
COGNATES = {
    ("Bus", "en"),
    ("Drama", "en"),
    ("Drama", "ro"),
    ("Hobby", "en"),
    ("Hotel", "en"),
    ("Hotel", "pl"),
    ("Hotel", "ro"),
    ("Import", "en"),
    ("Material", "en"),
    ("Material", "ro"),
    ("Museum", "en"),
    ("Nest", "en"),
    ("Villa", "en"),
    ("Virus", "en"),
    ("Virus", "ro"),
    ("Virus", "tr"),
    ("Virus", "kmr"),
    ("Wolf", "en"),
    ("warm", "en"),
    ("wild", "en"),
}

MARKUP = re.compile(r"[<>&\"\\`*_\[\]{}]|[\x00-\x1f\x7f]")
# A German article in a gloss would give the article task's answer away.
ARTICLE = re.compile(r"\b(der|die|das)\b", re.IGNORECASE)


def plain(text):
    """Lower case without accents, as a pupil would see two words alike."""
    decomposed = unicodedata.normalize("NFKD", text.casefold())
    return "".join(c for c in decomposed if not unicodedata.combining(c))


def check_set(directory):
    problems = []
    path = directory / "bedeutungen.txt"
    if not path.is_file():
        return [f"{path}: missing"]
    try:
        header, rows = read_meanings(path)
    except ValueError as error:
        return [f"{path}: {error}"]
    for tag in LANGUAGES:
        if tag not in header:
            problems.append(f"{path}: no column {tag}")
    asked = asked_words(directory)
    for word in asked:
        if word not in rows:
            problems.append(f"{path}: no row for {word!r}")
    for word in rows:
        if word not in asked:
            problems.append(f"{path}: {word!r} is asked by no list")
    for word, cells in rows.items():
        for tag, cell in zip(header[1:], cells):
            where = f"{path}: {word} [{tag}] {cell!r}"
            if tag in LANGUAGES and not cell:
                problems.append(f"{where}: empty")
                continue
            if not cell:
                continue
            if MARKUP.search(cell):
                problems.append(f"{where}: markup or a control character")
            if ARTICLE.search(cell):
                problems.append(f"{where}: a German article")
            parts = glosses(cell)
            if not 1 <= len(parts) <= 3 or any(not part for part in parts):
                problems.append(f"{where}: not one to three glosses separated by '; '")
            for part in parts:
                if part != part.strip() or "  " in part:
                    problems.append(f"{where}: blanks around or inside a gloss")
                if plain(part) == plain(word) and (word, tag) not in COGNATES:
                    problems.append(f"{where}: the German word itself")
    return problems


def gloss_words(cell):
    """The words of a cell as a spelling dictionary sees them."""
    words = []
    for part in glosses(cell):
        for word in re.split(r"[\s\-]+", part):
            # Ukrainian writes its apostrophe inside words; other marks
            # around a word are not part of it.
            word = word.strip(".,!?;:()")
            if word:
                words.append(word)
    return words


def check_spelling(directories):
    if shutil.which("hunspell") is None:
        print("skipped: hunspell is not installed")
        return None
    available = subprocess.run(["hunspell", "-D"], capture_output=True, text=True).stderr
    missing = [name for name in DICTIONARIES.values() if name and not re.search(rf"/{name}$", available, re.MULTILINE)]
    if missing:
        print(f"skipped: no hunspell dictionary {', '.join(missing)} (scripts/install-deps.sh test)")
        return None
    problems = []
    for directory in directories:
        header, _ = read_meanings(directory / "bedeutungen.txt")
        for tag in header[1:]:
            if tag not in DICTIONARIES:
                problems.append(f"{directory}: no spelling dictionary for the column {tag}")
    for tag, dictionary in DICTIONARIES.items():
        if dictionary is None:
            continue
        words = {}
        for directory in directories:
            header, rows = read_meanings(directory / "bedeutungen.txt")
            if tag not in header:
                continue
            column = header.index(tag)
            for word, cells in rows.items():
                for gloss_word in gloss_words(cells[column - 1]):
                    words.setdefault(gloss_word, f"{directory.name or directory}/{word}")
        result = subprocess.run(
            ["hunspell", "-d", dictionary, "-i", "utf-8", "-l"],
            input="\n".join(words) + "\n",
            capture_output=True,
            text=True,
            check=True,
        )
        for unknown in sorted(set(result.stdout.split())):
            problems.append(f"{tag}: {unknown!r} ({words.get(unknown, '?')}) is not in {dictionary}")
        print(f"{tag}: {len(words)} words looked up in {dictionary}")
    return problems


def main():
    shipped = pathlib.Path(sys.argv[1])
    directories = sets(shipped)
    if "--spelling" in sys.argv[2:]:
        problems = check_spelling(directories)
        if problems is None:
            return 77
    else:
        problems = [problem for directory in directories for problem in check_set(directory)]
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print(f"ok: meanings of {len(directories)} sets")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
