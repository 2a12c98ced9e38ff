// Random sequences of screens through the screen writer into a terminal
// emulator, for one of the terminal types the program is checked on: after each
// update the emulator must show the screen cell for cell as that type
// renders it, with the cursor where the screen has it; the same again after
// a resize and after the window-too-small notice.
//
// Input: the terminal type (a byte), then operations of a byte and their operands.
//   0 r c code attr   one cell         1 r c n code attr   a run of n cells
//   2 attr            cleared in it    3 r c shown         cursor placed, shown or not
//   4                 presented        5                   resized: everything anew
//   6 w h             the notice       7 n bytes...        n bytes printed as text
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/terminal/screen_writer.h"
#include "terminal_types.h"
#include "vterm_screen.h"

namespace {

using namespace grammatikus;
using grammatikus::testing::TerminalType;

struct Type {
    const TerminalType* type;
    Capabilities caps;
};

const std::vector<Type>& types()
{
    static const std::vector<Type> loaded = [] {
        std::vector<Type> all;
        for (const TerminalType& type : grammatikus::testing::terminalTypes)
            all.push_back({&type, grammatikus::testing::capabilitiesFor(type)});
        return all;
    }();
    return loaded;
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    bool empty() const { return at_ >= size_; }
    int next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

Attribute attributeOf(int value)
{
    return Attribute::fromColours((value & 15) + ((value & 0x80) ? 16 : 0), (value >> 4) & 7);
}

void check(const Type& type, grammatikus::testing::VtermScreen& terminal, const Screen& screen, bool cursorVisible,
           const char* what)
{
    const auto found = terminal.differences(screen, cursorVisible, type.type->colours, type.type->canHideCursor);
    if (found.empty()) return;
    std::fprintf(stderr, "%s, %s: %zu differences\n", type.type->name, what, found.size());
    for (std::size_t i = 0; i < found.size() && i < 20; ++i) std::fprintf(stderr, "  %s\n", found[i].c_str());
    std::abort();
}

void run(const Type& type, const std::uint8_t* data, std::size_t size)
{
    grammatikus::testing::VtermScreen terminal;
    Display display;
    Screen screen;
    bool cursorVisible = false;
    bool noticeShown = false;
    Input in(data, size);
    const auto present = [&] {
        terminal.feed(writeUpdate(display, screen, cursorVisible, type.caps));
        check(type, terminal, screen, cursorVisible, noticeShown ? "after the notice" : "update");
        noticeShown = false;
    };
    while (!in.empty()) {
        switch (in.next() % 8) {
        case 0: {
            const int row = in.next() % Screen::rows + 1;
            const int column = in.next() % Screen::columns + 1;
            const auto code = static_cast<std::uint8_t>(in.next());
            screen.set(row, column, Cell{code, attributeOf(in.next())});
            break;
        }
        case 1: {
            const int row = in.next() % Screen::rows + 1;
            const int column = in.next() % Screen::columns + 1;
            const int count = in.next() % Screen::columns;
            const Cell cell{static_cast<std::uint8_t>(in.next()), attributeOf(in.next())};
            for (int c = column; c < column + count && c <= Screen::columns; ++c) screen.set(row, c, cell);
            break;
        }
        case 2: {
            const Attribute attribute = attributeOf(in.next());
            screen.setColours(attribute.foreground() + (attribute.blink() ? 16 : 0), attribute.background());
            screen.clear();
            break;
        }
        case 3: {
            const int row = in.next() % Screen::rows + 1;
            const int column = in.next() % (Screen::columns + 1) + 1;
            screen.locate(row, column > Screen::columns ? Screen::columns : column);
            if (column > Screen::columns) screen.put('>');  // the wrap pending after column 80
            cursorVisible = (in.next() & 1) != 0;
            break;
        }
        case 4: present(); break;
        case 5: display.known = false; break;
        case 6: {
            const int width = in.next() % Screen::columns + 1;
            const int height = in.next() % Screen::rows + 1;
            terminal.feed(writeNotice(display, U"Bitte das Fenster auf mindestens 80 x 25 Zeichen vergrößern.", width,
                                      height, type.caps));
            noticeShown = true;
            break;
        }
        case 7: {
            Cp437Text text;
            for (int n = in.next() % 100; n > 0 && !in.empty(); --n) text += static_cast<std::uint8_t>(in.next());
            screen.write(text);
            break;
        }
        }
    }
    present();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    run(types()[data[0] % types().size()], data + 1, size - 1);
    return 0;
}
