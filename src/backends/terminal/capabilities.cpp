/*
 * Copies a terminal type's terminfo entry into plain strings, so that nothing of the library's is
 * needed after capabilitiesOf returns. Strings whose parameters are known beforehand are expanded
 * here once; the moves with a free parameter are stored raw and go through the same static expand
 * on each use. A missing string becomes an empty one, but without a usable cursor address there is
 * no result at all.
 */
#include "backends/terminal/capabilities.h"

#include <memory>

// The header has no C++ guard of its own.
extern "C" {
#include <unibilium.h>
}

namespace grammatikus {

namespace {

using Terminfo = std::unique_ptr<unibi_term, decltype(&unibi_destroy)>;

std::string format(const unibi_term* terminfo, unibi_string which)
{
    // The text belongs to the terminfo object, so it is copied before that is destroyed; null, for
    // a missing string, must not reach the std::string constructor.
    const char* text = unibi_get_str(terminfo, which);
    return text ? std::string(text) : std::string();
}

std::string expand(const unibi_term* terminfo, unibi_string which, int first = 0)
{
    return Capabilities::expand(format(terminfo, which), first);
}

// The PC numbers its colours blue first, terminfo's setaf red first; setf
// counts the PC's way.
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string Capabilities::expand(const std::string& format, int first, int second)
{
    if (format.empty()) return {};
    // Terminfo strings can refer to nine parameters; those after the first two stay zero.
    unibi_var_t parameters[9] = {};
    parameters[0] = unibi_var_from_num(first);
    parameters[1] = unibi_var_from_num(second);
    // unibi_run returns the length the whole output needs, even when that exceeds this buffer, so
    // the length must be checked before the bytes are copied.
    char buffer[256];
    // unibilium skips the padding.
    const std::size_t length = unibi_run(format.c_str(), parameters, buffer, sizeof buffer);
    // Longer than any sensible control sequence: taken as missing.
    if (length > sizeof buffer) return {};
    return std::string(buffer, length);
}

std::optional<Capabilities> capabilitiesOf(const char* terminalType)
{
    if (terminalType == nullptr || *terminalType == '\0') return std::nullopt;
    // Owned from here on, so every return below frees the entry.
    const Terminfo terminfo(unibi_from_term(terminalType), &unibi_destroy);
    if (!terminfo) return std::nullopt;
    const unibi_term* t = terminfo.get();
    if (unibi_get_str(t, unibi_cursor_address) == nullptr) return std::nullopt;

    Capabilities caps;
    caps.backColourErase = unibi_get_bool(t, unibi_back_color_erase) > 0;
    caps.autoMargin = unibi_get_bool(t, unibi_auto_right_margin) > 0;
    caps.lastColumnWaits = unibi_get_bool(t, unibi_eat_newline_glitch) > 0;

    caps.clearScreen = expand(t, unibi_clear_screen);
    caps.eraseToLineEnd = expand(t, unibi_clr_eol);
    caps.resetAttributes = expand(t, unibi_exit_attribute_mode);
    caps.bold = expand(t, unibi_enter_bold_mode);
    caps.blink = expand(t, unibi_enter_blink_mode);
    caps.reverse = expand(t, unibi_enter_reverse_mode);
    caps.hideCursor = expand(t, unibi_cursor_invisible);
    caps.showCursor = expand(t, unibi_cursor_normal);
    caps.enterAlternateScreen = expand(t, unibi_enter_ca_mode);
    caps.leaveAlternateScreen = expand(t, unibi_exit_ca_mode);
    caps.keypadOn = expand(t, unibi_keypad_xmit);
    caps.keypadOff = expand(t, unibi_keypad_local);
    caps.home = expand(t, unibi_cursor_home);
    caps.carriageReturn = expand(t, unibi_carriage_return);
    caps.left = expand(t, unibi_cursor_left);
    caps.right = expand(t, unibi_cursor_right);
    caps.up = expand(t, unibi_cursor_up);
    caps.down = expand(t, unibi_cursor_down);

    // A missing number comes back negative and so fails the test for eight colours.
    const int colours = unibi_get_num(t, unibi_max_colors);
    // Foreground and background must come as a pair; where both pairs exist, setaf and setab win.
    const bool ansi = unibi_get_str(t, unibi_set_a_foreground) != nullptr &&
                      unibi_get_str(t, unibi_set_a_background) != nullptr;
    const bool pc = unibi_get_str(t, unibi_set_foreground) != nullptr &&
                    unibi_get_str(t, unibi_set_background) != nullptr;
    // Without a way back to the terminal's own look, colours could not be
    // switched off again where another attribute ends.
    if ((ansi || pc) && !caps.resetAttributes.empty() && colours >= 8)
        caps.colours = colours >= 16 ? Capabilities::Colours::Sixteen : Capabilities::Colours::Eight;
    if (caps.colours != Capabilities::Colours::None) {
        const int count = caps.colours == Capabilities::Colours::Sixteen ? 16 : 8;
        for (int colour = 0; colour < count; ++colour) {
            // The brightness bit is kept apart because only the low three bits are reordered: PC
            // colour 12 splits into 8 and 4, ansiOfPc[4] is 1, and setaf gets 9. setf gets 12
            // unchanged.
            const int bright = colour & 8;
            caps.foreground[static_cast<std::size_t>(colour)] =
                ansi ? expand(t, unibi_set_a_foreground, ansiOfPc[colour & 7] + bright)
                     : expand(t, unibi_set_foreground, colour);
        }
        for (int colour = 0; colour < 8; ++colour)
            caps.background[static_cast<std::size_t>(colour)] =
                ansi ? expand(t, unibi_set_a_background, ansiOfPc[colour]) : expand(t, unibi_set_background, colour);
    }

    caps.parmLeft = format(t, unibi_parm_left_cursor);
    caps.parmRight = format(t, unibi_parm_right_cursor);
    caps.parmUp = format(t, unibi_parm_up_cursor);
    caps.parmDown = format(t, unibi_parm_down_cursor);
    caps.columnAddress = format(t, unibi_column_address);
    caps.rowAddress = format(t, unibi_row_address);
    caps.cursorAddress = format(t, unibi_cursor_address);
    // The string may exist and still expand to nothing or to more than the buffer holds. The
    // screen writer falls back on moveTo when no other move exists, so it must yield bytes.
    if (caps.moveTo(0, 0).empty()) return std::nullopt;
    return caps;
}

}  // namespace grammatikus
