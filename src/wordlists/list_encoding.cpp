#include "wordlists/list_encoding.h"

#include <array>
#include <charconv>
#include <deque>
#include <optional>

#include "text/cp437.h"
#include "wordlists/list_codes.h"
#include "wordlists/word_list_file.h"

namespace grammatikus {

namespace {

constexpr char32_t kByteOrderMark = U'\uFEFF';

// The glyphs of these codes are text in a UTF-8 list, but as CP437 bytes the
// item rules would take them as a line end or the end of the list.
bool endsSomething(std::uint8_t code)
{
    return code == listcode::lineFeed || code == listcode::carriageReturn || code == listcode::endMark;
}

bool isContinuation(int byte)
{
    return byte >= 0 && (byte & 0xC0) == 0x80;
}

// Every byte it hands on is kept, so the same bytes can be read a second time
// from the start, and then the source behind it takes over where they end.
// The second reading lets go of each byte as it is taken, so a long list is
// not held twice over while its items are cut again.
class RecordingSource final : public ByteSource {
public:
    explicit RecordingSource(ByteSource& inner)
        : inner_(inner)
    {
    }
    int peek() override { return fetch() ? byteAt(pos_) : listcode::end; }
    int get() override
    {
        if (!fetch()) return listcode::end;
        const int c = byteAt(pos_);
        if (replaying_) {
            seen_.pop_front();
        } else {
            ++pos_;
        }
        return c;
    }
    void rewind()
    {
        pos_ = 0;
        replaying_ = true;
    }

private:
    bool fetch()
    {
        if (pos_ < seen_.size()) return true;
        const int c = inner_.get();
        if (c == listcode::end) return false;
        seen_.push_back(static_cast<char>(c));
        return true;
    }
    int byteAt(std::size_t i) const { return static_cast<unsigned char>(seen_[i]); }

    ByteSource& inner_;
    // A deque gives back its memory in blocks as the front is taken.
    std::deque<char> seen_;
    std::size_t pos_ = 0;
    bool replaying_ = false;
};

// UTF-8 in, CP437 out, one character at a time as the item rules ask, so a
// pipe is read no further than before. It stops (as an end) at the first byte
// that is not UTF-8 and notes it; the caller then knows the list is CP437.
class Utf8ToCp437 final : public ByteSource {
public:
    explicit Utf8ToCp437(ByteSource& raw)
        : raw_(raw)
    {
    }

    int peek() override { return fill() ? pending_[next_] : listcode::end; }
    int get() override { return fill() ? pending_[next_++] : listcode::end; }

    bool byteOrderMark() const { return byteOrderMark_; }
    bool multiByte() const { return multiByte_; }
    // The first byte that is not UTF-8, if one was met.
    const std::optional<Unconvertible>& broken() const { return broken_; }
    const std::optional<Unconvertible>& unmappable() const { return unmappable_; }

    // Taken as UTF-8: marked as such, or valid and not plain ASCII.
    bool isUtf8() const { return byteOrderMark_ || (!broken_ && multiByte_); }
    // What stops a list taken as UTF-8.
    std::optional<Unconvertible> refusal() const { return broken_ ? broken_ : unmappable_; }

private:
    bool fill()
    {
        while (next_ == count_) {
            if (broken_) return false;
            next_ = count_ = 0;
            const int lead = raw_.get();
            if (lead == listcode::end) return false;
            decode(lead);
        }
        return true;
    }

    void emit(int code) { pending_[count_++] = code; }

    void decode(int lead)
    {
        const bool first = atStart_;
        atStart_ = false;
        if (lead < 0x80) {
            // A line feed alone ends a line here as CR LF does. A carriage
            // return counts the line, so the line feed after it does not;
            // code 0 between the two is dropped by the item rules and must
            // not part them either.
            if (lead == listcode::lineFeed) {
                if (previous_ != listcode::carriageReturn) {
                    emit(listcode::carriageReturn);
                    ++line_;
                }
            } else if (lead == listcode::carriageReturn) {
                ++line_;
            }
            if (lead != listcode::nul) previous_ = lead;
            emit(lead);
            return;
        }
        previous_ = lead;
        const std::optional<char32_t> decoded = decodeSequence(lead);
        if (!decoded) {
            broken_ = Unconvertible{line_, 0, Unconvertible::Kind::NotUtf8};
            return;
        }
        const char32_t ch = *decoded;
        multiByte_ = true;
        if (first && ch == kByteOrderMark) {
            byteOrderMark_ = true;
            return;
        }
        if (const auto code = unicodeToCp437(ch); code && !endsSomething(*code)) {
            emit(*code);
        } else if (!unmappable_) {
            unmappable_ = Unconvertible{line_, ch};
        }
    }

