#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "driver/screening.hpp"

namespace driver {

// One span's solution lines, rendered a piece at a time by any thread and written in order by
// one. Pieces wait in a ring of a few slots, so the text held at once stays small however long
// the span; a renderer that finds the ring full goes and does other work instead of waiting.
class SpanLines {
public:
    // The rows of `kept`, in pieces of `linesPerPiece` lines. Once written, they are let go of.
    SpanLines(KeptRows& kept, std::size_t linesPerPiece, std::size_t ringSlots);
    // The pieces of `rows` lines.
    static std::size_t pieces(std::size_t rows, std::size_t linesPerPiece) {
        const std::size_t lines = linesPerPiece > 0 ? linesPerPiece : 1;
        return (rows + lines - 1) / lines;
    }
    SpanLines(const SpanLines&) = delete;
    SpanLines& operator=(const SpanLines&) = delete;

    // Renders the next piece nobody has taken, if the ring has room for it. False when every piece
    // is taken, the ring is full or the writing has stopped.
    bool renderNext();
    // Waits until the ring has room for a piece nobody has taken. False when there is none left to
    // take or the writing has stopped.
    bool awaitRoom();
    // Renders and awaits pieces until none is left to take: the whole share of a thread that has
    // nothing else to do.
    void renderAll();
    // Work done beside the writing keeps pace with it: share `share` of `shares` may start once
    // the written part of the lines has caught up with it, `lead` shares ahead. Waits until it
    // may start (true) or until there is a piece to render first (false). So a writer slower
    // than the fitting holds back the fitting rather than letting the rows of two spans pile up.
    bool waitToStart(std::size_t share, std::size_t shares, std::size_t lead);
    // Whether every piece has been written.
    bool allWritten();
    // The writer is done with the lines, whether it wrote every piece or failed on the way (also
    // before its first piece, at the span's count line): from here on no thread waits for it,
    // and no piece is rendered any more.
    void writerDone() { stop(nullptr); }
    // Whether the lines stopped before every piece was written (a write or a render failed): the
    // run ends with that failure, so the work beside the writing can stop.
    bool writingFailed();

    // Hands every piece, in order, to `write`, rendering pieces itself while it waits for the one
    // that is due, and then lets go of the rendered text. A failure of `write` or of a render
    // stops the rendering and is thrown here.
    void writeAll(const std::function<void(std::string_view)>& write);

private:
    // Each slot on cache lines of its own: renderers append to theirs side by side.
    struct alignas(64) Slot {
        std::string text;
        std::size_t piece = 0; // the piece the text holds, once `filled`
        bool filled = false;
    };
    bool hasRoom() const { return next_ < pieces_ && next_ < written_ + slotCount_; }
    void stop(std::exception_ptr failure);

    KeptRows& kept_;
    std::size_t linesPerPiece_;
    std::size_t pieces_;
    std::size_t slotCount_;
    std::unique_ptr<Slot[]> slots_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;    // pieces taken by a renderer
    std::size_t written_ = 0; // pieces handed to `write`
    std::size_t renderingAll_ = 0; // threads in renderAll
    bool stopped_ = false;
    std::exception_ptr failure_;
};

} // namespace driver
