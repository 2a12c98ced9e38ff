/*
 * Feeds tables of word meanings to checkMeanings and compares both the fields of the result and
 * the German report that meaningsReportText makes of it. A table is tab-separated UTF-8 with a
 * header of wort and language tags, and it is judged against the words the exercises ask. Errors
 * make it unusable, while words that are not asked or have no row only bring notes. The later
 * tests take the asked words from real lists, through checkList and askedWordsOf, and finally run
 * the whole chain over the shipped folders.
 */
#include "tools/meanings_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/cp437.h"

namespace grammatikus {
namespace {

using Words = std::vector<std::string>;

// The directory lives only for this call, so the tests work with what the returned check holds and
// not with the file.
MeaningsCheck checkBytes(const std::string& bytes, const AskedWords& asked)
{
    testing::TempDir dir;
    dir.write(kMeaningsFileName, bytes);
    return checkMeanings(dir.str(), asked);
}

TEST(MeaningsCheck, ReportsWhatThePageWouldMakeOfTheTable)
{
    struct Case {
        const char* name;
        std::string bytes;
        AskedWords asked;
        // The expected notUsable(); a row with notes alone leaves it false.
        bool blocks;
        Words notAsked;
        Words withoutRow;
        std::vector<std::string> reported;  // parts of the report
    };
    // The second value says that every list was read. Where it is false, a word such as Maus
    // cannot be called unasked, since an unread list might ask it.
    const AskedWords hundKatze{{"Hund", "Katze"}, true};
    const Case cases[] = {
        {"good table",
         "wort\ten\ttr\nHund\tdog\tköpek\nKatze\tcat\tkedi\n",
         hundKatze,
         false,
         {},
         {},
         {"Sprachen: en, tr; 2 Wörter.", "=> brauchbar"}},
        {"CR LF, no line end at the end, an empty cell and a blank line",
         "wort\ten\ttr\r\nHund\tdog\t\r\n\r\nKatze\tcat\tkedi",
         hundKatze,
         false,
         {},
         {},
         {"2 Wörter.", "=> brauchbar"}},
        {"tags with script, region and variant",
         "wort\tkmr-Latn\tpt-BR\tes-419\tde-CH-1901\tsr-Cyrl-RS\nHund\ta\tb\tc\td\te\n",
         {{"Hund"}, true},
         false,
         {},
         {},
         {"Sprachen: kmr-Latn, pt-BR, es-419, de-CH-1901, sr-Cyrl-RS;"}},
        {"a word no list asks and an asked word without a row",
         "wort\ten\nHund\tdog\nMaus\tmouse\n",
         hundKatze,
         false,
         {"Maus"},
         {"Katze"},
         {"Hinweis: 1 Wort mit Bedeutung, das keine Liste fragt (nie gezeigt): Maus.",
          "Hinweis: 1 gefragtes Wort ohne Zeile (die Klassenseite zeigt dort keine Bedeutung): Katze.",
          "=> brauchbar"}},
        {"a list not read: no word is called unasked",
         "wort\ten\nHund\tdog\nMaus\tmouse\n",
         {{"Hund"}, false},
         false,
         {},
         {},
         {"=> brauchbar"}},
        {"not UTF-8",
         "wort\ten\nHund\tdog\n" + Cp437Text::fromUtf8("Bär\tbear\n").bytes(),
         hundKatze,
         true,
         {},
         {},
         {"FEHLER: Zeile 3 ist kein UTF-8;", "=> nicht brauchbar"}},
        {"a sequence cut short at the end",
         "wort\ten\nHund\tdo\xC3",
         hundKatze,
         true,
         {},
         {},
         {"Zeile 2 ist kein UTF-8"}},
        {"byte order mark",
         "\xEF\xBB\xBFwort\ten\nHund\tdog\n",
         hundKatze,
         true,
         {},
         {},
         {"FEHLER: Die Datei beginnt mit einer Byte-Order-Markierung (BOM)"}},
        {"header without wort",
         "Wort\ten\nHund\tdog\n",
         hundKatze,
         true,
         {},
         {},
         {"FEHLER: Die erste Zeile beginnt nicht mit „wort“"}},
        {"header with no language",
         "wort\nHund\n",
         hundKatze,
         true,
         {},
         {"Katze"},
         {"FEHLER: Die erste Zeile nennt keine Sprache"}},
        {"tags that are none, and one twice",
         "wort\ten\tEnglisch\t\ttr\tEN\tar_SY\nHund\ta\tb\tc\td\te\tf\n",
         {{"Hund"}, true},
         true,
         {},
         {},
         {"FEHLER: Spalte „Englisch“ der ersten Zeile ist kein Sprachkürzel", "FEHLER: Spalte „“ der ersten Zeile",
          "FEHLER: Spalte „ar_SY“", "FEHLER: Die Sprache „EN“ steht zweimal in der ersten Zeile."}},
        {"rows with too few and too many columns",
         "wort\ten\ttr\nHund\tdog\nKatze\tcat\tkedi\textra\n",
         hundKatze,
         true,
         {},
         {},
         {"FEHLER: Zeile 2: 2 Spalten statt 3 wie in der ersten Zeile",
          "FEHLER: Zeile 3: 4 Spalten statt 3 wie in der ersten Zeile"}},
        {"a word twice and a row without a word",
         "wort\ten\nHund\tdog\n\tcat\nHund\thound\n",
         {{"Hund"}, true},
         true,
         {},
         {},
         {"FEHLER: Zeile 3: kein Wort in der ersten Spalte.",
          "FEHLER: Zeile 4: „Hund“ steht schon in Zeile 2; jedes Wort hat eine Zeile."}},
        {"empty file", "", hundKatze, true, {}, {}, {"FEHLER: Die erste Zeile beginnt nicht mit „wort“"}},
    };
    for (const Case& c : cases) {
        const MeaningsCheck check = checkBytes(c.bytes, c.asked);
        const std::string report = meaningsReportText(check);
        // Made after the report so that a failure shows the table and the full report together.
        SCOPED_TRACE(std::string(c.name) + ": " + c.bytes + "\n" + report);
        EXPECT_TRUE(check.present);
        EXPECT_EQ(check.notUsable(), c.blocks);
        EXPECT_EQ(check.notAsked, c.notAsked);
        EXPECT_EQ(check.withoutRow, c.withoutRow);
        for (const std::string& part : c.reported) EXPECT_NE(report.find(part), std::string::npos) << part;
        // Every message a sentence, as the lists' are.
        for (std::size_t start = 0, end; start < report.size(); start = end + 1) {
            end = report.find('\n', start);
            const std::string line = report.substr(start, end - start);
            // Summary lines such as the one with brauchbar are no sentences and are left out.
            if (line.find("FEHLER: ") != std::string::npos || line.find("Hinweis: ") != std::string::npos) {
                // Exactly one full stop: a message that ends in a name needs one added, and one
                // that already has it must not get a second.
                EXPECT_TRUE(line.ends_with('.') && !line.ends_with("..")) << line;
            }
        }
    }
}

TEST(MeaningsCheck, NamesTheFirstFewOfManyWords)
{
    std::string bytes = "wort\ten\n";
    AskedWords asked{{}, true};
    // The table holds only Extra words and the asked list only Wort words, so nothing overlaps and
    // both notes reach twelve.
    for (int i = 1; i <= 12; ++i) {
        bytes += "Extra" + std::to_string(i) + "\tx\n";
        asked.words.push_back("Wort" + std::to_string(i));
    }
    const std::string report = meaningsReportText(checkBytes(bytes, asked));
    // Ten names are written out and the other two are counted, 12 - 10 = 2. The wording is plural
    // here, unlike the note for a single word.
    EXPECT_NE(report.find("12 Wörter mit Bedeutung, die keine Liste fragt (nie gezeigt): Extra1, Extra2, Extra3, "
                          "Extra4, Extra5, Extra6, Extra7, Extra8, Extra9, Extra10 und 2 weitere."),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("12 gefragte Wörter ohne Zeile"), std::string::npos) << report;
}

TEST(MeaningsCheck, WithoutTheFileThereIsNothingToReport)
{
    testing::TempDir dir;
    const MeaningsCheck check = checkMeanings(dir.str(), {{"Hund"}, true});
    EXPECT_FALSE(check.present);
    // A folder without the table is still usable; only a table that is there can be wrong.
    EXPECT_FALSE(check.notUsable());
    EXPECT_EQ(meaningsReportText(check), "");
}

// A FIFO would hold the check until a writer came, and the trainer never
// reads this file to make one come.
TEST(MeaningsCheck, RefusesWhatIsNoRegularFile)
{
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / kMeaningsFileName).c_str(), 0600), 0);
    const MeaningsCheck check = checkMeanings(dir.str(), {{"Hund"}, true});
    const std::string report = meaningsReportText(check);
    EXPECT_TRUE(check.notUsable()) << report;
    EXPECT_NE(report.find("FEHLER: Keine gewöhnliche Datei"), std::string::npos) << report;
}

