/*
 * Gives fuzz targets a scratch folder to run in and yes-or-no checks on the text a run produces.
 * The file helpers take relative names, so they act on the process's working folder:
 * enterPrivateFolder has to come first, then clearFolder before each input so that nothing is left
 * from the last one. The text checks only return a bool and keep no state. A caller wraps them in
 * FUZZ_CHECK, which turns false into an abort.
 */
#pragma once

// Helpers shared by the libFuzzer targets: a private working folder, whole files, and the
// checks whose failure is a finding (reported by aborting, which libFuzzer records).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

// An expression rather than an assert, so it still tests in builds that define NDEBUG. The
// condition is evaluated once, and its source text becomes the message.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::fuzz::fail(#condition, __FILE__, __LINE__))

// Makes a fresh temporary folder the working folder, once per process, so that runs on decks
// only ever touch files there.
inline void enterPrivateFolder() {
    // The initialiser of a static local runs on the first call only, so later inputs in the same
    // process stay in the folder made then.
    static const bool entered = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-run-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so the chdir after it sees the
        // finished name. Going on after a failure would leave the later file calls working in the
        // folder the process started in.
        if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
        return true;
    }();
    (void)entered;
}

// Replaces the content of an existing file. Binary mode keeps the bytes as given.
inline void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

// A file that cannot be opened reads as an empty string, so call exists first where a missing file
// and an empty one must be told apart.
inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

// Removes every file of the working folder, temporary files included.
inline void clearFolder() {
    // Deletes whatever the current working folder holds, subfolders with their contents included,
    // so it must not run before enterPrivateFolder.
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
}

