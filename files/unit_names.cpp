/*
 * Sorts a file name into a device or a disk file by looking it up in a small constant table,
 * ignoring ASCII case. Trimming is a separate step: the lookup does not trim, so "CON " with its
 * blank is taken as a disk file. No state is kept between calls.
 */
#include "files/unit_names.hpp"

#include <array>

namespace files {

namespace {

struct DeviceName {
    std::string_view name;
    Device device;
};

// Names must be in upper case, because only the given text is folded before comparing.
constexpr std::array<DeviceName, 9> deviceTable{{
    {"CON", Device::console},
    {"USER", Device::console},
    {"PRN", Device::printer},
    {"LPT1", Device::printer},
    {"COM1", Device::serial},
    {"AUX", Device::serial},
    {"LINE", Device::serial},
    {"ERR", Device::error},
    {"NUL", Device::null},
}};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameWithoutCase(std::string_view given, std::string_view upperCase) {
    if (given.size() != upperCase.size()) return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (upper(given[i]) != upperCase[i]) return false;
    }
    return true;
}

} // namespace

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // Empty or all-blank text ends here, so the search from the end always finds a character.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

UnitName resolveUnitName(std::string_view fileName) {
    // "line.dek" or "nul.rep" is an ordinary file: an extension never selects a device.
    if ((fileName.size() == 3 || fileName.size() == 4) && fileName.find('.') == std::string_view::npos) {
        for (const DeviceName& entry : deviceTable) {
            if (sameWithoutCase(fileName, entry.name)) return {std::string(entry.name), entry.device};
        }
    }
    return {std::string(fileName), Device::none};
}

} // namespace files
