#pragma once

#include <span>
#include <string>

#include "solutions/gis_writer.hpp"
#include "solutions/solution_table.hpp"

namespace solutions {

// The solutions as a layer of points at their map x, y, with one field per column: line and
// program as text, segment, span and cluster as integers, the rest as reals (null when
// missing or written as asterisks).
GisLayer solutionLayer(const SolutionTable& table, std::span<const Column> columns, std::string name = "solutions");

} // namespace solutions
