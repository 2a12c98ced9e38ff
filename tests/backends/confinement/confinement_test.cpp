// A confined process against a sibling of the same user that stands in for
// the server's process holding the pupils' terminals (or another trainer):
// every way in is tried by a confined and by an unconfined process, so each
// case shows both that the way is open without the confinement and that
// the confinement closes it.
#include "backends/confinement/confinement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace grammatikus::confinement {
namespace {

// At the same address in the sibling, which is a fork of this process.
char secret[] = "Platz 7 tippt gerade";

// A process that holds the secret and a pipe's end, and waits to be ended.
class Sibling {
public:
    Sibling()
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(held_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(ready[0]);
            // Where the kernel limits tracing to ancestors, the sibling
            // stands in for a process of the same user that allows it,
            // as every process did before that limit.
            ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
            const char byte = 'r';
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte;
        if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("sibling did not start");
        ::close(ready[0]);
    }
    ~Sibling()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(held_[0]);
        ::close(held_[1]);
    }
    Sibling(const Sibling&) = delete;
    Sibling& operator=(const Sibling&) = delete;

    pid_t pid() const { return pid_; }
    int heldDescriptor() const { return held_[0]; }

private:
    pid_t pid_ = -1;
    int held_[2] = {-1, -1};
};

// One attempt to reach the sibling: true when it got in.
using Attempt = std::function<bool(const Sibling&)>;

struct Outcome {
    bool reached = false;
    int error = 0;
    int landlockAbi = 0;
    char refusal[300] = {};
};

enum class Confining { Not, FilterOnly, Fully };

// Runs the attempt in a fresh child, confined or not, and says what came of it.
Outcome attemptFromChild(const Attempt& attempt, const Sibling& sibling, Confining confining)
{
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::close(report[0]);
        Outcome outcome;
        try {
            if (confining == Confining::FilterOnly) confineProcess(Landlock::Without);
            if (confining == Confining::Fully) outcome.landlockAbi = confineProcess().landlockAbi;
            errno = 0;
            outcome.reached = attempt(sibling);
            outcome.error = errno;
        } catch (const ConfinementError& error) {
            outcome.error = -1;
            std::strncpy(outcome.refusal, error.what(), sizeof outcome.refusal - 1);
        }
        const bool sent = ::write(report[1], &outcome, sizeof outcome) == sizeof outcome;
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    Outcome outcome;
    const bool received = ::read(report[0], &outcome, sizeof outcome) == sizeof outcome;
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!received) throw std::runtime_error("the child sent no outcome");
    return outcome;
}

bool readMemory(const Sibling& sibling)
{
    char copy[sizeof secret] = {};
    iovec local{copy, sizeof copy};
    iovec remote{secret, sizeof secret};
    return ::process_vm_readv(sibling.pid(), &local, 1, &remote, 1, 0) == sizeof copy &&
           std::memcmp(copy, secret, sizeof copy) == 0;
}

bool writeMemory(const Sibling& sibling)
{
    char copy[sizeof secret];
    std::memcpy(copy, secret, sizeof copy);
    iovec local{copy, sizeof copy};
    iovec remote{secret, sizeof secret};
    return ::process_vm_writev(sibling.pid(), &local, 1, &remote, 1, 0) == sizeof copy;
}

bool readProcMem(const Sibling& sibling)
{
    const std::string path = "/proc/" + std::to_string(sibling.pid()) + "/mem";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char copy[sizeof secret] = {};
    const bool read = ::pread(fd, copy, sizeof copy, reinterpret_cast<off_t>(secret)) == sizeof copy &&
                      std::memcmp(copy, secret, sizeof copy) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return read;
}

bool openHeldDescriptor(const Sibling& sibling)
{
    const std::string path = "/proc/" + std::to_string(sibling.pid()) + "/fd/" +
                             std::to_string(sibling.heldDescriptor());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool takeHeldDescriptor(const Sibling& sibling)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, sibling.pid(), 0));
    if (pidfd < 0) return false;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, sibling.heldDescriptor(), 0));
    const int error = errno;
    ::close(pidfd);
    if (fd >= 0) ::close(fd);
    errno = error;
    return fd >= 0;
}

struct Way {
    const char* name;
    Attempt attempt;
    // Closed by Landlock alone: open where the kernel has none.
    bool needsLandlock;
    bool usesPtrace = false;
};

const Way ways[] = {
    {"PTRACE_ATTACH", [](const Sibling& s) { return ::ptrace(PTRACE_ATTACH, s.pid(), nullptr, nullptr) == 0; }, false,
     true},
    {"PTRACE_SEIZE", [](const Sibling& s) { return ::ptrace(PTRACE_SEIZE, s.pid(), nullptr, nullptr) == 0; }, false,
     true},
    {"process_vm_readv", readMemory, false},
    {"process_vm_writev", writeMemory, false},
    {"pidfd_getfd", takeHeldDescriptor, false},
    {"/proc/PID/mem", readProcMem, true},
    {"/proc/PID/fd", openHeldDescriptor, true},
};

