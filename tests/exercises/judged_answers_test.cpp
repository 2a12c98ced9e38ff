// What each exercise tells an observer of the run: every answer the program
// judged, as the pupil met it, and the verdict it got (late when too late).
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "score/run_observer.h"
#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::TrainerRig;

// One judged answer with all its text as UTF-8, so that a whole run can be compared with a literal
// list in one expectation.
struct Told {
    std::string exercise;
    std::string task;
    std::string expected;
    std::string given;
    std::string verdict;  // right, wrong, late
    std::string form;  // the tense or direction of the task
    int choice = 0;  // of the exercise's own menu
    ScoreBoard score;  // the run's, with this task counted
    // Compares the score's floats exactly, which holds here because the expected counts and
    // percentages are whole numbers.
    bool operator==(const Told&) const = default;
};

// GoogleTest finds this through the type's namespace and prints readable fields when a comparison
// fails, where it would otherwise dump raw bytes.
std::ostream& operator<<(std::ostream& out, const Told& t)
{
    return out << "{" << t.exercise << " | " << t.task << " | " << t.expected << " | " << t.given << " | " << t.verdict
               << " | " << t.form << " | choice " << t.choice << " | tasks " << t.score.tasks << " right "
               << t.score.right << " wrong " << t.score.wrong << " late " << t.score.timeErrors << " % "
               << t.score.percentRight << "}";
}

