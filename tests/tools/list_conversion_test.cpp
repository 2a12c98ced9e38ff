/*
 * Runs convertList on real files in a temporary directory: each case writes a word list byte for
 * byte, converts it, and compares the list, its backup and the refusal text with what is expected.
 * Most cases are rows of a table run in a loop, with a new directory for each row so that no row
 * meets another's files. The raw bytes, the items the loader yields and the verdict of checkList
 * are held against one another. A result is either a conversion with a backup name, a refusal with
 * a German message, or no conversion with an empty refusal, which means there was nothing to do.
 * The last two tests rest on process state, a file size limit and the effective user.
 */
#include "tools/list_conversion.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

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

// Binary mode keeps CR LF, code 0 and code 26 as stored. A file that cannot be opened reads as an
// empty string, so a comparison with expected text fails instead of throwing.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture written here in UTF-8, stored as the lists are: CP437.
std::string cp437(std::string_view utf8)
{
    return Cp437Text::fromUtf8(utf8).bytes();
}

// Reads the file anew on each call and gives the items as CP437 bytes whatever the encoding on
// disk. That makes the items of a UTF-8 list comparable with those of the same list after its
// conversion.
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
    // A line feed inside quotes becomes CR LF too, and the quoted item must still load as before.
    // The byte order mark is dropped. The third row mixes both line ends and stops without one:
    // der,Bär gets its CR, die,Tür keeps the one it has, and das,Öl gains no line end.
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
        // Must be read before convertList replaces the file, or there is nothing left to compare
        // the later items with.
        const auto itemsBefore = loaded(dir, articles);

        const ConversionOutcome outcome = convertList(dir.str(), "artikel.txt");
        EXPECT_TRUE(outcome.converted) << outcome.refusal;
        EXPECT_EQ(outcome.backupName, "artikel.txt.bak");
        EXPECT_EQ(contents(dir.path() / "artikel.txt"), c.after);
        EXPECT_EQ(contents(dir.path() / "artikel.txt.bak"), c.before);
        const ListCheck after = checkList(articles, dir.str(), waiter);
        EXPECT_EQ(after.encoding, ListEncoding::Cp437);
        EXPECT_EQ(after.joinedLines.total, 0u);
        if (c.sameItems) {
            EXPECT_EQ(loaded(dir, articles), itemsBefore);
        } else {
            // In the CP437 row the line feed after der,Bär was no line end to the loader, so the
            // items before and after differ by design. Once it is CR LF, the three lines count as
            // three entries.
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
    // The counter is an int because an 8-bit type could never exceed 255 and the loop would not
    // end. The run starts with 0x80, a UTF-8 continuation byte that cannot begin a character, so
    // this line cannot pass for UTF-8.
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

// An editor's UTF-8 line in a CP437 list: that line from UTF-8, the others
// as they are.
TEST(ListConversion, ConvertsTheUtf8LinesOfACp437ListLineByLine)
{
    Waiter waiter;
    struct Case {
        const char* name;
        std::string before;
        std::string after;  // empty when refused
        // Compared as a whole. An empty text also says that the row must convert.
        std::string refusal;
    };
    // Text inside cp437() is stored as CP437 and a bare literal stays UTF-8, so joining them gives
    // lists of mixed lines. The code 0 piece needs its length of 2, since a plain literal would
    // end at the zero. In CP437, ┬ä is C2 84, which is one valid UTF-8 character, and ∩╗┐ is EF BB
    // BF, the byte order mark; hence those refusals.
    const Case cases[] = {
        {"one UTF-8 line", cp437("der,Hund\r\ndie,Tür\r\n") + "der,Bär\r\n",
         cp437("der,Hund\r\ndie,Tür\r\nder,Bär\r\n"), ""},
        {"line feeds alone as well", cp437("die,Tür\n") + "der,Bär\n" + cp437("das,Öl"),
         cp437("die,Tür\r\nder,Bär\r\ndas,Öl"), ""},
        {"a lone CR stays a line end", cp437("die,Tür\r") + "der,Bär\r\n", cp437("die,Tür\rder,Bär\r\n"), ""},
        {"code 0 between CR and LF parts no line end", cp437("die,Tür\r") + std::string("\0\n", 2) + "der,Bär\r\n",
         cp437("die,Tür\r") + std::string("\0\n", 2) + cp437("der,Bär\r\n"), ""},
        {"a UTF-8 line with a character CP437 lacks", cp437("die,Tür\r\n") + "das,Mark\r\ndie,Mark €\r\n", "",
         "Zeile 3: Das Zeichen \"€\" (U+20AC) gibt es in Codepage 437 nicht. Die Datei bleibt, wie sie ist."},
        // Box and accent codes of CP437 can make up UTF-8 again, which the
        // trainer would then read as other characters.
        {"a UTF-8 line whose CP437 bytes are UTF-8", cp437("die,Tür\r\n") + "der,Hund\r\ndas,┬ä\r\n", "",
         "Zeile 3: In Codepage 437 geschrieben, sähe diese Zeile für das Programm wie UTF-8 aus, und es zeigte "
         "andere Zeichen. Die Datei bleibt, wie sie ist."},
        {"a UTF-8 list whose CP437 bytes are UTF-8", "der,Hund\ndas,┬ä\n", "",
         "Zeile 2: In Codepage 437 geschrieben, sähe diese Zeile für das Programm wie UTF-8 aus, und es zeigte "
         "andere Zeichen. Die Datei bleibt, wie sie ist."},
        {"a UTF-8 list that would start with the byte order mark", "∩╗┐der,Hund\n", "",
         "Zeile 1: In Codepage 437 geschrieben, sähe diese Zeile für das Programm wie UTF-8 aus, und es zeigte "
         "andere Zeichen. Die Datei bleibt, wie sie ist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.before);
        testing::TempDir dir;
        dir.write("artikel.txt", c.before);
        const ConversionOutcome outcome = convertList(dir.str(), "artikel.txt");
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_EQ(outcome.converted, c.refusal.empty());
        // An empty after stands for the unchanged list. This works because no row that converts
        // expects an empty file.
        EXPECT_EQ(contents(dir.path() / "artikel.txt"), c.after.empty() ? c.before : c.after);
        if (!c.refusal.empty()) continue;
        EXPECT_EQ(contents(dir.path() / "artikel.txt.bak"), c.before);
        // The check must no longer find a line that reads as UTF-8. A line such as das,┬ä would
        // still be found after a rewrite, which is why it is refused above.
        EXPECT_EQ(checkList(exerciseRowOf(ExerciseKind::Articles), dir.str(), waiter).utf8Lines.total, 0u);
    }
}

// The trainer reads a list up to code 26, the old editors' end mark, and no
// further: the check and the conversion judge the same bytes, and what
// follows the mark is kept byte for byte.
TEST(ListConversion, DecidesOnTheBytesBeforeTheEndMarkAndKeepsTheRest)
{
    Waiter waiter;
    struct Case {
        const char* name;
        ExerciseKind exercise;
        std::string before;
        ListEncoding loadedAs;
        std::string after;
        std::size_t endMarkLine;  // where the kept rest starts
    };
    const Case cases[] = {
        {"a byte order mark, CR LF, then no UTF-8", ExerciseKind::SpellingPuzzle, "\uFEFFSchbiel,Spiel\r\n\x1A\xFF",
         ListEncoding::Utf8, "Schbiel,Spiel\r\n\x1A\xFF", 2},
        {"UTF-8 right up to the mark", ExerciseKind::Articles, "die,Tür\x1A\xFF", ListEncoding::Utf8,
         cp437("die,Tür") + "\x1A\xFF", 1},
        {"UTF-8 and broken bytes past the mark", ExerciseKind::Articles, "die,Tür\r\n\x1A\r\nder,Bär\n\xC3\x28\r\n",
         ListEncoding::Utf8, cp437("die,Tür\r\n") + "\x1A\r\nder,Bär\n\xC3\x28\r\n", 2},
        {"a CP437 list with UTF-8 past the mark", ExerciseKind::Articles, cp437("der,Bär\n") + "\x1A" + "die,Tür\n",
         ListEncoding::Cp437, cp437("der,Bär\r\n") + "\x1A" + "die,Tür\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.before);
        const ExerciseRow& exercise = exerciseRowOf(c.exercise);
        // Taken from the exercise so that the loader, the check and the conversion all work on the
        // same file.
        const std::string file = exercise.wordList.fileName;
        testing::TempDir dir;
        dir.write(file, c.before);
        const auto itemsBefore = loaded(dir, exercise);

        const ListCheck check = checkList(exercise, dir.str(), waiter);
        EXPECT_EQ(check.encoding, c.loadedAs);
        EXPECT_EQ(check.pastLimitProblem, "");
        // Holds for the last row as well, although its bytes past the mark are a UTF-8 line: the
        // check stops where the loader stops.
        EXPECT_EQ(check.utf8Lines.total, 0u);
        EXPECT_FALSE(check.notUsable()) << reportText(check);

        const ConversionOutcome outcome = convertList(dir.str(), file);
        EXPECT_TRUE(outcome.converted) << outcome.refusal;
        EXPECT_EQ(outcome.refusal, "");
        EXPECT_EQ(outcome.keptFromLine, c.endMarkLine);
        EXPECT_EQ(contents(dir.path() / file), c.after);
        EXPECT_EQ(contents(dir.path() / (file + ".bak")), c.before);
        // The loader must see the same items from the new bytes, so neither the changed encoding
        // nor the kept rest has altered what is read.
        EXPECT_EQ(loaded(dir, exercise), itemsBefore);
        const ListCheck after = checkList(exercise, dir.str(), waiter);
        EXPECT_EQ(after.encoding, ListEncoding::Cp437);
        EXPECT_EQ(after.joinedLines.total, 0u);
    }
}

// Whatever lies beside the list is never written through or replaced.
TEST(ListConversion, NeverWritesThroughALinkNorOverAnOlderFile)
{
    const std::string utf8 = "der,Bär\ndie,Tür\n";
    const std::string other = "someone else's file\n";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // directory as its argument.
        void (*prepare)(const fs::path& dir);  // beside artikel.txt and other.txt
        bool converted;
        std::string backupName;
        std::string refusal;  // a part of it
    };
    // The two neighbouring names are treated differently. Whatever is called artikel.txt.neu stops
    // the conversion, while a taken backup name sends the backup on to the next free one: .bak,
    // then .bak.2, then .bak.3. A link counts as taken, so other.txt behind it is not written to.
    const Case cases[] = {
        {"a leftover .neu that is a link",
         [](const fs::path& dir) { fs::create_symlink(dir / "other.txt", dir / "artikel.txt.neu"); }, false, "",
         "Neben der Liste liegt schon artikel.txt.neu"},
        {"a leftover .neu", [](const fs::path& dir) { std::ofstream(dir / "artikel.txt.neu") << "x"; }, false, "",
         "Neben der Liste liegt schon artikel.txt.neu"},
        {"an older backup", [](const fs::path& dir) { std::ofstream(dir / "artikel.txt.bak") << "older"; }, true,
         "artikel.txt.bak.2", ""},
        {"a backup that is a link",
         [](const fs::path& dir) { fs::create_symlink(dir / "other.txt", dir / "artikel.txt.bak"); }, true,
         "artikel.txt.bak.2", ""},
        {"two older backups",
         [](const fs::path& dir) {
             // Each stream is a temporary that closes at the end of its statement, so the text is
             // on disk before convertList runs.
             std::ofstream(dir / "artikel.txt.bak") << "older";
             std::ofstream(dir / "artikel.txt.bak.2") << "old";
         },
         true, "artikel.txt.bak.3", ""},
        {"a read-only list",
         [](const fs::path& dir) {
             // Replaces the whole mode with 0440, which takes the owner's write permission away.
             fs::permissions(dir / "artikel.txt", fs::perms::owner_read | fs::perms::group_read);
         },
         false, "", "Die Datei ist schreibgeschützt und bleibt, wie sie ist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        dir.write("artikel.txt", utf8);
        dir.write("other.txt", other);
        // Runs after both files are written, since the read-only row changes artikel.txt itself
        // and the link rows point at other.txt.
        c.prepare(dir.path());
        // Holds contents rather than names; a link contributes the text of its target.
        std::vector<std::string> leftBefore;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename() != "artikel.txt") leftBefore.push_back(contents(entry.path()));
        }

        const ConversionOutcome outcome = convertList(dir.str(), "artikel.txt");
        EXPECT_EQ(outcome.converted, c.converted) << outcome.refusal;
        // An empty part is found at position 0, so for the rows that convert the expectation on
        // converted is the one that decides.
        EXPECT_NE(outcome.refusal.find(c.refusal), std::string::npos) << outcome.refusal;
        EXPECT_EQ(contents(dir.path() / "other.txt"), other);
        if (c.converted) {
            EXPECT_EQ(outcome.backupName, c.backupName);
            EXPECT_EQ(contents(dir.path() / c.backupName), utf8);
            EXPECT_EQ(contents(dir.path() / "artikel.txt"), cp437("der,Bär\r\ndie,Tür\r\n"));
            EXPECT_FALSE(fs::exists(dir.path() / "artikel.txt.neu"));
        } else {
            EXPECT_EQ(contents(dir.path() / "artikel.txt"), utf8);
        }
        // Nothing that was there has changed.
        std::vector<std::string> leftAfter;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const auto name = entry.path().filename();
            // Leaves out the list and the one new backup. In a refused row backupName is empty and
            // matches no file, so any file left behind adds an element and the comparison fails.
            if (name != "artikel.txt" && name != c.backupName) leftAfter.push_back(contents(entry.path()));
        }
        // Directory order is unspecified and may change once files are added, so both sides are
        // sorted before they are compared.
        std::sort(leftBefore.begin(), leftBefore.end());
        std::sort(leftAfter.begin(), leftAfter.end());
        EXPECT_EQ(leftAfter, leftBefore);
    }
}

