#include "program_session.h"

#include <stdexcept>
#include <string>

#include "app/main_menu.h"
#include "app/title_screen.h"
#include "fake_platform.h"
#include "temp_dir.h"

namespace grammatikus::testing {

namespace {

// One-entry lists, so that every draw is certain.
void writeWordLists(const TempDir& dir)
{
    auto list = [&](const char* name, const std::string& utf8Lines) {
        std::string bytes;
        std::size_t start = 0;
        while (start < utf8Lines.size()) {
            const std::size_t end = utf8Lines.find('\n', start);
            bytes += Cp437Text::fromUtf8(utf8Lines.substr(start, end - start)).bytes() + "\r\n";
            start = end + 1;
        }
        dir.write(name, bytes);
    };
    list("artikel.txt", "die,Tür\n");
    list("konjug.txt", "fahre, fährst, fährt, fahren, fahrt, fahren\n"
                       "fuhr, fuhrst, fuhr, fuhren, fuhrt, fuhren\n"
                       "bin gefahren, bist gefahren, ist gefahren, sind gefahren, seid gefahren, sind gefahren\n"
                       "werde fahren, wirst fahren, wird fahren, werden fahren, werdet fahren, werden fahren\n"
                       "fahren\n");
    list("plural.txt", "Haus, Häuser\n");
    list("steigern.txt", "groß, größer, am größten\n");
    list("gegensa.txt", "Tag, Nacht\n");
    list("lautschr.txt", "Schbiel, Spiel\n");
}

}  // namespace

// Every kind of screen: title, menu, each exercise with its own menus, right
// and wrong verdicts, the time-exceeded alarm, results and printing.
std::vector<SessionFrame> programSessionFrames()
{
    FakePlatform p;
    TempDir dir;
    writeWordLists(dir);
    auto line = [&](const std::string& text, double after = 0) { p.terminal.type(text + "\n", after); };
    auto key = [&] { p.terminal.press(Key::character(' ')); };

    // Articles: right in time, then late; the results printed.
    line("1"), line("2"), line("10");
    line("die", 4.0);
    line("die", 12.0);
    key();
    line("j");
    // Conjugation, present tense, one form wrong; a bad menu number first.
    line("2"), line("1"), line("");
    line("9"), line("1");
    for (const char* form : {"fahre", "fährst", "fährt", "fahren", "xyz", "fahren"}) line(form);
    key();
    line("n");
    // Plural, both directions, the second one wrong after a Backspace.
    line("3"), line("1"), line(""), line("1"), line("Häuser");
    line("n");
    line("3"), line("1"), line(""), line("2"), line("Hausx\b\bx");
    key();
    line("n");
    // Comparison, opposites and spelling, the last one wrong.
    line("4"), line("1"), line(""), line("größer"), line("am größten");
    line("n");
    line("5"), line("1"), line(""), line("Nacht");
    line("n");
    line("6"), line("1"), line(""), line("spiel");
    key();
    line("n");
    line("7");

    p.terminal.recordFrames = true;
    showTitleScreen(p.console);
    runMainMenu(p.console, {p.printer, p.waiter, dir.str()}, exercises());
    if (!p.terminal.scriptEmpty()) throw std::runtime_error("the session ended with keys left over");
    if (p.printer.jobs.size() != 1) throw std::runtime_error("the results were not printed");

    std::vector<SessionFrame> frames;
    for (std::size_t n = 0; n < p.terminal.frames.size(); ++n)
        frames.push_back({p.terminal.frames[n], p.terminal.frameCursors[n]});
    return frames;
}

}  // namespace grammatikus::testing
