#include "tools/screen_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/list_check.h"
#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::dump;

constexpr std::uint8_t kDoubleVertical = 186;

bool blank(const Cell& cell)
{
    return cell.code == ' ' || cell.code == 0 || cell.code == 255;
}

// What went wrong on the screens the pupil saw: the task screen's frame
// written over, or the right answer of the wrong-answer screen run on to
// the next row.
std::string spoiled(const std::vector<Screen>& screens)
{
    for (const Screen& screen : screens) {
        const bool taskScreen = screen.at(1, 1).code == 201 && screen.at(3, 1).code == 204;
        if (taskScreen) {
            for (int row = 4; row <= 20; ++row)
                for (const int column : {1, Screen::columns})
                    if (screen.at(row, column).code != kDoubleVertical)
                        return "frame written over at row " + std::to_string(row) + ", column " +
                               std::to_string(column) + "\n" + dump(screen);
        }
        if (testing::textAt(screen, 8, 28, " LEIDER")) {
            for (int column = 1; column <= Screen::columns; ++column)
                if (!blank(screen.at(17, column))) return "the right answer runs on to row 17\n" + dump(screen);
        }
    }
    return {};
}

// The checker's verdict on each place is what the task and the verdict
// screens show: a list it passes keeps every screen whole, and one letter
// more, which it refuses, spoils one.
TEST(ScreenPlaces, TheCheckersVerdictIsWhatTheScreensShow)
{
    struct Case {
        const char* name;
        ExerciseKind exercise;
        std::string bytes;
        int subChoice;  // the exercise's own menu, answered beforehand
        std::vector<std::string> typed;  // each line ended by Enter
        bool keyWait;  // after the lines: "- Taste -" or "- Weiter? -"
        std::string whole = {};  // shown whole from row 7, column 28 (the verb), when given
    };
    const auto x = [](std::size_t n) { return std::string(n, 'x'); };
    // A verb whose er form in the present perfect is `er`.
    const auto verb = [](const std::string& er, const std::string& infinitive = "gehen") {
        std::string bytes;
        for (int tense = 0; tense < 4; ++tense) bytes += std::string("a,b,") + (tense == 2 ? er : "c") + ",d,e,f\r\n";
        return bytes + infinitive + "\r\n";
    };
    const std::vector<std::string> sixWrong(6, "z");
    std::vector<Case> cases;
    for (const bool over : {false, true}) {
        const std::size_t more = over ? 1 : 0;
        cases.push_back({"noun", ExerciseKind::Articles, "der," + x(40 + more) + "\r\n", 0, {"die"}, true});
        cases.push_back({"er form", ExerciseKind::Conjugation, verb(x(16 + more)), 4, sixWrong, true});
        cases.push_back({"infinitive",
                         ExerciseKind::Conjugation,
                         verb("c", x(22 + more)),
                         1,
                         {"a", "b", "c", "d", "e", "f"},
                         true,
                         x(22 + more)});
        cases.push_back(
            {"plural shown", ExerciseKind::SingularPlural, "Haus," + x(42 + more) + "\r\n", 2, {"z"}, true});
        cases.push_back({"plural as the right answer",
                         ExerciseKind::SingularPlural,
                         "Haus," + x(44 + more) + "\r\n",
                         2,
                         {"z"},
                         true});
        cases.push_back({"both forms",
                         ExerciseKind::Comparison,
                         "gut," + x(21) + "," + x(21 + more) + "\r\n",
                         0,
                         {"a", "b"},
                         true});
        cases.push_back({"shown word", ExerciseKind::Opposites, x(77 + more) + ",a\r\n", 0, {"a"}, false});
        cases.push_back(
            {"typed answer", ExerciseKind::SpellingPuzzle, "Ab," + x(41 + more) + "\r\n", 0, {x(41 + more)}, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.bytes);
        testing::TrainerRig rig;
        const Exercise& exercise = rig.load(c.exercise, c.bytes);
        rig.state.subChoice = static_cast<float>(c.subChoice);
        for (const std::string& line : c.typed) rig.line(line);
        if (c.keyWait) rig.key();
        rig.runTask(exercise);

        const ListCheck check = checkList(exerciseRowOf(c.exercise), rig.dir.str(), rig.p.waiter);
        const std::string report = reportText(check);
        std::string seen = spoiled(rig.p.terminal.atKeys);
        // The tense after the verb writes over what runs into it.
        if (!c.whole.empty() && !testing::textAt(rig.at(0), 7, 28, c.whole + " "))
            seen += "the verb is not shown whole\n" + dump(rig.at(0));
        SCOPED_TRACE(report);
        EXPECT_EQ(check.overruns.empty(), seen.empty()) << seen;
    }
}

}  // namespace
}  // namespace grammatikus
