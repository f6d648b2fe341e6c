#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "survey/ordered_results.hpp"

namespace survey {
namespace {

// A result that counts how many of its kind are alive.
class Counted {
public:
    Counted(std::size_t value, std::atomic<int>& alive, std::atomic<int>& most) : value_(value), alive_(&alive) {
        const int now = ++alive;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
    }
    Counted(Counted&& other) noexcept : value_(other.value_), alive_(std::exchange(other.alive_, nullptr)) {}
    Counted& operator=(Counted&& other) noexcept {
        if (alive_ != nullptr) --*alive_;
        value_ = other.value_;
        alive_ = std::exchange(other.alive_, nullptr);
        return *this;
    }
    ~Counted() {
        if (alive_ != nullptr) --*alive_;
    }
    std::size_t value() const { return value_; }

private:
    std::size_t value_;
    std::atomic<int>* alive_;
};

// Makers on several threads, readers that each see every result in order, and never more results
// alive than the capacity, whatever the number of makers and readers.
TEST(OrderedResults, EveryReaderSeesEveryResultInOrderWithinTheCapacity) {
    struct Case {
        std::size_t count, readers, capacity, makers;
    };
    for (const Case c : {Case{200, 1, 1, 1}, Case{500, 3, 4, 6}, Case{50, 2, 100, 3}, Case{0, 2, 3, 2}}) {
        std::atomic<int> alive{0}, most{0};
        OrderedResults<Counted> results(c.count, c.readers, c.capacity);
        std::vector<std::vector<std::size_t>> seen(c.readers);
        std::vector<std::thread> threads;
        for (std::size_t m = 0; m < c.makers; ++m) {
            threads.emplace_back([&] {
                while (const auto i = results.take()) results.put(*i, Counted(*i, alive, most));
            });
        }
        for (std::size_t r = 0; r < c.readers; ++r) {
            threads.emplace_back([&, r] {
                while (const Counted* result = results.next(r)) seen[r].push_back(result->value());
                results.leave(r);
            });
        }
        for (std::thread& thread : threads) thread.join();
        std::vector<std::size_t> all(c.count);
        for (std::size_t i = 0; i < c.count; ++i) all[i] = i;
        for (std::size_t r = 0; r < c.readers; ++r) EXPECT_EQ(seen[r], all) << "reader " << r << " of " << c.readers;
        EXPECT_LE(most.load(), static_cast<int>(c.capacity)) << c.count << " results, capacity " << c.capacity;
        EXPECT_EQ(alive.load(), 0);
    }
}

// A stop, asked for or seen through the question the results were made with, ends every wait:
// a maker waiting for room and a reader waiting for a result that never comes.
TEST(OrderedResults, AStopEndsEveryWait) {
    for (const bool asked : {false, true}) {
        std::atomic<bool> stopAsked{false};
        OrderedResults<std::string> results(10, 2, 1, [&] { return stopAsked.load(); });
        const auto first = results.take();
        ASSERT_TRUE(first);
        results.put(*first, "first");
        std::optional<std::size_t> taken = 0;
        std::thread maker([&] { taken = results.take(); }); // no room: reader 1 has not read
        const std::string* read = nullptr;
        std::thread reader([&] { read = results.next(0) ? results.next(0) : nullptr; }); // the second never comes
        if (asked) stopAsked = true;
        else results.stop();
        maker.join();
        reader.join();
        EXPECT_FALSE(taken) << (asked ? "asked" : "stopped");
        EXPECT_EQ(read, nullptr);
        EXPECT_TRUE(results.stopped());
    }
}

} // namespace
} // namespace survey
