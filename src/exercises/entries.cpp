/*
 * Divides the loaded word list into entries, draws one for a task and shows the notices for a run
 * that cannot start. The entry size of the chosen exercise links these parts: it sets how many
 * entries there are and what the notice about a short list asks for.
 */
#include "exercises/entries.h"

#include <string>

#include "console/cp437.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {

std::size_t entrySize(ExerciseKind kind)
{
    switch (kind) {
    case ExerciseKind::Conjugation: return 25;
    case ExerciseKind::Comparison: return 3;
    // A kind without a case of its own gets pairs, so a new exercise of another size needs a case
    // here.
    default: return 2;
    }
}

std::size_t entryCount(const Trainer& trainer)
{
    return trainer.wordList.count() / entrySize(trainer.settings.kind());
}

std::size_t drawEntry(Trainer& trainer)
{
    trainer.console.seedRandomFromTime();
    const auto entries = entryCount(trainer);
    // With 30 entries a random value of 0.5 gives 15 + 1 = 16. With none the result would be 0,
    // which is no entry number, so entryCount must be checked first.
    const auto drawn = static_cast<std::size_t>(trainer.console.random() * static_cast<float>(entries)) + 1;
    // r is below 1, but r x n can round up to n in single precision.
    return drawn > entries ? entries : drawn;
}

bool isExerciseAvailable(ExerciseKind kind)
{
    return kind == ExerciseKind::Articles;
}

namespace {

void showNotice(Console& console, const std::string& first, const std::string& second)
{
    console.clearScreen();
    console.locate(10, 5);
    console.printLine(toCp437(first));
    console.locate(12, 5);
    console.printLine(toCp437(second));
    console.locate(21, 37);
    console.printLine("- Taste -");
    console.waitKey();
}

}  // namespace

void showNotYetAvailable(Console& console)
{
    showNotice(console, "Diese Übung gibt es in dieser Fassung noch nicht.", "Bitte wähle eine andere Übung.");
}

void showTooFewItems(Trainer& trainer)
{
    const ExerciseKind kind = trainer.settings.kind();
    const auto& source = wordListSourceFor(static_cast<int>(kind));
    // Counts items, not entries: a conjugation list of 24 items is reported as 24 against the 25
    // needed.
    showNotice(trainer.console,
               std::string("Die Datei ") + source.fileName +
                   " enthält zu wenige Einträge: " + std::to_string(trainer.wordList.count()) + ".",
               "Eine Aufgabe braucht " + std::to_string(entrySize(kind)) + " Einträge.");
}

}  // namespace grammatikus