// Rewriting a link's target could rewrite any file it points at.
TEST(ListConversion, RefusesAListThatIsALink)
{
    testing::TempDir dir;
    const std::string utf8 = "der,Bär\n";
    dir.write("geteilt.txt", utf8);
    // The relative target is resolved from the link's own directory, and the refusal is expected
    // to name it as geteilt.txt.
    fs::create_symlink("geteilt.txt", dir.path() / "artikel.txt");
    const ConversionOutcome outcome = convertList(dir.str(), "artikel.txt");
    EXPECT_FALSE(outcome.converted);
    EXPECT_NE(outcome.refusal.find("symbolische Verknüpfung auf geteilt.txt"), std::string::npos) << outcome.refusal;
    EXPECT_EQ(contents(dir.path() / "geteilt.txt"), utf8);
    // Renaming a new file over the list would have turned the link into a regular file and cut it
    // off from geteilt.txt.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "artikel.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "artikel.txt.bak"));
    EXPECT_FALSE(fs::exists(dir.path() / "geteilt.txt.bak"));
}

// A full disk while the backup is written: neither an empty or partial
// backup nor a new file is left, and the list is as it was.
TEST(ListConversion, AFailedBackupLeavesNothingBehind)
{
    testing::TempDir dir;
    const std::string utf8 = "der,Bär\ndie,Tür\ndas,Öl\n";
    dir.write("artikel.txt", utf8);
    // A file size limit below the list's size stands in for the full disk.
    struct rlimit saved { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error that convertList can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The list has 26 bytes, as each umlaut takes two, so a copy breaks off after 8. Only the soft
    // limit is lowered; the hard limit stays, which lets the process raise it again without
    // special rights.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ConversionOutcome outcome = convertList(dir.str(), "artikel.txt");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the expectations, so that test output and later tests
    // do not run under them.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(outcome.converted);
    EXPECT_NE(outcome.refusal.find("Die Sicherungskopie artikel.txt.bak lässt sich nicht schreiben"), std::string::npos)
        << outcome.refusal;
    EXPECT_EQ(contents(dir.path() / "artikel.txt"), utf8);
    EXPECT_FALSE(fs::exists(dir.path() / "artikel.txt.bak"));
    EXPECT_FALSE(fs::exists(dir.path() / "artikel.txt.neu"));
}

}  // namespace
}  // namespace grammatikus

