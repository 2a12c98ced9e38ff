// grammatikus-pruefen: shows a teacher what the trainer will make of the
// word lists of its exercises in a folder, and can rewrite them in the form
// the trainer reads.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exercises/exercise_row.h"
#include "platform/waiter.h"
#include "tools/check_json.h"
#include "tools/list_check.h"
#include "tools/list_conversion.h"
#include "tools/meanings_check.h"

namespace {

using namespace grammatikus;

// A run stopped by a signal returns 128 plus the signal's number instead, which lies outside these
// three.
constexpr int kUsable = 0;
constexpr int kUnusable = 1;
constexpr int kUsageError = 2;

// How many lists there are, as a German word where one is short.
std::string countWord(std::size_t count)
{
    // The position in the table is the number itself, so "null" has to stay first and no entry may
    // be left out.
    constexpr std::string_view words[] = {"null",   "eine", "zwei", "drei", "vier", "fünf", "sechs",
                                          "sieben", "acht", "neun", "zehn", "elf",  "zwölf"};
    // 12 is the last index and gives "zwölf"; 13 equals the table's size and comes out as the
    // digits "13".
    return count < std::size(words) ? std::string(words[count]) : std::to_string(count);
}

std::string usage(const std::string& lists)
{
    return "Aufruf: grammatikus-pruefen [--umwandeln | --json] [VERZEICHNIS]\n"
           "Prüft die " +
           lists +
           " Wortlisten in VERZEICHNIS (sonst im aktuellen Verzeichnis) und, wenn es sie gibt,\n"
           "die Bedeutungen in bedeutungen.txt.\n"
           "  --umwandeln  schreibt UTF-8-Listen, UTF-8-Zeilen und Listen mit LF-Zeilenenden\n"
           "               als CP437 mit CR LF um; die alte Fassung bleibt als NAME.bak\n"
           "               erhalten (gibt es die schon, als NAME.bak.2 und so fort).\n"
           "  --json       gibt die Prüfung als ein JSON-Objekt aus, für Programme: je Liste\n"
           "               ihre Einträge und jede Meldung mit Zeilen und Eintragsnummern,\n"
           "               dann die Bedeutungen mit jeder Meldung samt Zeile und Spalte.\n"
           "  --hilfe      zeigt diese Hilfe.\n"
           "Rückgabewert: 0, wenn jede Liste und die Bedeutungen brauchbar sind; 1, wenn eine\n"
           "Liste oder die Bedeutungen nicht brauchbar sind oder eine Umwandlung abgelehnt\n"
           "wurde; 2 bei falschem Aufruf.\n";
}

}  // namespace

// The whole command line is judged before a list is opened, so a wrong call converts nothing.
int main(int argc, char** argv)
{
    const std::string lists = countWord(exerciseRows().size());
    bool convert = false;
    bool json = false;
    std::string directory;
    bool directoryGiven = false;
    // Arguments count from left to right and the first help or error ends the run: "--umwandeln
    // --hilfe" shows the help and returns 0, while "a b --hilfe" already fails at "b".
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--umwandeln") {
            convert = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--hilfe" || arg == "-h" || arg == "--help") {
            std::cout << usage(lists);
            // Returned from inside the loop, so help also wins over --umwandeln and --json given
            // together before it.
            return kUsable;
        } else if (arg.starts_with("-") || directoryGiven) {
            // A second directory lands here too, as does whatever starts with a dash; a folder
            // named "-x" has to be given as "./-x".
            std::cerr << "grammatikus-pruefen: unbekanntes Argument: " << arg << "\n" << usage(lists);
            return kUsageError;
        } else {
            directory = arg;
            directoryGiven = true;
        }
    }
    if (!directoryGiven) directory = ".";
    // Tested after the loop, so the order of the two options makes no difference.
    if (convert && json) {
        // What a conversion did is told to a teacher reading it, not to a program.
        std::cerr << "grammatikus-pruefen: --umwandeln und --json gehen nicht zusammen\n" << usage(lists);
        return kUsageError;
    }

    // A list that is a FIFO is waited for as the trainer waits: a signal
    // ends the check.
    Waiter waiter;
    int unusable = 0;
    std::vector<ListCheck> checks;
    // The try block is the loop's body, but its handler returns, so a termination request ends the
    // run and not just this list.
    for (const ExerciseRow& exercise : exerciseRows()) try {
            ListCheck check = checkList(exercise, directory, waiter);
            std::string conversionNote;
            bool refused = false;
            if (convert && !check.notFound) {
                const ConversionOutcome outcome = convertList(directory, check.fileName);
                // An outcome that is neither converted nor carries a refusal adds no note, and the
                // first check stands.
                if (outcome.converted) {
                    conversionNote = "  Umgewandelt in CP437 mit CR LF; die alte Fassung ist " + outcome.backupName +
                                     ".\n";
                    if (outcome.keptFromLine > 0) {
                        conversionNote += "  Ab Zeichen 26 in Zeile " + std::to_string(outcome.keptFromLine) +
                                          " (dort endet die Liste für das Programm) bleibt der Rest, wie er war.\n";
                    }
                    // Checked again so that the report, the count and the words asked come from
                    // the rewritten list and not from its old form.
                    check = checkList(exercise, directory, waiter);
                } else if (!outcome.refusal.empty()) {
                    conversionNote = "  FEHLER: nicht umgewandelt: " + outcome.refusal + "\n";
                    // Kept apart from the check's verdict: a list that passes its check still
                    // counts as needing work when its conversion was refused.
                    refused = true;
                }
            }
            if (!json) std::cout << reportText(check) << conversionNote << "\n";
            // One step per list, even when both conditions hold, since the closing line gives this
            // number as a count of lists.
            if (check.notUsable() || refused) ++unusable;
            // Moved away last; the report and the count above still need the check.
            checks.push_back(std::move(check));
        } catch (const TerminationRequest& request) {
            std::cout.flush();
            // SIGINT, number 2, gives 130, as shells report it. With --json nothing has been
            // printed by then, because the object is written only after the loop.
            return 128 + request.signal;
        }
    // Beside the lists, for the classroom page only: checked against the
    // words the lists ask, never converted.
    const MeaningsCheck meanings = checkMeanings(directory, askedWordsOf(checks));
    if (json) {
        std::cout << checksAsJson(checks, meanings);
    } else {
        if (meanings.present) std::cout << meaningsReportText(meanings) << "\n";
        if (unusable == 0) {
            std::cout << "Alle " << lists << " Listen sind brauchbar.\n";
        } else {
            std::cout << unusable << (unusable == 1 ? " Liste braucht" : " Listen brauchen") << " Arbeit.\n";
        }
        // The count above covers lists only, so this line can follow "Alle … Listen sind
        // brauchbar", and the run then still returns 1.
        if (meanings.notUsable()) std::cout << "Die Bedeutungen (" << kMeaningsFileName << ") brauchen Arbeit.\n";
    }
    std::cout.flush();
    return unusable == 0 && !meanings.notUsable() ? kUsable : kUnusable;
}
