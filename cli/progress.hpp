#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cli {

// Where progress goes: text for standard error, and whether standard error is a terminal.
struct ProgressSink {
    std::function<void(std::string_view)> write;
    bool terminal = false;
};

// One line of a terminal redrawn in place. A text shorter than the one on the screen blanks the
// rest, so that no tail of an earlier, longer text stays behind it.
class TerminalLine {
public:
    explicit TerminalLine(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
    void show(std::string_view text);
    // Leaves the text shown and moves on to the next line.
    void end();

private:
    std::function<void(std::string_view)> write_;
    std::size_t shownWidth_ = 0;
};

// Progress of `total` items on standard error: on a terminal a bar redrawn in place (done /
// total, elapsed, estimate left); otherwise a plain line "program: what: done of total" at every
// tenth of the work, and only for work of at least `plainMinimum` items. Quiet shows nothing.
class Progress {
public:
    Progress(ProgressSink sink, std::string program, std::string what, std::size_t total, bool quiet,
             std::size_t plainMinimum = 20);
    void advance(std::size_t count = 1);
    // Sets the items done in all, for work that knows its count rather than its steps.
    void reach(std::size_t done);
    void finish(); // shows the end state and ends the bar's line

private:
    void draw();
    ProgressSink sink_;
    TerminalLine line_;
    std::string program_;
    std::string what_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_;
    std::size_t nextPlainTenth_ = 1;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool finished_ = false;
};

} // namespace cli
