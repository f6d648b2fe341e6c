#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "files/units.hpp"

namespace files {

// One target of a list-directed read: a 32-bit integer or a double.
class ListItem {
public:
    ListItem(std::int32_t& target) : integer_(&target) {}
    ListItem(double& target) : real_(&target) {}
    std::int32_t* integer() const { return integer_; }
    double* real() const { return real_; }

private:
    std::int32_t* integer_ = nullptr;
    double* real_ = nullptr;
};

// Free-form reader of the input deck, unit 1. Each readList call is one read statement: it
// starts on a fresh line of the deck and reads one record group.
class DeckReader {
public:
    enum class Result { ok, endOfDeck };

    explicit DeckReader(Units& units);
    ~DeckReader();
    DeckReader(const DeckReader&) = delete;
    DeckReader& operator=(const DeckReader&) = delete;

    // Reads the items in order. Returns endOfDeck only when the deck ends before every item has
    // a value and `atEndAllowed` is set; every other failure raises RunError.
    Result readList(std::initializer_list<ListItem> items, bool atEndAllowed = false);

    // Reads a run of `count` integers (none when count < 1, which still consumes one line).
    // Items that receive no value (null values, items after "/") keep their contents: entries
    // of `values` beyond its current size count as zero, so the vector only grows to the last
    // item that was given a value.
    Result readIntegers(std::int32_t count, std::vector<std::int32_t>& values, bool atEndAllowed = false);

    // Reads records of two reals while they come one to a line in the usual form (blanks, a
    // plain decimal, a blank, tab or comma, blanks, a plain decimal and its separator, anything
    // after that ignored), at most `room` of them, into first[i] and second[i]; returns how
    // many. Each is what readList({first[i], second[i]}) would read, and the deck is left where
    // readList would leave it. Stops before a line of any other form, and reads nothing unless
    // the deck stands at the start of a line: readList takes over from there.
    // With `parallel`, large stretches of the deck are converted in pieces on other threads:
    // parallel(n, task) runs task(0) ... task(n - 1) and returns when all have finished. Pieces
    // after a line of another form are converted for nothing: entries up to `room` past the
    // records returned may have been written.
    using ParallelFor = std::function<void(std::size_t, const std::function<void(std::size_t)>&)>;
    std::size_t readPlainPairs(double* first, double* second, std::size_t room, const ParallelFor* parallel = nullptr);

    // How much of the deck is read ahead at a time from here on (64 KiB to start with); 0 once
    // the deck is done with, to give the buffer back.
    void setReadAhead(std::size_t bytes);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace files
