#include "backends/cups_printer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/waiter.h"
#include "printing/report.h"
#include "temp_dir.h"

namespace grammatikus {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program with the test's environment; its exit status.
int run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void setOrUnset(const char* name, const char* value)
{
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// A loopback port nobody listens on, or one that is listened on and never
// answered: the kernel takes the connection, the program never reads it.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) ADD_FAILURE() << "bind";
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (listening) {
            listen(fd_, 4);
        } else {
            close(fd_);
            fd_ = -1;
        }
    }
    ~LoopbackSocket()
    {
        if (fd_ >= 0) close(fd_);
    }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A print server for this test only, from a temporary folder, with the
// queue "q" printing into the file `printed` there. Stopped by its PID.
class CupsPrinterTest : public ::testing::Test {
protected:
    Waiter waiter_;

    void SetUp() override
    {
        // The client side reads no lpoptions or client.conf of this machine.
        fs::create_directories(dir_.path() / "home" / ".cups");
        fs::create_directories(dir_.path() / "client");
        setenv("HOME", (dir_.path() / "home").c_str(), 1);
        setenv("CUPS_SERVERROOT", (dir_.path() / "client").c_str(), 1);
        unsetenv("LPDEST");
        setenv("PRINTER", "q", 1);
    }

    void TearDown() override
    {
        if (cupsd_ > 0) {
            kill(cupsd_, SIGTERM);
            waitpid(cupsd_, nullptr, 0);
        }
    }

    // Fills skipReason when the server cannot be had here.
    void startServer()
    {
        if (const int status = script("config"); status != 0) return skip(status, "config");
        cupsd_ = fork();
        if (cupsd_ == 0) {
            // The waiter's blocked signals would pass on to the server, and
            // TearDown's SIGTERM would never reach it.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const std::string conf = dir_.str() + "/cupsd.conf";
            const std::string files = dir_.str() + "/cups-files.conf";
            execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
            _exit(127);
        }
        setenv("CUPS_SERVER", (dir_.str() + "/cups.sock").c_str(), 1);
        if (const int status = script("queue"); status != 0) return skip(status, "queue");
    }

    fs::path printed() const { return dir_.path() / "printed"; }

    // Jobs finish on the server's own time: wait, generously, until the
    // file is as long as it should be (or longer).
    std::string waitForPrinted(std::size_t size) const
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (fs::file_size(printed()) < size && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return readFile(printed());
    }

    std::vector<std::string> jobTitles(int whichJobs) const
    {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "q", 0, whichJobs);
        std::vector<std::string> titles;
        for (int i = 0; i < count; ++i) titles.emplace_back(jobs[i].title);
        cupsFreeJobs(count, jobs);
        return titles;
    }

    testing::TempDir dir_;
    std::string skipReason;

private:
    int script(const char* step)
    {
        const std::string command = std::string("bash ") + PRIVATE_CUPSD_SCRIPT + " " + step + " " + dir_.str() +
                                    " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) scriptOutput_ += buffer;
        const int status = pipe ? pclose(pipe) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void skip(int status, const char* step)
    {
        skipReason = "no private cupsd (" + std::string(step) + ", status " + std::to_string(status) +
                     "): " + scriptOutput_;
    }

    pid_t cupsd_ = -1;
    std::string scriptOutput_;
};

#define START_SERVER_OR_SKIP()                               \
    do {                                                     \
        startServer();                                       \
        if (!skipReason.empty()) GTEST_SKIP() << skipReason; \
    } while (0)

// What the pupil types is report content only; this one would do harm as a
// command line or a job option.
Cp437Text sampleReport()
{
    return buildReport(ScoreBoard{10, 7, 2, 1, 70}, "Artikel bestimmen"_cp437,
                       "Jörg \"$(touch x)\" -o copies=9 'Ä'"_cp437, "05-24-1992");
}

TEST_F(CupsPrinterTest, PrintsTheReportAsUtf8ByteForByteInOneJobTitledGrammatikus)
{
    START_SERVER_OR_SKIP();
    const Cp437Text report = sampleReport();
    // Line by line in glyphs; the line ends are CR LF on paper.
    std::string expected;
    std::istringstream lines(report.bytes());
    for (std::string line; std::getline(lines, line, '\n');) {
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        expected += Cp437Text::fromBytes(line).toUtf8() + "\r\n";
    }
    ASSERT_NE(expected.find("┌────"), std::string::npos) << "the report holds box lines";
    ASSERT_NE(expected.find("░"), std::string::npos);
    ASSERT_NE(expected.find("Übung"), std::string::npos);

    EXPECT_EQ(CupsPrinter(waiter_).print(report), std::nullopt);
    EXPECT_EQ(waitForPrinted(expected.size()), expected);
    EXPECT_EQ(jobTitles(CUPS_WHICHJOBS_ALL), std::vector<std::string>{"Grammatikus"});
}

// Where the default destination comes from, in the order print clients use.
TEST_F(CupsPrinterTest, FindsTheDefaultDestinationAsPrintClientsDo)
{
    START_SERVER_OR_SKIP();
    struct Case {
        const char* what;
        const char* lpdest;
        const char* printer;
        const char* lpoptions;  // the user's, or none
        bool prints;
    };
    const Case cases[] = {
        {"PRINTER names the queue", nullptr, "q", nullptr, true},
        {"LPDEST goes before PRINTER", "q", "gibtsnicht", nullptr, true},
        {"LPDEST names a missing queue", "gibtsnicht", "q", nullptr, false},
        {"the user's lpoptions default", nullptr, nullptr, "Default q\n", true},
        {"PRINTER goes before lpoptions", nullptr, "gibtsnicht", "Default q\n", false},
        {"no default anywhere", nullptr, nullptr, nullptr, false},
    };
    const fs::path lpoptions = dir_.path() / "home" / ".cups" / "lpoptions";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setOrUnset("LPDEST", c.lpdest);
        setOrUnset("PRINTER", c.printer);
        fs::remove(lpoptions);
        if (c.lpoptions) std::ofstream(lpoptions) << c.lpoptions;
        const auto failure = CupsPrinter(waiter_).print("x\r\n"_cp437);
        if (c.prints) {
            EXPECT_EQ(failure, std::nullopt);
        } else {
            EXPECT_EQ(failure, "Es ist kein Standarddrucker eingerichtet oder er ist unbekannt.");
        }
    }
}

