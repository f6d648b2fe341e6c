#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace driver {

// Large blocks always get pages of their own: realloc then moves their pages instead of copying
// them, and free hands them back at once. (By default the C library raises that threshold after
// the first large block is freed, and later large arrays then grow by copying in its heap.)
// The run's threads allocate rarely (once per share of windows, not per window), so they share
// one heap: what one thread frees, the next takes, instead of each keeping a heap of its own.
inline void mapLargeBlocksApart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 1);
#endif
}

// An array of doubles that grows at its end. It grows with realloc, which the C library does for
// large blocks by moving pages rather than copying them, so that growing never holds the old and
// the new storage at once, and the pages reserved beyond the end are not touched.
class GrowingArray {
public:
    GrowingArray() = default;
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    GrowingArray(GrowingArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    GrowingArray& operator=(GrowingArray&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~GrowingArray() { std::free(data_); }

    void push_back(double value) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = value;
    }
    void append(const double* values, std::size_t count) {
        if (count == 0) return;
        if (capacity_ - size_ < count) grow(size_ + count);
        std::memcpy(data_ + size_, values, count * sizeof(double));
        size_ += count;
    }
    // The room past the end, for values written in place before extend() counts them.
    double* spare() { return data_ + size_; }
    std::size_t spareRoom() const { return capacity_ - size_; }
    void extend(std::size_t count) { size_ += count; }
    // Makes room for `capacity` values, so that the values stay where they are until then.
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) grow(capacity);
    }
    std::size_t capacity() const { return capacity_; }
    // Gives back the room beyond the end (kept when the C library cannot give it back).
    void shrinkToFit() {
        if (size_ == 0 || size_ == capacity_) return;
        void* fitted = std::realloc(data_, size_ * sizeof(double));
        if (fitted == nullptr) return;
        data_ = static_cast<double*>(fitted);
        capacity_ = size_;
    }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const double* data() const { return data_; }

private:
    void grow(std::size_t needed) {
        std::size_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
        if (capacity < needed) capacity = needed;
        if (capacity > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
        void* grown = std::realloc(data_, capacity * sizeof(double));
        if (grown == nullptr) throw std::bad_alloc();
        data_ = static_cast<double*>(grown);
        capacity_ = capacity;
    }

    double* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace driver
