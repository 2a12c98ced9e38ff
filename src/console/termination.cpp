#include "console/termination.h"

#include <csignal>
#include <initializer_list>

namespace grammatikus {

namespace {

// The one piece of process-wide state: a signal handler can do nothing else.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void noteSignal(int signal)
{
    pendingSignal = signal;
}

}  // namespace

void installTerminationHandlers()
{
    struct sigaction action { };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and sees the flag
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signal, &action, nullptr);
}

int pendingTerminationSignal()
{
    return pendingSignal;
}

void checkTermination()
{
    if (pendingSignal != 0) throw TerminationRequest{pendingSignal};
}

}  // namespace grammatikus
