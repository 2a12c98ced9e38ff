#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/list_check.h"

namespace grammatikus {

// The meanings of a set's words in the pupils' languages, for the classroom
// page: a UTF-8 table with TABs, a header "wort" and language tags, then a
// row per German word. The trainer never reads it; the checker tells a
// teacher whether it fits the lists beside it.
inline constexpr const char* kMeaningsFileName = "bedeutungen.txt";

// The words the tasks of the lists look up, each once, in list order.
// Complete only when every list was read: else a row may belong to a word
// of a list that could not be read.
struct AskedWords {
    std::vector<std::string> words;  // UTF-8
    bool complete = true;
};
AskedWords askedWordsOf(const std::vector<ListCheck>& lists);

struct RowColumns {
    std::size_t line;
    std::size_t columns;
};

struct RepeatedWord {
    std::size_t line;
    std::size_t firstLine;
    std::string word;
};

struct TagColumn {
    std::size_t column;  // from 1, "wort" being the first
    std::string tag;
};

struct MeaningsCheck {
    bool present = false;  // false: no meanings, and nothing to check
    std::string readError;  // German; the file could not be looked at
    std::size_t notUtf8Line = 0;  // the first line with bytes that are no UTF-8; 0 for none
    bool byteOrderMark = false;
    std::string headerProblem;  // German: no "wort" first, no language
    std::vector<std::string> languages;  // the tags after "wort", as written
    std::vector<TagColumn> badTags;  // that look like no language tag
    std::vector<TagColumn> repeatedTags;
    std::vector<RowColumns> wrongColumns;  // the first few
    std::size_t wrongColumnsTotal = 0;
    FirstFew noWord;  // lines with an empty first cell
    std::vector<RepeatedWord> repeatedWords;  // the first few
    std::size_t rows = 0;
    std::vector<std::string> notAsked;  // rows of words no list asks
    std::vector<std::string> withoutRow;  // asked words without a row

    bool notUsable() const
    {
        return !readError.empty() || notUtf8Line != 0 || byteOrderMark || !headerProblem.empty() || !badTags.empty() ||
               !repeatedTags.empty() || wrongColumnsTotal > 0 || noWord.total > 0 || !repeatedWords.empty();
    }
};

// Whether `tag` has the form of a BCP 47 language tag: a language of two
// or three letters, then perhaps a script, a region and variants.
bool looksLikeLanguageTag(const std::string& tag);

MeaningsCheck checkMeanings(const std::string& directory, const AskedWords& asked);

// One message of the report with the place it concerns, so that a program
// can show it beside that line and cell.
struct MeaningsFinding {
    Finding::Severity severity;
    std::string text;  // German, UTF-8
    std::vector<std::size_t> lines;  // from 1; empty where it concerns no line
    std::size_t column = 0;  // from 1; 0 where it concerns no one column
};

// The report's messages, in its order; none without meanings.
std::vector<MeaningsFinding> meaningsFindingsOf(const MeaningsCheck& check);

// The German report, UTF-8, lines ending in '\n'; empty without meanings.
std::string meaningsReportText(const MeaningsCheck& check);

}  // namespace grammatikus
