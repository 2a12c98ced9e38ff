#include "backends/terminal/key_decoder.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include <termkey.h>

#include "text/cp437.h"

namespace grammatikus {

namespace {

// The keys of a PC keyboard by the names the program knows; the others
// (Home, Insert, ...) are keys all the same, with no task of their own.
constexpr Key other = Key::named(KeyName::Other);

constexpr std::array<std::pair<TermKeySym, Key>, 15> symbolKeys{{
    {TERMKEY_SYM_BACKSPACE, Key::named(KeyName::Backspace)},
    {TERMKEY_SYM_DEL, Key::named(KeyName::Backspace)},
    {TERMKEY_SYM_ENTER, Key::named(KeyName::Enter)},
    {TERMKEY_SYM_KPENTER, Key::named(KeyName::Enter)},
    {TERMKEY_SYM_ESCAPE, Key::control(Key::escape)},
    // The linux type names Ctrl+Z the suspend key; here it is the key it is elsewhere.
    {TERMKEY_SYM_SUSPEND, Key::control(26)},
    {TERMKEY_SYM_UP, Key::named(KeyName::Up)},
    {TERMKEY_SYM_DOWN, Key::named(KeyName::Down)},
    {TERMKEY_SYM_LEFT, Key::named(KeyName::Left)},
    {TERMKEY_SYM_RIGHT, Key::named(KeyName::Right)},
    {TERMKEY_SYM_HOME, other},
    {TERMKEY_SYM_END, other},
    {TERMKEY_SYM_PAGEUP, other},
    {TERMKEY_SYM_PAGEDOWN, other},
    {TERMKEY_SYM_INSERT, other},
}};

std::optional<Key> symbolKey(TermKeySym symbol, int modifiers)
{
    if (symbol == TERMKEY_SYM_TAB) return (modifiers & TERMKEY_KEYMOD_SHIFT) ? other : Key::control(9);
    if (symbol == TERMKEY_SYM_DELETE) return other;
    if (symbol == TERMKEY_SYM_SPACE) return Key::character(' ');
    for (const auto& [known, key] : symbolKeys)
        if (known == symbol) return key;
    return std::nullopt;  // a key the PC keyboard has no code for
}

// F5 to F8 and Shift+F5 to Shift+F7 have names (line inputs type umlauts
// on them); the other function keys of F1 to F12 are keys without one.
// Types of the xterm family number Shift+F1 to Shift+F12 as F13 to F24.
std::optional<Key> functionKey(int number, int modifiers)
{
    bool shift = (modifiers & TERMKEY_KEYMOD_SHIFT) != 0;
    if (number >= 13 && number <= 24) {
        number -= 12;
        shift = true;
    }
    if (number < 1 || number > 12) return std::nullopt;
    constexpr KeyName plain[] = {KeyName::F5, KeyName::F6, KeyName::F7, KeyName::F8};
    constexpr KeyName shifted[] = {KeyName::ShiftF5, KeyName::ShiftF6, KeyName::ShiftF7};
    if (!shift && number >= 5 && number <= 8) return Key::named(plain[number - 5]);
    if (shift && number >= 5 && number <= 7) return Key::named(shifted[number - 5]);
    return other;
}

std::optional<Key> characterKey(long codepoint, int modifiers)
{
    if (modifiers & TERMKEY_KEYMOD_CTRL) {
        // The control codes as the terminal sent them: Ctrl+C is 3.
        if (codepoint >= 'a' && codepoint <= 'z') codepoint -= 'a' - 'A';
        if (codepoint < '@' || codepoint > '_') return std::nullopt;
        const auto code = static_cast<std::uint8_t>(codepoint & 0x1f);
        if (code == 10 || code == 13) return Key::named(KeyName::Enter);
        if (code == 8) return Key::named(KeyName::Backspace);
        return Key::control(code);
    }
    if (codepoint < 0) return std::nullopt;
    // Every glyph is a character, also those whose code is below 32 (☺ is 1):
    // the control keys come as Ctrl above, never as code points.
    if (auto code = unicodeToCp437(static_cast<char32_t>(codepoint))) return Key::character(*code);
    return std::nullopt;  // no CP437 code: the character cannot be typed
}

}  // namespace

void KeyDecoder::Free::operator()(TermKey* keys) const
{
    termkey_destroy(keys);
}

KeyDecoder::KeyDecoder(const char* terminalType)
    : keys_(termkey_new_abstract(terminalType, TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP))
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
