#include "driver/span_lines.hpp"

#include <algorithm>

#include "files/report_writer.hpp"

namespace driver {

SpanLines::SpanLines(KeptRows& kept, std::size_t linesPerPiece, std::size_t ringSlots)
    : kept_(kept), linesPerPiece_(std::max<std::size_t>(linesPerPiece, 1)),
      pieces_(pieces(kept.rows(), linesPerPiece_)), slotCount_(std::max<std::size_t>(ringSlots, 1)),
      slots_(std::make_unique<Slot[]>(slotCount_)) {}

bool SpanLines::renderNext() {
    std::size_t piece = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || !hasRoom()) return false;
        piece = next_++;
    }
    // The slot is this thread's alone until it is marked filled: the writer is done with the
    // piece it held before, since the ring had room.
    Slot& slot = slots_[piece % slotCount_];
    try {
        slot.text.clear();
        const std::size_t begin = piece * linesPerPiece_;
        const std::size_t end = std::min(kept_.rows(), begin + linesPerPiece_);
        const auto valuesPerRow = static_cast<int>(kept_.stride());
        // Room for the piece and no more: grown by doubling, a piece just over 64 KiB took 128.
        slot.text.reserve((end - begin) * files::ReportWriter::solutionLineBytes(valuesPerRow));
        kept_.forEachRow(begin, end, [&](const double* row) {
            files::ReportWriter::appendSolutionLine(slot.text, row, valuesPerRow);
        });
    } catch (...) {
        stop(std::current_exception());
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.piece = piece;
        slot.filled = true;
    }
    changed_.notify_all();
    return true;
}

bool SpanLines::awaitRoom() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_ >= pieces_ || hasRoom(); });
    return !stopped_ && hasRoom();
}

void SpanLines::renderAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++renderingAll_;
    }
    while (renderNext() || awaitRoom()) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --renderingAll_;
}

bool SpanLines::waitToStart(std::size_t share, std::size_t shares, std::size_t lead) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopped_ || written_ >= pieces_ || share < lead || written_ * shares >= (share - lead) * pieces_) return true;
        if (hasRoom()) return false;
        changed_.wait(lock);
    }
}

bool SpanLines::allWritten() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_ >= pieces_;
}

bool SpanLines::writingFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_ && written_ < pieces_;
}

void SpanLines::writeAll(const std::function<void(std::string_view)>& write) {
    try {
        for (std::size_t due = 0; due < pieces_; ++due) {
            Slot& slot = slots_[due % slotCount_];
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    if (failure_) std::rethrow_exception(failure_);
                    if (slot.filled && slot.piece == due) break;
                    // While the piece due is rendered elsewhere, the writer renders a later one
                    // rather than wait, unless other threads do nothing but render: then the
                    // writing is what the rendering waits for.
                    if (next_ <= due || (hasRoom() && renderingAll_ == 0)) {
                        lock.unlock();
                        renderNext();
                        continue;
                    }
                    changed_.wait(lock, [&] { return failure_ || (slot.filled && slot.piece == due); });
                    if (failure_) std::rethrow_exception(failure_);
                    break;
                }
            }
            write(slot.text);
            // Rows of written pieces only: no renderer reads them again.
            kept_.releaseBefore((due + 1) * linesPerPiece_);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.filled = false;
                ++written_;
            }
            changed_.notify_all();
        }
    } catch (...) {
        stop(nullptr);
        throw;
    }
    // Every piece is written, so no renderer touches the slots again.
    for (std::size_t i = 0; i < slotCount_; ++i) std::string().swap(slots_[i].text);
}

void SpanLines::stop(std::exception_ptr failure) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        if (failure && !failure_) failure_ = failure;
    }
    changed_.notify_all();
}

} // namespace driver
