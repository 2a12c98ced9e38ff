#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_menu.h"
#include "trainer_fixture.h"

namespace grammatikus {
namespace {

using testing::dump;

// AddressSanitizer keeps the heap to itself: mallinfo2 reports 0 there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool heapMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature. The query needs an #if of its own: a
// compiler without __has_feature could not parse the call, even behind a defined() check on the
// same line.
constexpr bool heapMeasurable = false;
#else
constexpr bool heapMeasurable = true;
#endif
#else
constexpr bool heapMeasurable = true;
#endif

// Small blocks and the large ones that malloc maps on their own.
std::size_t heapInUse()
{
    // mallinfo2 counts in size_t; the int fields of the older mallinfo wrap on large heaps.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
using testing::textAt;

// Whole runs from the main menu, as a pupil meets them.
class ExerciseRun : public testing::TrainerFixture {
protected:
    // \x81 is ü in CP437, and the escape ends there only because r is no hex digit. A lone 0x81 is
    // not valid UTF-8, so the list is taken byte for byte. Tür must stay the first entry: tests
    // that set no random values expect it as their first task.
    ExerciseRun() { dir.write("artikel.txt", "die,T\x81r\r\nder,Hund\r\ndas,Haus\r\n"); }

    // Form n of the one verb is "fn", so that a typed form names its place.
    static std::string item(int n)
    {
        // In two steps: g++ 12 warns falsely on a literal plus a string here.
        std::string text = "f";
        text += std::to_string(n);
        return text;
    }

    void writeNumberedVerbAndOnePlural()
    {
        std::string verb;
        for (int i = 1; i <= 24; ++i) verb += item(i) + "\r\n";
        dir.write("konjug.txt", verb + "sein\r\n");
        dir.write("plural.txt", "Haus,H\x84user\r\n");
    }
};

TEST_F(ExerciseRun, TheTypicalRunRightThenLate)
{
    // Choice 1, two tasks, 10 seconds each. The first answer comes after 4 s and counts as right;
    // the second comes after 12 s, so its verdict is the alarm, which waits for key().
    line("1");
    line("2");
    line("10");
    const auto firstTask = line("die", 4.0);
    const auto secondTask = line("die", 12.0);
    const auto lateScreen = key();
    const auto results = line("n");
    const auto menu = line("7");
    // Counted before the run, so that the comparison at the end shows whether the list file opened
    // in between was closed again.
    const std::size_t descriptors = testing::openDescriptors();
    runMenu();

    const Screen& first = at(firstTask);
    EXPECT_TRUE(textAt(first, 2, 1, "║Aufgaben : 0 \u00A0"));
    // Before the first task is done the percentage stands at 0, although there is nothing to
    // divide by yet.
    EXPECT_TRUE(textAt(first, 2, 62, "% -Richtig : 0 \u00A0"));
    EXPECT_TRUE(textAt(first, 12, 40, "Tür"));
    EXPECT_TRUE(textAt(first, 8, 34, "der - die - das"));
    EXPECT_EQ(first.at(8, 34).attribute.foreground(), 15);

    const Screen& second = at(secondTask);
    for (const auto& [column, text] : {std::pair{2, "Aufgaben : 1 "},
                                       {18, "Richtig : 1 "},
                                       {32, "Falsch : 0 "},
                                       {46, "Z-Fehler: 0 "},
                                       {62, "% -Richtig : 100 \u00A0║"}}) {
        EXPECT_TRUE(textAt(second, 2, column, text));
    }

    const Screen& late = at(lateScreen);
    EXPECT_TRUE(textAt(late, 12, 31, "ZEITÜBERSCHREITUNG !"));
    // Read after the alarm of 50 x (0.3 ticks + 25 ms): 12 s + 2.07 s.
    EXPECT_TRUE(textAt(late, 18, 22, "Du hast  00:00:14  Sekunden gebraucht"));
    EXPECT_TRUE(textAt(late, 20, 22, "Erlaubt waren  10  Sekunden"));
    EXPECT_TRUE(textAt(late, 23, 34, "- Taste -"));

    const Screen& end = at(results);
    // The late answer counts under Z-Fehler and not under FALSCH, yet it is one of the tasks: 1
    // right of 2 gives the 50 % two rows below.
    EXPECT_TRUE(textAt(end, 10, 10, "AUFGABEN: 2      RICHTIG: 1      FALSCH: 0      Z-Fehler: 1 ░")) << dump(end);
    EXPECT_TRUE(textAt(end, 12, 18, " 50 % aller Aufgaben hast du richtig gelöst !"));
    EXPECT_TRUE(textAt(end, 14, 15, "Trainierte Übung:    Artikel bestimmen"));

    // Right answer: 23 rising tones, then 50 alarm tones for the late one.
    ASSERT_EQ(p.speaker.tones.size(), 73u);
    // The size assertion above ends the test on a shorter list, so these indices exist. Tones 0 to
    // 22 belong to the right answer, and 23 is the first of the alarm.
    EXPECT_DOUBLE_EQ(p.speaker.tones[0].hertz, 350);
    EXPECT_DOUBLE_EQ(p.speaker.tones[22].hertz, 5850);
    EXPECT_DOUBLE_EQ(p.speaker.tones[23].hertz, 170);
    EXPECT_DOUBLE_EQ(p.speaker.tones[23].ticks, 0.3);
    EXPECT_TRUE(textAt(at(menu), 20, 5, " Deine Wahl  "));
    EXPECT_EQ(testing::openDescriptors(), descriptors) << "the list was left open";
}

TEST_F(ExerciseRun, AWrongAnswerShowsBothAnswersWithTheNoun)
{
    line("1");
    line("1");
    // An empty line at the seconds prompt means 1000 seconds, so the answer below is judged wrong
    // and not late.
    line("");
    line("der");
    const auto wrong = key();
    const auto results = line("n");
    line("7");
    runMenu();

    const Screen& shown = at(wrong);
    EXPECT_TRUE(textAt(shown, 8, 28, " LEIDER     F A L S C H !"));
    EXPECT_TRUE(shown.at(8, 30).attribute.blink());
    EXPECT_TRUE(textAt(shown, 16, 5, "Das richtige Ergebnis lautet:   die Tür"));
    // Column 37 is where the answer starts: 5 plus the 32 characters of the label. The right
    // answer stands out in colour 15 against 7 for the pupil's own.
    EXPECT_EQ(shown.at(16, 37).attribute.foreground(), 15);
    EXPECT_TRUE(textAt(shown, 18, 5, "Du hattest als Antwort:         der Tür"));
    EXPECT_EQ(shown.at(18, 37).attribute.foreground(), 7);
    EXPECT_TRUE(textAt(shown, 21, 37, "- Taste -"));
    EXPECT_TRUE(textAt(at(results), 10, 10, "AUFGABEN: 1      RICHTIG: 0      FALSCH: 1      Z-Fehler: 0 "));
    EXPECT_TRUE(textAt(at(results), 12, 18, " 0 %"));
}

TEST_F(ExerciseRun, ThreeTasksOneRightGiveThirtyThreePercent)
{
    // Each value picks an entry by its share of the three: 0.0 x 3 = 0, 0.5 x 3 = 1.5 and 0.9 x 3
    // = 2.7, cut to entries 0, 1 and 2.
    p.random.values = {0.0f, 0.5f, 0.9f};  // Tür, Hund, Haus
    line("1");
    line("3");
    line("5");
    line("die");
    line("die");
    key();
    // The right article, but 6 s are over the allowance of 5 s: lateness outweighs the answer, and
    // it counts as a time error only.
    const auto third = line("das", 6.0);
    key();
    const auto results = line("n");
    line("7");
    runMenu();
    EXPECT_TRUE(textAt(at(third), 12, 40, "Haus"));
    EXPECT_TRUE(textAt(at(third), 2, 62, "% -Richtig : 50 \u00A0"));
    EXPECT_TRUE(textAt(at(results), 10, 10, "AUFGABEN: 3      RICHTIG: 1      FALSCH: 1      Z-Fehler: 1 "));
    // One right of three is 33.3, shown as 33. Before the third task it was one of two, hence the
    // 50 above.
    EXPECT_TRUE(textAt(at(results), 12, 18, " 33 %"));
}

TEST_F(ExerciseRun, TwoRunsInARowStartFromZero)
{
    // The first run ends wrong and its score is left with N; the second
    // must show and count nothing of it.
    line("1");
    line("1");
    line("");
    line("der");
    key();
    const auto firstResults = line("n");
    line("1");
    line("1");
    line("");
    const auto secondTask = line("die");
    const auto secondResults = line("n");
    const auto menu = line("7");
    runMenu();

    EXPECT_TRUE(textAt(at(firstResults), 10, 10, "AUFGABEN: 1      RICHTIG: 0      FALSCH: 1 "));
    // A score carried over from the first run would show 1 task and 1 wrong here, and end at 50 %
    // instead of 100 %.
    EXPECT_TRUE(textAt(at(secondTask), 2, 2, "Aufgaben : 0 "));
    EXPECT_TRUE(textAt(at(secondTask), 2, 32, "Falsch : 0 "));
    EXPECT_TRUE(textAt(at(secondResults), 10, 10, "AUFGABEN: 1      RICHTIG: 1      FALSCH: 0 "))
        << dump(at(secondResults));
    EXPECT_TRUE(textAt(at(secondResults), 12, 18, " 100 %"));
    EXPECT_TRUE(textAt(at(menu), 20, 5, " Deine Wahl  "));
}

TEST_F(ExerciseRun, SubMenusComeBackForEveryRunAndTheTitleShowsTheLastTask)
{
    writeNumberedVerbAndOnePlural();
    const auto forms = [&] {
        // The present tense: items 1 to 6.
        for (int p = 1; p <= 6; ++p) line(item(p));
        key();
    };
    line("2");
    line("1");
    line("");
    const auto firstMenu = line("1");
    forms();
    const auto oneTask = line("n");
    line("2");
    line("2");
    line("");
    const auto secondMenu = line("1");
    forms();
    forms();
    const auto twoTasks = line("n");
    line("3");
    line("1");
    line("");
    const auto formMenu = line("1");
    line("Häuser");
    const auto pluralResults = line("n");
    line("7");
    runMenu();

    for (auto menu : {firstMenu, secondMenu}) EXPECT_TRUE(textAt(at(menu), 6, 28, " Bitte Zeit auswählen! "));
    // One task: the title as chosen in the menu, with its leading blank.
    EXPECT_TRUE(textAt(at(oneTask), 14, 15, "Trainierte Übung:     Gegenwart (Präsens)")) << dump(at(oneTask));
    EXPECT_TRUE(textAt(at(twoTasks), 14, 15, "Trainierte Übung:    Gegenwart (Präsens)")) << dump(at(twoTasks));
    EXPECT_TRUE(textAt(at(twoTasks), 10, 10, "AUFGABEN: 2      RICHTIG: 2 "));
    EXPECT_TRUE(textAt(at(formMenu), 6, 25, " Bitte Übungsform auswählen! "));
    EXPECT_TRUE(textAt(at(pluralResults), 14, 15, "Trainierte Übung:    Einzahl - Mehrzahl"));
    EXPECT_TRUE(p.terminal.scriptEmpty());
}

// What a watcher of the runs is told, call by call.
struct Seen {
    std::string call;  // answered or finished
    int number;
    int exercise;
    std::string name;
    int choice;
    std::string title;
    float tasks;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{" << s.call << " run " << s.number << " exercise " << s.exercise << " " << s.name << " choice "
               << s.choice << " '" << s.title << "' tasks " << s.tasks << "}";
}

class RunRecorder final : public RunObserver {
public:
    void taskSet(const WatchedRun& run, const Cp437Text&, std::span<const Cp437Text>) override { add("set", run); }
    void answered(const WatchedRun& run, std::string_view, const JudgedAnswer&, bool) override { add("answered", run); }
    void taskJudged(const WatchedRun& run, Verdict, bool, std::span<const Cp437Text>) override { add("judged", run); }
    void finished(const WatchedRun& run) override { add("finished", run); }
    // Told as often as a part is drawn; the other test looks at where.
    void reached(Whereabouts, const RunIdentity*, int) override { }
    std::vector<Seen> seen;

private:
    void add(const char* call, const WatchedRun& run)
    {
        seen.push_back({call, run.identity.number, run.identity.exercise, std::string(run.identity.name), run.choice,
                        run.title.toUtf8(), run.score.tasks});
    }
};

// The title changes from a conjugation run's first task to the next, and a
// singular/plural run whose form menu was answered out of range on its
// first task gets its form on the second: each run keeps one name.
TEST_F(ExerciseRun, AWatcherSeesEachRunUnderOneNameWhileItsTitleChanges)
{
    writeNumberedVerbAndOnePlural();
    dir.write("artikel.txt", "die,T\x81r\r\n");
    const auto forms = [&] {
        for (int p = 1; p <= 6; ++p) line(item(p));
        key();
    };
    for (const char* typed : {"2", "2", "", "1"}) line(typed);
    forms();
    forms();
    for (const char* typed : {"n", "3", "2", "", "9", "Häuser", "1", "Häuser", "n", "1", "1", "", "die", "n", "7"})
        line(typed);
    RunRecorder recorder;
    runMainMenu(p.console, {p.printer, p.waiter, dir.str(), &recorder}, exercises());

    std::vector<Seen> expected;
    // A task: its word, its answers, its verdict. A conjugation task counts
    // after its drill, so its word is told before it is counted.
    const auto task = [&](int answers, Seen seen, float tasksWhenSet) {
        expected.push_back({"set", seen.number, seen.exercise, seen.name, seen.choice, seen.title, tasksWhenSet});
        for (int i = 0; i < answers; ++i) expected.push_back(seen);
        seen.call = "judged";
        expected.push_back(seen);
    };
    task(6, {"answered", 1, 2, "Konjugation", 1, " Gegenwart (Präsens)", 1}, 0);
    task(6, {"answered", 1, 2, "Konjugation", 1, "Gegenwart (Präsens)", 2}, 1);
    expected.push_back({"finished", 1, 2, "Konjugation", 1, "Gegenwart (Präsens)", 2});
    task(1, {"answered", 2, 3, "Einzahl/Mehrzahl", 0, "Einzahl/Mehrzahl", 1}, 1);
    task(1, {"answered", 2, 3, "Einzahl/Mehrzahl", 1, "Einzahl - Mehrzahl", 2}, 2);
    expected.push_back({"finished", 2, 3, "Einzahl/Mehrzahl", 1, "Einzahl - Mehrzahl", 2});
    task(1, {"answered", 3, 1, "Artikel bestimmen", 0, "Artikel bestimmen", 1}, 1);
    expected.push_back({"finished", 3, 1, "Artikel bestimmen", 0, "Artikel bestimmen", 1});
    EXPECT_EQ(recorder.seen, expected);
    EXPECT_TRUE(p.terminal.scriptEmpty());
}

// Where the pupil is, as the watcher was last told it, for each key the
// pupil types: every key outside a task is typed somewhere else.
class WhereRecorder final : public RunObserver {
public:
    explicit WhereRecorder(const testing::FakeTerminal& terminal)
        : terminal_(terminal)
    {
    }
    void taskSet(const WatchedRun&, const Cp437Text&, std::span<const Cp437Text>) override { }
    void answered(const WatchedRun&, std::string_view, const JudgedAnswer&, bool) override { }
    void taskJudged(const WatchedRun&, Verdict, bool, std::span<const Cp437Text>) override { }
    void finished(const WatchedRun&) override { }
    void reached(Whereabouts where, const RunIdentity* run, int choice) override
    {
        told.push_back({terminal_.queued() - terminal_.keysLeft(), where, run ? run->number : 0, choice});
    }
    struct Told {
        std::size_t keysRead;
        Whereabouts where;
        int run;  // 0: none
        int choice;
    };
    // What held when the key of that index was read.
    std::string atKey(std::size_t index) const
    {
        const Told* last = nullptr;
        for (const Told& t : told)
            if (t.keysRead <= index) last = &t;
        if (last == nullptr) return "nowhere";
        static constexpr const char* names[] = {"menu", "settings", "task", "verdict", "results", "print"};
        return std::string(names[static_cast<int>(last->where)]) + " " + std::to_string(last->run) + " " +
               std::to_string(last->choice);
    }
    std::vector<Told> told;

private:
    const testing::FakeTerminal& terminal_;
};

// Menu, settings, the form menu, tasks, verdicts, results and the report's
// name: each key the pupil types, from the first to the last, is typed
// where the watcher was told the pupil is.
TEST_F(ExerciseRun, AWatcherIsToldWhereEachKeyIsTyped)
{
    writeNumberedVerbAndOnePlural();
    struct Typed {
        std::size_t key;
        std::string where;  // part, run, choice
        std::string shown;  // on the screen then, for the failure message
    };
    std::vector<Typed> typed;
    const auto at = [&](std::size_t key, std::string where) { typed.push_back({key, std::move(where), ""}); };
    at(line("1"), "menu 0 0");
    at(line("2"), "settings 1 0");
    at(line(""), "settings 1 0");
    at(line("der"), "task 1 0");
    at(key(), "verdict 1 0");
    at(line("die"), "task 1 0");
    at(line("j"), "results 1 0");
    at(line("Ada"), "print 1 0");
    at(line("3"), "menu 0 0");
    at(line("2"), "settings 2 0");
    at(line(""), "settings 2 0");
    at(line("9"), "settings 2 0");  // outside the form menu: the task keeps its direction
    at(line("Häuser"), "task 2 0");
    at(line("1"), "settings 2 0");  // the form menu once more, on the second task
    at(line("Häuser"), "task 2 1");
    at(line("n"), "results 2 1");
    at(line("7"), "menu 0 0");
    WhereRecorder recorder(p.terminal);
    runMainMenu(p.console, {p.printer, p.waiter, dir.str(), &recorder}, exercises());

    ASSERT_TRUE(p.terminal.scriptEmpty());
    for (const Typed& t : typed) {
        EXPECT_EQ(recorder.atKey(t.key), t.where) << "at key " << t.key << ", the screen:\n" << dump(this->at(t.key));
    }
    EXPECT_EQ(p.printer.jobs.size(), 1u);
}

// The sanitizers make every task about twenty times slower; there the run is
// shorter, and says so, so that a sanitizer build still checks the nesting.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLongRunTasks = 60000;
#else
constexpr int kLongRunTasks = 1000000;
#endif

TEST_F(ExerciseRun, AMillionTasksAcrossAllSixExercisesKeepStackAndMemoryFlat)
{
    if (kLongRunTasks < 1000000) {
        std::cout << "[   NOTE   ] " << kLongRunTasks
                  << " tasks instead of a million: the sanitizer build runs the short form\n";
    }
    // One entry per list, so every draw is certain and every answer right.
    std::string verb;
    for (int i = 1; i <= 24; ++i) {
        verb += 'f';
        verb += std::to_string(i);
        verb += "\r\n";
    }
    dir.write("konjug.txt", verb + "sein\r\n");
    dir.write("plural.txt", "Haus,H\x84user\r\n");
    dir.write("steigern.txt", "gut,besser,am besten\r\n");
    dir.write("gegensa.txt", "gut,schlecht\r\n");
    dir.write("lautschr.txt", "Schbiel,Spiel\r\n");
    struct Run {
        const char* choice;
        const char* setup;  // the lines after the seconds: a sub-menu's choice
        const char* task;  // one task's answers, with the key after a verdict that waits
    };
    const Run runs[] = {
        {"1\n", "", "die\n"},       {"2\n", "1\n", "f1\nf2\nf3\nf4\nf5\nf6\n "},
        {"3\n", "1\n", "Häuser\n"}, {"4\n", "", "besser\nam besten\n"},
        {"5\n", "", "schlecht\n"},  {"6\n", "", "Spiel\n"},
    };
    struct Measured {
        int tasks = 0;
        std::size_t heapEarly = 0, heapLate = 0;
        std::uintptr_t stackDeepest = UINTPTR_MAX, stackShallowest = 0;
        std::string results;
    };
    Measured measured[6];
    for (int i = 0; i < 6; ++i) measured[i].tasks = kLongRunTasks / 6 + (i < kLongRunTasks % 6 ? 1 : 0);
    p.terminal.recordAtKeys = false;
    p.speaker.record = false;

    // The keys of each task are typed when the program asks for its first
    // one, so the script takes no memory that could hide growth elsewhere.
    int current = -1;
    int finished = 0;
    int answered = 0;
    std::string menuAtTheEnd;
    p.terminal.refill = [&] {
        if (current >= 0 && answered == measured[current].tasks) {
            measured[current].results = testing::row(p.terminal.shown, 10);
            p.terminal.type("n\n");
            current = -1;
            answered = 0;
            ++finished;
            return;
        }
        if (current < 0) {
            if (finished == 6) {
                menuAtTheEnd = testing::row(p.terminal.shown, 20);
                p.terminal.type("7\n");
                return;
            }
            current = finished;
            p.terminal.type(runs[current].choice);
            p.terminal.type(std::to_string(measured[current].tasks));
            p.terminal.type("\n\n");
            p.terminal.type(runs[current].setup);
            return;
        }
        // The first key of a task's answer: the same place in the same task
        // code each time, so the same stack depth unless calls nest.
        Measured& m = measured[current];
        int marker = 0;
        const auto address = reinterpret_cast<std::uintptr_t>(&marker);
        m.stackDeepest = std::min(m.stackDeepest, address);
        m.stackShallowest = std::max(m.stackShallowest, address);
        if (answered == m.tasks / 10) m.heapEarly = heapInUse();
        if (answered == m.tasks - 1) m.heapLate = heapInUse();
        ++answered;
        p.terminal.type(runs[current].task);
    };
    runMenu();

    EXPECT_EQ(finished, 6);
    for (int i = 0; i < 6; ++i) {
        const Measured& m = measured[i];
        const std::string count = std::to_string(m.tasks);
        const int choice = i + 1;
        EXPECT_NE(m.results.find("AUFGABEN: " + count + " "), std::string::npos) << choice << ": " << m.results;
        EXPECT_NE(m.results.find("RICHTIG: " + count + " "), std::string::npos) << choice << ": " << m.results;
        EXPECT_EQ(m.stackDeepest, m.stackShallowest) << "the stack grew during the run of choice " << choice;
        if (heapMeasurable) {
            EXPECT_LT(m.heapLate, m.heapEarly + 16 * 1024) << "the heap grew during the run of choice " << choice;
        }
        std::cout << "[   NOTE   ] choice " << choice << ": " << m.tasks << " tasks, stack depth spread "
                  << m.stackShallowest - m.stackDeepest << " bytes";
        if (heapMeasurable) std::cout << ", heap " << m.heapEarly << " -> " << m.heapLate << " bytes";
        std::cout << '\n';
    }
    EXPECT_NE(menuAtTheEnd.find(" Deine Wahl  "), std::string::npos) << menuAtTheEnd;
    if (!heapMeasurable) GTEST_SKIP() << "the heap check is skipped: AddressSanitizer hides the heap";
}

}  // namespace
}  // namespace grammatikus
