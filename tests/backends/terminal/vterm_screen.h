#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backends/terminal/capabilities.h"
#include "console/screen.h"

struct VTerm;

namespace grammatikus::testing {

// A terminal emulator (libvterm) of 80 x 25 that takes the writer's bytes
// and tells where what it shows differs from a screen model as a terminal
// type with those colours renders it: the PC colours themselves, eight of
// them with bright as bold, or none (bold for bright, reverse for a
// coloured background); blink everywhere. A blank shows only its
// background, so only that is compared for one.
class VtermScreen {
public:
    VtermScreen();
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(const std::string& bytes);

    // One line per difference, empty when the terminal shows the model; the
    // cursor is compared where it is shown, and its being hidden where the
    // terminal type can hide it.
    std::vector<std::string> differences(const Screen& model, bool cursorVisible, Capabilities::Colours colours,
                                         bool canHideCursor) const;

    // The emulator's row as text, for failure messages.
    std::string rowText(int row) const;

private:
    struct Callbacks;
    VTerm* vt_;
    std::unique_ptr<Callbacks> callbacks_;
};

}  // namespace grammatikus::testing
