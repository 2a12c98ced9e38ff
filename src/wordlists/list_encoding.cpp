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

std::string drain(ByteSource& source)
{
    std::string out;
    for (int c = source.get(); c != listcode::end; c = source.get()) out.push_back(static_cast<char>(c));
    return out;
}

}  // namespace

std::optional<std::uint8_t> listCodeOf(char32_t character)
{
    const auto code = unicodeToCp437(character);
    if (!code || *code == listcode::lineFeed || *code == listcode::carriageReturn || *code == listcode::endMark) {
        return std::nullopt;
    }
    return code;
}

int Utf8ListSource::peek()
{
    return fill() ? pending_[next_] : listcode::end;
}

int Utf8ListSource::get()
{
    return fill() ? pending_[next_++] : listcode::end;
}

bool Utf8ListSource::fill()
{
    while (next_ == count_) {
        if (finished_) return false;
        next_ = count_ = 0;
        const int byte = raw_.get();
        if (byte == listcode::end) {
            finish();
            return false;
        }
        ++taken_;
        decode(static_cast<unsigned char>(byte));
    }
    return true;
}

void Utf8ListSource::decode(unsigned char byte)
{
    const TextDecoder::Step step = decoder_.take(byte);
    if (step.broken && !broken_) broken_ = Unconvertible{step.line, 0, Unconvertible::Kind::NotUtf8};
    if (step.endMark) finish();
    if (broken_ && !goOn_) {
        // The caller now knows the list is CP437, or refuses it.
        finished_ = true;
        return;
    }
    if (!step.character) return;
    const char32_t ch = *step.character;
    if (ch < 0x80) {
        // A line feed alone ends a line here as CR LF does.
        if (step.lineEnd == LineCounter::End::LoneLineFeed) emit(listcode::carriageReturn);
        emit(static_cast<int>(ch));
        return;
    }
    multiByte_ = true;
    if (const auto code = listCodeOf(ch)) {
        emit(*code);
    } else if (!unmappable_) {
        unmappable_ = Unconvertible{step.line, ch};
    }
}

void Utf8ListSource::finish()
{
    finished_ = true;
    if (decoder_.finish() && !broken_) broken_ = Unconvertible{decoder_.line(), 0, Unconvertible::Kind::NotUtf8};
}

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
    Utf8ListSource utf8(recorded);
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
    Utf8ListSource utf8(source);
    drain(utf8);
    return utf8.isUtf8() ? ListEncoding::Utf8 : ListEncoding::Cp437;
}

Cp437Conversion convertUtf8List(std::string_view bytes)
{
    StringSource source(bytes);
    Utf8ListSource utf8(source);
    Cp437Conversion result{drain(utf8), utf8.refusal()};
    if (result.refused) {
        result.bytes.clear();
        return result;
    }
    // The end mark was handed on as the last byte.
    const std::size_t taken = utf8.bytesTaken();
    if (taken > 0 && bytes[taken - 1] == static_cast<char>(listcode::endMark)) {
        result.bytes.pop_back();
        keepFromEndMark(result, bytes.substr(taken - 1), utf8.line());
    }
    return result;
}

void keepFromEndMark(Cp437Conversion& conversion, std::string_view rest, std::size_t line)
{
    conversion.bytes += rest;
    if (rest.size() > 1) conversion.keptFromLine = line;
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
