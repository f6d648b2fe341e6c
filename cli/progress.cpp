/*
 * Turns a running count of done items into output through the sink. The constructor settles once
 * whether anything is shown; after that each new count goes through reach(), which redraws the bar
 * or writes plain lines. finish() draws the last state, which the 100 ms limit on redraws may have
 * held back.
 */
#include "cli/progress.hpp"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

// Rounds to the nearest second: 59.6 gives "1:00", 3600 gives "1:00:00".
std::string clock(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char buffer[32];
    if (whole >= 3600) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", whole / 60, whole % 60);
    return buffer;
}

constexpr int barWidth = 30;

} // namespace

void TerminalLine::show(std::string_view text) {
    std::string line = "\r";
    line.append(text);
    if (text.size() < shownWidth_) line.append(shownWidth_ - text.size(), ' ');
    shownWidth_ = std::max(shownWidth_, text.size());
    write_(line);
}

void TerminalLine::end() {
    write_("\n");
    shownWidth_ = 0;
}

// A total above 0 keeps the divisions in draw() defined. lastDraw_ lies a second back, so the
// first reach() draws at once.
Progress::Progress(ProgressSink sink, std::string program, std::string what, std::size_t total, bool quiet,
                   std::size_t plainMinimum)
    : sink_(std::move(sink)), line_(sink_.write), program_(std::move(program)), what_(std::move(what)), total_(total),
      shown_(!quiet && sink_.write && total > 0 && (sink_.terminal || total >= plainMinimum)),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_ - std::chrono::seconds(1)) {}

void Progress::advance(std::size_t count) { reach(done_ + count); }

void Progress::reach(std::size_t done) {
    done_ = done;
    if (!shown_) return;
    if (sink_.terminal) {
        const auto now = std::chrono::steady_clock::now();
        if (done_ < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        draw();
        return;
    }
    // One call can pass several tenths: of 40 items, a first reach(12) writes the lines for 4, 8
    // and 12.
    while (nextPlainTenth_ <= 10 && done_ * 10 >= nextPlainTenth_ * total_) {
        const std::size_t shownCount = nextPlainTenth_ == 10 ? total_ : total_ * nextPlainTenth_ / 10;
        ++nextPlainTenth_;
        sink_.write(program_ + ": " + what_ + ": " + std::to_string(shownCount) + " of " + std::to_string(total_) + "\n");
    }
}

void Progress::draw() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // A count past the total is held to a full bar; otherwise barWidth - filled would turn
    // negative.
    const double fraction = std::min(1.0, static_cast<double>(done_) / static_cast<double>(total_));
    const int filled = static_cast<int>(fraction * barWidth);
    std::string text = what_ + " [";
    text.append(static_cast<std::size_t>(filled), '=');
    text.append(static_cast<std::size_t>(barWidth - filled), ' ');
    text.append("] " + std::to_string(done_) + "/" + std::to_string(total_) + " " + clock(elapsed));
    // Ten seconds for a quarter of the work give 10 / 0.25 - 10 = 30 seconds left.
    if (done_ > 0 && done_ < total_) text.append(", " + clock(elapsed / fraction - elapsed) + " left");
    line_.show(text);
}

void Progress::finish() {
    if (finished_) return;
    finished_ = true;
    if (!shown_ || !sink_.terminal) return;
    draw();
    line_.end();
}

} // namespace cli
