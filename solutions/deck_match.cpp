/*
 * Decides whether a parsed report belongs to a deck by rendering the deck's values again and
 * comparing text with text, so rounding in the report cannot cause a mismatch. The parameter line
 * is compared first, then the span blocks in order, then the point where the report stops. The
 * first difference is thrown with its report line.
 */
#include "solutions/deck_match.hpp"

#include <algorithm>
#include <string>

#include "files/number_format.hpp"

namespace solutions {

namespace {
// Drops leading spaces only, for messages; the comparisons use the untrimmed fields.
std::string trimmed(const std::string& field) {
    const std::size_t start = field.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : field.substr(start);
}
} // namespace

void checkReportMatchesDeck(const Report& report, const SurveyDeck& deck) {
    std::string expected;
    for (const double value : {deck.totf, deck.inc, deck.str, deck.tol}) files::appendFixedField(expected, value, 10, 3);
    if (report.parameterLine != expected) {
        throw ReportFormatError(2, "parameter line \"" + report.parameterLine +
                                       "\" was not written from this deck, whose totf, inc, str and tol give \"" +
                                       expected + "\"");
    }

    // A negative nspan counts as an empty list; converted unclamped, it would become a huge size.
    const std::size_t listed = static_cast<std::size_t>(std::max(deck.nspan, 0));
    const std::size_t blocks = report.spans.size();
    for (std::size_t j = 0; j < blocks; ++j) {
        const ReportSpan& span = report.spans[j];
        if (j >= listed) {
            throw ReportFormatError(span.line, "span block " + std::to_string(j + 1) + ", but the deck lists " +
                                                   std::to_string(listed) + (listed == 1 ? " span" : " spans"));
        }
        const std::string field = files::integerField(deck.spanAt(j), 3);
        if (span.spanField != field) {
            throw ReportFormatError(span.line, "span \"" + trimmed(span.spanField) + "\" where the deck's span list has " +
                                                   trimmed(field) + " in place " + std::to_string(j + 1));
        }
    }
    // The programs stop at a negative span, so a report may end there.
    if (blocks < listed && deck.spanAt(blocks) >= 0) {
        // With deck spans 5, 7, -1, 9 a report of two blocks passes, because the next span is
        // negative. One of a single block fails, as 7 should follow, and the error points just
        // past the last line.
        throw ReportFormatError(report.lineCount + 1, "report ends after " + std::to_string(blocks) + " of the deck's " +
                                                          std::to_string(listed) + " spans");
    }
}

} // namespace solutions
