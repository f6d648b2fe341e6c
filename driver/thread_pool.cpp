/*
 * Runs batches of indexed tasks on long-lived workers and the calling thread. run publishes a
 * batch under the mutex and raises the generation, which wakes the workers; all threads then claim
 * indices from one atomic counter until it passes the count. Each worker checks in afterwards, and
 * run returns or throws only when all have done so, since the batch refers to the caller's task by
 * pointer.
 */
#include "driver/thread_pool.hpp"

#include <system_error>

namespace driver {

ThreadPool::ThreadPool(unsigned threads) {
    // Counting starts at 1 because the caller is one of the threads, so 0 or 1 starts no worker.
    for (unsigned i = 1; i < threads; ++i) {
        try {
            workers_.emplace_back(&ThreadPool::work, this);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones started do the work
        }
    }
}

ThreadPool::~ThreadPool() {
    {
        // Setting the flag under the mutex keeps a worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::takeTasks(const std::function<void(std::size_t)>& task, std::size_t count) {
    for (;;) {
        // Each claim yields a different index, which is all the counter has to guarantee; the
        // batch itself is published through the mutex. With count 3, claims 0, 1 and 2 run and
        // later ones end their thread's loop.
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        try {
            task(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
    }
}

void ThreadPool::work() {
    std::size_t seen = 0;
    for (;;) {
        const std::function<void(std::size_t)>* task = nullptr;
        std::size_t count = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations rather than relying on the notification lets a worker that
            // starts late, or is still checking in, find the new batch, and sends it back to sleep
            // after a spurious wake-up.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            task = task_;
            count = count_;
        }
        takeTasks(*task, count);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++checkedIn_;
        }
        finished_.notify_one();
    }
}

void ThreadPool::run(std::size_t count, const std::function<void(std::size_t)>& task,
                     const std::function<void()>& callerFirst) {
    // Without workers the tasks run here in index order, and no shared state is touched.
    if (workers_.empty() || count == 0) {
        if (callerFirst) callerFirst();
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        count_ = count;
        // Resetting the counter is possible because the previous run waited for all check-ins, so
        // no worker is still claiming from it.
        next_.store(0, std::memory_order_relaxed);
        failure_ = nullptr;
        checkedIn_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    std::exception_ptr callerFailure;
    if (callerFirst) {
        try {
            callerFirst();
        } catch (...) {
            // The exception is held back because workers may still be using `task`, which has to
            // outlive the batch.
            callerFailure = std::current_exception();
        }
    }
    takeTasks(task, count);
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Every worker checks in for every batch, so none is still looking at this one later.
        finished_.wait(lock, [&] { return checkedIn_ == workers_.size(); });
        failure = failure_;
        task_ = nullptr;
    }
    if (callerFailure) std::rethrow_exception(callerFailure);
    if (failure) std::rethrow_exception(failure);
}

} // namespace driver
