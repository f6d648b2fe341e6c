/*
 * Turns the channel's bytes into the deck's characters. The unread bytes lie from next_ to limit_;
 * refill replaces them once used up, while readAhead and setCapacity keep them. A pending padding_
 * run comes before the byte at next_. After a read of zero bytes ended_ stays set and the channel
 * is not read again.
 */
#include "files/deck_input.hpp"

#include <algorithm>
#include <cstring>

namespace files {

bool DeckInput::refill() {
    if (ended_) return false;
    next_ = 0;
    limit_ = channel_->read(buffer_.data(), buffer_.size());
    if (limit_ == 0) ended_ = true;
    return limit_ > 0;
}

bool DeckInput::readAhead() {
    if (padding_ > 0 || ended_ || channel_ == nullptr) return false;
    const std::size_t kept = limit_ - next_;
    // With no room left the read would ask for zero bytes, and its zero count would be taken for
    // the end of the deck.
    if (kept == buffer_.size()) return false;
    std::memmove(buffer_.data(), buffer_.data() + next_, kept);
    next_ = 0;
    limit_ = kept;
    const std::size_t count = channel_->read(buffer_.data() + kept, buffer_.size() - kept);
    if (count == 0) {
        ended_ = true;
        return false;
    }
    limit_ += count;
    return true;
}

void DeckInput::setCapacity(std::size_t capacity) {
    const std::size_t kept = limit_ - next_;
    std::vector<char> buffer(std::max({capacity, kept, std::size_t{1}}));
    std::memcpy(buffer.data(), buffer_.data() + next_, kept);
    buffer_.swap(buffer);
    next_ = 0;
    limit_ = kept;
}

int DeckInput::peekSlow() {
    if (padding_ > 0) return 0;
    if (next_ == limit_ && !refill()) return end;
    const char c = buffer_[next_];
    // The CR stays in the buffer, because advance must still see it to hide the bytes through the
    // next LF.
    if (c == '\r') return '\n';
    if (!isPadding(c)) return static_cast<unsigned char>(c);
    // A run of NUL / Ctrl-Z: data only if something else follows it. The run may be longer than
    // the buffer, so it is counted rather than kept.
    std::size_t run = 0;
    for (;;) {
        while (next_ < limit_ && isPadding(buffer_[next_])) {
            ++next_;
            ++run;
        }
        if (next_ < limit_) break;
        if (!refill()) return end;
    }
    // Three NULs before an A give padding_ = 3: peek returns 0 until three advances have used them
    // up, then the A.
    padding_ = run;
    return 0;
}

void DeckInput::hideThroughLineFeed() {
    for (;;) {
        const void* lineFeed = std::memchr(buffer_.data() + next_, '\n', limit_ - next_);
        if (lineFeed != nullptr) {
            next_ = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer_.data()) + 1;
            return;
        }
        next_ = limit_;
        if (!refill()) return;
    }
}

void DeckInput::skipLine() {
    for (int c = peek(); c != end; c = peek()) {
        advance();
        if (c == '\n') return;
    }
}

} // namespace files
