#pragma once

// The parts the section picture (section_picture.cpp) is drawn from, shared by its files: the
// layout and axes, the scales of colour and size, the symbols, the profile panel, the depth panel
// and the keys.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pictures/axis_scale.hpp"
#include "pictures/colour_scale.hpp"
#include "pictures/section_picture.hpp"

namespace pictures::section {

struct Box {
    double left;
    double top;
    double width;
    double height;
    constexpr double right() const { return left + width; }
    constexpr double bottom() const { return top + height; }
};

// Layout, in picture units (pixels at 100 %).
inline constexpr double canvasWidth = 1000;
inline constexpr double panelLeft = 84;
inline constexpr double panelWidth = 876;
inline constexpr Box profileBox{panelLeft, 80, panelWidth, 170};
inline constexpr double sectionTop = profileBox.bottom() + 40;
inline constexpr double sectionHeight = 330;     // when the vertical exaggeration is left to fit
inline constexpr double lowestSection = 120;     // bounds of the section's height at a chosen exaggeration
inline constexpr double highestSection = 1200;
inline constexpr double keyHeight = 112;
inline constexpr double tickLength = 5;
inline constexpr std::size_t mostMarkedPoints = 200;
inline constexpr double smallestMark = 2.6;      // symbol radius at the low end of the size key
inline constexpr double largestMark = 8.0;
inline constexpr double plainMark = 4.5;         // symbol radius when no size is given by susc
inline constexpr double dykeBodyLength = 16;     // down-dip extent of a dyke's parallelogram on the picture
inline constexpr std::string_view frameColour = "#444444";
inline constexpr std::string_view gridColour = "#e6e6e6";

inline double mapX(const AxisScale& scale, const Box& box, double value) { return box.left + scale.fraction(value) * box.width; }
inline double mapUp(const AxisScale& scale, const Box& box, double value) { return box.bottom() - scale.fraction(value) * box.height; }
inline double mapDown(const AxisScale& scale, const Box& box, double value) { return box.top + scale.fraction(value) * box.height; }

// section_layout.cpp: the axes, the frames and the section's geometry.
std::string withUnit(std::string_view quantity, std::string_view unit);
void appendPositionAxis(std::string& out, const AxisScale& scale, const Box& box);
void appendVerticalAxis(std::string& out, const AxisScale& scale, const Box& box, bool downward,
                        std::string_view title);
void appendFrame(std::string& out, const Box& box, std::string_view id);
void appendClipPath(std::string& out, std::string_view id, const Box& box);
AxisScale positionScale(const SectionData& data);
AxisScale fieldScale(const SectionData& data);

struct SectionGeometry {
    AxisScale depth;
    Box box{};
    double verticalExaggeration = 1.0;
};

SectionGeometry sectionGeometry(const SectionData& data, const AxisScale& positions);
std::string exaggerationText(double ve);

// section_scales.cpp: what is drawn, and the scales of symbol size and colour.
// Symbol sizes follow |susc| between its 10th and 90th percentiles, so that a few wild values do
// not shrink the rest to one size; spaced logarithmically over more than a decade.
struct SizeScale {
    bool used = false;
    double low = 0.0;
    double high = 0.0;
    bool logarithmic = false;

    double fraction(double value) const {
        if (!(high > low)) return 0.5;
        const double f = logarithmic ? std::log(value / low) / std::log(high / low) : (value - low) / (high - low);
        return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    }
    double radius(const std::optional<double>& susc) const {
        if (!used || !susc || !std::isfinite(*susc)) return plainMark;
        return smallestMark + (largestMark - smallestMark) * fraction(std::fabs(*susc));
    }
};

// Whether a solution is drawn in the section, and why not when it is not.
enum class Shown { drawn, dropped, unknown, outside };

Shown shownInSection(const SectionData& data, const AxisScale& x, const AxisScale& depth, const SectionSolution& s);
SizeScale sizeScaleFor(const SectionData& data, const AxisScale& x, const AxisScale& depth);
ColourScale colourScaleOf(const SectionData& data, const AxisScale& x, const AxisScale& depth);
std::string colourOf(const SectionData& data, const ColourScale& colours, const SectionSolution& s);

// section_symbols.cpp: the marks of solutions and clusters.
// How a mark is painted: its colour and how strongly (1 for a kept solution on its own, less for a
// cluster's member or a dropped solution).
struct MarkPaint {
    std::string colour;
    double strength = 1.0;
    double outlineWidth = 0.6;
    std::string bodyStroke = std::string(); // a dyke body's outline; its colour when empty
};

std::string outline(const MarkPaint& paint);
// The dips a mark is drawn at, in degrees (interpretation::bodyDipCandidates): none without a
// reported dip, one, or the two an undecided dip leaves, drawn as a dashed pair of ticks.
std::vector<double> markDips(const SectionData& data, Program program, const std::optional<double>& reportedDip,
                             const std::optional<double>& susc);
void appendEdgeMark(std::string& out, double x, double y, double r, const MarkPaint& paint,
                    const std::vector<double>& dips, double ve);
void appendDykeMark(std::string& out, double left, double right, double x, double y, double r, const MarkPaint& paint,
                    const std::vector<double>& dips, double ve);
void appendClusterMark(std::string& out, const SectionCluster& c, const AxisScale& x, const AxisScale& depth,
                       const Box& box, double ve, const std::vector<double>& dips);

// section_profile.cpp: the profile panel.
void appendProfile(std::string& out, const SectionData& data, const AxisScale& x, const AxisScale& field);

// How a body's outline is drawn: dashed in its colour, lightly filled.
struct BodyStyle {
    std::string_view colour;
    double fillOpacity;
    std::string_view dashes;
};
inline constexpr BodyStyle trueBodyStyle{"#c0392b", 0.07, "5 3"};
inline constexpr double sourceThickness = 3; // a sheet's slab on the picture: its thickness is not known
BodyStyle sourceStyle(interpretation::SourceKind kind);
inline constexpr std::string_view sourceResponseColour = "#1e8449";

// section_depth.cpp: the depth panel with the solutions, the true bodies and the clusters.
// What the depth panel left out, and whether it drew a dip undecided between two.
struct SectionTally {
    std::size_t outside = 0;
    std::size_t unknown = 0;
    std::size_t dropped = 0; // by the filter, and not asked to be drawn
    bool undecidedDips = false;
};

SectionTally appendSection(std::string& out, const SectionData& data, const AxisScale& x, const SectionGeometry& g,
                      const ColourScale& colours, const SizeScale& sizes);

// section_keys.cpp: the keys under the section.
std::string plural(std::size_t n, std::string_view one, std::string_view many);
// The key's height: a row more when the section draws sources.
double keyHeightOf(const SectionData& data);
void appendKey(std::string& out, const SectionData& data, const ColourScale& colours, const SizeScale& sizes,
               double top, bool undecidedDips);

} // namespace pictures::section
