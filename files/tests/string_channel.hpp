#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "files/units.hpp"

namespace files::testing {

// A unit whose bytes come from a string, handed out at most `chunk` bytes per read.
class StringChannel final : public Channel {
public:
    StringChannel(std::string bytes, std::size_t chunk)
        : Channel("test", Device::none), bytes_(std::move(bytes)), chunk_(chunk) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        const std::size_t count = std::min({capacity, chunk_, bytes_.size() - position_});
        bytes_.copy(buffer, count, position_);
        position_ += count;
        return count;
    }
    void write(std::string_view) override {}
    void close() override {}

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t position_ = 0;
};

} // namespace files::testing