    // Strict: no overlong forms, no surrogates, nothing past U+10FFFF.
    // Nothing for bytes that are no UTF-8.
    std::optional<char32_t> decodeSequence(int lead)
    {
        int length = 0;
        char32_t value = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = static_cast<char32_t>(lead & 0x1F);
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = static_cast<char32_t>(lead & 0x0F);
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = static_cast<char32_t>(lead & 0x07);
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        for (int i = 1; i < length; ++i) {
            // Only a continuation byte is taken, so a broken sequence never
            // swallows the byte after it.
            if (!isContinuation(raw_.peek())) return std::nullopt;
            value = (value << 6) | static_cast<char32_t>(raw_.get() & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        return value;
    }

    ByteSource& raw_;
    std::array<int, 2> pending_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    bool atStart_ = true;
    int previous_ = listcode::end;
    std::size_t line_ = 1;
    bool byteOrderMark_ = false;
    bool multiByte_ = false;
    std::optional<Unconvertible> broken_;
    std::optional<Unconvertible> unmappable_;
};

std::string drain(ByteSource& source)
{
    std::string out;
    for (int c = source.get(); c != listcode::end; c = source.get()) out.push_back(static_cast<char>(c));
    return out;
}

}  // namespace

// The decision needs bytes before the items can be cut, but reading the whole
// file first would make a pipe that stays open hold the load, and lets the
// limit no longer cap the reading. So the items are read through the UTF-8
// decoder straight away, while every byte is kept; the first byte that is not
// UTF-8 proves a CP437 list, and the kept bytes are read again as they are.
// Word lists are small, so keeping them costs little, and the reader's byte
// bound caps it for a file that is no list. What is decided on is
// exactly the bytes up to the last item read; bytes past the limit are never
// asked for, as before.
DecodedItems readListItems(ByteSource& raw, std::size_t limit, const std::string& fileName)
{
    RecordingSource recorded(raw);
    Utf8ToCp437 utf8(recorded);
    std::vector<std::string> items = readItems(utf8, limit);
    if (utf8.isUtf8()) {
        if (const auto refusal = utf8.refusal()) {
            throw WordListError(fileName, unconvertibleMessage(*refusal), false);
        }
        return {std::move(items), ListEncoding::Utf8};
    }
    items = {};  // before they are cut again
    recorded.rewind();
    return {readItems(recorded, limit), ListEncoding::Cp437};
}

ListEncoding detectEncoding(std::string_view bytes)
{
    StringSource source(bytes);
    Utf8ToCp437 utf8(source);
    drain(utf8);
    return utf8.isUtf8() ? ListEncoding::Utf8 : ListEncoding::Cp437;
}

Cp437Conversion convertUtf8List(std::string_view bytes)
{
    StringSource source(bytes);
    Utf8ToCp437 utf8(source);
    Cp437Conversion result{drain(utf8), std::nullopt};
    result.refused = utf8.refusal();
    if (result.refused) result.bytes.clear();
    return result;
}

std::string withCrlfLineEnds(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    char previous = 0;
    for (const char c : bytes) {
        if (c == listcode::lineFeed && previous != listcode::carriageReturn)
            out.push_back(static_cast<char>(listcode::carriageReturn));
        out.push_back(c);
        previous = c;
    }
    return out;
}

std::string codePointName(char32_t character)
{
    std::array<char, 8> digits{};
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<std::uint32_t>(character), 16).ptr;
    std::string hex(digits.data(), end);
    for (char& c : hex) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    if (hex.size() < 4) hex.insert(0, 4 - hex.size(), '0');
    return "U+" + hex;
}

std::string unconvertibleMessage(const Unconvertible& where)
{
    const std::string line = "Zeile " + std::to_string(where.line) + ": ";
    switch (where.kind) {
    case Unconvertible::Kind::NotUtf8: return line + "Hier steht kein gültiges UTF-8.";
    case Unconvertible::Kind::NoCp437Form: break;
    }
    std::string shown;
    appendUtf8(shown, where.character);
    const std::string named = "Das Zeichen \"" + shown + "\" (" + codePointName(where.character) + ")";
    if (unicodeToCp437(where.character)) {
        return line + named + " steht in Codepage 437 für ein Zeilen- oder Dateiende.";
    }
    return line + named + " gibt es in Codepage 437 nicht.";
}

}  // namespace grammatikus
