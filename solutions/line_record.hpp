#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "solutions/report_parser.hpp"

namespace solutions {

// What the distance axis of a deck holds.
enum class InputKind { field, dx, dz };
std::string_view inputKindName(InputKind kind); // "field", "dx", "dz"

// One span of a deck: the step in profile points that one program runs and the window it covers.
struct WindowSpan {
    Program program = Program::edge;
    std::int32_t span = 0;
    double window = 0.0;   // window length asked for, metres
    double coverage = 0.0; // span x gaps per window x spacing, metres: what the span really covers
};

// A window length that no span of this segment can hold.
struct UnfitWindow {
    Program program = Program::edge;
    double window = 0.0; // metres
};

// A quantity known along the line, sampled at distances along the distance axis (ascending).
struct AlongLineSample {
    double distance = 0.0; // metres along the axis
    double value = 0.0;    // metres
};

struct MapPoint {
    double x = 0.0;
    double y = 0.0;
};

// The record written beside the deck(s) of one segment of one survey line. It is the one place
// that maps a distance along the line (a solution's x0) back to the map:
//   point(x0) = origin + lineDirection * x0 / (lineDirection . axisDirection)
// The distance axis is the line's own direction (axisDirection == lineDirection), or the
// strike-normal direction when the bodies' strike was given; the map point always lies on the
// line's straight best fit.
//
// The survey's own frame, in which collect gives positions, dips and depths, has positions
// increasing towards the end of the line within 90 degrees of magnetic north and depths below the
// sensor as flown. A deck may differ from it in two ways, each recorded: its positions run the
// other way (`reversed`: towards magnetic south, where the inclination is negative, so that the
// programs see a positive effective inclination), and its field was continued upward (`upward`),
// which deepens every source by that height.
struct LineRecord {
    std::string line;          // line id as read from the data ("1010", "T20")
    std::int32_t segment = 1;  // from 1, in order along the line
    std::string crs;           // CRS of x, y as given to PROJ ("EPSG:32633"); empty when not known
    InputKind input = InputKind::field;
    std::string edgeDeck;      // deck file names, relative to the record's folder; the same
    std::string dykeDeck;      // name when both programs run one deck
    double originX = 0.0;      // map point of distance 0, CRS units (metres)
    double originY = 0.0;
    double lineDirectionX = 1.0; // unit vector along the best-fit line, first reading to last
    double lineDirectionY = 0.0;
    double axisDirectionX = 1.0; // unit vector of the distance axis
    double axisDirectionY = 0.0;
    double azimuth = 0.0;       // of the distance axis, degrees clockwise from grid north, [0, 360)
    double str = 0.0;           // the deck's str, degrees
    double spacing = 0.0;       // median spacing of the deck's positions, metres
    bool resampled = false;     // positions evenly spaced by resampling
    double firstDistance = 0.0; // distance of the first and last deck point, metres
    double lastDistance = 0.0;
    std::int64_t readings = 0;  // points in the deck
    std::int64_t dropped = 0;   // readings of this segment dropped as dummies
    double maxOffset = 0.0;     // largest distance of a reading from the best-fit line, metres
    std::vector<WindowSpan> spans;
    std::vector<UnfitWindow> unfitWindows;
    std::vector<AlongLineSample> clearance; // sensor height above ground, when known
    std::vector<AlongLineSample> sensorElevation; // sensor elevation above the datum, when known
    // When the deck's positions run towards magnetic south: the survey's position of deck
    // position p is *reversed - p.
    std::optional<double> reversed;
    double upward = 0.0; // metres the deck's field was continued upward by
    // When the segment's decks hold several inputs, each in decks and a record of its own: all of
    // them, in the order asked for. Empty for one.
    std::vector<InputKind> inputs;

    // A deck position, depth, dip and susc in the survey's frame: what the program would report
    // on the deck run the survey's way, towards magnetic north. `effectiveInclination` is the
    // deck's I' in degrees, as the programs take it from its inc and str (deckInclination).
    //
    // Turned round, a profile's anomaly keeps its symmetric part and its odd part changes sign;
    // on dx the values change sign too. edgefit keeps only the size of its phase, which both
    // directions share, so its dip 2I' - phase becomes r - 4I' whatever the input, and its susc,
    // the odd amplitude over sin(dip), follows: -s sin(r) / sin(r - 4I') on the field and dz,
    // +s sin(r) / sin(r - 4I') on dx. dyke keeps the whole phase, which the turn takes to
    // 180 minus itself on the field and dz (the two edges change places) and to minus itself on
    // dx, so its dip becomes 180 - r there with susc unchanged, and 360 - r on dx with susc
    // negated. Such a dip may lie where the program itself would drop the window (dyke keeps
    // dips within 0 to 180 + 2I' only); it is still the dip of the same fit.
    double surveyPosition(double position) const { return reversed ? *reversed - position : position; }
    double surveyDepth(double depth) const { return depth - upward; }
    double surveyDip(Program program, double dip, double effectiveInclination) const;
    double surveySusc(Program program, double susc, double dip, double effectiveInclination) const;

    const std::string& deckFor(Program program) const { return program == Program::edge ? edgeDeck : dykeDeck; }
    // The map point of a position `x0` on the distance axis.
    MapPoint mapPoint(double x0) const;
    // The window length in metres that `span` of `program` stands for, when the record lists it.
    std::optional<double> windowOf(Program program, std::int32_t span) const;
};

// The effective inclination I' in degrees of a deck's inc and str, computed as the programs do.
double deckInclination(double inc, double str);

// Linear interpolation in `samples` at `distance`; none outside their range or when empty.
std::optional<double> valueAt(const std::vector<AlongLineSample>& samples, double distance);

// A record that cannot be read, with the line at fault (from 1).
class LineRecordError : public std::runtime_error {
public:
    LineRecordError(std::int32_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
    std::int32_t line() const { return line_; }

private:
    std::int32_t line_;
};

// The record's text: the line "magsurvey line record 1", then one "key value..." line each, LF
// ended; numbers in their shortest form that reads back to the same double:
//   line ID | segment N | crs CRS (left out when not known) | input field|dx|dz | deck edgefit|dyke FILE
//   origin X Y | line_direction X Y | axis_direction X Y | azimuth DEG | str DEG | spacing M
//   resampled yes|no | distances FIRST LAST | readings N | dropped N | max_offset M
//   span edgefit|dyke SPAN WINDOW COVERAGE (repeated) | window_too_long edgefit|dyke WINDOW
//   clearance DISTANCE M (repeated, ascending) | elevation DISTANCE M (repeated, ascending)
//   reversed D (only when the positions run towards magnetic south) | upward M (only when above 0)
//   inputs KIND KIND... (only when the segment has decks of several inputs)
std::string writeLineRecord(const LineRecord& record);
// Reads what writeLineRecord writes. Raises LineRecordError.
LineRecord readLineRecord(std::string_view text);

// File name suffix of line records.
inline constexpr std::string_view lineRecordSuffix = ".line";

} // namespace solutions
