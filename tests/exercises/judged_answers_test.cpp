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

struct Told {
    std::string exercise;
    std::string task;
    std::string expected;
    std::string given;
    std::string verdict;  // right, wrong, late
    std::string form;  // the tense or direction of the task
    int choice = 0;  // of the exercise's own menu
    ScoreBoard score;  // the run's, with this task counted
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& t)
{
    return out << "{" << t.exercise << " | " << t.task << " | " << t.expected << " | " << t.given << " | " << t.verdict
               << " | " << t.form << " | choice " << t.choice << " | tasks " << t.score.tasks << " right "
               << t.score.right << " wrong " << t.score.wrong << " late " << t.score.timeErrors << " % "
               << t.score.percentRight << "}";
}

class RecordingObserver final : public RunObserver {
public:
    void answered(const WatchedRun& run, std::string_view form, const JudgedAnswer& answer, bool late) override
    {
        told.push_back({run.title.toUtf8(), answer.task.toUtf8(), answer.expected.toUtf8(), answer.given.toUtf8(),
                        late           ? "late"
                        : answer.right ? "right"
                                       : "wrong",
                        std::string(form), run.choice, run.score});
    }
    void finished(const WatchedRun&) override { ADD_FAILURE() << "a task is no run"; }
    std::vector<Told> told;
};

