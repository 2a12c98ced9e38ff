#include "backends/confinement/confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace grammatikus::confinement {
namespace {

[[noreturn]] void refuse(const std::string& step, int error)
{
    throw ConfinementError(
        "Der Trainer kann sich nicht von den anderen Trainern abschirmen und startet deshalb im Klassenzimmer nicht (" +
        step + ": " + std::strerror(error) + ").");
}

// The calls that watch, trace or reach into another process. Denied with
// EPERM rather than by killing: a library that merely probes one of them
// (a debugger check, a sanitizer) gets an error it can handle, and the
// pupil's run goes on. Nothing is gained by killing: the call does nothing.
constexpr const char* deniedCalls[] = {
    "ptrace",  // attach to, read and write another process
    "process_vm_readv",  // read another process's memory
    "process_vm_writev",  // write it
    "process_madvise",  // act on another process's memory
    "pidfd_getfd",  // take a descriptor (a pupil's terminal) from another process
    "kcmp",  // compare what two processes hold
    "perf_event_open",  // observe other processes
    "bpf",  // tracing programs in the kernel
};

void installFilter()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) refuse("seccomp", ENOMEM);
    struct Release {
        scmp_filter_ctx filter;
        ~Release() { seccomp_release(filter); }
    } release{filter};
    for (const char* name : deniedCalls) {
        if (keepsTracingForSanitizer && std::strcmp(name, "ptrace") == 0) continue;
        const int call = seccomp_syscall_resolve_name(name);
        // A call this architecture does not have cannot be made either.
        if (call == __NR_SCMP_ERROR) continue;
        if (const int rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0); rc < 0)
            refuse(std::string("seccomp ") + name, -rc);
    }
    // Once non-dumpable, the process stays so.
    if (!keepsTracingForSanitizer) {
        const int rc =
            seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_DUMPABLE));
        if (rc < 0) refuse("seccomp prctl", -rc);
    }
    if (const int rc = seccomp_load(filter); rc < 0) refuse("seccomp", -rc);
}

long createRuleset(const landlock_ruleset_attr* attr, std::size_t size, std::uint32_t flags)
{
    return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

constexpr std::uint64_t fsRights(int abi)
{
    std::uint64_t rights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
                           LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                           LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
                           LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                           LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
    return rights;
}

constexpr std::uint64_t readOnly = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr std::uint64_t programs = readOnly | LANDLOCK_ACCESS_FS_EXECUTE;
constexpr std::uint64_t readWrite = readOnly | LANDLOCK_ACCESS_FS_WRITE_FILE;

struct Grant {
    const char* path;
    std::uint64_t access;
};

// What the trainer opens once it runs: its lists (the current directory),
// the libraries it loads late (the print client), terminfo, locales and the
// print client's and name service's settings, its terminal, and its own
// process entry. Everything else, other processes' entries among it, is
// closed; nothing outside the terminal can be written.
constexpr Grant grants[] = {
    {".", readOnly},         {"/usr", programs},       {"/lib", programs},         {"/lib64", programs},
    {"/lib32", programs},    {"/etc", readOnly},       {"/proc/self", readOnly},   {"/dev/pts", readWrite},
    {"/dev/tty", readWrite}, {"/dev/null", readWrite}, {"/dev/urandom", readOnly}, {"/dev/random", readOnly},
};

int applyLandlock()
{
    const long abi = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    // No Landlock in this kernel, or switched off: the filter alone. Any
    // other failure is a fault of ours and shows.
    if (abi < 0 && (errno == ENOSYS || errno == EOPNOTSUPP)) return 0;
    if (abi < 0) refuse("landlock", errno);
    const std::uint64_t handled = fsRights(static_cast<int>(abi));
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = handled;
    const long ruleset = createRuleset(&attr, sizeof attr, 0);
    if (ruleset < 0) refuse("landlock", errno);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closeRuleset{static_cast<int>(ruleset)};
    constexpr std::uint64_t onFiles = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
                                      | LANDLOCK_ACCESS_FS_TRUNCATE
#endif
        ;
    const auto grant = [&](const std::string& path, std::uint64_t access) {
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        // A system without /lib32 (or without a terminal) needs no rule for it.
        if (fd < 0) return;
        const Close closePath{fd};
        struct stat status { };
        if (::fstat(fd, &status) != 0) refuse("landlock " + path, errno);
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = access & handled & (S_ISDIR(status.st_mode) ? handled : onFiles);
        beneath.parent_fd = fd;
        if (::syscall(SYS_landlock_add_rule, closeRuleset.fd, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
            refuse("landlock " + path, errno);
    };
    for (const Grant& fixed : grants) grant(fixed.path, fixed.access);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's report goes to the file its options name (log_path, a
    // folder and the start of a name), made when there is something to report.
    for (const char* variable : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* options = std::getenv(variable);
        if (options == nullptr) continue;
        const std::string text = options;
        for (std::size_t at = text.find("log_path="); at != std::string::npos; at = text.find("log_path=", at + 1)) {
            if (at > 0 && text[at - 1] != ':' && text[at - 1] != ' ' && text[at - 1] != ',') continue;
            const std::size_t start = at + 9;
            const std::string path = text.substr(start, text.find_first_of(": ,", start) - start);
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos && slash > 0)
                grant(path.substr(0, slash), readWrite | LANDLOCK_ACCESS_FS_MAKE_REG);
        }
    }
#endif
    // A terminal description of the user's own is looked up before the
    // system's, and one that cannot be read ends the lookup.
    if (const char* own = std::getenv("TERMINFO")) grant(own, readOnly);
    if (const char* home = std::getenv("HOME")) grant(std::string(home) + "/.terminfo", readOnly);
    if (const char* dirs = std::getenv("TERMINFO_DIRS")) {
        std::istringstream list{dirs};
        for (std::string dir; std::getline(list, dir, ':');)
            if (!dir.empty()) grant(dir, readOnly);
    }
    if (::syscall(SYS_landlock_restrict_self, closeRuleset.fd, 0) != 0) refuse("landlock", errno);
    return static_cast<int>(abi);
}

}  // namespace

Confined confineProcess(Landlock landlock)
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) refuse("PR_SET_DUMPABLE", errno);
    // Needed for both the filter and Landlock without privileges, and keeps
    // an exec from gaining any.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) refuse("PR_SET_NO_NEW_PRIVS", errno);
    Confined confined;
    if (landlock == Landlock::WhereAvailable) confined.landlockAbi = applyLandlock();
    installFilter();
    return confined;
}

}  // namespace grammatikus::confinement
