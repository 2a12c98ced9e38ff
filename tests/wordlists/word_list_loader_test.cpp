/*
 * Loads word lists through loadWordList() from real files, symlinks and FIFOs in a temporary
 * directory and checks the items, the encoding found, the error text and the state of the
 * descriptor kept open. A typical test writes bytes under the file name that sourceFor() gives for
 * a choice, loads into the fixture's list_ and compares loadedItems(), or takes the exception as a
 * value from loadFailure(). The FIFO tests feed the load from a second thread, because
 * loadWordList() blocks the test's own. Loads that must end without a list run in a child process,
 * whose exit status carries the outcome back.
 */
#include "wordlists/word_list_loader.h"

#include "exercise_sources.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "platform/waiter.h"
#include "wordlists/descriptor_source.h"
#include "wordlists/item_reader.h"
#include "wordlists/list_encoding.h"
#include "wordlists/word_list_file.h"

namespace grammatikus {
namespace {

namespace fs = std::filesystem;
using Items = std::vector<std::string>;

// A fresh directory per test, removed afterwards.
class WordListLoader : public ::testing::Test {
protected:
    Waiter waiter_;

    // mkdtemp() replaces the six X in place, so it needs the string's own writable buffer, and
    // dir_ may take the path only after the call. A fatal failure here keeps the test body from
    // running without a directory.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "grammatikus-wordlists-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw for a directory that cannot be removed,
        // so cleaning up cannot fail a test that passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Replaces a file of the same name, which the tests that loop over a table rely on. The ASSERT
    // leaves this helper only; the calling test goes on.
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << name;
    }

    // Loads the choice's list and hands back a copy of the error, so that a test can check its
    // parts one by one. Other exception types pass through and fail the test. If nothing is
    // thrown, the failure is recorded and a blank error returned, and the caller's checks still
    // run. The load goes into list_, so the caller can also look at what a failed load left there.
    WordListError loadFailure(int choice)
    {
        try {
            loadWordList(list_, sourceFor(choice), dir_.string(), waiter_);
        } catch (const WordListError& error) {
            return error;
        }
        ADD_FAILURE() << "the load did not fail";
        return WordListError("", "", false);
    }

    // The items as raw code page 437 bytes. An expected item with an umlaut must therefore be
    // converted first, with cp437Items() or the _cp437 literal; a plain UTF-8 literal would not
    // match.
    Items loadedItems() const
    {
        Items bytes;
        for (const Cp437Text& item : list_.items) bytes.push_back(item.bytes());
        return bytes;
    }

    fs::path dir_;
    WordList list_;
};

// One item a line, counted from 1: lines("alt", 2) is "alt1\r\nalt2\r\n". The stem must hold no
// comma or quote, or the lines no longer match what numbered() gives for the same arguments.
std::string lines(const std::string& stem, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 1; i <= count; ++i) bytes += stem + std::to_string(i) + "\r\n";
    return bytes;
}

Items numbered(const std::string& stem, std::size_t count)
{
    Items items;
    for (std::size_t i = 1; i <= count; ++i) items.push_back(stem + std::to_string(i));
    return items;
}

TEST_F(WordListLoader, ReadsEachChoicesFileUpToItsLimit)
{
    struct Source {
        int choice;
        const char* file;
        std::size_t limit;
    };
    // Written out instead of taken from sourceFor(), so that a changed file name or limit in the
    // program's table shows up here.
    const Source sources[] = {
        {1, "artikel.txt", 30},  {2, "konjug.txt", 150}, {3, "plural.txt", 30},
        {4, "steigern.txt", 30}, {5, "gegensa.txt", 20}, {6, "lautschr.txt", 10},
    };
    for (const Source& s : sources) {
        // Long items, so the larger lists cross the reader's chunk boundaries.
        const std::string stem(40, static_cast<char>('a' + s.choice));
        // Five lines more than the limit: for choice 2 the file runs to number 155 and the
        // expected items end at 150. The stem's letter differs by choice, b for 1 up to g for 6,
        // so items from another list's file would not compare equal.
        write(s.file, lines(stem, s.limit + 5));
        loadWordList(list_, sourceFor(s.choice), dir_.string(), waiter_);
        EXPECT_EQ(loadedItems(), numbered(stem, s.limit)) << s.file;
        EXPECT_EQ(list_.count(), s.limit) << s.file;
    }
}

