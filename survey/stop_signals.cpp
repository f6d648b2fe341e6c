#include "survey/stop_signals.hpp"

namespace survey {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
extern "C" void requestStop(int signal) { stopSignal = signal; }
// Objects alive at once: `all` holds one across its commands, so that a signal between two of
// them is not lost, and each command's own one keeps what came before.
int depth = 0;

} // namespace

StopSignals::StopSignals(bool restart) {
    if (depth++ == 0) stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    ::sigaction(SIGINT, &action, &oldInterrupt_);
    ::sigaction(SIGTERM, &action, &oldTerminate_);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &oldInterrupt_, nullptr);
    ::sigaction(SIGTERM, &oldTerminate_, nullptr);
    --depth;
}

bool StopSignals::requested() { return stopSignal != 0; }

std::string StopSignals::signalName() { return stopSignal == SIGINT ? "SIGINT" : "SIGTERM"; }

} // namespace survey
