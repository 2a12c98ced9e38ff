#include "backends/ncurses_terminal.h"

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "text/cp437.h"
#include "platform/waiter.h"

namespace grammatikus {

namespace {

// curses is process-wide itself; this only records whether it is set up, so
// that restore() can run from anywhere, any number of times.
bool cursesActive = false;

// PC colour numbers in curses order.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr wchar_t noticeText[] = L"Bitte das Fenster auf mindestens 80 x 25 Zeichen vergrößern.";

// Breaks a text at blanks into lines of at most width characters; a word
// longer than a line is cut.
std::vector<std::wstring> wrapWords(const std::wstring& text, int width)
{
    const auto limit = static_cast<std::size_t>(width < 1 ? 1 : width);
    std::vector<std::wstring> lines;
    std::wstring line;
    auto endLine = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(L' ', at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > limit) endLine();
        while (word.size() > limit) {
            endLine();
            lines.push_back(word.substr(0, limit));
            word.erase(0, limit);
        }
        if (!line.empty()) line += L' ';
        line += word;
    }
    endLine();
    return lines;
}

// The keys of a PC keyboard by their names; the rest of what curses can
// report (Shift+F8, mouse events, ...) is no key of that keyboard.
std::optional<Key> functionKey(wint_t code)
{
    switch (code) {
    case KEY_ENTER: return Key::named(KeyName::Enter);
    case KEY_BACKSPACE: return Key::named(KeyName::Backspace);
    case KEY_UP: return Key::named(KeyName::Up);
    case KEY_DOWN: return Key::named(KeyName::Down);
    case KEY_LEFT: return Key::named(KeyName::Left);
    case KEY_RIGHT: return Key::named(KeyName::Right);
    case KEY_F(5): return Key::named(KeyName::F5);
    case KEY_F(6): return Key::named(KeyName::F6);
    case KEY_F(7): return Key::named(KeyName::F7);
    case KEY_F(8): return Key::named(KeyName::F8);
    // Shift+F5 to Shift+F7, which xterm and tmux number on from F12.
    case KEY_F(17): return Key::named(KeyName::ShiftF5);
    case KEY_F(18): return Key::named(KeyName::ShiftF6);
    case KEY_F(19): return Key::named(KeyName::ShiftF7);
    case KEY_HOME:
    case KEY_END:
    case KEY_PPAGE:
    case KEY_NPAGE:
    case KEY_IC:
    case KEY_DC:
    case KEY_BTAB:
    case KEY_F(11):
    case KEY_F(12): return Key::named(KeyName::Other);
    default:
        // F1 to F4 and F9, F10: keys of the keyboard, with no task of their own.
        if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10)))
            return Key::named(KeyName::Other);
        return std::nullopt;
    }
}

std::optional<Key> characterKey(wint_t ch)
{
    if (ch == 10 || ch == 13) return Key::named(KeyName::Enter);
    if (ch == 8 || ch == 127) return Key::named(KeyName::Backspace);
    if (ch < 32) return Key::control(static_cast<std::uint8_t>(ch));
    if (auto code = unicodeToCp437(static_cast<char32_t>(ch))) return Key::character(*code);
    return std::nullopt;  // no CP437 code: the character cannot be typed
}

}  // namespace

NcursesTerminal::NcursesTerminal(Waiter& waiter)
    : waiter_(waiter)
{
    // Without a UTF-8 code set curses draws blanks for every glyph beyond
    // ASCII and typed umlauts never arrive.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    // The termination signals and SIGWINCH are the waiter's, blocked since
    // the start: the handlers curses sets for them never run, and every wait
    // redraws a resized window at once, also a tone's.
    // In raw mode Ctrl+Z is a key, so no stop signal comes from the keyboard.
    // Ignored before curses starts, curses leaves it alone, and no longer
    // swaps its handler twice around every refresh.
    std::signal(SIGTSTP, SIG_IGN);

    // initscr would end the program with an English message of its own
    // when the terminal type is unknown; say it in German instead.
    const auto unusable = [] {
        const char* type = std::getenv("TERM");
        return std::runtime_error(std::string("Dieses Terminal (TERM=") + (type ? type : "") +
                                  ") kann nicht benutzt werden.");
    };
    if (newterm(nullptr, stdout, stdin) == nullptr) throw unusable();
    // A terminal that cannot place the cursor (dumb, a printing terminal)
    // would get a stream of blanks instead of a screen.
    char cursorAddress[] = "cup";
    const char* cup = tigetstr(cursorAddress);
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        endwin();
        throw unusable();
    }
    cursesActive = true;
    // A closed terminal ends every wait, also one for a word list.
    waiter_.watchTerminal(fileno(stdin));
    resize_ = waiter_.onResize([this] { resized(); });
    raw();  // Ctrl+C, Ctrl+\ and Ctrl+Z are keys here
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_escdelay(25);
    // Otherwise curses looks for waiting keys twice in every refresh, to
    // break off a long one; ours are short, and a key costs two calls less.
    typeahead(-1);
    inputIsTerminal_ = ::isatty(fileno(stdin)) != 0;
    curs_set(0);
    if (has_colors()) start_color();
    chooseLooks();

    // Whatever lies outside the 80 x 25 screen is blank on black. Black on
    // black it is, not grey: curses draws a cell of pair 0 in the
    // background's pair, and pair 0 may be black on black itself.
    cchar_t background;
    const Look& black = looks_[Attribute::fromColours(0, 0).value()];
    setcchar(&background, L" ", static_cast<attr_t>(black.attributes), black.pair, nullptr);
    bkgrndset(&background);
}

