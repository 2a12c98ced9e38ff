// Shows screen models through the real terminal back end, one after another,
// and writes each model's own dump beside it, so that a script can compare
// what the terminal shows with what the model holds.
//
//   screen_probe random SEED COUNT OUT_DIR
//       COUNT cell grids drawn from SEED; the first holds every code and
//       every attribute, the later ones change the one before in small and
//       large steps, so that the back end's diffing is walked as well.
//   screen_probe program OUT_DIR
//       every screen a scripted headless session shows, from the title
//       through all six exercises to the end, as the program draws them.
//
// OUT_DIR/count holds how many screens follow. For screen n (from 0) the
// probe presents it, then writes OUT_DIR/model-n.txt: the cursor (row,
// column, shown), 25 rows of glyphs in UTF-8 and 25 rows of 80 attribute
// bytes in hex. Then it waits for a key before the next screen.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/title_screen.h"
#include "backends/terminal/terminfo_terminal.h"
#include "text/cp437.h"
#include "fake_platform.h"
#include "program_session.h"
#include "temp_dir.h"

using namespace grammatikus;

namespace {

struct Frame {
    Screen screen;
    bool cursorVisible = false;
};

Cell randomCell(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Cell cell;
    cell.code = static_cast<std::uint8_t>(byte(random));
    const int value = byte(random);
    cell.attribute = Attribute::fromColours((value & 15) + ((value & 0x80) ? 16 : 0), (value >> 4) & 7);
    return cell;
}

// A full grid in which every code and every attribute occurs at least once,
// at places of the seed's choosing.
Screen coveringGrid(std::mt19937& random)
{
    Screen screen;
    std::vector<int> places(Screen::rows * Screen::columns);
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = static_cast<int>(i);
    auto at = [](int place) { return std::pair{place / Screen::columns + 1, place % Screen::columns + 1}; };
    for (int place : places) {
        auto [row, column] = at(place);
        screen.set(row, column, randomCell(random));
    }
    std::shuffle(places.begin(), places.end(), random);
    for (int value = 0; value < 256; ++value) {
        auto [codeRow, codeColumn] = at(places[static_cast<std::size_t>(value)]);
        Cell cell = screen.at(codeRow, codeColumn);
        cell.code = static_cast<std::uint8_t>(value);
        screen.set(codeRow, codeColumn, cell);
        auto [attrRow, attrColumn] = at(places[static_cast<std::size_t>(256 + value)]);
        cell = screen.at(attrRow, attrColumn);
        cell.attribute = Attribute::fromColours((value & 15) + ((value & 0x80) ? 16 : 0), (value >> 4) & 7);
        screen.set(attrRow, attrColumn, cell);
    }
    return screen;
}

std::vector<Frame> randomFrames(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> rowOf(1, Screen::rows);
    std::uniform_int_distribution<int> columnOf(1, Screen::columns);
    std::uniform_int_distribution<int> few(1, 40);
    std::vector<Frame> frames;
    Screen screen = coveringGrid(random);
    for (int n = 0; n < count; ++n) {
        if (n > 0) {
            switch (n % 5) {
            case 0: screen = coveringGrid(random); break;
            case 1:  // a few cells, as a typed key or a counter changes them
                for (int i = few(random); i > 0; --i) screen.set(rowOf(random), columnOf(random), randomCell(random));
                break;
            case 2:  // the same glyphs in other colours, and other glyphs in the same colours
                for (int i = few(random); i > 0; --i) {
                    const int row = rowOf(random);
                    const int column = columnOf(random);
                    Cell cell = screen.at(row, column);
                    const Cell other = randomCell(random);
                    if (i % 2 == 0) {
                        cell.attribute = other.attribute;
                    } else {
                        cell.code = other.code;
                    }
                    screen.set(row, column, cell);
                }
                break;
            case 3: {  // one whole row
                const int row = rowOf(random);
                for (int column = 1; column <= Screen::columns; ++column) screen.set(row, column, randomCell(random));
                break;
            }
            case 4: {  // cleared in a colour of its own, as a new screen starts
                const Cell cell = randomCell(random);
                screen.setColours(cell.attribute.foreground() + (cell.attribute.blink() ? 16 : 0),
                                  cell.attribute.background());
                screen.clear();
                break;
            }
            }
        }
        const bool cursorVisible = n % 3 == 1;
        if (cursorVisible) screen.locate(rowOf(random), columnOf(random));
        frames.push_back({screen, cursorVisible});
    }
    return frames;
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Under a temporary name first: the reader never sees half a file.
    const auto partial = path.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, path);
}

std::string modelDump(const Frame& frame)
{
    static constexpr char hex[] = "0123456789abcdef";
    const Screen& screen = frame.screen;
    std::string text = "cursor " + std::to_string(screen.cursorRow()) + " " + std::to_string(screen.cursorColumn()) +
                       " " + (frame.cursorVisible ? "1" : "0") + "\n";
    for (int row = 1; row <= Screen::rows; ++row) {
        for (const Cell& cell : screen.cellsOfRow(row)) appendUtf8(text, cp437ToUnicode(cell.code));
        text += '\n';
    }
    for (int row = 1; row <= Screen::rows; ++row) {
        for (const Cell& cell : screen.cellsOfRow(row)) {
            text += hex[cell.attribute.value() >> 4];
            text += hex[cell.attribute.value() & 15];
        }
        text += '\n';
    }
    return text;
}

int usage()
{
    std::cerr << "usage: screen_probe random SEED COUNT OUT_DIR | screen_probe program OUT_DIR\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Waiter waiter;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<Frame> frames;
    std::filesystem::path out;
    try {
        if (args.size() == 4 && args[0] == "random") {
            frames = randomFrames(static_cast<unsigned>(std::stoul(args[1])), std::stoi(args[2]));
            out = args[3];
        } else if (args.size() == 2 && args[0] == "program") {
            // Consecutive equal screens show nothing new.
            for (const auto& frame : grammatikus::testing::programSessionFrames())
                if (frames.empty() || !(frames.back().screen == frame.screen)) frames.push_back({frame.screen, false});
            out = args[1];
        } else {
            return usage();
        }
        writeFile(out / "count", std::to_string(frames.size()) + "\n");

        TerminfoTerminal terminal(waiter);
        for (std::size_t n = 0; n < frames.size(); ++n) {
            terminal.present(frames[n].screen, frames[n].cursorVisible);
            writeFile(out / ("model-" + std::to_string(n) + ".txt"), modelDump(frames[n]));
            while (!terminal.readKey(-1)) { }
        }
    } catch (const std::exception& error) {
        TerminfoTerminal::restore();
        std::cerr << "screen_probe: " << error.what() << '\n';
        return 1;
    } catch (...) {
        TerminfoTerminal::restore();
        std::cerr << "screen_probe: the terminal went away\n";
        return 1;
    }
    return 0;
}
