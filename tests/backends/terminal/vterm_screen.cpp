/*
 * Runs libvterm as a terminal in memory and reports where it differs from a Screen. feed() lets
 * the emulator interpret the bytes; differences() then turns each shown cell and its model cell
 * into a Look and compares the two, the model's colours first being reduced to what the terminal
 * type can draw. Whether the cursor is visible is not part of any cell, so a callback records it
 * while bytes are fed. The emulator counts rows and columns from 0, Screen from 1.
 */
#include "vterm_screen.h"

#include <vterm.h>

#include "console/cp437.h"

namespace grammatikus::testing {

namespace {

// The PC numbers its colours blue first, the terminal red first.
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Look {
    char32_t glyph;
    int foreground;  // terminal colour number, -1 for the terminal's own
    int background;
    bool bold;
    bool blink;
    bool reverse;

    // What a blank shows: its background, which reverse takes from the foreground.
    bool sameAs(const Look& other) const
    {
        if (glyph != other.glyph) return false;
        // A blank in 7 on 4 equals one in 2 on 4, so the writer need not change the foreground for
        // spaces. In reverse the foreground fills the cell, and bold may alter it, so there both
        // count. Blink is ignored on blanks.
        if (glyph == U' ') {
            if (reverse != other.reverse) return false;
            return reverse ? foreground == other.foreground && bold == other.bold : background == other.background;
        }
        return foreground == other.foreground && background == other.background && bold == other.bold &&
               blink == other.blink && reverse == other.reverse;
    }

    std::string text() const
    {
        std::string out = "'";
        appendUtf8(out, glyph);
        out += "' fg " + std::to_string(foreground) + " bg " + std::to_string(background);
        if (bold) out += " bold";
        if (blink) out += " blink";
        if (reverse) out += " reverse";
        return out;
    }
};

// What a model cell should look like with these colours. PC yellow on blue, 14 on 1, becomes 11 on
// 4 with sixteen colours and bold 3 on 4 with eight. Without colours it is bold and reversed, and
// both numbers stay -1. Black and grey are expected as 0 and 7 where there are colours, so the
// terminal's own default does not pass for them.
Look expectedLook(const Cell& cell, Capabilities::Colours colours)
{
    const int fg = cell.attribute.foreground();
    const int bg = cell.attribute.background();
    Look look{cp437ToUnicode(cell.code), -1, -1, false, cell.attribute.blink(), false};
    switch (colours) {
    case Capabilities::Colours::Sixteen:
        look.foreground = ansiOfPc[fg & 7] + (fg & 8);
        look.background = ansiOfPc[bg];
        break;
    case Capabilities::Colours::Eight:
        look.foreground = ansiOfPc[fg & 7];
        look.bold = fg >= 8;
        look.background = ansiOfPc[bg];
        break;
    case Capabilities::Colours::None:
        look.bold = fg >= 8;
        look.reverse = bg != 0;
        break;
    }
    return look;
}

int colourNumber(const VTermColor& colour, bool foreground)
{
    // Asked first, because the default is a flag beside the colour's kind: a default colour can be
    // an indexed one as well.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    // Expected numbers go from -1 to 15, so this one can equal none of them.
    return 1000;  // a true colour: nothing the writer sends
}

}  // namespace

// libvterm keeps pointers to the table and to this object, so both need an address that stays
// fixed for as long as the emulator lives.
struct VtermScreen::Callbacks {
    VTermScreenCallbacks table{};
    bool cursorVisible = true;

    static int setTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Callbacks*>(user)->cursorVisible = value->boolean != 0;
        return 1;
    }
};

VtermScreen::VtermScreen()
    : vt_(vterm_new(Screen::rows, Screen::columns))
    , callbacks_(std::make_unique<Callbacks>())
{
    vterm_set_utf8(vt_, 1);
    VTermScreen* screen = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen, 1);
    callbacks_->table.settermprop = &Callbacks::setTermProp;
    // Set before the reset, so that the properties the reset reports already arrive here.
    vterm_screen_set_callbacks(screen, &callbacks_->table, callbacks_.get());
    vterm_screen_reset(screen, 1);
}

VtermScreen::~VtermScreen()
{
    // Frees the screen and state layers too. callbacks_ is destroyed only after this body, so its
    // pointers hold until the emulator is gone.
    vterm_free(vt_);
}

void VtermScreen::feed(const std::string& bytes)
{
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(vterm_obtain_screen(vt_));
}

std::vector<std::string> VtermScreen::differences(const Screen& model, bool cursorVisible,
                                                  Capabilities::Colours colours, bool canHideCursor) const
{
    std::vector<std::string> found;
    VTermScreen* screen = vterm_obtain_screen(vt_);
    for (int row = 0; row < Screen::rows; ++row) {
        for (int column = 0; column < Screen::columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            // A cell that was erased or never written has no character; it shows as a blank.
            const char32_t glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
            const Look shown{glyph,
                             colourNumber(cell.fg, true),
                             colourNumber(cell.bg, false),
                             cell.attrs.bold != 0,
                             cell.attrs.blink != 0,
                             cell.attrs.reverse != 0};
            const Look wanted = expectedLook(model.at(row + 1, column + 1), colours);
            if (!shown.sameAs(wanted))
                found.push_back("row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) +
                                ": model " + wanted.text() + ", shown " + shown.text());
        }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    if (cursorVisible) {
        const int row = model.cursorRow() - 1;
        // After a character in the last column the model's cursor stands one past it, while the
        // terminal's waits on that column. The model's is therefore drawn back by one before
        // comparing.
        const int column = (model.cursorColumn() > Screen::columns ? Screen::columns : model.cursorColumn()) - 1;
        if (cursor.row != row || cursor.col != column || !callbacks_->cursorVisible)
            found.push_back("cursor: model row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) +
                            ", shown row " + std::to_string(cursor.row + 1) + " column " +
                            std::to_string(cursor.col + 1) + (callbacks_->cursorVisible ? "" : " hidden"));
    } else if (canHideCursor && callbacks_->cursorVisible) {
        // Only a type that can hide its cursor is held to this; vt100 cannot. A cursor that should
        // be hidden is not compared by position.
        found.push_back("cursor: shown, the model hides it");
    }
    return found;
}

// Takes the row counted from 1, as Screen does, and gives its full width as UTF-8, trailing blanks
// included.
std::string VtermScreen::rowText(int row) const
{
    std::string text;
    VTermScreen* screen = vterm_obtain_screen(vt_);
    for (int column = 0; column < Screen::columns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column}, &cell);
        appendUtf8(text, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
    }
    return text;
}

}  // namespace grammatikus::testing
