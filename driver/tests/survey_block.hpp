#pragma once

#include "driver/model_block.hpp"

namespace driver::testing {

// The block as a run sets it up for a deck with these survey values, before the first window.
inline ModelBlock surveyBlock(double inc = 60.0, double str = 0.0, double totf = 50000.0) {
    ModelBlock block;
    block.rad = degreeToRadian;
    block.totf = totf;
    setSurveyAngles(block, inc, str);
    return block;
}

} // namespace driver::testing