NcursesTerminal::~NcursesTerminal()
{
    waiter_.watchTerminal(-1);
    resize_.end();
    restore();
}

void NcursesTerminal::restore()
{
    if (!cursesActive) return;
    cursesActive = false;
    curs_set(1);
    endwin();
}

void NcursesTerminal::chooseLooks()
{
    enum class Mode { Mono, Colours8, Colours16 };
    Mode mode = Mode::Mono;
    if (has_colors() && COLORS >= 16 && COLOR_PAIRS >= 128)
        mode = Mode::Colours16;
    else if (has_colors() && COLORS >= 8 && COLOR_PAIRS >= 64)
        mode = Mode::Colours8;

    const int foregrounds = mode == Mode::Colours16 ? 16 : 8;
    // Pair 0 is fixed to the terminal's own colours, so fg * 8 + bg numbers
    // every combination but black on black, which gets the first pair after
    // them; a terminal with exactly 64 (or 128) pairs has none left for it.
    int blackPair = foregrounds * 8;
    bool blackPairExists = COLOR_PAIRS > blackPair;
    if (mode != Mode::Mono) {
        if (blackPairExists) {
            // Every cell has a pair of its own, so the terminal's own colours
            // show nowhere; but curses ends each refresh by going back to them,
            // and with pair 0 left at its white on black it then sets that
            // pair again: ten bytes more after every typed key.
            use_default_colors();
        } else if (assume_default_colors(COLOR_BLACK, COLOR_BLACK) == OK) {
            // No pair is left for black on black, and dark grey on black
            // (bold black with eight colours) needs one: pair 0 becomes it.
            blackPair = 0;
            blackPairExists = true;
        }
        for (int fg = 0; fg < foregrounds; ++fg) {
            short cursesFg = static_cast<short>(cursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
            for (int bg = 0; bg < 8; ++bg) {
                int pair = fg == 0 && bg == 0 ? blackPair : fg * 8 + bg;
                if (pair > 0 && pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), cursesFg, cursesColour[bg]);
            }
        }
    }

    for (int value = 0; value < 256; ++value) {
        const int fg = value & 15;
        const int bg = (value >> 4) & 7;
        Look look;
        if (value & 0x80) look.attributes |= A_BLINK;
        switch (mode) {
        case Mode::Mono:
            if (fg >= 8) look.attributes |= A_BOLD;
            if (bg != 0) look.attributes |= A_REVERSE;
            break;
        case Mode::Colours8:
        case Mode::Colours16: {
            int shownFg = fg;
            if (mode == Mode::Colours8 && fg >= 8) {
                shownFg = fg & 7;
                look.attributes |= A_BOLD;
            }
            if (shownFg == 0 && bg == 0) {
                if (blackPairExists) {
                    look.pair = static_cast<short>(blackPair);
                } else {
                    // Black on black shows nothing: a blank in any pair on black looks the same.
                    look.pair = static_cast<short>(7 * 8);
                    look.attributes = 0;
                    look.blank = true;
                }
            } else {
                look.pair = static_cast<short>(shownFg * 8 + bg);
            }
            break;
        }
        }
        looks_[static_cast<std::size_t>(value)] = look;
    }
}

void NcursesTerminal::present(const Screen& screen, bool cursorVisible)
{
    if (!cursesActive) return;
    last_ = screen;
    lastCursorVisible_ = cursorVisible;
    draw();
}

