#include "depthsection/body_dip.hpp"

namespace depthsection {

double bodyDip(solutions::Program program, double reportedDip, double effectiveInclination,
               solutions::InputKind input) {
    const bool derivativeOfBody = input == solutions::InputKind::dz;
    if (program == solutions::Program::dyke) return derivativeOfBody ? reportedDip : reportedDip - 90.0;
    // A reported dip lies between 2I' - 90 and 2I'; on the field, the body's dip there is the
    // mirror image about 2I' - 90 of the reported dip less 90.
    return derivativeOfBody ? reportedDip : 4.0 * effectiveInclination - 90.0 - reportedDip;
}

} // namespace depthsection