namespace grammatikus {
namespace {

// Run as root (an administrator converting a teacher's folder), the list
// and its backup stay the teacher's, with the rights they had.
TEST(ListConversion, KeepsTheListsOwnerGroupAndMode)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const uid_t owner = 65534;  // nobody, as an owner other than root
    const gid_t group = 65534;
    testing::TempDir dir;
    dir.write("artikel.txt", "der,Bär\ndie,Tür\n");
    const fs::path list = dir.path() / "artikel.txt";
    ASSERT_EQ(::chown(list.c_str(), owner, group), 0);
    // A new file under the common umask 022 would get 0644, so 0640 shows whether the mode was
    // carried over.
    ASSERT_EQ(::chmod(list.c_str(), 0640), 0);

    const ConversionOutcome outcome = convertList(dir.str(), "artikel.txt");
    // Stops the test here on a refusal, since there would be no backup to examine.
    ASSERT_TRUE(outcome.converted) << outcome.refusal;
    for (const char* name : {"artikel.txt", "artikel.txt.bak"}) {
        struct stat info { };
        ASSERT_EQ(::stat((dir.path() / name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_uid, owner) << name;
        EXPECT_EQ(info.st_gid, group) << name;
        // The mask drops the file type bits that st_mode also holds and leaves the permission and
        // special bits.
        EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
    }
}

}  // namespace
}  // namespace grammatikus
