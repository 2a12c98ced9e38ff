// Feeds arbitrary bytes to the word-list item reader and checks what must
// hold for any file a pupil's machine may carry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "wordlists/item_reader.h"
#include "wordlists/list_encoding.h"
#include "wordlists/word_list_file.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

// Input with nothing that can end, quote or join an item is one plain item:
// the bytes without code 0 and without the blanks at either end.
bool isPlainOnly(std::string_view bytes)
{
    return bytes.find_first_of(std::string_view("\",\r\n\x1a", 5)) == std::string_view::npos;
}

std::string expectedPlainItem(std::string_view bytes)
{
    std::string item;
    for (const char c : bytes) {
        if (c != '\0') item += c;
    }
    const auto first = item.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return item.substr(first, item.find_last_not_of(' ') - first + 1);
}

class BytesSource final : public grammatikus::ByteSource {
public:
    explicit BytesSource(std::string_view bytes)
        : bytes_(bytes)
    {
    }
    int peek() override { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1; }
    int get() override { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The loader's encoding decision: a list it takes as CP437 reads exactly as
// the item reader alone reads it, and only a list beyond ASCII is refused.
void checkEncodingDecision(std::string_view bytes, const std::vector<std::string>& asBytes)
{
    BytesSource source(bytes);
    try {
        const grammatikus::DecodedItems decoded = grammatikus::readListItems(source, 150, "fuzz.txt");
        if (decoded.encoding == grammatikus::ListEncoding::Cp437) check(decoded.items == asBytes);
        for (const std::string& item : decoded.items) check(item.find('\0') == std::string::npos);
    } catch (const grammatikus::WordListError&) {
        // Only a byte beyond ASCII can be a character CP437 lacks.
        check(std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    }
}

volatile std::size_t sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> all = grammatikus::readItems(bytes, 150);
    check(all.size() <= 150);
    check(all == grammatikus::readItems(bytes, 150));

    std::size_t total = 0;
    for (const std::string& item : all) {
        check(item.find('\0') == std::string::npos);
        total += item.size();
    }
    // Every item byte comes from the input; nothing is made up.
    check(total <= size);

    if (isPlainOnly(bytes)) {
        const std::string plain = expectedPlainItem(bytes);
        // Code 0 alone is no item at all.
        if (bytes.find_first_not_of('\0') == std::string_view::npos) {
            check(all.empty());
        } else {
            check(all.size() == 1 && all[0] == plain);
            check(all[0].find('\r') == std::string::npos);
        }
    }

    // A smaller limit only cuts the list short; it never changes an item.
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{20}, std::size_t{30}}) {
        const std::vector<std::string> items = grammatikus::readItems(bytes, limit);
        check(items.size() <= limit);
        check(items.size() == std::min(limit, all.size()));
        check(std::equal(items.begin(), items.end(), all.begin()));
    }
    checkEncodingDecision(bytes, all);
    sink = sink + total + all.size();
    return 0;
}
