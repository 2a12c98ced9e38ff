#include "backends/terminal/terminfo_terminal.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/waiter.h"
#include "platform/write_all.h"

namespace grammatikus {

namespace {

constexpr char32_t noticeText[] = U"Bitte das Fenster auf mindestens 80 x 25 Zeichen vergrößern.";

// What it takes to give the terminal back, kept where a terminate handler
// can reach it: the terminal belongs to the whole process.
struct Restoration {
    bool active = false;
    int input = -1;
    int output = -1;
    bool haveModes = false;
    termios modes{};
    std::string bytes;
};
Restoration restoration;

const Capabilities& checkedCapabilities(const std::optional<Capabilities>& caps, const char* type)
{
    if (!caps)
        throw std::runtime_error(std::string("Dieses Terminal (TERM=") + (type ? type : "") +
                                 ") kann nicht benutzt werden.");
    return *caps;
}

const char* terminalType()
{
    const char* type = std::getenv("TERM");
    return type ? type : "";
}

std::u32string decimal(int value)
{
    std::u32string text;
    for (char digit : std::to_string(value)) text += static_cast<char32_t>(digit);
    return text;
}

}  // namespace

TerminfoTerminal::TerminfoTerminal(Waiter& waiter)
    : waiter_(waiter)
    , input_(fileno(stdin))
    , output_(fileno(stdout))
    , caps_(checkedCapabilities(capabilitiesOf(terminalType()), terminalType()))
    , keys_(terminalType())
{
    // The rest of the program reads and writes in the pupil's locale, UTF-8
    // at least for the characters.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    // In raw mode Ctrl+Z is a key, so no stop signal comes from the keyboard.
    std::signal(SIGTSTP, SIG_IGN);

    restoration = Restoration{};
    restoration.input = input_;
    restoration.output = output_;
    if (::isatty(input_) && ::tcgetattr(input_, &restoration.modes) == 0) {
        restoration.haveModes = true;
        termios raw = restoration.modes;
        // Ctrl+C, Ctrl+\ and Ctrl+Z are keys here; the writer's line feed
        // moves down and nothing else.
        raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(input_, TCSADRAIN, &raw);
    }
    restoration.bytes = caps_.resetAttributes + caps_.showCursor + caps_.keypadOff + caps_.leaveAlternateScreen;
    restoration.active = true;

    // A closed terminal ends every wait, also one for a word list; a resize
    // redraws at once, also during a tone.
    waiter_.watchTerminal(input_);
    resize_ = waiter_.onResize([this] { resized(); });
    size_ = measuredSize();
    send(caps_.enterAlternateScreen + caps_.keypadOn + caps_.hideCursor);
    display_.cursorVisible = false;
}

TerminfoTerminal::~TerminfoTerminal()
{
    waiter_.watchTerminal(-1);
    resize_.end();
    restore();
}

void TerminfoTerminal::restore()
{
    if (!restoration.active) return;
    restoration.active = false;
    // Best effort: a terminal that is gone takes nothing back.
    writeAll(restoration.output, restoration.bytes);
    if (restoration.haveModes) ::tcsetattr(restoration.input, TCSADRAIN, &restoration.modes);
}

void TerminfoTerminal::send(const std::string& bytes)
{
    if (bytes.empty()) return;
    if (!writeAll(output_, bytes)) throw TerminalLost{};
}

TerminfoTerminal::Size TerminfoTerminal::measuredSize() const
{
    winsize size{};
    if (::ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        return {size.ws_row, size.ws_col};
    // Not a terminal that knows its size: take it as big enough.
    return {Screen::rows, Screen::columns};
}

bool TerminfoTerminal::tooSmall() const
{
    return size_.rows < Screen::rows || size_.columns < Screen::columns;
}

void TerminfoTerminal::present(const Screen& screen, bool cursorVisible)
{
    if (!restoration.active) return;
    last_ = screen;
    lastCursorVisible_ = cursorVisible;
    draw();
}

void TerminfoTerminal::draw()
{
    const Size size = size_;
    if (tooSmall()) {
        if (notice_ == size) return;
        const std::u32string text = std::u32string(noticeText) + U" Jetzt: " + decimal(size.columns) + U" x " +
                                    decimal(size.rows) + U".";
        send(writeNotice(display_, text, size.columns, size.rows, caps_));
        notice_ = size;
        return;
    }
    notice_.reset();
    if (!last_) return;
    send(writeUpdate(display_, *last_, lastCursorVisible_, caps_));
}

void TerminfoTerminal::resized()
{
    size_ = measuredSize();
    display_.known = false;
    notice_.reset();
    draw();
}

std::optional<Key> TerminfoTerminal::readKey(int timeoutMs)
{
    using namespace std::chrono;
    const auto deadline = WaitClock::now() + milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        waiter_.checkTermination();
        if (auto key = keys_.next()) {
            // Behind the notice the pupil cannot see what a key would do: such
            // keys are dropped, never typed blind.
            if (!tooSmall()) return key;
            continue;
        }
        // The start of a sequence alone is a key by itself (Escape) when
        // nothing follows soon.
        std::optional<WaitClock::time_point> until;
        if (timeoutMs >= 0) until = deadline;
        const bool partial = keys_.partial();
        if (partial) {
            const auto alone = WaitClock::now() + milliseconds(keys_.waitMs());
            if (!until || alone < *until) until = alone;
        }
        const WaitResult result = waiter_.waitUntil(input_, POLLIN, until ? &*until : nullptr);
        if (result == WaitResult::Interrupted) continue;
        if (result == WaitResult::TimedOut) {
            if (partial) {
                if (auto key = keys_.nextForced(); key && !tooSmall()) return key;
                if (timeoutMs < 0 || WaitClock::now() < deadline) continue;
            }
            return std::nullopt;
        }
        char bytes[256];
        const ssize_t got = ::read(input_, bytes, sizeof bytes);
        if (got > 0) {
            keys_.push(std::string_view(bytes, static_cast<std::size_t>(got)));
        } else if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            // The end of an input that is no terminal (a file, /dev/null), or
            // a terminal that hung up: nobody can answer any more.
            throw TerminalLost{};
        }
    }
}

}  // namespace grammatikus
