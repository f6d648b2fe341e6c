#include "survey/messages.hpp"

#include <cstdio>
#include <unistd.h>

#include "cli/standard_streams.hpp"

namespace survey {

namespace {

std::string clock(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char buffer[32];
    if (whole >= 3600) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", whole / 60, whole % 60);
    return buffer;
}

constexpr int barWidth = 30;

} // namespace

void StandardMessages::out(std::string_view text) {
    const int refused = cli::writeAll(STDOUT_FILENO, text);
    if (refusedOutput_ == 0) refusedOutput_ = refused;
}
void StandardMessages::err(std::string_view text) { cli::writeAll(STDERR_FILENO, text); }
bool StandardMessages::errIsTerminal() const { return ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(Messages& messages, std::string what, std::size_t total, bool quiet, std::size_t plainMinimum)
    : messages_(messages), what_(std::move(what)), total_(total), terminal_(messages.errIsTerminal()),
      shown_(!quiet && total > 0 && (terminal_ || total >= plainMinimum)), start_(std::chrono::steady_clock::now()),
      lastDraw_(start_ - std::chrono::seconds(1)) {}

void Progress::advance(std::size_t count) {
    done_ += count;
    if (!shown_) return;
    if (terminal_) {
        const auto now = std::chrono::steady_clock::now();
        if (done_ < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        draw();
        return;
    }
    while (nextPlainTenth_ <= 10 && done_ * 10 >= nextPlainTenth_ * total_) {
        const std::size_t shownCount = nextPlainTenth_ == 10 ? total_ : total_ * nextPlainTenth_ / 10;
        ++nextPlainTenth_;
        messages_.err("magsurvey: " + what_ + ": " + std::to_string(shownCount) + " of " + std::to_string(total_) + "\n");
    }
}

void Progress::draw() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fraction = total_ == 0 ? 1.0 : static_cast<double>(done_) / static_cast<double>(total_);
    const int filled = static_cast<int>(fraction * barWidth);
    std::string line = "\r" + what_ + " [";
    line.append(static_cast<std::size_t>(filled), '=');
    line.append(static_cast<std::size_t>(barWidth - filled), ' ');
    line.append("] " + std::to_string(done_) + "/" + std::to_string(total_) + " " + clock(elapsed));
    if (done_ > 0 && done_ < total_) line.append(", " + clock(elapsed / fraction - elapsed) + " left");
    line.append("   ");
    messages_.err(line);
}

void Progress::finish() {
    if (finished_) return;
    finished_ = true;
    if (!shown_ || !terminal_) return;
    draw();
    messages_.err("\n");
}

} // namespace survey
