#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace survey {

// Results numbered 0 .. count - 1, made by several threads in any order and read in order by a
// fixed number of readers, each of which sees every result. At most `capacity` results are held
// at once: a maker waits for room before it takes the next number, so the memory is that of a
// few results however many there are. Once stopped (a failure, or `stopAsked` answering true,
// which is asked while anyone waits), every wait returns at once.
template <class T>
class OrderedResults {
public:
    OrderedResults(std::size_t count, std::size_t readers, std::size_t capacity, std::function<bool()> stopAsked = {})
        : count_(count), capacity_(std::max<std::size_t>(capacity, 1)), slots_(capacity_), filled_(capacity_, none),
          next_(readers, 0), held_(readers, none), stopAsked_(std::move(stopAsked)) {}

    // The next number to make, once there is room for it; none when every number is taken or the
    // results were stopped.
    std::optional<std::size_t> take() {
        std::unique_lock lock(mutex_);
        waitUntil(lock, [&] { return taken_ >= count_ || taken_ < oldestHeld() + capacity_; });
        if (stopped_ || taken_ >= count_) return std::nullopt;
        return taken_++;
    }

    // Hands over result i, a number take() gave.
    void put(std::size_t i, T result) {
        {
            const std::lock_guard lock(mutex_);
            slots_[i % capacity_] = std::move(result);
            filled_[i % capacity_] = i;
        }
        changed_.notify_all();
    }

    // Reader r's next result, in order, once it is there; the one it read before is let go.
    // nullptr after the last one, or when the results were stopped.
    T* next(std::size_t reader) {
        std::unique_lock lock(mutex_);
        release(reader);
        std::size_t& at = next_[reader];
        waitUntil(lock, [&] { return at >= count_ || filled_[at % capacity_] == at; });
        if (stopped_ || at >= count_) return nullptr;
        held_[reader] = at;
        return &*slots_[at++ % capacity_];
    }

    // Reader r reads no further: what it holds is let go, and it keeps no one waiting.
    void leave(std::size_t reader) {
        const std::lock_guard lock(mutex_);
        release(reader);
        next_[reader] = count_;
        freeReleased();
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    bool stopped() const {
        const std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The first number some reader still needs.
    std::size_t oldestHeld() const {
        std::size_t oldest = count_;
        for (std::size_t r = 0; r < next_.size(); ++r) oldest = std::min(oldest, held_[r] != none ? held_[r] : next_[r]);
        return oldest;
    }

    void release(std::size_t reader) {
        if (held_[reader] == none) return;
        held_[reader] = none;
        freeReleased();
        changed_.notify_all();
    }

    // Results every reader has let go are freed now, not when their slot is used again.
    void freeReleased() {
        for (const std::size_t oldest = oldestHeld(); freed_ < oldest && freed_ < taken_; ++freed_) {
            if (filled_[freed_ % capacity_] == freed_) slots_[freed_ % capacity_].reset();
        }
    }

    template <class Ready>
    void waitUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!stopped_ && !ready()) {
            if (changed_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout && stopAsked_ &&
                stopAsked_()) {
                stopped_ = true;
                changed_.notify_all();
            }
        }
    }

    const std::size_t count_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<T>> slots_;
    std::vector<std::size_t> filled_; // the number each slot holds; none at first
    std::vector<std::size_t> next_;   // each reader's next number
    std::vector<std::size_t> held_;   // the number each reader holds; none
    std::size_t taken_ = 0;
    std::size_t freed_ = 0;
    bool stopped_ = false;
    std::function<bool()> stopAsked_;
};

} // namespace survey
