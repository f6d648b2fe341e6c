// The manual pages quote the programs' own texts; these tests hold the pages to the code.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "files/run_error.hpp"

namespace {

// Reads the page's source byte for byte. A file that cannot be opened gives an empty string, so
// callers see a missing page as empty text.
std::string pageSource(const std::string& program) {
    std::ifstream in(std::string(CLI_MANUAL_DIR) + "/" + program + ".pod", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ManualPage, ListsEveryErrorCodeWithItsMessageAsTheRunWritesIt) {
    using files::ErrorCode;
    for (const std::string program : {"edgefit", "dyke"}) {
        const std::string page = pageSource(program);
        // Stops at once for a missing page, rather than reporting every code as lacking.
        ASSERT_FALSE(page.empty()) << program;
        // The codes are listed by hand, so a new one is checked only after it is added here.
        for (const ErrorCode code :
             {ErrorCode::F6100, ErrorCode::F6101, ErrorCode::F6102, ErrorCode::F6103, ErrorCode::F6104,
              ErrorCode::F6302, ErrorCode::F6303, ErrorCode::F6413, ErrorCode::F6414, ErrorCode::F6416,
              ErrorCode::F6417, ErrorCode::F6421, ErrorCode::F6422, ErrorCode::F6500, ErrorCode::F6501,
              ErrorCode::F6502, ErrorCode::F6503, ErrorCode::F6504}) {
            // Each code must head its own list item, with the message in quotes and in the page's
            // code markup, and nothing after it on the line.
            const std::string item = "=item " + std::string(files::codeText(code)) + " \"C<" +
                                     std::string(files::messageText(code)) + ">\"\n";
            EXPECT_NE(page.find(item), std::string::npos) << program << " page lacks: " << item;
        }
    }
}

TEST(ManualPage, ShowsTheInputErrorReportAsTheRunWritesIt) {
    const files::RunError error(files::ErrorCode::F6103, files::Statement::read, "survey.dek");
    for (const std::string program : {"edgefit", "dyke"}) {
        std::string report = error.report({program, 39});
        // The loop below skips these two characters, so their presence is settled first.
        ASSERT_EQ(report.substr(0, 2), "\r\n");
        // The page shows the two lines after the empty one, indented, with LF line ends.
        std::string shown;
        // Each line of the report has to end in CR LF, as the step goes from one such pair to the
        // next. After the leading pair, "ab\r\ncd\r\n" becomes "    ab\n    cd\n".
        for (std::size_t begin = 2; begin < report.size();) {
            const std::size_t end = report.find("\r\n", begin);
            shown += "    " + report.substr(begin, end - begin) + "\n";
            begin = end + 2;
        }
        // Searched as one block, so the page must show the lines together and in order.
        EXPECT_NE(pageSource(program).find(shown), std::string::npos) << program << " page lacks:\n" << shown;
    }
}

} // namespace