void NcursesTerminal::draw()
{
    int height = 0;
    int width = 0;
    getmaxyx(stdscr, height, width);
    if (height < Screen::rows || width < Screen::columns) {
        drawNotice(height, width);
        inWindow_.reset();
        return;
    }
    if (!last_) {
        erase();
        setCursor(false);
        refresh();
        return;
    }
    const Screen& screen = *last_;
    // Only the cells that changed since the window was last written: a typed
    // key touches one cell, not two thousand. After a notice or a resize the
    // window is written whole, and what the notice left beyond column 80 or
    // row 25 is cleared.
    if (!inWindow_) erase();
    for (int row = 0; row < Screen::rows; ++row) {
        const auto now = screen.cellsOfRow(row + 1);
        const auto before = inWindow_ ? inWindow_->cellsOfRow(row + 1) : now;
        // Cells are two plain bytes each (see attribute.h): a row compares as memory.
        if (inWindow_ && std::memcmp(now.data(), before.data(), now.size_bytes()) == 0) continue;
        for (int column = 0; column < Screen::columns; ++column) {
            const Cell& cell = now[static_cast<std::size_t>(column)];
            if (inWindow_ && before[static_cast<std::size_t>(column)] == cell) continue;
            const Look& look = looks_[cell.attribute.value()];
            const wchar_t glyph[2] = {look.blank ? L' ' : static_cast<wchar_t>(cp437ToUnicode(cell.code)), L'\0'};
            cchar_t shown;
            setcchar(&shown, glyph, static_cast<attr_t>(look.attributes), look.pair, nullptr);
            // On an exactly 80 x 25 window the last cell leaves the cursor
            // nowhere to go: curses writes it and reports ERR, which is fine.
            mvadd_wch(row, column, &shown);
        }
    }
    if (lastCursorVisible_) {
        // Column 81 means a wrap is pending; the cursor stays on the last column.
        int column = screen.cursorColumn() > Screen::columns ? Screen::columns : screen.cursorColumn();
        move(screen.cursorRow() - 1, column - 1);
    }
    inWindow_ = screen;
    setCursor(lastCursorVisible_);
    refresh();
}

bool NcursesTerminal::tooSmall() const
{
    int height = 0;
    int width = 0;
    getmaxyx(stdscr, height, width);
    return height < Screen::rows || width < Screen::columns;
}

void NcursesTerminal::resized()
{
    winsize size{};
    if (::ioctl(fileno(stdout), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    // The terminal may have rearranged what it showed: draw everything anew.
    clearok(curscr, TRUE);
    inWindow_.reset();
    draw();
}

void NcursesTerminal::drawNotice(int height, int width)
{
    setCursor(false);
    erase();
    std::wstring text = noticeText;
    text += L" Jetzt: " + std::to_wstring(width) + L" x " + std::to_wstring(height) + L".";
    const auto lines = wrapWords(text, width);
    // In the grey on black of every other text: without a look of its own
    // the notice would take the background's, black on black.
    const Look& grey = looks_[Attribute::fromColours(7, 0).value()];
    attr_set(static_cast<attr_t>(grey.attributes), grey.pair, nullptr);
    for (int row = 0; row < height && row < static_cast<int>(lines.size()); ++row)
        mvaddnwstr(row, 0, lines[static_cast<std::size_t>(row)].c_str(), width);
    attr_set(A_NORMAL, 0, nullptr);
    refresh();
}

void NcursesTerminal::setCursor(bool visible)
{
    if (visible == cursorShown_) return;
    curs_set(visible ? 1 : 0);
    cursorShown_ = visible;
}

std::optional<Key> NcursesTerminal::readKey(int timeoutMs)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        waiter_.checkTermination();
        // Without a wait in curses: it may hold keys already (the rest of a
        // sequence it took apart), which the terminal no longer shows as input.
        timeout(0);
        wint_t ch = 0;
        const int result = get_wch(&ch);
        waiter_.checkTermination();
        std::optional<Key> key;
        if (result == OK) {
            key = characterKey(ch);
        } else if (result == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                draw();
            } else {
                key = functionKey(ch);
            }
        } else {
            if (timeoutMs < 0) {
                waitForInput(nullptr);
                continue;
            }
            // Rounded up: a wait cut to whole milliseconds would end just short
            // of the deadline and leave a burst of zero-length waits.
            const auto left = ceil<milliseconds>(deadline - steady_clock::now());
            const auto until = steady_clock::now() + left;
            if (left.count() <= 0 || !waitForInput(&until)) return std::nullopt;
            continue;
        }
        // Behind the notice the pupil cannot see what a key would do: such
        // keys are dropped, never typed blind.
        if (key && !tooSmall()) return key;
        if (timeoutMs >= 0 && steady_clock::now() >= deadline) return std::nullopt;
    }
}

bool NcursesTerminal::waitForInput(const WaitClock::time_point* deadline)
{
    const int input = fileno(stdin);
    switch (waiter_.waitUntil(input, POLLIN, deadline)) {
    case WaitResult::TimedOut: return false;
    case WaitResult::Interrupted: return true;
    case WaitResult::Ready: break;
    }
    // A closed terminal shows as a hang-up, which the wait has thrown on.
    // Ready with nothing to read is the end of an input that is no terminal
    // (a file, /dev/null), and curses would read nothing from it for ever.
    if (inputIsTerminal_) return true;
    int waiting = 0;
    if (::ioctl(input, FIONREAD, &waiting) != 0 || waiting <= 0) throw TerminalLost{};
    return true;
}

}  // namespace grammatikus
