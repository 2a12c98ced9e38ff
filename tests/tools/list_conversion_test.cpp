#include "tools/list_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"
#include "tools/list_check.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> loaded(const testing::TempDir& dir, const ExerciseRow& exercise)
{
    Waiter waiter;
    WordList list;
    loadWordList(list, exercise.wordList, dir.str(), waiter);
    std::vector<std::string> items;
    for (const Cp437Text& item : list.items) items.push_back(item.bytes());
    return items;
}

TEST(ListConversion, RewritesAsCp437WithCrLfAndKeepsTheOldFile)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        bool sameItems;  // a UTF-8 list already read its line feeds as line ends
    };
    const Case cases[] = {
        {"UTF-8 with line feeds", "der,Bär\ndie,Straße\n\"Öl,\nFett\",Ü\n",
         Cp437Text::fromUtf8("der,Bär\r\ndie,Straße\r\n\"Öl,\r\nFett\",Ü\r\n").bytes(), true},
        {"UTF-8 with a byte order mark and CR LF", "\uFEFFdas,Öl\r\n", Cp437Text::fromUtf8("das,Öl\r\n").bytes(), true},
        {"CP437 with line feeds", Cp437Text::fromUtf8("der,Bär\ndie,Tür\r\ndas,Öl").bytes(),
         Cp437Text::fromUtf8("der,Bär\r\ndie,Tür\r\ndas,Öl").bytes(), false},
    };
    const ExerciseRow& articles = exerciseRowOf(ExerciseKind::Articles);
    Waiter waiter;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.before);
        testing::TempDir dir;
        dir.write("artikel.txt", c.before);
        const auto itemsBefore = loaded(dir, articles);

        const ConversionOutcome outcome = convertList(dir.str(), "artikel.txt");
        EXPECT_TRUE(outcome.converted) << outcome.refusal;
        EXPECT_EQ(outcome.backupName, "artikel.txt.bak");
        EXPECT_EQ(contents(dir.path() / "artikel.txt"), c.after);
        EXPECT_EQ(contents(dir.path() / "artikel.txt.bak"), c.before);
        const ListCheck after = checkList(articles, dir.str(), waiter);
        EXPECT_EQ(after.encoding, ListEncoding::Cp437);
        EXPECT_TRUE(after.joinedLines.empty());
        if (c.sameItems) {
            EXPECT_EQ(loaded(dir, articles), itemsBefore);
        } else {
            EXPECT_EQ(after.entries, 3u);
        }

        // A second run finds nothing to do and leaves the backup alone.
        const ConversionOutcome again = convertList(dir.str(), "artikel.txt");
        EXPECT_FALSE(again.converted);
        EXPECT_TRUE(again.refusal.empty());
        EXPECT_EQ(contents(dir.path() / "artikel.txt.bak"), c.before);
    }
}

TEST(ListConversion, LeavesCp437ListsWithCrLfAsTheyAre)
{
    std::string every;
    for (int code = 128; code <= 255; ++code) every.push_back(static_cast<char>(code));
    testing::TempDir dir;
    dir.write("konjug.txt", every + "\r\n");
    const ConversionOutcome outcome = convertList(dir.str(), "konjug.txt");
    EXPECT_FALSE(outcome.converted);
    EXPECT_TRUE(outcome.refusal.empty());
    EXPECT_EQ(contents(dir.path() / "konjug.txt"), every + "\r\n");
    EXPECT_FALSE(fs::exists(dir.path() / "konjug.txt.bak"));
}

TEST(ListConversion, RefusesACharacterWithoutCp437FormAndNamesItsLine)
{
    // Past the item limit, so only the conversion meets it.
    std::string list;
    for (int i = 1; i <= 12; ++i) list += "Wört" + std::to_string(i) + "\n";
    list += "Euro,€\n";
    testing::TempDir dir;
    dir.write("lautschr.txt", list);
    const ConversionOutcome outcome = convertList(dir.str(), "lautschr.txt");
    EXPECT_FALSE(outcome.converted);
    EXPECT_NE(outcome.refusal.find("Zeile 13: Das Zeichen \"€\" (U+20AC) gibt es in Codepage 437 nicht."),
              std::string::npos)
        << outcome.refusal;
    EXPECT_EQ(contents(dir.path() / "lautschr.txt"), list);
    EXPECT_FALSE(fs::exists(dir.path() / "lautschr.txt.bak"));
}

}  // namespace
}  // namespace grammatikus
