#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forward/body.hpp"

namespace forward {

// A model file that cannot be read, with the line at fault (1-based; 0 for the whole file).
class ModelError : public std::runtime_error {
public:
    ModelError(std::int32_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
    std::int32_t line() const { return line_; }

private:
    std::int32_t line_;
};

// Reads the bodies of a model file: one body a line, `#` starts a comment, blank lines are
// skipped. A line is the body's kind followed by blank-separated `name=value` items and, for a
// polygon, its vertices as `x,z` pairs:
//
//     sheet   x0=500 top=80 width=5 dip=60 extent=inf susc=0.05
//     dyke    x0=1200 top=100 width=100 dip=90 extent=400 susc=0.02 rem=1.5 rinc=-30 rdec=10
//     contact x0=2000 top=150 dip=45 side=right susc=0.01
//     polygon susc=0.01 0,50 100,50 120,150 -20,150
//
// Every value a kind needs must be given (rinc and rdec once rem is). Raises ModelError.
std::vector<Body> readModel(std::string_view text);

} // namespace forward
