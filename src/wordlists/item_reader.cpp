#include "wordlists/item_reader.h"

#include "wordlists/list_codes.h"

namespace grammatikus {

namespace {

// The next character that counts. Code 0 is dropped wherever it stands, so
// it is consumed here and never seen by the rules; code 26 is left in place
// and reported as the end, so the input stays at its end from then on.
int peekChar(ByteSource& source)
{
    for (;;) {
        const int c = source.peek();
        if (c == listcode::nul) {
            source.get();
            continue;
        }
        return c == listcode::endMark ? listcode::end : c;
    }
}

void skipBlanks(ByteSource& source)
{
    while (peekChar(source) == listcode::blank) source.get();
}

// A carriage return ends a line; the line feed right after it belongs to it.
void consumeLineEnd(ByteSource& source)
{
    source.get();
    if (peekChar(source) == listcode::lineFeed) source.get();
}

std::string readQuotedItem(ByteSource& source)
{
    source.get();  // the opening quote
    std::string item;
    for (;;) {
        const int c = peekChar(source);
        if (c == listcode::end) return item;  // no closing quote: the item runs to the end
        source.get();
        if (c == listcode::quote) break;
        item.push_back(static_cast<char>(c));
    }
    skipBlanks(source);
    const int c = peekChar(source);
    if (c == listcode::comma) {
        source.get();
    } else if (c == listcode::carriageReturn) {
        consumeLineEnd(source);
    }
    // Anything else stays where it is and starts the next item.
    return item;
}

std::string readPlainItem(ByteSource& source)
{
    std::string item;
    for (;;) {
        const int c = peekChar(source);
        if (c == listcode::end) break;
        if (c == listcode::comma) {
            source.get();
            break;
        }
        if (c == listcode::carriageReturn) {
            consumeLineEnd(source);
            break;
        }
        source.get();
        if (c == listcode::lineFeed) {
            // A lone line feed is no line end: it vanishes, and a carriage
            // return right after it goes with it instead of ending the item.
            if (peekChar(source) == listcode::carriageReturn) source.get();
            continue;
        }
        item.push_back(static_cast<char>(c));
    }
    const auto last = item.find_last_not_of(static_cast<char>(listcode::blank));
    item.erase(last == std::string::npos ? 0 : last + 1);
    return item;
}

}  // namespace

std::string readItem(ByteSource& source)
{
    skipBlanks(source);
    if (peekChar(source) == listcode::quote) return readQuotedItem(source);
    return readPlainItem(source);
}

bool atEnd(ByteSource& source)
{
    return peekChar(source) == listcode::end;
}

std::vector<std::string> readItems(ByteSource& source, std::size_t limit)
{
    std::vector<std::string> items;
    // The limit is tested first: once it is reached nothing more is read, so
    // a pipe that stays open does not keep the loader waiting.
    while (items.size() < limit && !atEnd(source)) items.push_back(readItem(source));
    return items;
}

std::vector<std::string> readItems(std::string_view bytes, std::size_t limit)
{
    StringSource source(bytes);
    return readItems(source, limit);
}

}  // namespace grammatikus
