#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "files/units.hpp"

namespace files {

// The characters of the deck, read forwards through one large buffer. Line ends arrive as LF
// alone: a CR ends its line and hides everything up to and including the next LF. NUL and
// Ctrl-Z bytes that run to the very end of the deck are not data; elsewhere they are ordinary
// characters and arrive as NUL.
class DeckInput {
public:
    static constexpr int end = -1;

    explicit DeckInput(std::size_t capacity = std::size_t{1} << 16) : buffer_(capacity) {}

    void attach(Channel& channel) { channel_ = &channel; }

    // The next character, or `end` once the deck is exhausted. Does not consume it.
    int peek() {
        if (padding_ == 0 && next_ < limit_) {
            const auto c = static_cast<unsigned char>(buffer_[next_]);
            if (c != 0 && c != ctrlZ && c != '\r') return c;
        }
        return peekSlow();
    }
    // Consumes the character that peek() returned (which must not have been `end`).
    void advance() {
        if (padding_ > 0) {
            --padding_;
            return;
        }
        if (buffer_[next_++] == '\r') hideThroughLineFeed();
    }
    // Consumes the rest of the current line and its line end.
    void skipLine();

    // The bytes read ahead and not consumed yet, as they stand in the buffer (CR, NUL and Ctrl-Z
    // included, untranslated); empty when none are at hand. For readers that take plain text
    // straight from the buffer.
    std::string_view buffered() const {
        if (padding_ > 0) return {};
        return {buffer_.data() + next_, limit_ - next_};
    }
    // Consumes `count` bytes of buffered(), which must hold no CR, NUL or Ctrl-Z among them.
    void consume(std::size_t count) { next_ += count; }
    // Keeps buffered() and reads more after it, for a reader that needs to see a whole line.
    // False when nothing more came: at the end of the deck, with the buffer full, or while a
    // run of NUL / Ctrl-Z bytes is being handed out.
    bool readAhead();
    // A buffer of `capacity` bytes from here on (at least what is read ahead and not consumed).
    void setCapacity(std::size_t capacity);

private:
    static constexpr unsigned char ctrlZ = 26;
    static bool isPadding(char c) { return c == 0 || static_cast<unsigned char>(c) == ctrlZ; }

    int peekSlow();
    bool refill();
    void hideThroughLineFeed();

    Channel* channel_ = nullptr;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
    std::size_t limit_ = 0;
    bool ended_ = false;
    // NUL / Ctrl-Z bytes already taken from the buffer that turned out to be data, still to be
    // handed out (as NUL) before the byte at next_.
    std::size_t padding_ = 0;
};

} // namespace files
