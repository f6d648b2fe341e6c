#pragma once

#include <csignal>
#include <stdexcept>
#include <string>

namespace survey {

// Catches SIGINT and SIGTERM while it lives, so that a command stopped by the user can end its
// children and remove its temporary files instead of dying with them in place; restores the
// old handlers after; one made while another lives keeps the stop already asked for.
// `restart`: whether interrupted system calls resume (false lets a wait for
// a child return on the signal).
class StopSignals {
public:
    explicit StopSignals(bool restart);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop was asked for since the object was made.
    static bool requested();
    // "SIGINT" or "SIGTERM": the signal that asked for it.
    static std::string signalName();

private:
    struct sigaction oldInterrupt_ {};
    struct sigaction oldTerminate_ {};
};

// Raised where a stopped command leaves its work; what it staged is removed as it unwinds.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("stopped by " + StopSignals::signalName()) {}
};

// Raises Stopped when a stop was asked for.
inline void stopIfAsked() {
    if (StopSignals::requested()) throw Stopped();
}

} // namespace survey
