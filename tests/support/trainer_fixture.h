#pragma once

#include <string>

#include "fake_platform.h"
#include "temp_dir.h"
#include "trainer/trainer.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus::testing {

// A trainer on the fake platform with an article list loaded, ready for a task.
class TrainerFixture : public ::testing::Test {
protected:
    void loadArticles(const std::string& bytes, float seconds = 1000)
    {
        dir.write("artikel.txt", bytes);
        trainer.settings.choice = 1;
        trainer.settings.title = "Artikel bestimmen";
        trainer.settings.taskCount = 1;
        trainer.settings.secondsPerTask = seconds;
        loadWordList(trainer.wordList, 1, dir.str());
    }
    std::size_t line(const std::string& text, double after = 0)
    {
        const std::size_t index = p.terminal.queued();
        p.terminal.type(text + "\n", after);
        return index;
    }
    std::size_t key(double after = 0)
    {
        const std::size_t index = p.terminal.queued();
        p.terminal.press(Key::character(' '), after);
        return index;
    }
    const Screen& at(std::size_t index) const { return p.terminal.atKeys.at(index); }

    FakePlatform p;
    TempDir dir;
    Trainer trainer{p.console, p.printer, dir.str()};
};

}  // namespace grammatikus::testing
