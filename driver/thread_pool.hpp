#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace driver {

// Threads started once for the whole run and handed one batch of tasks after another. The
// calling thread takes tasks too, so a pool of size 1 starts no thread at all.
class ThreadPool {
public:
    // Up to `threads` threads in all, the caller included; fewer when the system gives no more.
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Threads that take tasks, the caller included.
    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Runs task(0) ... task(count - 1), each once, spread over the threads, and returns when all
    // have finished. The first exception a task throws is thrown here, after the others ended.
    // `callerFirst`, when given, runs on the calling thread while the others start on the tasks;
    // its exception is thrown in preference, also only once every task has ended.
    void run(std::size_t count, const std::function<void(std::size_t)>& task,
             const std::function<void()>& callerFirst = {});

private:
    void work();
    void takeTasks(const std::function<void(std::size_t)>& task, std::size_t count);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t generation_ = 0;
    std::size_t checkedIn_ = 0; // workers done with the current batch
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

} // namespace driver
