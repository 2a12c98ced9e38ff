/*
 * Gives each test its own rig, with short calls that pass straight on to it and references to its
 * parts.
 */
#pragma once

#include <string>

#include "trainer_rig.h"

namespace grammatikus::testing {

// A gtest fixture around one rig, its parts under short names.
class TrainerFixture : public ::testing::Test {
protected:
    const Exercise& loadArticles(const std::string& bytes, float seconds = 1000)
    {
        return rig.load(ExerciseKind::Articles, bytes, seconds);
    }
    std::size_t line(const std::string& text, double after = 0) { return rig.line(text, after); }
    std::size_t key(double after = 0) { return rig.key(after); }
    const Screen& at(std::size_t index) const { return rig.at(index); }
    ScoreBoard& score() { return rig.score(); }
    void runMenu(std::span<const Exercise> table = exercises()) { rig.runMenu(table); }

    // Must stay above the references: members are initialised in the order they are declared, and
    // those below bind to parts of this one.
    TrainerRig rig;
    FakePlatform& p = rig.p;
    TempDir& dir = rig.dir;
    WordList& list = rig.list;
    ExerciseState& state = rig.state;
    const Exercise& articles = exerciseOf(ExerciseKind::Articles);
};

}  // namespace grammatikus::testing
