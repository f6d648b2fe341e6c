#pragma once

#include <span>
#include <string>

#include "solutions/gis_writer.hpp"
#include "solutions/solution_table.hpp"

namespace solutions {

// The solutions as a layer of points at their map x, y, with one field per column: line and
// program as text, segment, span and cluster as integers, the rest as reals (null when
// missing or written as asterisks), computed values rounded as the CSV writes them; ground_depth
// is gnd_depth where the format's names are shorter. The layer reads the table's rows as it is written, so the
// table must stay unchanged until then; with `keptOnly`, rows a filter rule dropped are left out.
GisLayer solutionLayer(const SolutionTable& table, std::span<const Column> columns, std::string name = "solutions",
                       bool keptOnly = false);

} // namespace solutions
