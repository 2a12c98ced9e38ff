#!/usr/bin/env python3
"""How far the meanings of the shipped sets agree with FreeDict's
dictionaries: German to English, Turkish, Russian, Polish, Bulgarian and Kurmanji, and Arabic
through English (each English translation of the German word looked up in
English to Arabic). Prints per language how many glosses, and how many
words, agree with at least one of the dictionary's translations.

A report, since a dictionary lists other senses and misses many: it fails
only when a language's words agree below --floor percent (default 0,
never), which catches a column shifted or filled with another language.

Usage: meanings_agreement.py WORDLIST_DIR [--floor PERCENT] [--dictd DIR]
Exit status 77 (skipped) when a dictionary is missing.
"""
import argparse
import gzip
import pathlib
import re
import sys
import unicodedata

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from meanings import glosses, read_meanings, sets  # noqa: E402

# Language: the dictionaries from German to it, one after the other.
ROUTES = {
    "en": ("deu-eng",),
    "tr": ("deu-tur",),
    "ru": ("deu-rus",),
    "pl": ("deu-pol",),
    "ar": ("deu-eng", "eng-ara"),
    "bg": ("deu-bul",),
    "kmr": ("deu-kur",),
}

BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def number(text):
    value = 0
    for c in text:
        value = value * 64 + BASE64.index(c)
    return value


class Dictionary:
    """A dictd dictionary read from its index and its data, without a server."""

    def __init__(self, directory, name):
        self.data = gzip.open(directory / f"freedict-{name}.dict.dz").read()
        self.index = {}
        with open(directory / f"freedict-{name}.index", encoding="utf-8") as index:
            for line in index:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 3 and not parts[0].startswith("00-database"):
                    self.index.setdefault(parts[0].casefold(), []).append((number(parts[1]), number(parts[2])))

    def translations(self, word):
        """Every translation the entries of a headword give, as written."""
        found = set()
        for offset, length in self.index.get(word.casefold(), []):
            entry = self.data[offset : offset + length].decode("utf-8", errors="replace")
            for line in entry.split("\n")[1:]:
                line = line.strip()
                # Examples, cross references and notes are no translations.
                if not line or line.startswith(('"', "see:", "Synonyms:", "Note:", "Antonym")):
                    continue
                line = re.sub(r"<[^>]*>|\[[^\]]*\]|\([^)]*\)|\{[^}]*\}", " ", line)
                for part in re.split(r"[,;]|\b\d+\.", line):
                    part = " ".join(part.split())
                    if part:
                        found.add(part)
        return found


ARABIC_MARKS = re.compile("[\u064b-\u0652\u0670\u0640]")


def normal(text, tag):
    text = unicodedata.normalize("NFC", text.casefold()).strip(" .!?")
    if tag == "en":
        # "to buy sth." is the verb "to buy".
        text = re.sub(r"^to |\b(sth|sb)\b\.?|\b(something|someone|somebody)\b", " ", text)
        text = " ".join(text.split())
    if tag in ("ru", "bg"):
        # Stress marks, which the dictionaries write and the glosses do not.
        text = unicodedata.normalize("NFC", unicodedata.normalize("NFD", text).replace("\u0301", "").replace("\u0300", ""))
        text = text.replace("ё", "е")
    if tag == "ar":
        text = ARABIC_MARKS.sub("", text)
        text = re.sub("[أإآ]", "ا", text).replace("ى", "ي").replace("ة", "ه")
        text = " ".join(re.sub("^ال", "", word) for word in text.split())
    return text


def agreement(shipped, directory):
    loaded = {}
    for route in ROUTES.values():
        for name in route:
            if name not in loaded:
                path = directory / f"freedict-{name}.index"
                if not path.is_file():
                    return None, name
                loaded[name] = Dictionary(directory, name)
    counts = {}
    for tag, route in ROUTES.items():
        glosses_seen = glosses_agreeing = words_seen = words_agreeing = 0
        for folder in sets(shipped):
            header, rows = read_meanings(folder / "bedeutungen.txt")
            if tag not in header:
                continue
            column = header.index(tag) - 1
            for word, cells in rows.items():
                translations = loaded[route[0]].translations(word)
                for name in route[1:]:
                    translations = {t for english in translations for t in loaded[name].translations(english)}
                known = {normal(t, tag) for t in translations}
                agreeing = [normal(g, tag) in known for g in glosses(cells[column])]
                glosses_seen += len(agreeing)
                glosses_agreeing += sum(agreeing)
                words_seen += 1
                words_agreeing += any(agreeing)
        if words_seen > 0:
            counts[tag] = (glosses_agreeing, glosses_seen, words_agreeing, words_seen)
    return counts, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("shipped", type=pathlib.Path)
    parser.add_argument("--floor", type=float, default=0.0)
    parser.add_argument("--dictd", type=pathlib.Path, default=pathlib.Path("/usr/share/dictd"))
    args = parser.parse_args()
    counts, missing = agreement(args.shipped, args.dictd)
    if counts is None:
        print(f"skipped: no FreeDict dictionary {missing} (scripts/install-deps.sh test)")
        return 77
    low = []
    for tag, (glosses_agreeing, glosses_seen, words_agreeing, words_seen) in counts.items():
        words_percent = 100.0 * words_agreeing / words_seen
        print(
            f"{tag}: {glosses_agreeing} of {glosses_seen} glosses "
            f"({100.0 * glosses_agreeing / glosses_seen:.0f} %), "
            f"{words_agreeing} of {words_seen} words ({words_percent:.0f} %) agree with FreeDict"
        )
        if words_percent < args.floor:
            low.append(tag)
    if low:
        print(f"FAIL: fewer than {args.floor:.0f} % of the words agree in {', '.join(low)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
