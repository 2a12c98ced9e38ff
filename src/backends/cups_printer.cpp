#include "backends/cups_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "text/cp437.h"
#include "platform/waiter.h"
#include "printing/report.h"

namespace grammatikus {

namespace {

constexpr const char* jobTitle = "Grammatikus";

// libcups waits in slices of this length and asks us after each one whether
// to go on; short enough that a signal ends the wait at once.
constexpr double waitSliceSeconds = 0.1;

using SteadyClock = std::chrono::steady_clock;

// libcups and the two dozen libraries it pulls in (TLS, Kerberos, D-Bus...)
// cost a start-up of twice the time and memory of all the rest, for a
// report printed now and then. They are loaded at the first print.
struct Cups {
    decltype(&::cupsServer) server;
    decltype(&::ippPort) port;
    decltype(&::cupsEncryption) encryption;
    decltype(&::httpConnect2) connect;
    decltype(&::httpReconnect2) reconnect;
    decltype(&::httpSetTimeout) setTimeout;
    decltype(&::httpClose) close;
    decltype(&::cupsGetNamedDest) getNamedDest;
    decltype(&::cupsFreeDests) freeDests;
    decltype(&::cupsCreateJob) createJob;
    decltype(&::cupsLastError) lastError;
    decltype(&::cupsStartDocument) startDocument;
    decltype(&::cupsWriteRequestData) writeRequestData;
    decltype(&::cupsFinishDocument) finishDocument;
    decltype(&::cupsCancelJob2) cancelJob;
};

template <typename Function> bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Null when the library is not installed; loaded once, kept for the run.
const Cups* loadCups()
{
    static const std::optional<Cups> loaded = []() -> std::optional<Cups> {
        void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::nullopt;
        Cups cups{};
        const bool complete =
            find(library, "cupsServer", cups.server) && find(library, "ippPort", cups.port) &&
            find(library, "cupsEncryption", cups.encryption) && find(library, "httpConnect2", cups.connect) &&
            find(library, "httpReconnect2", cups.reconnect) && find(library, "httpSetTimeout", cups.setTimeout) &&
            find(library, "httpClose", cups.close) && find(library, "cupsGetNamedDest", cups.getNamedDest) &&
            find(library, "cupsFreeDests", cups.freeDests) && find(library, "cupsCreateJob", cups.createJob) &&
            find(library, "cupsLastError", cups.lastError) && find(library, "cupsStartDocument", cups.startDocument) &&
            find(library, "cupsWriteRequestData", cups.writeRequestData) &&
            find(library, "cupsFinishDocument", cups.finishDocument) && find(library, "cupsCancelJob2", cups.cancelJob);
        if (!complete) return std::nullopt;
        return cups;
    }();
    return loaded ? &*loaded : nullptr;
}

// How long the current call may still wait, and why a wait was given up.
struct WaitBudget {
    Waiter& waiter;
    SteadyClock::time_point deadline;
    bool timedOut = false;
};

// Called by libcups whenever a slice passes without an answer: 1 goes on
// waiting, 0 gives the call up.
extern "C" int keepWaiting(http_t* /*http*/, void* data)
{
    auto& budget = *static_cast<WaitBudget*>(data);
    if (budget.waiter.pendingTermination() != 0) return 0;
    if (SteadyClock::now() >= budget.deadline) {
        budget.timedOut = true;
        return 0;
    }
    return 1;
}

struct HttpCloser {
    const Cups* cups;
    void operator()(http_t* http) const { cups->close(http); }
};
struct DestFreer {
    const Cups* cups;
    void operator()(cups_dest_t* dest) const { cups->freeDests(1, dest); }
};

class Job {
public:
    Job(const Cups& cups, Waiter& waiter, double callTimeoutSeconds)
        : cups_(cups)
        , budget_{waiter, {}}
        , callTimeout_(
              std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(callTimeoutSeconds)))
        , http_(nullptr, HttpCloser{&cups})
        , dest_(nullptr, DestFreer{&cups})
    {
    }

