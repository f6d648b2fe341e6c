#include "files/report_writer.hpp"

#include "files/number_format.hpp"

#include <algorithm>

namespace files {

namespace {

constexpr std::string_view kHeading = "0   totf       inc      str     tol ";

// A long span is written in pieces of about this size, each piece whole lines.
constexpr std::size_t kChunkBytes = 64 * 1024;

// What a device is sent in place of a line's carriage-control character.
std::string_view controlBytes(char control, bool firstLine) {
    switch (control) {
    case '0': return firstLine ? "\r\n" : "\r\n\r\n";
    case '1': return "\r\n\f\b \r";
    case '+': return "\r";
    default: return firstLine ? "" : "\r\n"; // the blank and every other character
    }
}

// The fields of one solution line: all values in fixed notation but the last, in general.
void appendSolutionFields(std::string& out, const double* value, std::size_t count) {
    for (std::size_t i = 0; i + 1 < count; ++i) appendFixedField(out, value[i], 12, 3);
    if (count > 0) appendGeneralField(out, value[count - 1], 12, 3);
}

} // namespace

ReportWriter::ReportWriter(Units& units) : units_(units) { pending_.reserve(kChunkBytes + 256); }

Channel& ReportWriter::beginStatement() {
    Channel& channel = units_.report();
    device_ = channel.device();
    pending_.clear();
    return channel;
}

void ReportWriter::endLine(std::size_t lineStart) {
    if (device_ == Device::none) {
        pending_.append("\r\n");
        return;
    }
    // An empty line is a line holding one blank.
    const bool hasControl = pending_.size() > lineStart;
    const char control = hasControl ? pending_[lineStart] : ' ';
    pending_.replace(lineStart, hasControl ? 1 : 0, controlBytes(control, !deviceLineSent_));
    deviceLineSent_ = true;
}

void ReportWriter::sendPending(Channel& channel) {
    if (pending_.empty()) return;
    channel.write(pending_);
    pending_.clear();
}

void ReportWriter::writeHeading() {
    Channel& channel = beginStatement();
    const std::size_t line = pending_.size();
    pending_.append(kHeading);
    endLine(line);
    sendPending(channel);
}

void ReportWriter::writeParameters(double totf, double inc, double str, double tol) {
    Channel& channel = beginStatement();
    const std::size_t line = pending_.size();
    for (double value : {totf, inc, str, tol}) appendFixedField(pending_, value, 10, 3);
    endLine(line);
    sendPending(channel);
}

void ReportWriter::writeCount(std::int32_t kept, std::int32_t span) {
    Channel& channel = beginStatement();
    const std::size_t line = pending_.size();
    pending_.append(" # of solutions ");
    appendIntegerField(pending_, kept, 5);
    pending_.append(" for span");
    appendIntegerField(pending_, span, 3);
    endLine(line);
    sendPending(channel);
}

void ReportWriter::writeSolutions(const double* values, std::size_t rows, int valuesPerRow) {
    const std::size_t stride = valuesPerRow > 0 ? static_cast<std::size_t>(valuesPerRow) : 0;
    writeSolutions(rows, valuesPerRow, [&](const std::function<void(const double*)>& line) {
        for (std::size_t row = 0; row < rows; ++row) line(values + row * stride);
    });
}

void ReportWriter::writeSolutions(std::size_t rows, int valuesPerRow,
                                  const std::function<void(const std::function<void(const double*)>&)>& forEachRow) {
    Channel& channel = beginStatement();
    if (rows == 0) {
        endLine(pending_.size());
        sendPending(channel);
        return;
    }
    const std::size_t stride = valuesPerRow > 0 ? static_cast<std::size_t>(valuesPerRow) : 0;
    forEachRow([&](const double* row) {
        const std::size_t line = pending_.size();
        appendSolutionFields(pending_, row, stride);
        endLine(line);
        if (pending_.size() >= kChunkBytes) sendPending(channel);
    });
    sendPending(channel);
}

bool ReportWriter::takesRenderedLines() { return beginStatement().device() == Device::none; }

void ReportWriter::appendSolutionLine(std::string& out, const double* values, int valuesPerRow) {
    appendSolutionFields(out, values, valuesPerRow > 0 ? static_cast<std::size_t>(valuesPerRow) : 0);
    out.append("\r\n");
}

std::size_t ReportWriter::solutionLineBytes(int valuesPerRow) {
    return 12 * static_cast<std::size_t>(std::max(valuesPerRow, 0)) + 2;
}

std::size_t ReportWriter::linesPerPiece(int valuesPerRow) {
    // writeSolutions sends its lines once they reach kChunkBytes; every disk line has one length.
    const std::size_t lineBytes = solutionLineBytes(valuesPerRow);
    return (kChunkBytes + lineBytes - 1) / lineBytes;
}

void ReportWriter::writeRenderedLines(std::string_view lines) {
    Channel& channel = beginStatement();
    if (!lines.empty()) channel.write(lines);
}

void ReportWriter::settle() {
    if (units_.reportConnected()) units_.report().settle();
}

void ReportWriter::finish() {
    if (!units_.reportConnected()) return;
    try {
        Channel& channel = units_.report();
        if (channel.device() == Device::none) return;
        // The console's line may already have been ended by someone else (the stop line).
        const bool lineEndDue =
            channel.device() == Device::console ? units_.console().lineOpen() : deviceLineSent_;
        if (!lineEndDue) return;
        if (channel.device() == Device::console) {
            units_.console().write("\r\n"); // ends the console's open line
        } else {
            channel.write("\r\n");
        }
    } catch (...) {
        // The run is ending; a final line end that cannot be written has nowhere to be reported.
    }
}

} // namespace files