TEST(MeaningsCheck, TellsALanguageTagByItsForm)
{
    struct Case {
        const char* tag;
        bool looks;
    };
    // The language has two or three letters, so engl fails. A script of four letters, a region of
    // two letters or three digits, and a variant such as 1996 or rozaj may follow in that order. A
    // second script, an empty part, an underscore or a letter outside ASCII makes it no tag.
    const Case cases[] = {
        {"en", true},         {"kmr", true},        {"fa-Arab", true},  {"pt-BR", true}, {"es-419", true},
        {"sr-Latn-RS", true}, {"de-CH-1996", true}, {"sl-rozaj", true}, {"", false},     {"e", false},
        {"engl", false},      {"en_US", false},     {"en-", false},     {"-en", false},  {"en-Latn-Cyrl", false},
        {"en-US-x", false},   {"tür", false},       {"e1", false},
    };
    // The quotes keep the empty tag visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(looksLikeLanguageTag(c.tag), c.looks) << "\"" << c.tag << "\"";
}

// The word of each task, as the exercise asks it: the noun, the infinitive,
// the singular, the base form, the shown word, the right spelling; each
// once, and none from a group the exercise never asks.
TEST(MeaningsCheck, TakesTheWordOfEachTaskFromTheLists)
{
    testing::TempDir dir;
    dir.write("artikel.txt", "der,Hund\r\ndie,Katze\r\n");
    std::string verb;
    // Four lines of six forms come before the infinitive, and only spielen from the fifth line is
    // expected as the asked word.
    for (int tense = 0; tense < 4; ++tense) verb += "a,b,c,d,e,f\r\n";
    dir.write("konjug.txt", verb + "spielen\r\n");
    // Hund is already known from artikel.txt and must not come twice. Rest has no plural beside it
    // and forms a group that is never asked, so it is missing from the expected words.
    dir.write("plural.txt", "Hund,Hunde\r\nBaum,Bäume\r\nRest\r\n");
    dir.write("steigern.txt", "gut,besser,am besten\r\n");
    dir.write("gegensa.txt", "groß,klein\r\n");
    dir.write("lautschr.txt", "Fogel,Vogel\r\n");
    Waiter waiter;
    std::vector<ListCheck> lists;
    for (const ExerciseRow& exercise : exerciseRows()) lists.push_back(checkList(exercise, dir.str(), waiter));
    const AskedWords asked = askedWordsOf(lists);
    // The order counts as well: words follow the order of the exercises and, within a list, that
    // of its lines.
    EXPECT_EQ(asked.words, (Words{"Hund", "Katze", "spielen", "Baum", "gut", "groß", "Vogel"}));
    EXPECT_TRUE(asked.complete);

    // One missing list is enough to make the set of asked words incomplete, even though the other
    // files are unchanged.
    std::filesystem::remove(dir.path() / "gegensa.txt");
    lists.clear();
    for (const ExerciseRow& exercise : exerciseRows()) lists.push_back(checkList(exercise, dir.str(), waiter));
    EXPECT_FALSE(askedWordsOf(lists).complete);
}

TEST(MeaningsCheck, ShippedMeaningsFitTheirLists)
{
    const std::string shipped = GRAMMATIKUS_WORDLIST_DIR;
    // The shipped folder is itself a set, and so is each folder directly inside it; deeper levels
    // are not visited.
    std::vector<std::string> sets{shipped};
    for (const auto& entry : std::filesystem::directory_iterator(shipped))
        if (entry.is_directory()) sets.push_back(entry.path().string());
    Waiter waiter;
    for (const std::string& set : sets) {
        std::vector<ListCheck> lists;
        for (const ExerciseRow& exercise : exerciseRows()) lists.push_back(checkList(exercise, set, waiter));
        const MeaningsCheck check = checkMeanings(set, askedWordsOf(lists));
        const std::string report = meaningsReportText(check);
        SCOPED_TRACE(set + "\n" + report);
        EXPECT_TRUE(check.present);
        EXPECT_FALSE(check.notUsable());
        // Stricter than being usable: each shipped table must have a row for every asked word and
        // none for a word that is not asked.
        EXPECT_EQ(report.find("Hinweis"), std::string::npos);
    }
}

}  // namespace
}  // namespace grammatikus
