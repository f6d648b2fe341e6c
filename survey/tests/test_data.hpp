/*
 * Builds paths below the directory given by the SURVEY_DATA_DIR macro and reads whole files into
 * strings.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace survey::testing {

inline std::string dataPath(const std::string& name) { return std::string(SURVEY_DATA_DIR) + "/" + name; }

inline std::string readFile(const std::string& path) {
    // Binary mode keeps CR LF pairs intact on every platform; a file that fails to open gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace survey::testing