// Whether the folder holds exactly `count` entries (so no temporary file was left behind).
inline bool folderHolds(std::size_t count) {
    // Counts direct entries only: a subfolder is one entry, whatever it contains.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++n;
    return n == count;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool isValidUtf8(std::string_view text) {
    // Decodes one character per pass: the lead byte gives the length and the top bits, and each
    // following byte adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC. Empty text is
    // valid.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (c < 0x80) { ++i; continue; }
        // C0 and C1 could only begin overlong two-byte forms, and bytes from F5 up only values
        // past U+10FFFF, so the ranges leave them out. That is why length 2 needs no test for
        // overlong forms further down.
        if (c >= 0xC2 && c <= 0xDF) { length = 2; value = c & 0x1Fu; }
        else if (c >= 0xE0 && c <= 0xEF) { length = 3; value = c & 0x0Fu; }
        else if (c >= 0xF0 && c <= 0xF4) { length = 4; value = c & 0x07u; }
        else return false;
        // Has to come before the loop, which reads text[i + k] without a bounds test of its own.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0 and is overlong, ED
        // A0 80 to the surrogate 0xD800, F4 90 80 80 to 0x110000.
        if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Whether `xml` is one well-formed element tree as far as a picture needs: balanced, matching
// tags; quoted attribute values; no '<' in text or values, and every '&' an entity reference;
// no control characters that XML 1.0 forbids.
inline bool isWellFormedXml(std::string_view xml) {
    // Tests the reference whose '&' is at `at`: one of the five predefined names, or '#' with
    // decimal digits, or '#x' with hexadecimal ones. The semicolon may be at most 10 places after
    // the '&', which leaves room for "&#x10FFFF;", where it is 9 places on.
    auto entityAt = [&](std::size_t at) {
        const std::size_t semicolon = xml.find(';', at);
        if (semicolon == std::string_view::npos || semicolon - at > 10) return false;
        const std::string_view name = xml.substr(at + 1, semicolon - at - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
        if (name.size() < 2 || name[0] != '#') return false;
        for (std::size_t k = 1; k < name.size(); ++k) {
            const char d = name[k];
            if (!((d >= '0' && d <= '9') || (name[1] == 'x' && k > 1 && ((d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F'))) ||
                  (k == 1 && d == 'x'))) {
                return false;
            }
        }
        return true;
    };
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == ':' || c == '.';
    };
    // Names of the elements not yet closed, innermost last. They are views into `xml`, so nothing
    // is copied.
    std::vector<std::string_view> open;
    bool rootSeen = false;
    std::size_t i = 0;
    while (i < xml.size()) {
        const char c = xml[i];
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
        if (c == '&') {
            if (!entityAt(i)) return false;
            // Steps over the '&' alone; the rest of the reference is then read as ordinary text.
            ++i;
            continue;
        }
        if (c != '<') {
            // Outside the root element only white space may stand between tags.
            if (open.empty() && c != '\n' && c != '\r' && c != ' ' && c != '\t') return false;
            ++i;
            continue;
        }
        // Must be tested before the "<!" case below, which ends at the first '>' and is refused
        // inside an element, whereas a comment may stand there and contain '>'.
        if (xml.substr(i, 4) == "<!--") {
            const std::size_t end = xml.find("-->", i + 4);
            if (end == std::string_view::npos) return false;
            i = end + 3;
            continue;
        }
        if (xml.substr(i, 2) == "<?" || xml.substr(i, 2) == "<!") {
            if (!open.empty()) return false;
            const std::size_t end = xml.find('>', i);
            if (end == std::string_view::npos) return false;
            i = end + 1;
            continue;
        }
        const bool closing = xml.substr(i, 2) == "</";
        std::size_t at = i + (closing ? 2 : 1);
        const std::size_t nameStart = at;
        while (at < xml.size() && isNameChar(xml[at])) ++at;
        const std::string_view name = xml.substr(nameStart, at - nameStart);
        if (name.empty()) return false;
        if (closing) {
            while (at < xml.size() && xml[at] == ' ') ++at;
            if (at >= xml.size() || xml[at] != '>' || open.empty() || open.back() != name) return false;
            open.pop_back();
            i = at + 1;
            continue;
        }
        // A second element at the top level would make two roots.
        if (open.empty() && rootSeen) return false;
        bool selfClosing = false;
        for (;;) {
            while (at < xml.size() && (xml[at] == ' ' || xml[at] == '\n' || xml[at] == '\t' || xml[at] == '\r')) ++at;
            if (at >= xml.size()) return false;
            if (xml[at] == '>') { ++at; break; }
            if (xml.substr(at, 2) == "/>") { at += 2; selfClosing = true; break; }
            const std::size_t attributeStart = at;
            while (at < xml.size() && isNameChar(xml[at])) ++at;
            // No space is accepted around '='. The bound on at + 1 also covers the read of the
            // quote character that follows.
            if (at == attributeStart || at + 1 >= xml.size() || xml[at] != '=') return false;
            const char quote = xml[at + 1];
            if (quote != '"' && quote != '\'') return false;
            const std::size_t valueEnd = xml.find(quote, at + 2);
            if (valueEnd == std::string_view::npos) return false;
            for (std::size_t k = at + 2; k < valueEnd; ++k) {
                if (xml[k] == '<') return false;
                if (xml[k] == '&' && !entityAt(k)) return false;
                if (static_cast<unsigned char>(xml[k]) < 0x20 && xml[k] != '\n' && xml[k] != '\r' && xml[k] != '\t') return false;
            }
            at = valueEnd + 1;
        }
        rootSeen = true;
        // A self-closing element has no end tag to wait for, so it never goes on the stack.
        if (!selfClosing) open.push_back(name);
        i = at;
    }
    // Text without any element fails, as does text that ends with an element still open.
    return rootSeen && open.empty();
}

// Whether `text` is CSV records that each end with CR LF (and no line feed stands alone).
inline bool hasCrLfRecords(std::string_view text) {
    // Empty text fails too: at least one ended record is required.
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A carriage return without a line feed passes; only the line feed is tested, so
        // "a\nb\r\n" fails at its first one.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

} // namespace fuzz