// The score after one task: counted, and right, wrong or late.
ScoreBoard oneTask(const char* verdict)
{
    const std::string v = verdict;
    return {1, v == "right" ? 1.0f : 0.0f, v == "wrong" ? 1.0f : 0.0f, v == "late" ? 1.0f : 0.0f,
            v == "right" ? 100.0f : 0.0f};
}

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
        float subChoice;
        std::vector<std::string> typed;
        int keysAfter;  // "- Taste -" waits after the answers
        double after;  // seconds before the answers are typed
        std::vector<Told> expected;
    };
    const std::string present = "Gegenwart (Präsens)";
    const ScoreBoard right = oneTask("right");
    const Case cases[] = {
        {"article right",
         ExerciseKind::Articles,
         "die,Tür\r\n",
         0,
         {"die"},
         0,
         0,
         {{"Artikel bestimmen", "Tür", "die", "die", "right", "", 0, right}}},
        {"article wrong",
         ExerciseKind::Articles,
         "die,Tür\r\n",
         0,
         {"der"},
         1,
         0,
         {{"Artikel bestimmen", "Tür", "die", "der", "wrong", "", 0, oneTask("wrong")}}},
        {"article late",
         ExerciseKind::Articles,
         "die,Tür\r\n",
         0,
         {"die"},
         1,
         30,
         {{"Artikel bestimmen", "Tür", "die", "die", "late", "", 0, oneTask("late")}}},
        {"plural",
         ExerciseKind::SingularPlural,
         "Stuhl,Stühle\r\n",
         1,
         {"Stuhle"},
         1,
         0,
         {{"Einzahl - Mehrzahl", "Stuhl", "Stühle", "Stuhle", "wrong", "Einzahl - Mehrzahl", 1, oneTask("wrong")}}},
        {"plural backwards",
         ExerciseKind::SingularPlural,
         "Stuhl,Stühle\r\n",
         2,
         {"Stuhl"},
         0,
         0,
         {{"Mehrzahl - Einzahl", "Stühle", "Stuhl", "Stuhl", "right", "Mehrzahl - Einzahl", 2, right}}},
        // A menu number outside the choices: the task is set all the same,
        // in the direction last used, and no choice holds yet.
        {"plural, no form chosen",
         ExerciseKind::SingularPlural,
         "Stuhl,Stühle\r\n",
         0,
         {"9", "Stühle"},
         0,
         0,
         {{"Einzahl/Mehrzahl", "Stuhl", "Stühle", "Stühle", "right", "Einzahl - Mehrzahl", 0, right}}},
        // Both forms in one answer, judged together.
        {"comparison",
         ExerciseKind::Comparison,
         "groß,größer,am größten\r\n",
         0,
         {"größer", "am grösten"},
         1,
         0,
         {{"Steigern", "groß", "größer, am größten", "größer, am grösten", "wrong", "", 0, oneTask("wrong")}}},
        {"opposites",
         ExerciseKind::Opposites,
         "Tag,Nacht\r\n",
         0,
         {"Nacht"},
         0,
         0,
         {{"Gegensätze", "Tag", "Nacht", "Nacht", "right", "", 0, right}}},
        {"spelling",
         ExerciseKind::SpellingPuzzle,
         "Schbiel,Spiel\r\n",
         0,
         {"Schpiel"},
         1,
         0,
         {{"Kniffel", "Schbiel", "Spiel", "Schpiel", "wrong", "", 0, oneTask("wrong")}}},
        // One answer a form; the task is right with one form wrong, and each
        // form keeps its own verdict.
        {"conjugation, one form wrong",
         ExerciseKind::Conjugation,
         conjugationEntry(),
         1,
         {"spiele", "spielst", "spielt", "spielen", "spielst", "spielen"},
         1,
         0,
         {{present, "spielen, Gegenwart, Ich", "spiele", "spiele", "right", "Gegenwart", 1, right},
          {present, "spielen, Gegenwart, Du", "spielst", "spielst", "right", "Gegenwart", 1, right},
          {present, "spielen, Gegenwart, Er (Sie,Es)", "spielt", "spielt", "right", "Gegenwart", 1, right},
          {present, "spielen, Gegenwart, Wir", "spielen", "spielen", "right", "Gegenwart", 1, right},
          {present, "spielen, Gegenwart, Ihr", "spielt", "spielst", "wrong", "Gegenwart", 1, right},
          {present, "spielen, Gegenwart, Sie", "spielen", "spielen", "right", "Gegenwart", 1, right}}},
        {"conjugation, future",
         ExerciseKind::Conjugation,
         conjugationEntry(),
         3,
         {"werde spielen", "wirst spielen", "wird spielen", "werden spielen", "werdet spielen", "werden spielen"},
         1,
         0,
         {{"Zukunft (Futur I)", "spielen, Zukunft, Ich", "werde spielen", "werde spielen", "right", "Zukunft", 3,
           right},
          {"Zukunft (Futur I)", "spielen, Zukunft, Du", "wirst spielen", "wirst spielen", "right", "Zukunft", 3, right},
          {"Zukunft (Futur I)", "spielen, Zukunft, Er (Sie,Es)", "wird spielen", "wird spielen", "right", "Zukunft", 3,
           right},
          {"Zukunft (Futur I)", "spielen, Zukunft, Wir", "werden spielen", "werden spielen", "right", "Zukunft", 3,
           right},
          {"Zukunft (Futur I)", "spielen, Zukunft, Ihr", "werdet spielen", "werdet spielen", "right", "Zukunft", 3,
           right},
          {"Zukunft (Futur I)", "spielen, Zukunft, Sie", "werden spielen", "werden spielen", "right", "Zukunft", 3,
           right}}},
    };
    for (const Case& c : cases) {
        TrainerRig t;
        const Exercise& exercise = t.load(c.kind, c.list, 10);
        t.state.subChoice = c.subChoice;
        RecordingObserver observer;
        t.exerciseRun.emplace(t.p.console, exercise, t.list, t.settings, t.state, RunWatch{&observer, {}});
        for (const std::string& answer : c.typed) t.line(answer, c.after);
        for (int i = 0; i < c.keysAfter; ++i) t.key(c.after);
        t.run();
        EXPECT_EQ(observer.told, c.expected) << c.name;
        EXPECT_EQ(t.p.terminal.keysLeft(), 0u) << c.name << ": keys left over";
    }
}

}  // namespace
}  // namespace grammatikus
