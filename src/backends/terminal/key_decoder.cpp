#include "backends/terminal/key_decoder.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include <termkey.h>

#include "console/cp437.h"

namespace grammatikus {

namespace {

// Extended keys carry the PC keyboard's scan codes, the codes an old PC
// program would have seen after the 0.
constexpr std::uint8_t up = 72, down = 80, left = 75, right = 77, home = 71, end = 79, pageUp = 73,
                       pageDown = 81, insert = 82, del = 83, shiftTab = 15;

constexpr std::array<std::pair<TermKeySym, Key>, 15> symbolKeys{{
    {TERMKEY_SYM_BACKSPACE, Key::control(Key::backspace)},
    {TERMKEY_SYM_DEL, Key::control(Key::backspace)},
    {TERMKEY_SYM_ENTER, Key::control(Key::enter)},
    {TERMKEY_SYM_KPENTER, Key::control(Key::enter)},
    {TERMKEY_SYM_ESCAPE, Key::control(Key::escape)},
    // The linux type names Ctrl+Z the suspend key; here it is the key it is elsewhere.
    {TERMKEY_SYM_SUSPEND, Key::control(26)},
    {TERMKEY_SYM_UP, Key::extended(up)},
    {TERMKEY_SYM_DOWN, Key::extended(down)},
    {TERMKEY_SYM_LEFT, Key::extended(left)},
    {TERMKEY_SYM_RIGHT, Key::extended(right)},
    {TERMKEY_SYM_HOME, Key::extended(home)},
    {TERMKEY_SYM_END, Key::extended(end)},
    {TERMKEY_SYM_PAGEUP, Key::extended(pageUp)},
    {TERMKEY_SYM_PAGEDOWN, Key::extended(pageDown)},
    {TERMKEY_SYM_INSERT, Key::extended(insert)},
}};

std::optional<Key> symbolKey(TermKeySym symbol, int modifiers)
{
    if (symbol == TERMKEY_SYM_TAB) return (modifiers & TERMKEY_KEYMOD_SHIFT) ? Key::extended(shiftTab) : Key::control(9);
    if (symbol == TERMKEY_SYM_DELETE) return Key::extended(del);
    if (symbol == TERMKEY_SYM_SPACE) return Key::character(' ');
    for (const auto& [known, key] : symbolKeys)
        if (known == symbol) return key;
    return std::nullopt;  // a key the PC keyboard has no code for
}

// F1 to F10 are one run of scan codes, Shift+F1 to Shift+F10 another; F11
// and F12 came later. Types of the xterm family also number Shift+F1 to
// Shift+F12 as F13 to F24 (line inputs type capital umlauts on Shift+F5 to
// Shift+F7).
std::optional<Key> functionKey(int number, int modifiers)
{
    bool shift = (modifiers & TERMKEY_KEYMOD_SHIFT) != 0;
    if (number >= 13 && number <= 24) {
        number -= 12;
        shift = true;
    }
    if (number >= 1 && number <= 10) return Key::extended(static_cast<std::uint8_t>((shift ? 84 : 59) + number - 1));
    if (number == 11 || number == 12)
        return Key::extended(static_cast<std::uint8_t>((shift ? 135 : 133) + number - 11));
    return std::nullopt;
}

std::optional<Key> characterKey(long codepoint, int modifiers)
{
    if (modifiers & TERMKEY_KEYMOD_CTRL) {
        // The control codes as the terminal sent them: Ctrl+C is 3.
        if (codepoint >= 'a' && codepoint <= 'z') codepoint -= 'a' - 'A';
        if (codepoint < '@' || codepoint > '_') return std::nullopt;
        const auto code = static_cast<std::uint8_t>(codepoint & 0x1f);
        if (code == 10 || code == 13) return Key::control(Key::enter);
        if (code == 8) return Key::control(Key::backspace);
        return Key::control(code);
    }
    if (codepoint < 0) return std::nullopt;
    if (auto code = unicodeToCp437(static_cast<char32_t>(codepoint)); code && *code >= 32)
        return Key::character(*code);
    return std::nullopt;  // no CP437 code: the character cannot be typed
}

}  // namespace

void KeyDecoder::Free::operator()(TermKey* keys) const
{
    termkey_destroy(keys);
}

KeyDecoder::KeyDecoder(const char* terminalType)
    : keys_(termkey_new_abstract(terminalType,
                                TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP))
{
    if (!keys_)
        throw std::runtime_error(std::string("Die Tasten des Terminals (TERM=") + terminalType +
                                 ") können nicht gelesen werden.");
    // Both Backspace codes are one key, as they are on the PC.
    termkey_set_canonflags(keys_.get(), termkey_get_canonflags(keys_.get()) | TERMKEY_CANON_DELBS);
    // Escape is a key of its own here: it should not wait long for more.
    termkey_set_waittime(keys_.get(), 25);
}

KeyDecoder::~KeyDecoder() = default;

int KeyDecoder::waitMs() const
{
    return termkey_get_waittime(keys_.get());
}

void KeyDecoder::push(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t taken = termkey_push_bytes(keys_.get(), bytes.data(), bytes.size());
        // A full buffer (none taken, or an error): the keys in it are taken
        // first, so nothing is lost.
        if (taken == 0 || taken > bytes.size()) {
            if (!decode(false) && !decode(true)) break;
            continue;
        }
        bytes.remove_prefix(taken);
    }
}

std::optional<Key> KeyDecoder::next()
{
    return take(false);
}

std::optional<Key> KeyDecoder::nextForced()
{
    return take(true);
}

std::optional<Key> KeyDecoder::take(bool force)
{
    while (ready_.empty())
        if (!decode(force)) return std::nullopt;
    const Key key = ready_.front();
    ready_.pop_front();
    return key;
}

bool KeyDecoder::decode(bool force)
{
    TermKeyKey key{};
    const TermKeyResult result = force ? termkey_getkey_force(keys_.get(), &key) : termkey_getkey(keys_.get(), &key);
    partial_ = result == TERMKEY_RES_AGAIN;
    if (result != TERMKEY_RES_KEY) return false;
    std::optional<Key> decoded;
    int modifiers = key.modifiers;
    // Alt+key arrives as Escape and the key, as it was sent.
    const bool alt = (modifiers & TERMKEY_KEYMOD_ALT) != 0;
    modifiers &= ~TERMKEY_KEYMOD_ALT;
    switch (key.type) {
    case TERMKEY_TYPE_UNICODE: decoded = characterKey(key.code.codepoint, modifiers); break;
    case TERMKEY_TYPE_KEYSYM: decoded = symbolKey(key.code.sym, modifiers); break;
    case TERMKEY_TYPE_FUNCTION: decoded = functionKey(key.code.number, modifiers); break;
    // Mouse and terminal reports are nothing the pupil typed.
    case TERMKEY_TYPE_MOUSE:
    case TERMKEY_TYPE_POSITION:
    case TERMKEY_TYPE_MODEREPORT:
    case TERMKEY_TYPE_DCS:
    case TERMKEY_TYPE_OSC:
    case TERMKEY_TYPE_UNKNOWN_CSI: break;
    }
    if (decoded) {
        if (alt) ready_.push_back(Key::control(Key::escape));
        ready_.push_back(*decoded);
    }
    return true;
}

}  // namespace grammatikus
