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

// The value carried into the survey's frame, spelled again.
void carry(ReportValue& value, double converted, bool general = false) { value = spelled(converted, general); }

} // namespace

Report reportInSurveyFrame(const Report& report, const LineRecord& record, double inc) {
    if (!record.reversed && !(record.upward > 0.0)) return report;
    const double inclination = deckInclination(inc, record.str);
    Report out = report;
    for (ReportSpan& span : out.spans) {
        for (ReportSolution& s : span.solutions) {
            if (s.x0.number) carry(s.x0, record.surveyPosition(*s.x0.number));
            if (s.depth.number) carry(s.depth, record.surveyDepth(*s.depth.number));
            if (!record.reversed) continue;
            // dyke's susc turns without its dip; edgefit's needs the dip it was reported with.
            const double dip = s.dip.number.value_or(0.0);
            if (s.susc.number && (s.dip.number || out.program == Program::dyke)) {
                carry(s.susc, record.surveySusc(out.program, *s.susc.number, dip, inclination), true);
            }
            if (s.dip.number) carry(s.dip, record.surveyDip(out.program, dip, inclination));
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
