#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "solutions/line_record.hpp"
#include "survey/line_data.hpp"
#include "survey/messages.hpp"

namespace survey {

// Everything `magsurvey decks` is told. Units: metres, degrees, nT.
struct DecksOptions {
    std::string data;                  // the line-data file
    std::string outDir;                // where decks and line records go (made when missing)
    double totf = 0.0;                 // field intensity, nT
    double inc = 0.0;                  // inclination, degrees (-90 to 90)
    std::optional<double> dec;         // declination, degrees east; else from a column
    std::vector<double> windows;       // window lengths, metres, > 0
    std::optional<double> tol;         // screening tolerance, metres; default twice the spacing
    std::optional<DataFormat> format;  // from the file name or its first lines when absent
    ReaderOptions reader;
    std::optional<std::string> crs;    // CRS of x, y; or the CRS to project longitude/latitude to
    std::optional<double> strike;      // strike of the bodies, degrees from true north
    double gapFactor = 5.0;            // a gap wider than this many median spacings splits a line
    double bendTolerance = 5.0;        // degrees; a line bending more is warned about
    bool resample = false;             // even spacing by linear interpolation
    std::optional<double> resampleSpacing; // metres; the median spacing when absent
    // What the decks hold, each input in decks of its own: the field as measured by default.
    std::vector<solutions::InputKind> inputs = {solutions::InputKind::field};
    double upward = 0.0;               // metres the field is continued upward by; 0 for none
    bool quiet = false;
};

// Points per window of each program, and the gaps between them.
inline constexpr int edgeWindowGaps = 5;
inline constexpr int dykeWindowGaps = 9;
// Readings a segment needs: one dyke window.
inline constexpr std::size_t shortestSegment = dykeWindowGaps + 1;

// What one segment becomes for one input: its line record and deck texts, ready to be written.
struct SegmentDecks {
    std::string baseName; // "1010-1", or "1010-1.dz" when the decks hold several inputs: the record is baseName.line
    solutions::LineRecord record;
    std::string edgeDeck;
    std::string dykeDeck; // empty when both programs run edgeDeck
};

struct LineDecks {
    std::vector<SegmentDecks> segments;
    std::vector<std::string> warnings; // "line 1010: ...", without program prefix
    std::int64_t kept = 0;
    std::int64_t dropped = 0;
    std::int64_t skippedSegments = 0;
};

// Survey-wide values that every line uses.
struct SurveyFrame {
    std::string crs;                         // empty when x, y have no known CRS
    const class Projection* projection = nullptr; // for true azimuths; none without a CRS
};

// Turns one line's readings (map coordinates in metres, in data order) into its segments'
// decks. Raises InputError for a line that cannot become decks.
LineDecks makeLineDecks(const SurveyLine& line, const std::vector<struct Point>& points, const DecksOptions& options,
                        const SurveyFrame& frame);

// Whether the decks' positions run towards magnetic south. The programs' dip test and phase
// angle hold every dip from 0 to 180 only while the effective inclination I' (tan I' = tan I /
// cos str) is 0 or more: on the vertical derivative they recover the phase 2I' - dip within
// (-180, 180], which for I' < 0 fails for dips beyond 180 + 2I', and dyke drops those windows.
// Turning the axis round turns I' into -I' and every dip d into 180 - d, so at a negative
// inclination the decks run towards magnetic south.
bool deckAxisRunsSouth(double inc);

// How much longer than asked a dyke window is made on a field continued upward by `upward`
// metres: half a step per gap for every metre, so that its ten points keep the step they had
// relative to a source that the continuation deepened by `upward` (a step of about half the
// source's depth serves the dyke model best on noisy lines: nearer points see one value again
// and again, farther ones miss the anomaly). edgefit's windows are taken as asked: its six
// points over the windows of a survey (a few hundred metres to a kilometre) already reach the
// deepened sources, and longer windows lost more thin sheets than they found.
double dykeWindowLengthening(double upward);

// File name part for a line id: solutions::lineFileName.
std::string fileNamePart(const std::string& lineId);

// `magsurvey decks`: returns the exit status. The folder's lock is held while its files change;
// `keepLock`, when given, gets it, so that the caller holds it on.
int runDecks(const DecksOptions& options, Messages& messages, std::shared_ptr<class FolderLock>* keepLock = nullptr);

} // namespace survey
