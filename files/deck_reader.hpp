#pragma once

#include <cstdint>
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

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace files
