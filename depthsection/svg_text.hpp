#pragma once

#include <string>
#include <string_view>

namespace depthsection {

// Appends `text` as XML character data or attribute content: markup characters become entity
// references, and bytes that XML cannot carry (control characters, broken UTF-8) become "?".
void appendEscaped(std::string& out, std::string_view text);

// Appends a coordinate with at most two decimals ("12.5", "300", "-0.25").
void appendCoordinate(std::string& out, double value);

} // namespace depthsection
