#pragma once

#include <array>
#include <optional>

#include "console/terminal.h"
#include "platform/waiter.h"

namespace grammatikus {

// The real terminal: ncurses (wide build), CP437 glyphs out, UTF-8 keys in,
// the 16 PC colours and blink, the alternate screen. The terminal is restored
// by the destructor, by restore(), and on the termination signals.
class NcursesTerminal : public Terminal {
public:
    // Its waits are the waiter's; a hang-up of its input ends every wait.
    explicit NcursesTerminal(Waiter& waiter);
    ~NcursesTerminal() override;
    NcursesTerminal(const NcursesTerminal&) = delete;
    NcursesTerminal& operator=(const NcursesTerminal&) = delete;

    void present(const Screen& screen, bool cursorVisible) override;
    std::optional<Key> readKey(int timeoutMs) override;

    // Safe to call more than once, and from a terminate handler.
    static void restore();

private:
    // How one attribute byte is drawn: a colour pair and curses attributes.
    // blank: the combination has no pair of its own, draw a blank instead.
    struct Look {
        short pair = 0;
        unsigned attributes = 0;
        bool blank = false;
    };

    void chooseLooks();
    void draw();
    void drawNotice(int height, int width);
    void setCursor(bool visible);
    // Waits for input or the deadline (false); throws TerminalLost when no
    // input can come any more.
    bool waitForInput(const WaitClock::time_point* deadline);
    bool tooSmall() const;
    // The window has a new size: curses learns it, and everything is drawn anew.
    void resized();

    Waiter& waiter_;
    Waiter::ResizeSubscription resize_;
    std::array<Look, 256> looks_{};
    std::optional<Screen> last_;
    // What the curses window holds now; none after a notice or a resize.
    std::optional<Screen> inWindow_;
    bool lastCursorVisible_ = false;
    bool cursorShown_ = false;
    // A file or /dev/null as input shows its end only as "ready, nothing to read".
    bool inputIsTerminal_ = true;
};

}  // namespace grammatikus
