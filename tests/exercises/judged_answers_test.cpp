// What each exercise tells an observer of the run: every answer the program
// judged, as the pupil met it, and the verdict it got (late when too late).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/run_observer.h"
#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::TrainerRig;

// One observer call flattened to UTF-8 text, so that whole sequences can be compared and a
// mismatch can be read in the test output.
struct Told {
    std::string exercise;
    std::string task;
    std::string expected;
    std::string given;
    std::string verdict;  // right, wrong, late
    bool operator==(const Told&) const = default;
};

// Kept in the namespace of Told because GoogleTest finds the operator by argument-dependent
// lookup; without it a failure would not print the fields as text.
std::ostream& operator<<(std::ostream& out, const Told& t)
{
    return out << "{" << t.exercise << " | " << t.task << " | " << t.expected << " | " << t.given << " | " << t.verdict
               << "}";
}

class RecordingObserver final : public RunObserver {
public:
    // Lateness outranks the judgement: an answer that is right but over the limit is recorded as
    // late, as in the third case below.
    void answered(const Cp437Text& exercise, const JudgedAnswer& answer, bool late) override
    {
        told.push_back({exercise.toUtf8(), answer.task.toUtf8(), answer.expected.toUtf8(), answer.given.toUtf8(),
                        late ? "late" : answer.right ? "right" : "wrong"});
    }
    // The test stops after a single task in each case, so a call here means that the run was
    // reported as ended too early.
    void finished(const Cp437Text&, const ScoreBoard&) override { ADD_FAILURE() << "a task is no run"; }
    std::vector<Told> told;
};

// Four tenses of six forms in stored order, present, imperfect, perfect and future, then the
// infinitive: 25 items, parted by commas as well as by line ends.
std::string conjugationEntry()
{
    return "spiele,spielst,spielt,spielen,spielt,spielen\r\n"
           "spielte,spieltest,spielte,spielten,spieltet,spielten\r\n"
           "habe gespielt,hast gespielt,hat gespielt,haben gespielt,habt gespielt,haben gespielt\r\n"
           "werde spielen,wirst spielen,wird spielen,werden spielen,werdet spielen,werden spielen\r\n"
           "spielen\r\n";
}

TEST(JudgedAnswers, EveryExerciseTellsWhatItJudged)
{
    struct Case {
        const char* name;
        ExerciseKind kind;
        std::string list;
        // A preset choice keeps the menu from appearing, so the typed lines begin with the answer
        // itself; 0 is used for the kinds that are run here without a choice.
        float subChoice;
        std::vector<std::string> typed;
        int keysAfter;  // "- Taste -" waits after the answers
        double after;   // seconds before the answers are typed
        std::vector<Told> expected;
    };
    // Expected without the leading blank that the title carries right after the tense menu.
    const std::string present = "Gegenwart (Präsens)";
    const Case cases[] = {
        {"article right", ExerciseKind::Articles, "die,Tür\r\n", 0, {"die"}, 0, 0,
         {{"Artikel bestimmen", "Tür", "die", "die", "right"}}},
        {"article wrong", ExerciseKind::Articles, "die,Tür\r\n", 0, {"der"}, 1, 0,
         {{"Artikel bestimmen", "Tür", "die", "der", "wrong"}}},
        {"article late", ExerciseKind::Articles, "die,Tür\r\n", 0, {"die"}, 1, 30,
         {{"Artikel bestimmen", "Tür", "die", "die", "late"}}},
        {"plural", ExerciseKind::SingularPlural, "Stuhl,Stühle\r\n", 1, {"Stuhle"}, 1, 0,
         {{"Einzahl - Mehrzahl", "Stuhl", "Stühle", "Stuhle", "wrong"}}},
        {"plural backwards", ExerciseKind::SingularPlural, "Stuhl,Stühle\r\n", 2, {"Stuhl"}, 0, 0,
         {{"Mehrzahl - Einzahl", "Stühle", "Stuhl", "Stuhl", "right"}}},
        // Both forms in one answer, judged together.
        {"comparison", ExerciseKind::Comparison, "groß,größer,am größten\r\n", 0, {"größer", "am grösten"}, 1, 0,
         {{"Steigern", "groß", "größer, am größten", "größer, am grösten", "wrong"}}},
        {"opposites", ExerciseKind::Opposites, "Tag,Nacht\r\n", 0, {"Nacht"}, 0, 0,
         {{"Gegensätze", "Tag", "Nacht", "Nacht", "right"}}},
        {"spelling", ExerciseKind::SpellingPuzzle, "Schbiel,Spiel\r\n", 0, {"Schpiel"}, 1, 0,
         {{"Kniffel", "Schbiel", "Spiel", "Schpiel", "wrong"}}},
        // One answer a form; the task is right with one form wrong, and each
        // form keeps its own verdict.
        {"conjugation, one form wrong", ExerciseKind::Conjugation, conjugationEntry(), 1,
         {"spiele", "spielst", "spielt", "spielen", "spielst", "spielen"}, 1, 0,
         {{present, "spielen, Gegenwart, Ich", "spiele", "spiele", "right"},
          {present, "spielen, Gegenwart, Du", "spielst", "spielst", "right"},
          {present, "spielen, Gegenwart, Er (Sie,Es)", "spielt", "spielt", "right"},
          {present, "spielen, Gegenwart, Wir", "spielen", "spielen", "right"},
          {present, "spielen, Gegenwart, Ihr", "spielt", "spielst", "wrong"},
          {present, "spielen, Gegenwart, Sie", "spielen", "spielen", "right"}}},
    };
    for (const Case& c : cases) {
        TrainerRig t;
        const Exercise& exercise = t.load(c.kind, c.list, 10);
        t.state.subChoice = c.subChoice;
        RecordingObserver observer;
        // load supplies the exercise that the run is built from, so it comes first. emplace
        // discards a run that may already be there and builds one that reports to this observer.
        t.exerciseRun.emplace(t.p.console, exercise, t.list, t.settings, t.state, &observer);
        // The delay applies to each line and key of a case: 30 seconds against the limit of 10
        // make the late one.
        for (const std::string& answer : c.typed) t.line(answer, c.after);
        // A wrong or late answer waits for a key, and so does the conjugation drill even when the
        // task as a whole is right.
        for (int i = 0; i < c.keysAfter; ++i) t.key(c.after);
        t.run();
        // The order and number of calls count too, so a form reported twice or not at all fails.
        EXPECT_EQ(observer.told, c.expected) << c.name;
        EXPECT_EQ(t.p.terminal.keysLeft(), 0u) << c.name << ": keys left over";
    }
}

}  // namespace
}  // namespace grammatikus
