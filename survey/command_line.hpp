#pragma once

#include "cli/options.hpp"

namespace survey {

// The commands read their arguments with the option parser that every companion shares.
using cli::Arguments;
using cli::OptionDefinition;
using cli::UsageError;

} // namespace survey
