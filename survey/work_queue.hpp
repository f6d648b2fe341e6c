#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace survey {

// Threads that take the tasks posted to them in turn, while the posting thread goes on with its
// own work. SIGINT and SIGTERM stay blocked in them, so that those signals reach the thread that
// made the queue (and end its wait for a child). A task must not raise.
class WorkQueue {
public:
    explicit WorkQueue(unsigned threads);
    // Finishes every posted task, then ends the threads.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> task);
    // Returns when every task posted so far has ended.
    void finish();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace survey