TEST_F(WordListLoader, LoadsFewerItemsThanTheLimit)
{
    // The last item has neither a separator nor a line end after it and still counts.
    write("gegensa.txt", "gut,schlecht\r\nalt");
    loadWordList(list_, sourceFor(5), dir_.string(), waiter_);
    EXPECT_EQ(loadedItems(), (Items{"gut", "schlecht", "alt"}));
}

TEST_F(WordListLoader, EmptyFileGivesNoItems)
{
    write("artikel.txt", "");
    loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
    EXPECT_EQ(list_.count(), 0u);
    // An empty list is a successful load: the file stays open, whereas after a failed one it is
    // closed.
    EXPECT_TRUE(list_.file.isOpen());
}

// UTF-8 text as an editor writes it; the expected items are CP437.
Items cp437Items(std::initializer_list<const char*> utf8)
{
    Items items;
    for (const char* text : utf8) items.push_back(Cp437Text::fromUtf8(text).bytes());
    return items;
}

TEST_F(WordListLoader, Utf8ListsAreReadAsCp437)
{
    struct Case {
        const char* name;
        std::string bytes;  // UTF-8 source text
        Items expected;
        ListEncoding encoding;
    };
    // The case with code 0 gives its length because a plain literal would end at the first zero
    // byte. The count is in bytes, with two for the ä: 8 for "der,Bär", 3 for the line end, 3 for
    // "die", 4 for the second line end and 5 for "Blume" make 23.
    const Case cases[] = {
        {"line feeds end lines", "der,Bär\ndie,Blume\n", cp437Items({"der", "Bär", "die", "Blume"}),
         ListEncoding::Utf8},
        {"CR LF as before", "das,Öl\r\ndie,Straße\r\n", cp437Items({"das", "Öl", "die", "Straße"}), ListEncoding::Utf8},
        {"byte order mark, ASCII only", "\uFEFFder,Hund\ndas,Haus", cp437Items({"der", "Hund", "das", "Haus"}),
         ListEncoding::Utf8},
        {"a line feed in quotes is a line end in the item", "\"Bär,\nHund\",Maus\n",
         cp437Items({"Bär,\r\nHund", "Maus"}), ListEncoding::Utf8},
        {"an umlaut late in the list", "der\nHund\nÄpfel\n", cp437Items({"der", "Hund", "Äpfel"}), ListEncoding::Utf8},
        // Code 0 is dropped wherever it stands, also between CR and LF.
        {"code 0 inside a CR LF", std::string("der,Bär\r\0\ndie\r\0\0\nBlume", 23),
         cp437Items({"der", "Bär", "die", "Blume"}), ListEncoding::Utf8},
        // Without a multi-byte sequence nothing tells UTF-8 from CP437.
        {"ASCII with line feeds stays joined", "der\nHund\r\n", {"derHund"}, ListEncoding::Cp437},
    };
    for (const Case& c : cases) {
        write("artikel.txt", c.bytes);
        loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
        EXPECT_EQ(loadedItems(), c.expected) << c.name << ": " << c.bytes;
        EXPECT_EQ(list_.encoding, c.encoding) << c.name;
    }
}

TEST_F(WordListLoader, Utf8CharacterWithoutCp437FormStopsTheLoad)
{
    struct Case {
        const char* name;
        std::string bytes;
        // A part of the cause, searched for anywhere in it, so a case may stop before the end of
        // the message.
        std::string mentioned;
    };
    const Case cases[] = {
        {"euro sign on line 2", "der,Hund\ndie,Mark €\n", "Zeile 2: Das Zeichen \"€\" (U+20AC)"},
        {"typographic quote after CR LF lines", "der,Hund\r\ndie,Katze\r\n„Bär“\r\n", "Zeile 3: Das Zeichen \"„\""},
        {"code 0 inside a CR LF", std::string("der\r\0\nHund\r\0\ndie,Mark €\n", 26), "Zeile 3: Das Zeichen \"€\""},
        // Their CP437 codes would end the list, a line or an item.
        {"an arrow, code 26", "der,Hund\ndie,→Katze\n", "Zeile 2: Das Zeichen \"→\" (U+2192) steht in Codepage 437"},
        {"a note, code 13", "der♪Hund,Bär\n", "Zeile 1: Das Zeichen \"♪\" (U+266A) steht in Codepage 437"},
        {"code 10", "Bär,◙\n", "Zeile 1: Das Zeichen \"◙\" (U+25D9) steht in Codepage 437"},
        // A genuine replacement character is text like any other, not a
        // sign that the list is no UTF-8.
        {"replacement character after an umlaut", "der,Hünd\r\n\uFFFD\r\n",
         "Zeile 2: Das Zeichen \"\uFFFD\" (U+FFFD) gibt es in Codepage 437 nicht."},
        {"replacement character alone", "der,Hund\n\uFFFD", "Zeile 2: Das Zeichen \"\uFFFD\" (U+FFFD)"},
        // A byte order mark promises UTF-8; a CP437 umlaut after it breaks that.
        {"CP437 after a byte order mark", "\uFEFFder\n" + "Bär"_cp437.bytes(),
         "Zeile 2: Hier steht kein gültiges UTF-8"},
    };
    for (const Case& c : cases) {
        write("artikel.txt", c.bytes);
        const WordListError error = loadFailure(1);
        EXPECT_EQ(error.fileName(), "artikel.txt") << c.name;
        EXPECT_FALSE(error.notFound()) << c.name;
        EXPECT_NE(error.cause().find(c.mentioned), std::string::npos) << c.name << ": " << error.cause();
        // The good items before the offending character are not kept either: a list is loaded
        // whole or not at all.
        EXPECT_EQ(list_.count(), 0u) << c.name;
    }
}