    std::optional<std::string> run(const std::string& utf8)
    {
        if (auto failure = connect()) return failure;

        startCall();
        dest_.reset(cups_.getNamedDest(http_.get(), nullptr, nullptr));
        if (!dest_) {
            // A server that went away after the connection gives no default
            // either; that it is gone is what the pupil needs to hear.
            if (!budget_.timedOut && !stillAnswers()) return failed("Der Druckdienst ist nicht erreichbar.");
            return failed("Es ist kein Standarddrucker eingerichtet oder er ist unbekannt.");
        }

        startCall();
        const int jobId = cups_.createJob(http_.get(), dest_->name, jobTitle, 0, nullptr);
        if (jobId == 0) {
            if (cups_.lastError() == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) {
                return failed("Der Drucker nimmt zurzeit keine Aufträge an.");
            }
            return failed("Der Druckauftrag wurde abgelehnt.");
        }

        startCall();
        if (cups_.startDocument(http_.get(), dest_->name, jobId, jobTitle, CUPS_FORMAT_TEXT, 1) !=
            HTTP_STATUS_CONTINUE) {
            return failedAfterCreate(jobId);
        }
        startCall();
        if (cups_.writeRequestData(http_.get(), utf8.data(), utf8.size()) != HTTP_STATUS_CONTINUE) {
            return failedAfterCreate(jobId);
        }
        startCall();
        if (cups_.finishDocument(http_.get(), dest_->name) > IPP_STATUS_OK_CONFLICTING) {
            return failedAfterCreate(jobId);
        }
        // A stopped queue holds the job until it is started again: it is
        // accepted, and that is all a printer can promise.
        return std::nullopt;
    }

private:
    std::optional<std::string> connect()
    {
        // cups_.server() reads CUPS_SERVER and client.conf and sets the port
        // that cups_.port() gives, so it goes first.
        const char* server = cups_.server();
        const int port = cups_.port();
        // A time of 0 only sets the connection up; connecting follows in
        // slices so that a signal is seen between them.
        http_.reset(cups_.connect(server, port, nullptr, AF_UNSPEC, cups_.encryption(), 1, 0, nullptr));
        if (!http_) return std::string("Der Druckdienst ist nicht erreichbar.");
        cups_.setTimeout(http_.get(), waitSliceSeconds, keepWaiting, &budget_);
        startCall();
        const int sliceMs = static_cast<int>(waitSliceSeconds * 1000);
        for (;;) {
            budget_.waiter.checkTermination();
            const auto sliceStart = SteadyClock::now();
            if (cups_.reconnect(http_.get(), sliceMs, nullptr) == 0) return std::nullopt;
            // Refused or unreachable comes back before the slice is over;
            // only a connection still pending is worth another slice.
            const bool sliceUsedUp = SteadyClock::now() - sliceStart >= std::chrono::milliseconds(sliceMs);
            if (!sliceUsedUp) return std::string("Der Druckdienst ist nicht erreichbar.");
            if (SteadyClock::now() >= budget_.deadline) return std::string("Der Druckdienst antwortet nicht.");
        }
    }

    bool stillAnswers()
    {
        startCall();
        return cups_.reconnect(http_.get(), static_cast<int>(waitSliceSeconds * 1000), nullptr) == 0;
    }

    void startCall()
    {
        budget_.deadline = SteadyClock::now() + callTimeout_;
        budget_.timedOut = false;
    }

    // The step's own message, unless the wait was cut short: a signal ends
    // the program, a silent server is named as such.
    std::optional<std::string> failed(const char* stepMessage)
    {
        budget_.waiter.checkTermination();
        if (budget_.timedOut) return std::string("Der Druckdienst antwortet nicht.");
        return std::string(stepMessage);
    }

    std::optional<std::string> failedAfterCreate(int jobId)
    {
        auto failure = failed("Der Druckauftrag konnte nicht übertragen werden.");
        // A half-sent job would wait in the queue for nothing. Only when the
        // server still answers: a silent one would cost another time-out.
        if (!budget_.timedOut) {
            startCall();
            cups_.cancelJob(http_.get(), dest_->name, jobId, 0);
        }
        return failure;
    }

    const Cups& cups_;
    WaitBudget budget_;
    SteadyClock::duration callTimeout_;
    std::unique_ptr<http_t, HttpCloser> http_;
    std::unique_ptr<cups_dest_t, DestFreer> dest_;
};

}  // namespace

std::optional<std::string> CupsPrinter::print(const Cp437Text& job)
{
    const Cups* cups = loadCups();
    if (cups == nullptr) return std::string("Die Druckbibliothek (libcups) ist nicht installiert.");
    return Job(*cups, waiter_, callTimeoutSeconds_).run(paperText(job));
}

}  // namespace grammatikus
