#include <csignal>
#include <exception>
#include <iostream>

#include "app/main_menu.h"
#include "app/title_screen.h"
#include "console/backends/cups_printer.h"
#include "backends/terminal/terminfo_terminal.h"
#include "console/backends/speaker_factory.h"
#include "console/backends/system_backends.h"
#include "console/termination.h"
#include "wordlists/word_list_file.h"

using namespace grammatikus;

int main()
{
    // Whatever goes wrong, the pupil gets a working terminal back.
    std::set_terminate([] {
        TerminfoTerminal::restore();
        std::abort();
    });
    try {
        SystemClock clock;
        SystemRandom random;
        const auto speaker = makeSpeaker(clock);
        CupsPrinter printer;
        TerminfoTerminal terminal;
        Console console(terminal, clock, random, *speaker);
        Trainer trainer(console, printer);
        showTitleScreen(trainer);
        runMainMenu(trainer);
    } catch (const TerminationRequest& request) {
        TerminfoTerminal::restore();
        return 128 + request.signal;
    } catch (const TerminalLost&) {
        // Whatever can still be restored is; the status is the one a
        // hang-up gives (128 + SIGHUP), which is what a lost terminal is.
        TerminfoTerminal::restore();
        return 128 + SIGHUP;
    } catch (const WordListError& error) {
        // The alternate screen is gone now; say it again where it stays.
        TerminfoTerminal::restore();
        std::cerr << "grammatikus: " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        TerminfoTerminal::restore();
        std::cerr << "grammatikus: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
