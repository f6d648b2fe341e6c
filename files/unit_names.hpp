#pragma once

#include <string>
#include <string_view>

namespace files {

// What a unit is connected to: a disk file, or one of the named devices.
enum class Device { none, console, printer, serial, error, null };

// A file name as the operator gave it, resolved to what it names.
struct UnitName {
    std::string name; // the file name, or the bare upper-case device name ("CON")
    Device device = Device::none;
};

// The name without the blanks before and after it.
std::string_view trimBlanks(std::string_view text);

// Resolves a name the way every program of the suite does: only a bare name (no "." anywhere,
// and so no directory part either) of 3 or 4 characters that matches the device table, in any
// case, names a device; every other name is a disk file, taken whole.
UnitName resolveUnitName(std::string_view fileName);

} // namespace files