TEST_F(CupsPrinterTest, TheServersOwnDefaultComesLast)
{
    START_SERVER_OR_SKIP();
    unsetenv("PRINTER");
    EXPECT_EQ(CupsPrinter(waiter_).print("x\r\n"_cp437),
              "Es ist kein Standarddrucker eingerichtet oder er ist unbekannt.");
    ASSERT_EQ(run({"lpadmin", "-d", "q"}), 0);
    EXPECT_EQ(CupsPrinter(waiter_).print("x\r\n"_cp437), std::nullopt);
}

TEST_F(CupsPrinterTest, AQueueThatRejectsJobsIsReportedAndGetsNone)
{
    START_SERVER_OR_SKIP();
    ASSERT_EQ(run({"cupsreject", "q"}), 0);
    EXPECT_EQ(CupsPrinter(waiter_).print(sampleReport()), "Der Drucker nimmt zurzeit keine Aufträge an.");
    EXPECT_TRUE(jobTitles(CUPS_WHICHJOBS_ALL).empty());
}

TEST_F(CupsPrinterTest, AStoppedQueueHoldsTheJobAndThatCountsAsPrinted)
{
    START_SERVER_OR_SKIP();
    ASSERT_EQ(run({"cupsdisable", "q"}), 0);
    EXPECT_EQ(CupsPrinter(waiter_).print(sampleReport()), std::nullopt);
    EXPECT_EQ(jobTitles(CUPS_WHICHJOBS_ACTIVE), std::vector<std::string>{"Grammatikus"});
    EXPECT_EQ(readFile(printed()), "");
}

TEST_F(CupsPrinterTest, NoServerAtTheClosedPortIsReportedAtOnce)
{
    const LoopbackSocket closed(false);
    setenv("CUPS_SERVER", closed.server().c_str(), 1);
    EXPECT_EQ(CupsPrinter(waiter_).print(sampleReport()), "Der Druckdienst ist nicht erreichbar.");
}

// A server that takes the connection and then goes away, listener and all,
// before it answers: the print service is gone, which is no missing default.
TEST_F(CupsPrinterTest, AServerThatVanishesDuringTheWaitIsNotReachable)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str(), 1);
    std::thread server([listener] {
        const int connection = accept(listener, nullptr, nullptr);
        char request[512];
        if (connection >= 0) {
            (void)read(connection, request, sizeof request);  // the first request, unanswered
            close(connection);
        }
        close(listener);
    });
    const auto failure = CupsPrinter(waiter_).print(sampleReport());
    server.join();
    EXPECT_EQ(failure, "Der Druckdienst ist nicht erreichbar.");
}

// The call gives up after its time-out instead of libcups's minute; the
// time is printed, not asserted: shared machines are slow at random.
TEST_F(CupsPrinterTest, AServerThatNeverAnswersIsGivenUpAfterTheTimeOut)
{
    const LoopbackSocket silent(true);
    setenv("CUPS_SERVER", silent.server().c_str(), 1);
    const auto start = Clock::now();
    EXPECT_EQ(CupsPrinter(waiter_).print(sampleReport()), "Der Druckdienst antwortet nicht.");
    const std::chrono::duration<double> took = Clock::now() - start;
    std::printf("gave up after %.2f s\n", took.count());
}

// A signal while the printer waits ends the wait: the program unwinds
// instead of sitting out the time-out. In a child process, because the
// pending signal stays pending.
TEST_F(CupsPrinterTest, ASignalWhileWaitingEndsTheWaitWithATerminationRequest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const LoopbackSocket silent(true);
    setenv("CUPS_SERVER", silent.server().c_str(), 1);
    EXPECT_EXIT(
        {
            Waiter waiter;
            // To the process, as kill and the terminal send it; whichever
            // thread it reaches, the printer's wait takes it.
            std::thread signaller([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(::getpid(), SIGTERM);
            });
            int status = 1;
            try {
                // Far longer than any test may run: only the signal ends it.
                CupsPrinter(waiter, 3600).print(sampleReport());
            } catch (const TerminationRequest& request) {
                status = 128 + request.signal;
            }
            signaller.join();
            std::exit(status);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
}  // namespace grammatikus