// The task's verdict as the page is told it.
struct Judged {
    std::string verdict;
    std::vector<std::string> corrections;
    ScoreBoard score;
    bool operator==(const Judged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Judged& j)
{
    // The quotes show where each correction begins and ends, since a correction may itself contain
    // commas and spaces.
    out << "{" << j.verdict << " |";
    for (const std::string& c : j.corrections) out << " '" << c << "'";
    return out << " | tasks " << j.score.tasks << " right " << j.score.right << " wrong " << j.score.wrong << " late "
               << j.score.timeErrors << "}";
}

// Copies what it is told into its own strings, so the test can compare after the run has ended.
// The order of the calls and the number of unread keys are kept too, because they show when each
// call came and not only what it said.
class RecordingObserver final : public RunObserver {
public:
    explicit RecordingObserver(const testing::FakeTerminal& terminal)
        : terminal_(terminal)
    {
    }
    // Called once a task has its word. The keys still unread at this moment are noted, so the test
    // can show that the pupil had not yet answered.
    void taskSet(const WatchedRun&, const Cp437Text& word, std::span<const Cp437Text> answers) override
    {
        calls += 's';
        words.push_back(word.toUtf8());
        for (const Cp437Text& answer : answers) answersSet.push_back(answer.toUtf8());
        keysLeftWhenSet = terminal_.keysLeft();
    }
    // Lateness outranks correctness: "die" for "Tür" after 30 seconds is recorded as late,
    // whatever answer.right says. The score is copied at the time of the call, so it must already
    // include this task.
    void answered(const WatchedRun& run, std::string_view form, const JudgedAnswer& answer, bool late) override
    {
        calls += 'a';
        told.push_back({run.title.toUtf8(), answer.task.toUtf8(), answer.expected.toUtf8(), answer.given.toUtf8(),
                        late           ? "late"
                        : answer.right ? "right"
                                       : "wrong",
                        std::string(form), run.choice, run.score});
    }
    // Any verdict other than Right is recorded as wrong, unless the task was late, which again
    // comes first.
    void taskJudged(const WatchedRun& run, Verdict verdict, bool late, std::span<const Cp437Text> corrections) override
    {
        calls += 'j';
        Judged j{late ? "late" : verdict == Verdict::Right ? "right" : "wrong", {}, run.score};
        for (const Cp437Text& c : corrections) j.corrections.push_back(c.toUtf8());
        judged.push_back(j);
        keysLeftWhenJudged = terminal_.keysLeft();
    }
    // A call here marks the test as failed but lets it go on, so the remaining expectations are
    // still reported.
    void finished(const WatchedRun&) override { ADD_FAILURE() << "a task is no run"; }
    // Where the pupil is has a test of its own, over whole runs.
    void reached(Whereabouts, const RunIdentity*, int) override { }
    // One letter a call, in order of arrival; a single string shows missing, repeated and swapped
    // calls alike.
    std::string calls;  // s: set, a: answered, j: judged
    std::vector<Told> told;
    std::vector<std::string> words;
    std::vector<std::string> answersSet;
    std::vector<Judged> judged;
    // Stays 0 if no task is ever set, which fails the lower bound the test puts on it.
    std::size_t keysLeftWhenSet = 0;
    std::size_t keysLeftWhenJudged = 0;

private:
    // Not owned: the rig that holds the terminal has to outlive the observer.
    const testing::FakeTerminal& terminal_;
};

// The score after one task: counted, and right, wrong or late.
ScoreBoard oneTask(const char* verdict)
{
    // Made a string so that == compares the text and not the addresses of two literals.
    const std::string v = verdict;
    // In order: tasks, right, wrong, late, percent right. "late" gives {1, 0, 0, 1, 0}, so a late
    // task counts as neither right nor wrong.
    return {1, v == "right" ? 1.0f : 0.0f, v == "wrong" ? 1.0f : 0.0f, v == "late" ? 1.0f : 0.0f,
            v == "right" ? 100.0f : 0.0f};
}

std::string conjugationEntry()
{
    // Four tenses of six forms and then the infinitive, 25 items in all. The rows do not follow
    // the menu numbers: choice 3, the future, takes its forms from the fourth row.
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
        // 0 leaves the form unchosen. For singular and plural the first typed line then answers
        // the menu, as the "9" in one case does.
        float subChoice;
        std::vector<std::string> typed;
        // A right answer needs none, a wrong or late one needs one, and the conjugation waits for
        // one even when everything is right.
        int keysAfter;  // "- Taste -" waits after the answers
        double after;  // seconds before the answers are typed
        std::vector<Told> expected;
        // Not always the text of the task: the puzzle shows "Schbiel" but is about "Spiel", and
        // the plural asked backwards still names "Stuhl".
        std::string word;  // the word the task is about
        // Empty for the late answer as well, since its text was correct. The conjugation puts the
        // person before each form.
        std::vector<std::string> corrections;  // as the screen shows them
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
         {{"Artikel bestimmen", "Tür", "die", "die", "right", "", 0, right}},
         "Tür",
         {}},
        {"article wrong",
         ExerciseKind::Articles,
         "die,Tür\r\n",
         0,
         {"der"},
         1,
         0,
         {{"Artikel bestimmen", "Tür", "die", "der", "wrong", "", 0, oneTask("wrong")}},
         "Tür",
         {"die Tür"}},
        {"article late",
         ExerciseKind::Articles,
         "die,Tür\r\n",
         0,
         {"die"},
         1,
         30,
         {{"Artikel bestimmen", "Tür", "die", "die", "late", "", 0, oneTask("late")}},
         "Tür",
         {}},
        {"plural",
         ExerciseKind::SingularPlural,
         "Stuhl,Stühle\r\n",
         1,
         {"Stuhle"},
         1,
         0,
         {{"Einzahl - Mehrzahl", "Stuhl", "Stühle", "Stuhle", "wrong", "Einzahl - Mehrzahl", 1, oneTask("wrong")}},
         "Stuhl",
         {"Stühle"}},
        {"plural backwards",
         ExerciseKind::SingularPlural,
         "Stuhl,Stühle\r\n",
         2,
         {"Stuhl"},
         0,
         0,
         {{"Mehrzahl - Einzahl", "Stühle", "Stuhl", "Stuhl", "right", "Mehrzahl - Einzahl", 2, right}},
         "Stuhl",
         {}},
        // A menu number outside the choices: the task is set all the same,
        // in the direction last used, and no choice holds yet.
        {"plural, no form chosen",
         ExerciseKind::SingularPlural,
         "Stuhl,Stühle\r\n",
         0,
         {"9", "Stühle"},
         0,
         0,
         {{"Einzahl/Mehrzahl", "Stuhl", "Stühle", "Stühle", "right", "Einzahl - Mehrzahl", 0, right}},
         "Stuhl",
         {}},
        // Both forms in one answer, judged together.
        {"comparison",
         ExerciseKind::Comparison,
         "groß,größer,am größten\r\n",
         0,
         {"größer", "am grösten"},
         1,
         0,
         {{"Steigern", "groß", "größer, am größten", "größer, am grösten", "wrong", "", 0, oneTask("wrong")}},
         "groß",
         {"größer, am größten"}},
        {"opposites",
         ExerciseKind::Opposites,
         "Tag,Nacht\r\n",
         0,
         {"Nacht"},
         0,
         0,
         {{"Gegensätze", "Tag", "Nacht", "Nacht", "right", "", 0, right}},
         "Tag",
         {}},
        {"spelling",
         ExerciseKind::SpellingPuzzle,
         "Schbiel,Spiel\r\n",
         0,
         {"Schpiel"},
         1,
         0,
         {{"Kniffel", "Schbiel", "Spiel", "Schpiel", "wrong", "", 0, oneTask("wrong")}},
         "Spiel",
         {"Spiel"}},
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
          {present, "spielen, Gegenwart, Sie", "spielen", "spielen", "right", "Gegenwart", 1, right}},
         "spielen",
         {"Ihr spielt"}},
        // Two wrong forms make the task wrong; both are corrected on their rows.
        {"conjugation, two forms wrong",
         ExerciseKind::Conjugation,
         conjugationEntry(),
         1,
         {"spiele", "spielst", "spielen", "spielen", "spielt", "spiele"},
         1,
         0,
         {{present, "spielen, Gegenwart, Ich", "spiele", "spiele", "right", "Gegenwart", 1, oneTask("wrong")},
          {present, "spielen, Gegenwart, Du", "spielst", "spielst", "right", "Gegenwart", 1, oneTask("wrong")},
          {present, "spielen, Gegenwart, Er (Sie,Es)", "spielt", "spielen", "wrong", "Gegenwart", 1, oneTask("wrong")},
          {present, "spielen, Gegenwart, Wir", "spielen", "spielen", "right", "Gegenwart", 1, oneTask("wrong")},
          {present, "spielen, Gegenwart, Ihr", "spielt", "spielt", "right", "Gegenwart", 1, oneTask("wrong")},
          {present, "spielen, Gegenwart, Sie", "spielen", "spiele", "wrong", "Gegenwart", 1, oneTask("wrong")}},
         "spielen",
         {"Er (Sie,Es) spielt", "Sie spielen"}},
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
           right}},
         "spielen",
         {}},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that neither score nor unread keys carry over into the next.
        TrainerRig t;
        // The limit is 10 seconds, so the 30 seconds of "article late" lie well beyond it and the
        // 0 of the other cases well within.
        const Exercise& exercise = t.load(c.kind, c.list, 10);
        t.state.subChoice = c.subChoice;
        // Declared after the rig because it refers to the rig's terminal.
        RecordingObserver observer(t.p.terminal);
        t.exerciseRun.emplace(t.p.console, exercise, t.list, t.settings, t.state, RunWatch{&observer, {}});
        // All keys are queued before the run starts; the delay applies to every line and also to
        // the keys after them.
        for (const std::string& answer : c.typed) t.line(answer, c.after);
        for (int i = 0; i < c.keysAfter; ++i) t.key(c.after);
        t.run();
        EXPECT_EQ(observer.told, c.expected) << c.name;
        // The word before the task is drawn; the verdict once its answers
        // are in, before the verdict screen's key.
        std::string calls(c.expected.size() + 2, 'a');
        // The six forms of a conjugation give "saaaaaaj", while a comparison gives "saj" although
        // two lines are typed, as its forms are judged as one answer.
        calls.front() = 's';
        calls.back() = 'j';
        EXPECT_EQ(observer.calls, calls) << c.name;
        EXPECT_EQ(observer.words, std::vector<std::string>{c.word}) << c.name;
        // Every answer the task expects was among the items told with the
        // word (a comparison's outcome names both of its forms).
        for (const Told& told : c.expected) {
            const auto& list = observer.answersSet;
            // Cuts the expected text at each ", ". For "größer, am größten" the first cut is at
            // byte 8 and the next form starts at 10; then nothing more is found, the end becomes
            // the size, 22, and start passes it.
            for (std::size_t start = 0; start <= told.expected.size();) {
                const std::size_t end = std::min(told.expected.find(", ", start), told.expected.size());
                const std::string form = told.expected.substr(start, end - start);
                EXPECT_NE(std::find(list.begin(), list.end(), form), list.end()) << c.name << ": " << form;
                start = end + 2;
            }
        }
        const std::string& last = c.typed.back();
        // Counts characters and not bytes by skipping UTF-8 continuation bytes, plus one for
        // Enter: "Stühle" has 7 bytes but 6 characters, so 7 keys.
        const auto lastKeys = std::count_if(last.begin(), last.end(), [](char b) { return (b & 0xC0) != 0x80; }) + 1;
        // Only the last answer is counted, because a menu number typed before it may already have
        // been read when the word is told.
        EXPECT_GE(observer.keysLeftWhenSet, static_cast<std::size_t>(lastKeys + c.keysAfter))
            << c.name << ": the answer was read before";
        // An upper bound: every answer key must be gone by the verdict. It would also hold if no
        // verdict came, which the call order above rules out.
        EXPECT_LE(observer.keysLeftWhenJudged, static_cast<std::size_t>(c.keysAfter)) << c.name;
        // Any of the expected answers would do, as all answers of one task carry the same score.
        const ScoreBoard& score = c.expected.back().score;
        // Taken from the score and not from the last answer, which can differ: with one form wrong
        // the conjugation still counts as right, though it has a correction.
        const char* verdict = score.timeErrors > 0 ? "late" : score.right > 0 ? "right" : "wrong";
        // The extra parentheses keep the macro from splitting the braced list at its commas. The
        // list has one element, so a second verdict fails too.
        EXPECT_EQ(observer.judged, (std::vector<Judged>{{verdict, c.corrections, score}})) << c.name;
        // Leftover keys would mean that the exercise waited for fewer than the case claims; too
        // few would already have ended the run with an exception.
        EXPECT_EQ(t.p.terminal.keysLeft(), 0u) << c.name << ": keys left over";
    }
}

}  // namespace
}  // namespace grammatikus
