#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "exercise_sources.h"
#include "wordlists/item_reader.h"
#include "platform/waiter.h"
#include "text/cp437.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {
namespace {

// The word lists shipped with the program, as the pupil gets them: the
// default set, and one folder for each further level or topic beside it.
const char* const kShippedDir = GRAMMATIKUS_WORDLIST_DIR;

std::vector<std::string> shippedSets()
{
    std::vector<std::string> sets;
    for (const auto& entry : std::filesystem::directory_iterator(kShippedDir)) {
        if (entry.is_directory()) sets.push_back(entry.path().string());
    }
    std::sort(sets.begin(), sets.end());
    sets.insert(sets.begin(), kShippedDir);
    return sets;
}

// Test names may hold letters, digits and underscores only.
std::string setName(const testing::TestParamInfo<std::string>& info)
{
    if (info.param == kShippedDir) return "Vorgabe";
    std::string name = std::filesystem::path(info.param).filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

class ShippedWordLists : public testing::TestWithParam<std::string> {
protected:
    const char* dir() const { return GetParam().c_str(); }

    std::string fileBytes(const std::string& name) const
    {
        std::ifstream in(GetParam() + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

INSTANTIATE_TEST_SUITE_P(EverySet, ShippedWordLists, testing::ValuesIn(shippedSets()), setName);

// Letters a German word list may hold: ASCII and the code page 437 umlauts
// and sharp s. A UTF-8 file fails here on its lead bytes.
bool isCp437GermanText(unsigned char c)
{
    static const std::set<unsigned char> german = {132, 148, 129, 142, 153, 154, 225};
    return (c >= 32 && c < 127) || german.count(c) > 0;
}

// German nouns start with a capital: ASCII or a code page 437 umlaut.
bool startsWithCapital(const std::string& word)
{
    if (word.empty()) return false;
    const auto first = static_cast<unsigned char>(word[0]);
    return (first >= 'A' && first <= 'Z') || first == 142 || first == 153 || first == 154;
}

struct ShippedList {
    int choice;
    const char* file;
};

const ShippedList kShipped[] = {
    {1, "artikel.txt"},  {2, "konjug.txt"},  {3, "plural.txt"},
    {4, "steigern.txt"}, {5, "gegensa.txt"}, {6, "lautschr.txt"},
};

TEST_P(ShippedWordLists, AreCp437WithCarriageReturnLineFeedLines)
{
    for (const ShippedList& list : kShipped) {
        const std::string bytes = fileBytes(list.file);
        ASSERT_FALSE(bytes.empty()) << list.file;
        ASSERT_TRUE(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0)
            << list.file << ": the last line has no line end";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == '\r') {
                EXPECT_EQ(bytes[i + 1], '\n') << list.file << ": lone carriage return at " << i;
                ++i;
            } else {
                EXPECT_TRUE(isCp437GermanText(c)) << list.file << ": byte " << static_cast<int>(c) << " at " << i;
            }
        }
    }
}

// The loader stops at the item limit, so an item past it would never be
// asked and would go unnoticed by the checks below.
TEST_P(ShippedWordLists, HoldNoItemsPastTheirLimit)
{
    for (const ShippedList& list : kShipped) {
        const std::size_t limit = sourceFor(list.choice).itemLimit;
        EXPECT_EQ(readItems(fileBytes(list.file), limit + 1).size(), limit) << list.file;
    }
}

TEST_P(ShippedWordLists, ArticleListHasFifteenNounsWithTheirArticles)
{
    WordList list;
    Waiter waiter_;
    loadWordList(list, sourceFor(1), dir(), waiter_);
    ASSERT_EQ(list.count(), 30u);
    std::set<std::string> articles, nouns;
    for (std::size_t e = 1; e <= 15; ++e) {
        const std::string& article = list.item(2 * e - 1).bytes();
        const std::string& noun = list.item(2 * e).bytes();
        EXPECT_TRUE(article == "der" || article == "die" || article == "das") << "entry " << e;
        EXPECT_TRUE(startsWithCapital(noun)) << "entry " << e << ": a noun starts with a capital";
        articles.insert(article);
        nouns.insert(noun);
    }
    EXPECT_EQ(articles.size(), 3u) << "all three articles are asked";
    EXPECT_EQ(nouns.size(), 15u) << "no noun twice";
}

// The auxiliaries the drill expects for ich, du, er, wir, ihr, sie.
struct Person {
    const char* haben;
    const char* sein;
    const char* werden;
};

const Person kPersons[] = {
    {"habe", "bin", "werde"},    {"hast", "bist", "wirst"},  {"hat", "ist", "wird"},
    {"haben", "sind", "werden"}, {"habt", "seid", "werdet"}, {"haben", "sind", "werden"},
};

// One verb is 25 items: six forms each of present, past, perfect and future,
// then the infinitive. A form out of place shows up as a wrong auxiliary.
TEST_P(ShippedWordLists, ConjugationListHasSixCompleteVerbs)
{
    WordList list;
    Waiter waiter_;
    loadWordList(list, sourceFor(2), dir(), waiter_);
    ASSERT_EQ(list.count(), 150u);
    for (std::size_t n = 1; n <= list.count(); ++n) EXPECT_FALSE(list.item(n).bytes().empty()) << "item " << n;

    std::set<std::string> infinitives;
    bool someVerbTakesSein = false;
    for (std::size_t verb = 0; verb < 6; ++verb) {
        const std::size_t first = 25 * verb + 1;
        const std::string& infinitive = list.item(first + 24).bytes();
        infinitives.insert(infinitive);
        // The first person decides the auxiliary; the other five must follow it.
        const bool takesSein = list.item(first + 12).bytes().rfind("bin ", 0) == 0;
        someVerbTakesSein = someVerbTakesSein || takesSein;
        for (std::size_t p = 0; p < 6; ++p) {
            const Person& person = kPersons[p];
            const std::string& perfect = list.item(first + 12 + p).bytes();
            const std::string& future = list.item(first + 18 + p).bytes();
            const auto blank = perfect.find(' ');
            ASSERT_NE(blank, std::string::npos)
                << infinitive << ", person " << p + 1 << ": \"" << perfect << "\" lacks auxiliary and participle";
            EXPECT_EQ(perfect.substr(0, blank), takesSein ? person.sein : person.haben)
                << infinitive << ", person " << p + 1 << ": \"" << perfect << "\"";
            EXPECT_EQ(future, std::string(person.werden) + " " + infinitive) << infinitive << ", person " << p + 1;
        }
    }
    EXPECT_EQ(infinitives.size(), 6u) << "no verb twice";
    EXPECT_TRUE(someVerbTakesSein) << "a verb with its perfect built on sein";
}

// Verbs whose perfect is built on sein in one sense and on haben in another
// (ist gefahren, hat das Auto gefahren): the drill would mark one wrong.
const char* const kVerbsWithEitherAuxiliary[] = {
    "fahren", "fliegen", "laufen", "schwimmen", "reiten", "rudern", "segeln", "ziehen", "treten", "folgen", "landen",
};

// A strong past stem ending in one of these takes the du form with or
// without an e (du aßest, du aßt; du fandest, du fandst): both are in use.
const char* const kEndingsOfTwoPastDuForms[] = {"s", "ß", "z", "x", "sch", "d", "t"};

// Each form the drill asks must be the only right one.
TEST_P(ShippedWordLists, ConjugationListHoldsNoVerbWithTwoAcceptedForms)
{
    WordList list;
    Waiter waiter_;
    loadWordList(list, sourceFor(2), dir(), waiter_);
    ASSERT_EQ(list.count(), 150u);
    for (std::size_t verb = 0; verb < 6; ++verb) {
        const std::size_t first = 25 * verb + 1;
        const std::string infinitive = list.item(first + 24).toUtf8();
        for (const char* either : kVerbsWithEitherAuxiliary) {
            EXPECT_NE(infinitive, either) << infinitive << ": its perfect takes haben and sein";
        }
        const std::string past = list.item(first + 6).toUtf8();
        const std::string stem = past.substr(0, past.find(' '));  // "kam" of "kam vorbei"
        // A weak or mixed past ends in -te and has one du form (du arbeitetest).
        if (stem.ends_with("e")) continue;
        for (const char* ending : kEndingsOfTwoPastDuForms) {
            EXPECT_FALSE(stem.ends_with(ending))
                << infinitive << ": \"du " << list.item(first + 7).toUtf8() << "\" has a second accepted form";
        }
    }
}

TEST_P(ShippedWordLists, PluralListHasFifteenNounsInBothNumbers)
{
    WordList list;
    Waiter waiter_;
    loadWordList(list, sourceFor(3), dir(), waiter_);
    ASSERT_EQ(list.count(), 30u);
    std::set<std::string> singulars;
    for (std::size_t e = 1; e <= 15; ++e) {
        const std::string& singular = list.item(2 * e - 1).bytes();
        const std::string& plural = list.item(2 * e).bytes();
        EXPECT_TRUE(startsWithCapital(singular)) << "entry " << e << ": \"" << singular << "\"";
        EXPECT_TRUE(startsWithCapital(plural)) << "entry " << e << ": \"" << plural << "\"";
        singulars.insert(singular);
    }
    EXPECT_EQ(singulars.size(), 15u) << "no noun twice";
}

// Three items an adjective: base form, comparative, superlative with "am".
TEST_P(ShippedWordLists, ComparisonListHasTenAdjectivesInAllThreeDegrees)
{
    WordList list;
    Waiter waiter_;
    loadWordList(list, sourceFor(4), dir(), waiter_);
    ASSERT_EQ(list.count(), 30u);
    std::set<std::string> bases;
    for (std::size_t e = 1; e <= 10; ++e) {
        const std::string& base = list.item(3 * e - 2).bytes();
        const std::string& comparative = list.item(3 * e - 1).bytes();
        const std::string& superlative = list.item(3 * e).bytes();
        const std::string shown = base + ", " + comparative + ", " + superlative;
        EXPECT_FALSE(base.empty() || comparative.empty()) << "entry " << e << ": \"" << shown << "\"";
        // Only "am " and nothing after it would still pass a prefix test.
        EXPECT_TRUE(superlative.size() > 3 && superlative.rfind("am ", 0) == 0)
            << "entry " << e << ": \"" << shown << "\"";
        bases.insert(base);
    }
    EXPECT_EQ(bases.size(), 10u) << "no adjective twice";
}

// Adjectives with two accepted comparatives: with and without umlaut
// (gesünder, gesunder), or a second word (weniger, minder).
const char* const kAdjectivesWithTwoComparatives[] = {
    "gesund", "nass", "blass", "glatt", "schmal", "fromm", "rot", "krumm", "karg", "bang", "wenig",
};

// Base forms are lower case: a, e, i, o, u, y and the code page 437 umlauts.
bool isVowel(char c)
{
    static const std::string vowels = "aeiouy" + "äöü"_cp437.bytes();
    return vowels.find(c) != std::string::npos;
}

std::size_t syllables(const std::string& word)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (isVowel(word[i]) && (i == 0 || !isVowel(word[i - 1]))) ++count;
    }
    return count;
}

TEST_P(ShippedWordLists, ComparisonListHoldsNoAdjectiveWithTwoAcceptedForms)
{
    WordList list;
    Waiter waiter_;
    loadWordList(list, sourceFor(4), dir(), waiter_);
    ASSERT_EQ(list.count(), 30u);
    for (std::size_t e = 1; e <= 10; ++e) {
        const std::string& base = list.item(3 * e - 2).bytes();
        const std::string shown = list.item(3 * e - 2).toUtf8() + ", " + list.item(3 * e - 1).toUtf8() + ", " +
                                  list.item(3 * e).toUtf8();
        ASSERT_GE(base.size(), 3u) << "entry " << e << ": \"" << shown << "\"";
        const char last = base[base.size() - 1];
        // After a vowel, or a vowel and h, the superlative takes -esten or
        // -sten (am frühesten, am frühsten); a final e drops (am leisesten).
        const bool endsInVowel = (isVowel(last) && last != 'e') || (last == 'h' && isVowel(base[base.size() - 2]));
        EXPECT_FALSE(endsInVowel && list.item(3 * e).bytes().starts_with("am " + base))
            << "entry " << e << ": \"" << shown << "\": the superlative has a second accepted form";
        // An unstressed -er or -en keeps or drops its e in the comparative
        // (sicherer, sichrer), but always drops it after a diphthong (teurer).
        const bool unstressedErOrEn = syllables(base) >= 2 && (base.ends_with("er") || base.ends_with("en")) &&
                                      !isVowel(base[base.size() - 3]);
        EXPECT_FALSE(unstressedErOrEn) << "entry " << e << ": \"" << shown
                                       << "\": the comparative has a second accepted form";
        for (const char* two : kAdjectivesWithTwoComparatives) {
            EXPECT_NE(list.item(3 * e - 2).toUtf8(), two)
                << "entry " << e << ": \"" << shown << "\": the comparative has a second accepted form";
        }
    }
}

struct PairList {
    int choice;
    std::size_t pairs;
};

// The shown word and its answer must differ, or the pupil is asked to type
// what is on the screen; no word twice, or an entry is asked twice.
const PairList kPairLists[] = {
    {5, 10},  // a word, then its opposite
    {6, 5},  // a spelling by ear, then the correct one
};

TEST_P(ShippedWordLists, PairListsAskDistinctWordsWithADifferentAnswer)
{
    for (const PairList& pairs : kPairLists) {
        const char* file = sourceFor(pairs.choice).fileName;
        WordList list;
        Waiter waiter_;
        loadWordList(list, sourceFor(pairs.choice), dir(), waiter_);
        ASSERT_EQ(list.count(), 2 * pairs.pairs) << file;
        std::set<std::string> words;
        for (std::size_t e = 1; e <= pairs.pairs; ++e) {
            const std::string& shown = list.item(2 * e - 1).bytes();
            const std::string& answer = list.item(2 * e).bytes();
            const std::string entry = "\"" + shown + ", " + answer + "\"";
            EXPECT_FALSE(shown.empty() || answer.empty()) << file << ", entry " << e << ": " << entry;
            if (shown == answer) {
                ADD_FAILURE() << file << ", entry " << e << ": " << entry << ": the answer is the word shown";
                continue;
            }
            EXPECT_TRUE(words.insert(shown).second) << file << ", entry " << e << ": \"" << shown << "\" twice";
            EXPECT_TRUE(words.insert(answer).second) << file << ", entry " << e << ": \"" << answer << "\" twice";
        }
    }
}

}  // namespace
}  // namespace grammatikus
