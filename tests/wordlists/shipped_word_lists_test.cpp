#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "wordlists/word_list_loader.h"

namespace grammatikus {
namespace {

// The word lists shipped with the program, as the pupil gets them.
const char* const kShippedDir = GRAMMATIKUS_WORDLIST_DIR;

std::string fileBytes(const std::string& name)
{
    std::ifstream in(std::string(kShippedDir) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Letters a German word list may hold: ASCII and the code page 437 umlauts
// and sharp s. A UTF-8 file fails here on its lead bytes.
bool isCp437GermanText(unsigned char c)
{
    static const std::set<unsigned char> german = {132, 148, 129, 142, 153, 154, 225};
    return (c >= 32 && c < 127) || german.count(c) > 0;
}

struct ShippedList {
    int choice;
    const char* file;
};

const ShippedList kShipped[] = {
    {1, "artikel.txt"},
};

TEST(ShippedWordLists, AreCp437WithCarriageReturnLineFeedLines)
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

TEST(ShippedWordLists, ArticleListHasFifteenNounsWithTheirArticles)
{
    WordList list;
    loadWordList(list, 1, kShippedDir);
    ASSERT_EQ(list.count(), 30u);
    std::set<std::string> articles, nouns;
    for (std::size_t e = 1; e <= 15; ++e) {
        const std::string& article = list.item(2 * e - 1);
        const std::string& noun = list.item(2 * e);
        EXPECT_TRUE(article == "der" || article == "die" || article == "das") << "entry " << e;
        ASSERT_FALSE(noun.empty()) << "entry " << e;
        const auto first = static_cast<unsigned char>(noun[0]);
        EXPECT_TRUE((first >= 'A' && first <= 'Z') || first == 142 || first == 153 || first == 154)
            << "entry " << e << ": a noun starts with a capital";
        articles.insert(article);
        nouns.insert(noun);
    }
    EXPECT_EQ(articles.size(), 3u) << "all three articles are asked";
    EXPECT_EQ(nouns.size(), 15u) << "no noun twice";
}

}  // namespace
}  // namespace grammatikus
