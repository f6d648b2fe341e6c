#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/units.hpp"

namespace files {

// Writer of the report, unit 2: fixed-layout lines, CR LF ended on a disk file, carriage
// control on a device. The first write connects unit 2.
class ReportWriter {
public:
    explicit ReportWriter(Units& units);

    void writeHeading();
    void writeParameters(double totf, double inc, double str, double tol);
    void writeCount(std::int32_t kept, std::int32_t span);
    // All solution lines of one span: `rows` rows of `valuesPerRow` doubles (4 or 5), stored row
    // after row; the last value of a row is written in general notation, the others in fixed.
    // No rows writes one empty line.
    void writeSolutions(const double* values, std::size_t rows, int valuesPerRow);
    // The same, the rows wherever they are: forEachRow(line) calls line(row) for each row in order.
    void writeSolutions(std::size_t rows, int valuesPerRow,
                        const std::function<void(const std::function<void(const double*)>&)>& forEachRow);

    // Solution lines rendered apart from the writer, for instance on other threads: a disk file
    // takes each line as its characters and CR LF, which appendSolutionLine renders on its own.
    // Connects unit 2. On a device the lines go through writeSolutions instead.
    bool takesRenderedLines();
    // One solution line in its disk form, CR LF included: solutionLineBytes characters.
    static void appendSolutionLine(std::string& out, const double* values, int valuesPerRow);
    static std::size_t solutionLineBytes(int valuesPerRow);
    // How many solution lines writeSolutions hands to unit 2 in one piece.
    static std::size_t linesPerPiece(int valuesPerRow);
    // Hands one piece of lines from appendSolutionLine to unit 2, as writeSolutions would.
    void writeRenderedLines(std::string_view lines);

    // The report holds exactly the lines written so far, nothing of its old contents.
    void settle();

    // End of the run: a device that has been sent a line gets its final line end
    // (the console only while its line is still open). Never raises.
    void finish();

private:
    // Connects unit 2 at the first write and starts the bytes of one write statement.
    Channel& beginStatement();
    // Turns the line that starts at `lineStart` of pending_ into its disk or device form.
    void endLine(std::size_t lineStart);
    void sendPending(Channel& channel);

    Units& units_;
    Device device_ = Device::none;
    std::string pending_;         // the statement's bytes not yet written, reused by every statement
    bool deviceLineSent_ = false; // a device treats its first line apart
};

} // namespace files