TEST(Confinement, ClosesEveryWayIntoASiblingThatIsOpenWithout)
{
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        {
            const Sibling sibling;
            const Outcome open = attemptFromChild(way.attempt, sibling, Confining::Not);
            EXPECT_TRUE(open.reached) << "unconfined, the way is closed already: " << std::strerror(open.error);
        }
        // As on a kernel without Landlock, then with it where this one has it.
        for (const Confining confining : {Confining::FilterOnly, Confining::Fully}) {
            const bool withLandlock = confining == Confining::Fully;
            SCOPED_TRACE(withLandlock ? "fully confined" : "filter only");
            const Sibling sibling;
            const Outcome closed = attemptFromChild(way.attempt, sibling, confining);
            ASSERT_NE(closed.error, -1) << "the confinement failed";
            if (withLandlock && closed.landlockAbi == 0) {
                std::cout << way.name << ": no Landlock in this kernel\n";
                continue;
            }
            if ((way.needsLandlock || (way.usesPtrace && keepsTracingForSanitizer)) && !withLandlock) continue;
            EXPECT_FALSE(closed.reached) << "confined, the way is open";
            EXPECT_TRUE(closed.error == EPERM || closed.error == EACCES) << std::strerror(closed.error);
        }
    }
}

// What the confined process itself shows and keeps.
TEST(Confinement, LeavesTheProcessNonDumpableForGoodWithoutNewPrivilegesAndFiltered)
{
    const Sibling unused;
    const Outcome outcome = attemptFromChild(
        [](const Sibling&) {
            std::ifstream status("/proc/self/status");
            std::stringstream text;
            text << status.rdbuf();
            const bool shown = text.str().find("NoNewPrivs:\t1\n") != std::string::npos &&
                               text.str().find("Seccomp:\t2\n") != std::string::npos;
            const bool dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
            const bool madeDumpable = ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
            return shown && !dumpable && (!madeDumpable || keepsTracingForSanitizer);
        },
        unused, Confining::Fully);
    EXPECT_NE(outcome.error, -1) << "the confinement failed";
    EXPECT_TRUE(outcome.reached);
}

// Kernels that lack a part, made by a filter of the test's own that fails
// those calls as such a kernel would: without the filter the process is
// told, in words for the pupil's screen, and is left to refuse to run;
// without Landlock it is confined by the filter alone, and says nothing.
TEST(Confinement, RefusesWithoutAFilterAndGoesOnWithoutLandlock)
{
    struct Failing {
        const char* call;
        int error;
    };
    struct Case {
        const char* kernel;
        std::vector<Failing> failing;
        bool refused;
    };
    const Case cases[] = {
        {"without seccomp", {{"seccomp", ENOSYS}, {"prctl PR_SET_SECCOMP", EINVAL}}, true},
        {"without Landlock", {{"landlock_create_ruleset", ENOSYS}}, false},
        {"with Landlock switched off", {{"landlock_create_ruleset", EOPNOTSUPP}}, false},
        {"with Landlock failing otherwise", {{"landlock_create_ruleset", EINVAL}}, true},
    };
    const Sibling sibling;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel);
        const Outcome outcome = attemptFromChild(
            [&c](const Sibling& s) {
                // A user's own filter needs no new privileges first.
                if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
                scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
                for (const Failing& failing : c.failing) {
                    if (std::strcmp(failing.call, "prctl PR_SET_SECCOMP") == 0)
                        seccomp_rule_add(filter, SCMP_ACT_ERRNO(failing.error), SCMP_SYS(prctl), 1,
                                         SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP));
                    else
                        seccomp_rule_add(filter, SCMP_ACT_ERRNO(failing.error),
                                         seccomp_syscall_resolve_name(failing.call), 0);
                }
                const bool loaded = seccomp_load(filter) == 0;
                seccomp_release(filter);
                if (!loaded) return false;
                if (confineProcess().landlockAbi != 0) return false;
                // Confined by the filter alone: the sibling is out of reach.
                return readMemory(s) == false && errno == EPERM;
            },
            sibling, Confining::Not);
        if (c.refused) {
            EXPECT_EQ(outcome.error, -1) << "confined without it";
            EXPECT_NE(std::string(outcome.refusal).find("startet deshalb im Klassenzimmer nicht"), std::string::npos)
                << outcome.refusal;
        } else {
            EXPECT_NE(outcome.error, -1) << "refused: " << outcome.refusal;
            EXPECT_TRUE(outcome.reached) << "not confined by the filter alone";
        }
    }
}

// Where Landlock is there: the lists are readable, nothing outside them and
// the system's own files is, and nothing at all can be written but the terminal.
TEST(Confinement, LeavesTheListsReadableAndNothingWritable)
{
    const testing::TempDir lists;
    lists.write("artikel.txt", "der,Hund\r\n");
    const testing::TempDir elsewhere;
    elsewhere.write("fremd.txt", "geheim");
    const auto opens = [](std::string path, int flags) {
        return [path, flags](const Sibling&) {
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        };
    };
    struct Case {
        std::string what;
        Attempt attempt;
        bool allowed;
    };
    const Case cases[] = {
        {"read a list", opens("artikel.txt", O_RDONLY), true},
        {"read the system's settings", opens("/etc/passwd", O_RDONLY), true},
        {"write /dev/null", opens("/dev/null", O_WRONLY), true},
        {"read another folder", opens(elsewhere.str() + "/fremd.txt", O_RDONLY), false},
        {"change a list", opens("artikel.txt", O_WRONLY), false},
        {"add a file to the lists", opens("neu.txt", O_WRONLY | O_CREAT), false},
        {"write another folder", opens(elsewhere.str() + "/neu.txt", O_WRONLY | O_CREAT), false},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(lists.path());
    const Sibling unused;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = attemptFromChild(c.attempt, unused, Confining::Fully);
        ASSERT_NE(outcome.error, -1) << "the confinement failed";
        if (outcome.landlockAbi == 0) {
            std::filesystem::current_path(before);
            GTEST_SKIP() << "no Landlock in this kernel";
        }
        EXPECT_EQ(outcome.reached, c.allowed) << std::strerror(outcome.error);
    }
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace grammatikus::confinement
