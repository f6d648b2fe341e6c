#pragma once

#include <memory>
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

// Tables of solutions handed over one at a time, in order: a survey's, segment by segment.
class SolutionTableStream {
public:
    virtual ~SolutionTableStream() = default;
    // The next table, valid until the next call; nullptr when there is none left.
    virtual const SolutionTable* next() = 0;
};

// The same layer with the rows of every table of `tables` in turn, each table read once while
// the layer is written: only the current one need be held.
GisLayer solutionLayer(std::shared_ptr<SolutionTableStream> tables, std::span<const Column> columns,
                       std::string name = "solutions", bool keptOnly = false);

} // namespace solutions
