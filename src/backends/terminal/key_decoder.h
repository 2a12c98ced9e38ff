#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "console/key.h"

struct TermKey;

namespace grammatikus {

// Turns what a terminal sends into keys: UTF-8 text, and the sequences the
// terminal type's terminfo entry (and the common escape forms) give the
// function and cursor keys. No I/O: the bytes are handed in.
class KeyDecoder {
public:
    // Throws std::runtime_error, with the German message the pupil reads,
    // when no decoder can be made for the type.
    explicit KeyDecoder(const char* terminalType);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    void push(std::string_view bytes);
    // The next whole key; none while nothing or only the start of a sequence waits.
    std::optional<Key> next();
    // Whether the start of a sequence waits, which becomes a key of its own
    // (Escape) when nothing follows within waitMs().
    bool partial() const { return partial_; }
    int waitMs() const;
    // What waits taken as it is, once waitMs() passed.
    std::optional<Key> nextForced();

private:
    std::optional<Key> take(bool force);
    // Decodes one key of what waits into ready_; false when nothing whole waits.
    bool decode(bool force);

    struct Free {
        void operator()(TermKey* keys) const;
    };
    std::unique_ptr<TermKey, Free> keys_;
    std::deque<Key> ready_;
    bool partial_ = false;
};

}  // namespace grammatikus
