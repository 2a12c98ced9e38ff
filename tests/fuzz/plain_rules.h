#pragma once

// The rules for word-list items and typed lines, read a second time as
// plainly as they are worded: whole strings and indices, no byte source, no
// look-ahead. The fuzz targets hold the program's readers against these, so
// that a fault shared by reader and check would have to be made twice.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grammatikus::plain {

// A fuzz finding: libFuzzer keeps the input that got here.
inline void check(bool condition)
{
    if (!condition) std::abort();
}

inline std::string shown(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out + '"';
}

inline std::string shown(const std::vector<std::string>& items)
{
    std::string out = "{";
    for (const std::string& item : items) out += (out.size() > 1 ? ", " : "") + shown(item);
    return out + "}";
}

// As check, saying what differed.
template <typename T> void checkEqual(const T& got, const T& wanted, const char* what)
{
    if (got == wanted) return;
    std::fprintf(stderr, "%s: got %s, wanted %s\n", what, shown(got).c_str(), shown(wanted).c_str());
    std::abort();
}

// Code 26 ends the input and code 0 is dropped wherever it stands, so both
// are dealt with before the rules look at the text.
inline std::string withoutNulUpToEndMark(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        if (c == '\x1a') break;
        if (c != '\0') text += c;
    }
    return text;
}

// The item rules over a whole list, up to `limit` items.
inline std::vector<std::string> listItems(std::string_view bytes, std::size_t limit)
{
    const std::string t = withoutNulUpToEndMark(bytes);
    const std::size_t n = t.size();
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < n && items.size() < limit) {
        while (i < n && t[i] == ' ') ++i;
        std::string item;
        if (i < n && t[i] == '"') {
            const std::size_t close = t.find('"', i + 1);
            if (close == std::string::npos) {
                item = t.substr(i + 1);
                i = n;
            } else {
                item = t.substr(i + 1, close - i - 1);
                i = close + 1;
                while (i < n && t[i] == ' ') ++i;
                if (i < n && t[i] == ',') {
                    ++i;
                } else if (i < n && t[i] == '\r') {
                    i += (i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
                }
            }
        } else {
            while (i < n && t[i] != ',' && t[i] != '\r') {
                if (t[i] == '\n') {
                    // dropped, and a carriage return right after it with it
                    i += (i + 1 < n && t[i + 1] == '\r') ? 2 : 1;
                    continue;
                }
                item += t[i++];
            }
            if (i < n) i += (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ? 2 : 1;
            while (!item.empty() && item.back() == ' ') item.pop_back();
        }
        items.push_back(item);
    }
    return items;
}

// A typed line as exactly one item; nothing when it must be typed again.
inline std::optional<std::string> acceptedLine(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    if (i < line.size() && line[i] == '"') {
        std::string item;
        std::size_t j = i + 1;
        while (j < line.size() && line[j] != '"') item += line[j++];
        if (j < line.size()) {
            for (std::size_t k = j + 1; k < line.size(); ++k) {
                if (line[k] != ' ') return std::nullopt;
            }
        }
        return item;
    }
    std::string item;
    for (std::size_t j = i; j < line.size(); ++j) {
        if (line[j] == ',') return std::nullopt;  // a second item
        item += line[j];
    }
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return item;
}

}  // namespace grammatikus::plain
