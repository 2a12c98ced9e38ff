#pragma once

#include <optional>

#include "backends/terminal/capabilities.h"
#include "backends/terminal/key_decoder.h"
#include "backends/terminal/screen_writer.h"
#include "console/terminal.h"
#include "console/termination.h"

namespace grammatikus {

// The real terminal: the screen writer's bytes out, keys decoded by the
// terminal type's terminfo in, CP437 glyphs as UTF-8 both ways, the PC
// colours as the type can show them, the alternate screen. The terminal is
// restored by the destructor, by restore(), and on the termination signals.
class TerminfoTerminal : public Terminal {
public:
    // Throws std::runtime_error with a German message for a terminal type
    // that is unknown or cannot place the cursor.
    TerminfoTerminal();
    ~TerminfoTerminal() override;
    TerminfoTerminal(const TerminfoTerminal&) = delete;
    TerminfoTerminal& operator=(const TerminfoTerminal&) = delete;

    void present(const Screen& screen, bool cursorVisible) override;
    std::optional<Key> readKey(int timeoutMs) override;

    // Safe to call more than once, and from a terminate handler.
    static void restore();

private:
    struct Size {
        int rows;
        int columns;
        bool operator==(const Size&) const = default;
    };

    Size measuredSize() const;
    bool tooSmall() const;
    void draw();
    // The window has a new size, and the terminal may have moved what it
    // showed: everything is drawn anew.
    void resized();
    void send(const std::string& bytes);

    int input_;
    int output_;
    Capabilities caps_;
    KeyDecoder keys_;
    Display display_;
    std::optional<Screen> last_;
    bool lastCursorVisible_ = false;
    // Measured at the start and on every resize, not for every key.
    Size size_{Screen::rows, Screen::columns};
    // The size the notice was drawn for; none while the screen is shown.
    std::optional<Size> notice_;
};

}  // namespace grammatikus
