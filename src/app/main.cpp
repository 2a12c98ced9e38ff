#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "app/main_menu.h"
#include "app/title_screen.h"
#include "backends/classroom/classroom_backends.h"
#include "backends/classroom/spaced_printer.h"
#include "backends/confinement/confinement.h"
#include "backends/cups_printer.h"
#include "backends/terminal/terminfo_terminal.h"
#include "backends/speaker_factory.h"
#include "backends/system_backends.h"
#include "platform/waiter.h"
#include "wordlists/word_list_file.h"

using namespace grammatikus;

#ifdef GRAMMATIKUS_TITLE_WITHOUT_WAITS
// The build the tests start (never installed): the title at once.
constexpr TitlePace titlePace = TitlePace::WithoutWaits;
#else
constexpr TitlePace titlePace = TitlePace::AsShown;
#endif

int main()
{
    // Whatever goes wrong, the pupil gets a working terminal back.
    std::set_terminate([] {
        TerminfoTerminal::restore();
        std::abort();
    });
    try {
        // Under the classroom server tones, report and answers go to the
        // pupil's page; the server's own sound device is never opened.
        const classroom::Setting classroomSetting = classroom::settingFrom(std::getenv("GRAMMATIKUS_KLASSE"));
        const bool inClassroom = classroomSetting != classroom::Setting::Off;
        // A trainer there runs beside the other pupils' trainers and the
        // server's processes that hold their terminals, all as one user:
        // before it reads a list or a key, it gives up reaching into them.
        // First of all, since only threads started afterwards are bound.
        if (inClassroom) confinement::confineProcess();
        // Before any thread starts: the signals are the waiter's in every
        // thread from here on.
        Waiter waiter;
        SystemClock clock(waiter);
        SystemRandom random;
        classroom::StreamWriter stream(STDOUT_FILENO);
        classroom::StreamSpeaker streamSpeaker(stream);
        classroom::StreamPrinter streamPrinter(stream);
        classroom::StreamObserver streamObserver(stream);
        const std::unique_ptr<Speaker> systemSpeaker = inClassroom ? nullptr : makeSpeaker();
        Speaker& speaker = inClassroom ? streamSpeaker : *systemSpeaker;
        CupsPrinter cupsPrinter(waiter);
        // The whole class shares the server's printer.
        classroom::SpacedPrinter spacedPrinter(cupsPrinter, clock,
                                               classroom::printGapFrom(std::getenv("GRAMMATIKUS_DRUCKABSTAND")));
        Printer& printer = classroomSetting == classroom::Setting::PageReport     ? static_cast<Printer&>(streamPrinter)
                           : classroomSetting == classroom::Setting::ServerReport ? static_cast<Printer&>(spacedPrinter)
                                                                                  : cupsPrinter;
        TerminfoTerminal terminal(waiter);
        Console console(terminal, clock, random, speaker);
        showTitleScreen(console, titlePace);
        MenuPorts ports{printer, waiter};
        if (inClassroom) ports.observer = &streamObserver;
        runMainMenu(console, ports, exercises());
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