TEST_F(WordListLoader, Cp437ListsLoadExactlyAsBefore)
{
    // Every byte from 128 to 255, between items and lone line feeds: CP437
    // German text is never valid UTF-8 with multi-byte sequences.
    std::string high;
    // Puts a comma after 128, 144 and so on up to 240, and a line feed after 160, 200 and 240.
    // That makes nine items of the high bytes and two of the German text, far below the limit of
    // 150, so the comparison covers the whole file.
    for (int code = 128; code <= 255; ++code) {
        high.push_back(static_cast<char>(code));
        if (code % 16 == 0) high += ",";
        if (code % 40 == 0) high += "\n";
    }
    high += "\r\n" + "der\nBär,Käse\r\n"_cp437.bytes();
    write("konjug.txt", high);
    loadWordList(list_, sourceFor(2), dir_.string(), waiter_);
    EXPECT_EQ(list_.encoding, ListEncoding::Cp437);
    // The expected items come from readItems() on the same bytes, so this pins that the loader
    // changes nothing in a CP437 list beyond the item rules.
    EXPECT_EQ(loadedItems(), readItems(high, sourceFor(2).itemLimit));

    for (const ExerciseRow& exercise : exerciseRows()) {
        const fs::path shipped = fs::path(GRAMMATIKUS_WORDLIST_DIR) / exercise.wordList.fileName;
        std::ifstream in(shipped, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A stream that could not be opened also gives no bytes; the check stops here and names
        // the path.
        ASSERT_FALSE(bytes.empty()) << shipped;
        loadWordList(list_, exercise.wordList, GRAMMATIKUS_WORDLIST_DIR, waiter_);
        EXPECT_EQ(list_.encoding, ListEncoding::Cp437) << shipped;
        EXPECT_EQ(loadedItems(), readItems(bytes, exercise.wordList.itemLimit)) << shipped;
    }
}

TEST_F(WordListLoader, OddFilesLoadByTheItemRules)
{
    // What editors and accidents leave in a list, through the descriptor
    // reader and the encoding decision the program uses.
    std::string everyByte;
    for (int code = 0; code <= 255; ++code) everyByte.push_back(static_cast<char>(code));
    // Not UTF-8, so byte for byte: code 0 dropped, the line feed joins, the
    // carriage return ends the first item and code 26 ends the list.
    std::string beforeReturn, beforeEndMark;
    // Codes 1 to 12 without 10, eleven characters. The second item is the twelve codes 14 to 25.
    // Comma and quote, 44 and 34, come after the end mark 26 and so play no part, nor does the
    // second copy of the bytes.
    for (char code = 1; code < 13; ++code) {
        if (code != '\n') beforeReturn.push_back(code);
    }
    for (char code = 14; code < 26; ++code) beforeEndMark.push_back(code);
    struct Case {
        const char* name;
        std::string bytes;
        Items expected;
    };
    // The literal with code 26 is split after \x1a because the d of "die" is a hex digit and would
    // be read into the escape. Its length is given for the sake of the embedded zeros; 22 bytes
    // reach to the end of "Katze".
    const Case cases[] = {
        {"empty", "", {}},
        {"a single line end", "\r\n", {""}},
        {"line feeds only: one joined, empty line", "\n\n\n", {""}},
        {"no final line end", "der,Hund\r\ndie,Katze", {"der", "Hund", "die", "Katze"}},
        {"unclosed quote", "der,\"Hund,Katze\r\nMaus", {"der", "Hund,Katze\r\nMaus"}},
        {"codes 0 and 26",
         std::string("d\0er,Hu\0nd\r\n\x1a"
                     "die,Katze\r\n",
                     22),
         {"der", "Hund"}},
        {"every byte 0-255", everyByte + everyByte, {beforeReturn, beforeEndMark}},
    };
    for (const Case& c : cases) {
        write("konjug.txt", c.bytes);
        loadWordList(list_, sourceFor(2), dir_.string(), waiter_);
        EXPECT_EQ(loadedItems(), c.expected) << c.name;
        EXPECT_EQ(list_.encoding, ListEncoding::Cp437) << c.name;
    }
}

TEST_F(WordListLoader, AHundredMegabyteItemIsReadWhole)
{
    // A list that is one endless word: read in chunks to its end, kept as one
    // item, and the load ends. The sanitizers read each byte some twenty
    // times slower, so there the word is a tenth as long.
#if defined(__SANITIZE_ADDRESS__)
    const std::size_t size = 10u * 1024 * 1024;
    // Says so in the test's output, since a pass in this build does not cover the full size.
    std::cout << "[   NOTE   ] a 10 MB item instead of 100 MB in the sanitizer build\n";
#else
    const std::size_t size = 100u * 1024 * 1024;
#endif
    {
        std::ofstream out(dir_ / "gegensa.txt", std::ios::binary);
        // The size must stay a whole number of these 1 MiB chunks, or the loop writes more than
        // size and the length check below fails. It must also stay under the loader's bound of 128
        // MiB, beyond which the file would be refused.
        const std::string chunk(1024 * 1024, 'x');
        for (std::size_t written = 0; written < size; written += chunk.size()) out << chunk;
        out << ",gut";
        ASSERT_TRUE(out.good());
    }
    loadWordList(list_, sourceFor(5), dir_.string(), waiter_);
    ASSERT_EQ(list_.count(), 2u);
    EXPECT_EQ(list_.items[0].bytes().size(), size);
    // Length alone would not show a byte changed or swapped where two chunks meet; this does.
    EXPECT_EQ(list_.items[0].bytes().find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(list_.items[1].bytes(), "gut");
}

// Through the reader the loader uses, with a bound small enough for the
// sanitizer build: what has not reached its limit within the bound is no list.
TEST_F(WordListLoader, ReadingStopsAtTheByteBound)
{
    constexpr std::size_t bound = std::size_t{1} << 20;
    const std::string longItem(bound - 4, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t limit;
        bool refused;
    };
    // The bound is 1048576 bytes. In the third case the long item and ",a," take all but one of
    // them, so two items are complete and the four asked for are not: refused. In the fourth,
    // bound - 4 letters and the four bytes of ",gut" fill it exactly, and the second item ends
    // with the file: accepted.
    const Case cases[] = {
        {"nothing but code 0", std::string(bound + 1, '\0'), 2, true},
        {"one item longer than the bound", std::string(bound + 1, 'x'), 2, true},
        {"limit not reached within the bound", longItem + ",a," + std::string(16, 'y'), 4, true},
        {"the bound exactly", std::string(bound - 4, 'x') + ",gut", 2, false},
        // What lies after the last item is never read, however long.
        {"limit reached early in a long file", "der,Hund," + std::string(4 * bound, 'x'), 2, false},
        {"UTF-8 limit reached early", "der,Bär," + std::string(4 * bound, 'x'), 2, false},
    };
    for (const Case& c : cases) {
        write("artikel.txt", c.bytes);
        const int fd = ::open((dir_ / "artikel.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Owns the descriptor, so it is closed at the end of each pass, also when the read throws.
        // Declared before the source that reads from it, it is destroyed after it.
        const WordListFile file(fd);
        DescriptorSource source(fd, "artikel.txt", waiter_, &::read, bound);
        try {
            const DecodedItems decoded = readListItems(source, c.limit, "artikel.txt");
            // Getting here at all is the failure for a case that should be refused, as the item
            // count is for one that should not.
            EXPECT_FALSE(c.refused) << c.name << ": read " << decoded.items.size() << " items";
            EXPECT_EQ(decoded.items.size(), c.limit) << c.name;
        } catch (const WordListError& error) {
            EXPECT_TRUE(c.refused) << c.name << ": " << error.what();
            EXPECT_EQ(error.fileName(), "artikel.txt") << c.name;
            EXPECT_EQ(error.cause(), "Das ist keine Wortliste: Auch nach 1 MiB sind noch nicht alle Einträge gelesen.")
                << c.name;
        }
    }
}

TEST_F(WordListLoader, AnEndlessFileIsNoList)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "128 MiB through the sanitizers takes minutes; the bound itself is tested above";
#endif
    // The device gives zero bytes without end. Code 0 is dropped, so no item is ever completed and
    // nothing but the byte bound can stop the load.
    fs::create_symlink("/dev/zero", dir_ / "artikel.txt");
    const WordListError error = loadFailure(1);
    EXPECT_FALSE(error.notFound());
    EXPECT_STREQ(error.what(),
                 "artikel.txt: Das ist keine Wortliste: Auch nach 128 MiB sind noch nicht alle Einträge gelesen.");
    EXPECT_EQ(list_.count(), 0u);
}

TEST_F(WordListLoader, MissingFileIsNotFound)
{
    const WordListError error = loadFailure(1);
    EXPECT_TRUE(error.notFound());
    EXPECT_EQ(error.cause(), "Datei nicht gefunden");
    EXPECT_EQ(error.fileName(), "artikel.txt");
    // what() is the file name, a colon and the cause.
    EXPECT_STREQ(error.what(), "artikel.txt: Datei nicht gefunden");
}

TEST_F(WordListLoader, MissingDirectoryIsNotFound)
{
    dir_ /= "gone";
    EXPECT_TRUE(loadFailure(1).notFound());
}

TEST_F(WordListLoader, FindsANameInOtherCase)
{
    for (const char* name : {"ARTIKEL.TXT", "Artikel.Txt"}) {
        // The item repeats the file's name, so the comparison shows which file was read.
        write(name, std::string("der,") + name + "\r\n");
        loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
        EXPECT_EQ(loadedItems(), (Items{"der", name}));
        // Must go before the next spelling is written: two names that differ from the wanted one
        // only in case count as not found, as the next test shows.
        fs::remove(dir_ / name);
    }
}

TEST_F(WordListLoader, TwoNamesInOtherCaseAreNotFound)
{
    write("ARTIKEL.TXT", "der,Hund\r\n");
    write("Artikel.txt", "die,Katze\r\n");
    const WordListError error = loadFailure(1);
    EXPECT_TRUE(error.notFound());
    EXPECT_EQ(error.cause(), "Datei nicht gefunden");
}

TEST_F(WordListLoader, ExactNameWinsOverOtherCases)
{
    write("ARTIKEL.TXT", "der,Hund\r\n");
    write("Artikel.txt", "die,Katze\r\n");
    // The other two alone would be ambiguous; the exact name settles it before they matter.
    write("artikel.txt", "das,Haus\r\n");
    loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
    EXPECT_EQ(loadedItems(), (Items{"das", "Haus"}));
}

TEST_F(WordListLoader, OtherLettersMustMatch)
{
    // Only the case of A-Z is ignored: a near name is no match.
    write("artikel.tx", "der,Hund\r\n");
    // Together with the file above: one letter short, a longer name, and another character in
    // place of the dot.
    write("artikel.txt.bak", "der,Hund\r\n");
    write("ARTIKEL_TXT", "der,Hund\r\n");
    EXPECT_TRUE(loadFailure(1).notFound());
}

TEST_F(WordListLoader, DirectoryIsNoFile)
{
    for (const char* name : {"artikel.txt", "ARTIKEL.TXT"}) {
        fs::create_directory(dir_ / name);
        const WordListError error = loadFailure(1);
        EXPECT_FALSE(error.notFound()) << name;
        EXPECT_EQ(error.cause(), "Ist ein Verzeichnis, keine Datei") << name;
        // The error names the entry as it is spelled on disk, not as the program asked for it.
        EXPECT_EQ(error.fileName(), name);
        fs::remove(dir_ / name);
    }
}

TEST_F(WordListLoader, UnreadableFile)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
    write("artikel.txt", "der,Hund\r\n");
    // Cleaning up still works, because removing a file takes rights on its directory, not on the
    // file.
    fs::permissions(dir_ / "artikel.txt", fs::perms::none);
    const WordListError error = loadFailure(1);
    EXPECT_FALSE(error.notFound());
    EXPECT_EQ(error.cause(), "Keine Berechtigung zum Lesen");
    EXPECT_STREQ(error.what(), "artikel.txt: Keine Berechtigung zum Lesen");
}

TEST_F(WordListLoader, ReadFailure)
{
    // Reading the process's own memory at offset 0 fails with an I/O error.
    if (::access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc here";
    fs::create_symlink("/proc/self/mem", dir_ / "artikel.txt");
    const WordListError error = loadFailure(1);
    EXPECT_FALSE(error.notFound());
    // Only the start is compared, so the test does not depend on the wording of what follows.
    EXPECT_EQ(error.cause().rfind("Lesefehler: ", 0), 0u) << error.cause();
}

TEST_F(WordListLoader, FailedLoadLeavesAnEmptyList)
{
    write("artikel.txt", "der,Hund\r\n");
    loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
    // The list must hold something first, or an empty one after the failure would prove nothing.
    ASSERT_EQ(list_.count(), 2u);
    fs::remove(dir_ / "artikel.txt");
    // The error itself is of no interest here; the helper still reports a load that does not fail.
    loadFailure(1);
    EXPECT_EQ(list_.count(), 0u);
    EXPECT_FALSE(list_.file.isOpen());
}

TEST_F(WordListLoader, ShorterListAfterLongerKeepsOnlyTheNewItems)
{
    write("artikel.txt", lines("alt", 30));
    loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
    ASSERT_EQ(list_.count(), 30u);
    write("artikel.txt", "der,Hund\r\ndie,Katze\r\n");
    loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
    EXPECT_EQ(loadedItems(), (Items{"der", "Hund", "die", "Katze"}));
    // item() counts from 1, so 4 is the last of the four, items[3].
    EXPECT_EQ(list_.item(4).bytes(), "Katze");
}

TEST_F(WordListLoader, FileStaysOpenAfterTheLoad)
{
    write("artikel.txt", "der,Hund\r\n");
    loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
    ASSERT_TRUE(list_.file.isOpen());
    struct stat opened {
    }, onDisk{};
    // Inode and device together identify a file; an inode number alone is unique only within its
    // file system.
    ASSERT_EQ(::fstat(list_.file.descriptor(), &opened), 0);
    ASSERT_EQ(::stat((dir_ / "artikel.txt").c_str(), &onDisk), 0);
    EXPECT_EQ(opened.st_ino, onDisk.st_ino);
    EXPECT_EQ(opened.st_dev, onDisk.st_dev);

    // The number is taken before close() so that the system can be asked about it afterwards.
    // Nothing may open a descriptor in between, as it could be given the same number.
    const int fd = list_.file.descriptor();
    list_.file.close();
    EXPECT_FALSE(list_.file.isOpen());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // really closed, not just forgotten
}

TEST(WordListFileOwner, MoveHandsOverTheDescriptor)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    {
        // The descriptor passes from first to second to third. It must be open as long as third
        // lives and closed by the end of the block, which the two fcntl() calls on either side of
        // the brace check. Looking at the moved-from owners is intended here.
        WordListFile first(fds[0]);
        WordListFile second(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.descriptor(), fds[0]);
        WordListFile third;
        third = std::move(second);
        EXPECT_FALSE(second.isOpen());
        EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
}

// A partial write counts as a failure. With SIGPIPE blocked, as in FifoWriter's thread, writing
// after the reader has closed gives false here.
bool send(int fd, const std::string& bytes)
{
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Writes to a FIFO from another thread, as a slow producer would.
class FifoWriter {
public:
    explicit FifoWriter(const fs::path& fifo)
        : fifo_(fifo)
    {
    }
    // Destroying a thread that can still be joined would end the whole program. The body often
    // refers to the test's locals, so declare the writer after them: it is then destroyed, and
    // waited for, while they still exist.
    ~FifoWriter()
    {
        if (thread_.joinable()) thread_.join();
    }

    // Opens the FIFO, runs the body with the descriptor and closes it, which gives the reader its
    // end of file; the body must not close it. The open blocks until a reader has the other end. A
    // beforeOpen delay lets the reader find the FIFO without a writer.
    template <typename Body> void start(Body body, std::chrono::milliseconds beforeOpen = {})
    {
        thread_ = std::thread([this, body, beforeOpen] {
            // A reader that closed early must show as a failure, not a signal.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            std::this_thread::sleep_for(beforeOpen);
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            body(fd);
            ::close(fd);
        });
    }
    // Needed before reading anything the body has written. The destructor then finds nothing left
    // to join.
    void join() { thread_.join(); }

private:
    fs::path fifo_;
    std::thread thread_;
};

TEST_F(WordListLoader, FifoIsReadAsItComesAndNotPastTheLimit)
{
    const fs::path fifo = dir_ / "lautschr.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Tells the writer thread that the load has returned. The two flags go the other way: the
    // thread writes them and the test reads them after join(), which orders the accesses, so they
    // need no lock.
    std::promise<void> loaded;
    std::future<void> loadedSeen = loaded.get_future();
    bool returnedBeforeTheEnd = false;
    bool sentAfterwards = false;

    FifoWriter writer(fifo);
    writer.start([&](int fd) {
        // Ten items in pieces, one cut between carriage return and line feed.
        for (const char* piece :
             {"Faater,Vater\r\nSchtul,", "Stuhl\r", "\nKw", "al,Qual\r\n", "Fogel,Vogel\r\nHunt,Hund\r\n"}) {
            // The pause gives the loader time to read each piece by itself. The cuts fall inside a
            // line end and inside the word "Kwal".
            send(fd, piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Still open: the loader must not wait for the end of the file.
        returnedBeforeTheEnd = loadedSeen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Can succeed only while the read end is open, and after the load that is the descriptor
        // list_.file keeps.
        sentAfterwards = send(fd, "Zuug,Zug\r\n");
    });

    loadWordList(list_, sourceFor(6), dir_.string(), waiter_);
    // Must come before join(): the writer waits for it and would otherwise sit out its ten seconds
    // and report the load as late.
    loaded.set_value();
    writer.join();

    EXPECT_EQ(loadedItems(),
              (Items{"Faater", "Vater", "Schtul", "Stuhl", "Kwal", "Qual", "Fogel", "Vogel", "Hunt", "Hund"}));
    EXPECT_TRUE(returnedBeforeTheEnd);
    EXPECT_TRUE(sentAfterwards) << "the FIFO was closed after the load";
}

// An empty handler and not SIG_IGN, because an ignored signal does not interrupt a blocked read().
void ignoreSignal(int) { }

TEST_F(WordListLoader, SignalDuringAReadIsNoReadFailure)
{
    const fs::path fifo = dir_ / "artikel.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Without SA_RESTART a signal makes a blocked read() fail with EINTR.
    struct sigaction action {
    }, previous{};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    // Taken here, on the thread that will load; inside the lambda it would name the writer's own
    // thread.
    const pthread_t reader = ::pthread_self();
    FifoWriter writer(fifo);
    writer.start([&](int fd) {
        // The loader has opened the FIFO; give it time to block in read().
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send(fd, "der,Hund\r\n");
    });

    // Caught so that the writer is still joined and the earlier signal handling restored when the
    // load fails.
    try {
        loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
    } catch (const WordListError& error) {
        ADD_FAILURE() << error.what();
    }
    writer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(loadedItems(), (Items{"der", "Hund"}));
}

TEST_F(WordListLoader, FifoWhoseWriterComesLateIsWaitedFor)
{
    // Until a writer opens it a FIFO reads as its end: the loader must wait
    // for the writer, and for the end it gives.
    struct Case {
        const char* name;
        const char* sent;
        Items expected;
    };
    const Case cases[] = {
        {"items", "der,Hund\r\n", {"der", "Hund"}},
        {"nothing", "", {}},
    };
    const fs::path fifo = dir_ / "artikel.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const Case& c : cases) {
        FifoWriter writer(fifo);
        // During the 100 ms the loader meets a FIFO without a writer. In the second case the
        // writer sends nothing and closes, and that end must give an empty list, not a longer wait
        // or an error.
        writer.start([&](int fd) { send(fd, c.sent); }, std::chrono::milliseconds(100));
        loadWordList(list_, sourceFor(1), dir_.string(), waiter_);
        writer.join();
        EXPECT_EQ(loadedItems(), c.expected) << c.name;
    }
}

TEST_F(WordListLoader, Utf8FifoIsNotReadPastTheLimit)
{
    // The UTF-8 decision is made on the bytes as they come; a pipe that
    // stays open after the last item read must not hold the load.
    const fs::path fifo = dir_ / "lautschr.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::promise<void> loaded;
    std::future<void> loadedSeen = loaded.get_future();
    bool returnedBeforeTheEnd = false;

    FifoWriter writer(fifo);
    writer.start([&](int fd) {
        // The ä in the first line is the only evidence for UTF-8 before the second piece, and the
        // line feeds end lines only if it is recognised. The two pieces hold exactly the ten items
        // of the limit.
        send(fd, "Bähr,Bär\nFogel,Vogel\n");
        send(fd, "Kwal,Qual\nHunt,Hund\nSchtul,Stuhl\n");
        returnedBeforeTheEnd = loadedSeen.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        send(fd, "Zuug,Zug\n");
    });

    loadWordList(list_, sourceFor(6), dir_.string(), waiter_);
    loaded.set_value();
    writer.join();

    EXPECT_EQ(list_.encoding, ListEncoding::Utf8);
    EXPECT_EQ(loadedItems(), (Items{"Bähr"_cp437.bytes(), "Bär"_cp437.bytes(), "Fogel", "Vogel", "Kwal", "Qual", "Hunt",
                                    "Hund", "Schtul", "Stuhl"}));
    EXPECT_TRUE(returnedBeforeTheEnd);
}

// How a load that never gets its list ends, as the exit status of the child
// process it runs in.
enum LoadOutcome { Terminated = 10, Lost, Returned, OtherError, StillWaiting };

// The two places a load can be stuck: waiting for a writer to appear, and waiting for bytes from
// one that has opened the FIFO.
enum class Writer { None, Silent };
enum class Ending { SignalDuringWait, SignalBefore, TerminalHungUp };

struct EndlessLoad {
    const char* name;
    Writer writer;
    Ending ending;
    // The exit status wanted of the child, from 10 for Terminated to 14 for StillWaiting. Starting
    // at 10 keeps them apart from the common statuses 0 and 1.
    LoadOutcome expected;
};

// Runs in a death test's child: the termination signals are noted as in the
// program, the FIFO never delivers, and the load must end as the case says.
[[noreturn]] void loadInChild(const fs::path& dir, const EndlessLoad& c)
{
    // Has to exist before the raise() below: with the default handling SIGTERM would kill the
    // child, and it would never reach an exit status of its own.
    Waiter waiter;
    if (c.ending == Ending::SignalBefore) ::raise(SIGTERM);
    if (c.ending == Ending::TerminalHungUp) {
        // A pipe whose writer has gone hangs up as a closed terminal does.
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(OtherError);
        ::close(fds[1]);
        waiter.watchTerminal(fds[0]);
    }
    const pthread_t loader = ::pthread_self();
    const fs::path fifo = dir / "artikel.txt";
    // Captures by value because the thread is detached and nothing waits for it before the process
    // ends.
    std::thread([=] {
        sigset_t all;
        sigfillset(&all);
        // With every signal blocked in this thread, a termination signal is left to the loading
        // thread, whose wait it has to interrupt.
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        // The writer's open returns once the loader has opened its end.
        if (c.writer == Writer::Silent) {
            // The descriptor is deliberately neither used nor closed: it stays open until the
            // process exits, so the loader sees neither bytes nor an end.
            if (::open(fifo.c_str(), O_WRONLY | O_CLOEXEC) < 0) std::_Exit(OtherError);
        } else {
            // Without a writer there is no open to meet the loader at, so a short pause gives it
            // time to start waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (c.ending == Ending::SignalDuringWait) ::pthread_kill(loader, SIGTERM);
        // Only reached when the load missed its end: fail instead of hanging.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::_Exit(StillWaiting);
    }).detach();
    // Each way out of the load becomes one exit status. _Exit() ends the process at once, without
    // destructors or exit handlers, while the helper thread is still asleep.
    try {
        WordList list;
        loadWordList(list, sourceFor(1), dir.string(), waiter);
    } catch (const TerminationRequest& request) {
        std::_Exit(request.signal == SIGTERM ? Terminated : OtherError);
    } catch (const TerminalLost&) {
        std::_Exit(Lost);
    } catch (...) {
        std::_Exit(OtherError);
    }
    std::_Exit(Returned);
}

TEST_F(WordListLoader, WaitForAFifoEndsOnASignalOrALostTerminal)
{
    const EndlessLoad cases[] = {
        {"SIGTERM, no writer", Writer::None, Ending::SignalDuringWait, Terminated},
        {"SIGTERM, a writer that says nothing", Writer::Silent, Ending::SignalDuringWait, Terminated},
        {"SIGTERM pending before the load", Writer::None, Ending::SignalBefore, Terminated},
        {"terminal hung up, no writer", Writer::None, Ending::TerminalHungUp, Lost},
        {"terminal hung up, a writer that says nothing", Writer::Silent, Ending::TerminalHungUp, Lost},
    };
    const fs::path fifo = dir_ / "artikel.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const EndlessLoad& c : cases) {
        // Only a normal exit with the expected status passes; a child killed by the signal itself
        // fails. The empty pattern accepts any error output. Each child's descriptors close when
        // it ends, so the cases can share one FIFO.
        EXPECT_EXIT(loadInChild(dir_, c), ::testing::ExitedWithCode(c.expected), "")
            << c.name << " (exit codes: " << Terminated << " terminated, " << Lost << " terminal lost, " << Returned
            << " returned, " << OtherError << " other error, " << StillWaiting << " still waiting)";
    }
}

}  // namespace
}  // namespace grammatikus
