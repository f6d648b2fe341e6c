/*
 * Runs posted tasks on threads that share one deque under one mutex. A task goes in at the back,
 * wakes one thread through wake_, and is run with the mutex released; the thread that ends the
 * last one signals idle_, on which finish waits.
 */
#include "survey/work_queue.hpp"

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <system_error>

namespace survey {

WorkQueue::WorkQueue(unsigned threads) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t old;
    // New threads take the mask of the thread that starts them.
    ::pthread_sigmask(SIG_BLOCK, &stops, &old);
    try {
        // At least one thread is started even for 0, as otherwise finish would wait for ever on a
        // posted task.
        for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started do the work.
        if (threads_.empty()) {
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
            throw;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

WorkQueue::~WorkQueue() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkQueue::post(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkQueue::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && busy_ == 0; });
}

void WorkQueue::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return; // stopping, with nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Counted before the mutex is released, so that finish cannot see an empty deque and no
        // busy thread while this task still runs.
        ++busy_;
        lock.unlock();
        task();
        lock.lock();
        --busy_;
        if (tasks_.empty() && busy_ == 0) idle_.notify_all();
    }
}

} // namespace survey
