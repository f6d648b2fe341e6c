#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "driver/model_block.hpp"
#include "driver/session.hpp"
#include "driver/window_fit.hpp"

namespace driver {

// Fits the first span's windows on the pool's threads while the profile is still being read:
// a share starts once every point of its windows has been read. What it gives is joined with
// the rest of the span afterwards (fitSpan), so a deck that turns out to be faulty further on
// loses nothing but the work, and every pause still comes in window order after the reading.
template <class Model>
class FitAlongReading final : public ProfileWatcher {
public:
    FitAlongReading(Session& session, const ModelBlock& block) : session_(session), block_(block) {}

    void profileRead(const double* positions, const double* fieldValues, std::size_t points) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ended_) return;
            if (!started_ && !start()) {
                ended_ = true;
            } else {
                profile_ = {positions, fieldValues, static_cast<std::int64_t>(points)};
            }
        }
        changed_.notify_all();
    }

    void readingAlongEnds() override {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return active_ == 0; });
    }

    void runAlongside(std::size_t count, const std::function<void(std::size_t)>& task) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &task;
            jobTasks_ = count;
            jobNext_ = 0;
            jobLeft_ = count;
            jobPosted_.store(count > 0, std::memory_order_release);
        }
        changed_.notify_all();
        while (takeJobTask(std::unique_lock<std::mutex>(mutex_))) {
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return jobLeft_ == 0; });
        job_ = nullptr;
    }

    // A pool thread's part: tasks of the reading first, and shares as the points come, until
    // the reading along ends.
    void work() {
        DetachedConsole detached;
        for (;;) {
            ShareResult* result = nullptr;
            std::int64_t begin = 0;
            ProfileView profile{};
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return ended_ || jobWaiting() || (started_ && available()); });
                if (jobWaiting()) {
                    takeJobTask(std::move(lock));
                    continue;
                }
                if (ended_) return;
                begin = fitted_.windows;
                fitted_.windows += windowsPerShare;
                result = &fitted_.results.emplace_back();
                profile = profile_;
                ++active_;
            }
            try {
                // The reading waits for its tasks, and the shares for the reading.
                const auto readingFirst = [&] {
                    while (jobPosted_.load(std::memory_order_acquire) && takeJobTask(std::unique_lock<std::mutex>(mutex_))) {
                    }
                };
                fitShare<Model>(profile, span_, begin, begin + windowsPerShare, block_, detached, &detached,
                                tol_, *result, readingFirst, windowsBetweenReadingTasks);
            } catch (...) {
                finishShare(true);
                throw;
            }
            finishShare(false);
        }
    }

    // The shares fitted; the reading along has ended.
    FittedShares& fitted() { return fitted_; }
    std::int32_t span() const { return span_; }
    bool started() const { return started_; }

private:
    static constexpr std::int64_t windowsPerShare = 4096;
    // A share looks for the reading's tasks this often (a few tens of microseconds of fitting).
    static constexpr std::int64_t windowsBetweenReadingTasks = 512;

    // The first span and tolerance, read before the profile; false when there is no span to fit.
    bool start() {
        if (session_.spanCount() < 1) return false;
        try {
            span_ = session_.span(0);
        } catch (const files::RunError&) {
            return false; // raised again in its place, after the reading
        }
        tol_ = session_.tolerance();
        started_ = true;
        return true;
    }

    bool available() const {
        const std::int64_t lastPoint = fitted_.windows + windowsPerShare - 1 +
                                       static_cast<std::int64_t>(Model::pointsPerWindow - 1) * span_;
        return lastPoint < profile_.points;
    }

    bool jobWaiting() const { return job_ != nullptr && jobNext_ < jobTasks_; }

    // Runs the next task of the reading's job, if any is left; the lock is let go meanwhile.
    bool takeJobTask(std::unique_lock<std::mutex> lock) {
        if (!jobWaiting()) return false;
        const std::size_t task = jobNext_++;
        if (jobNext_ == jobTasks_) jobPosted_.store(false, std::memory_order_relaxed);
        const std::function<void(std::size_t)>& job = *job_;
        lock.unlock();
        job(task);
        lock.lock();
        if (--jobLeft_ == 0) {
            lock.unlock();
            changed_.notify_all();
        }
        return true;
    }

    void finishShare(bool failed) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --active_;
            if (failed) ended_ = true;
        }
        changed_.notify_all();
    }

    Session& session_;
    const ModelBlock& block_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool ended_ = false;
    std::size_t active_ = 0;
    std::int32_t span_ = 0;
    double tol_ = 0.0;
    ProfileView profile_{};
    FittedShares fitted_;
    // The reading's tasks (runAlongside), handed out in order.
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t jobTasks_ = 0;
    std::size_t jobNext_ = 0;
    std::size_t jobLeft_ = 0;
    // Whether tasks of the job wait to be taken, for the shares to look at without the lock.
    std::atomic<bool> jobPosted_{false};
};

} // namespace driver
