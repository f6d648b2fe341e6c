#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace survey {

// Whether `name` is what files::StagedFile calls the staged copy of `target` beside it:
// "." + target + "." and six letters or digits, or that with ".old" after it (the second link
// to a replaced file). `target` is a plain file name.
bool isStagedCopyOf(std::string_view name, std::string_view target);

// The target whose staged copy `name` is; empty when it is none.
std::string stagedCopyTarget(std::string_view name);

// Removes the hidden regular files directly in `folder` whose names `isStale` accepts: what a command
// that was killed left there. Only to be called under the folder's lock, so that no living
// command's files are taken. Returns how many went; a folder that cannot be read gives 0.
std::size_t removeStaleFiles(const std::string& folder, const std::function<bool(const std::string& name)>& isStale);

} // namespace survey
