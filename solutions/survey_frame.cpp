#include "solutions/survey_frame.hpp"

#include <algorithm>
#include <cmath>

#include "files/number_format.hpp"

namespace solutions {

namespace {

// The report's spelling of a value without its padding (F12.3; G12.3 for susc); empty for
// asterisks, as the parser keeps them.
ReportValue spelled(double value, bool general) {
    std::string field;
    if (general) files::appendGeneralField(field, value, 12, 3);
    else files::appendFixedField(field, value, 12, 3);
    ReportValue out;
    out.number = value;
    if (field.find('*') != std::string::npos) return out;
    const std::size_t first = field.find_first_not_of(' ');
    if (first != std::string::npos) out.text = field.substr(first);
    return out;
}

void carry(ReportValue& value, double (*convert)(const LineRecord&, Program, double), const LineRecord& record,
           Program program, bool general = false) {
    if (!value.number) return;
    value = spelled(convert(record, program, *value.number), general);
}

} // namespace

Report reportInSurveyFrame(const Report& report, const LineRecord& record) {
    if (!record.reversed && !(record.upward > 0.0)) return report;
    Report out = report;
    for (ReportSpan& span : out.spans) {
        for (ReportSolution& s : span.solutions) {
            carry(s.x0, [](const LineRecord& r, Program, double v) { return r.surveyPosition(v); }, record, out.program);
            carry(s.depth, [](const LineRecord& r, Program, double v) { return r.surveyDepth(v); }, record, out.program);
            if (record.reversed) {
                carry(s.dip, [](const LineRecord& r, Program, double v) { return r.surveyDip(v); }, record, out.program);
                carry(s.susc, [](const LineRecord& r, Program p, double v) { return r.surveySusc(p, v); }, record,
                      out.program, true);
            }
        }
    }
    return out;
}

SurveyDeck deckInSurveyFrame(const SurveyDeck& deck, const LineRecord& record) {
    if (!record.reversed) return deck;
    SurveyDeck out = deck;
    out.str = std::fmod(deck.str + 180.0, 360.0);
    std::reverse(out.positions.begin(), out.positions.end());
    std::reverse(out.fieldValues.begin(), out.fieldValues.end());
    for (double& position : out.positions) position = record.surveyPosition(position);
    if (record.input == InputKind::dx) {
        for (double& value : out.fieldValues) value = -value;
    }
    return out;
}

double surveyAzimuth(const LineRecord& record) {
    return record.reversed ? std::fmod(record.azimuth + 180.0, 360.0) : record.azimuth;
}

} // namespace solutions
