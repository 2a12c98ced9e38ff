// grammatikus-pruefen: shows a teacher what the trainer will make of the six
// word lists in a folder, and can rewrite them in the form the trainer reads.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "exercises/exercise_table.h"
#include "tools/list_check.h"
#include "tools/list_conversion.h"

namespace {

using namespace grammatikus;

constexpr int kUsable = 0;
constexpr int kUnusable = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kUsage = "Aufruf: grammatikus-pruefen [--umwandeln] [VERZEICHNIS]\n"
                                    "Prüft die sechs Wortlisten in VERZEICHNIS (sonst im aktuellen Verzeichnis).\n"
                                    "  --umwandeln  schreibt UTF-8-Listen, UTF-8-Zeilen und Listen mit LF-Zeilenenden\n"
                                    "               als CP437 mit CR LF um; die alte Fassung bleibt als NAME.bak\n"
                                    "               erhalten (gibt es die schon, als NAME.bak.2 und so fort).\n"
                                    "  --hilfe      zeigt diese Hilfe.\n"
                                    "Rückgabewert: 0, wenn jede Liste brauchbar ist; 1, wenn eine Liste nicht\n"
                                    "brauchbar ist oder eine Umwandlung abgelehnt wurde; 2 bei falschem Aufruf.\n";

}  // namespace

int main(int argc, char** argv)
{
    bool convert = false;
    std::string directory;
    bool directoryGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--umwandeln") {
            convert = true;
        } else if (arg == "--hilfe" || arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return kUsable;
        } else if (arg.starts_with("-") || directoryGiven) {
            std::cerr << "grammatikus-pruefen: unbekanntes Argument: " << arg << "\n" << kUsage;
            return kUsageError;
        } else {
            directory = arg;
            directoryGiven = true;
        }
    }
    if (!directoryGiven) directory = ".";

    int unusable = 0;
    for (const Exercise& exercise : exercises()) {
        ListCheck check = checkList(exercise, directory);
        std::string conversionNote;
        bool refused = false;
        if (convert && !check.notFound) {
            const ConversionOutcome outcome = convertList(directory, check.fileName);
            if (outcome.converted) {
                conversionNote = "  Umgewandelt in CP437 mit CR LF; die alte Fassung ist " + outcome.backupName + ".\n";
                check = checkList(exercise, directory);
            } else if (!outcome.refusal.empty()) {
                conversionNote = "  FEHLER: nicht umgewandelt: " + outcome.refusal + "\n";
                refused = true;
            }
        }
        std::cout << reportText(check) << conversionNote << "\n";
        if (check.notUsable() || refused) ++unusable;
    }
    if (unusable == 0) {
        std::cout << "Alle sechs Listen sind brauchbar.\n";
    } else {
        std::cout << unusable << (unusable == 1 ? " Liste braucht" : " Listen brauchen") << " Arbeit.\n";
    }
    std::cout.flush();
    return unusable == 0 ? kUsable : kUnusable;
}
