/*
 * Draws the depth panel as SVG text appended to `out`. appendSection lays it down in layers, and
 * later ones cover earlier ones: axes, dyke solutions, edge solutions, model bodies, sources,
 * clusters and lastly the frame. They share one position axis and one depth axis, so marks and
 * outlines fall in the same place. The layers between the axes and the frame are clipped by
 * `section-clip`, which the surrounding picture has to define. Solutions that are held back are
 * counted in the returned tally.
 */
#include "pictures/section_parts.hpp"

#include <variant>
#include <vector>

#include "forward/body.hpp"
#include "pictures/svg_text.hpp"

namespace pictures::section {

namespace {

// A body's outline, `lowered` below its own depths on the depth axis; the sides where a body
// without end is cut by the picture are left undrawn.
void appendBodyOutline(std::string& out, const forward::Body& body, const forward::OutlineLimits& limits, double lowered,
                       const AxisScale& x, const SectionGeometry& g, const BodyStyle& style) {
    const std::vector<forward::OutlineVertex> corners = forward::outline(body, limits);
    if (corners.size() < 2) return;
    std::vector<std::pair<double, double>> points;
    for (const forward::OutlineVertex& v : corners) {
        // Lowering comes before the mapping, in depth units: with the sensor 30 above ground, a
        // corner at depth 20 lands at 50 on the axis.
        points.emplace_back(mapX(x, g.box, v.x), mapDown(g.depth, g.box, v.z + lowered));
    }
    const std::string colour(style.colour);
    // The fill has no stroke of its own; the sides follow one by one so that cut ones can be
    // skipped.
    appendPolygon(out, points, "fill=\"" + colour + "\" fill-opacity=\"" + significantText(style.fillOpacity) + "\"");
    const std::string stroke = "class=\"outline\" stroke=\"" + colour + "\" stroke-width=\"1.4\" stroke-dasharray=\"" +
                               std::string(style.dashes) + "\"";
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::size_t j = (i + 1) % corners.size();
        // A side is left out when both its ends are cut; with one cut end it still belongs to the
        // body.
        if (corners[i].cut && corners[j].cut) continue;
        appendLine(out, points[i].first, points[i].second, points[j].first, points[j].second, stroke);
    }
}

// The bodies of a model file.
void appendTrueBodies(std::string& out, const SectionData& data, const AxisScale& x, const SectionGeometry& g) {
    if (data.trueBodies.empty()) return;
    // The limit is in the body's own depths: an axis down to 400 with the sensor at 30 gives 370,
    // and lowering by 30 brings it back to 400.
    const forward::OutlineLimits limits{x.low, x.high, g.depth.high - data.sensorHeight};
    out.append("<g id=\"true-bodies\" clip-path=\"url(#section-clip)\">\n");
    for (const forward::Body& body : data.trueBodies) {
        out.append("<g class=\"true-body\"><title>");
        std::string tip = "true " + std::string(forward::kindName(body));
        if (body.line > 0) tip += " (model line " + std::to_string(body.line) + ")";
        tip += ", susceptibility " + significantText(body.magnetisation.susceptibility, 3);
        appendEscaped(out, tip);
        out.append("</title>\n");
        appendBodyOutline(out, body, limits, data.sensorHeight, x, g, trueBodyStyle);
        out.append("</g>\n");
    }
    out.append("</g>\n");
}

// The line's sources as the bodies they were read as, down to the foot of the section. A sheet's
// thickness is not known: it is drawn as a slab a few units of the picture thick. A contact is
// shaded on its magnetised side.
void appendSources(std::string& out, const SectionData& data, const AxisScale& x, const SectionGeometry& g) {
    if (data.fittedSources.empty()) return;
    // Source depths already count from the axis's zero, hence no sensor height here and a lowering
    // of 0 below.
    const forward::OutlineLimits limits{x.low, x.high, g.depth.high};
    out.append("<g id=\"sources\" clip-path=\"url(#section-clip)\">\n");
    for (const interpretation::Source& source : data.fittedSources) {
        forward::Body body = interpretation::sourceBody(source);
        if (auto* sheet = std::get_if<forward::SheetShape>(&body.shape)) {
            // Turns picture units into position units: with 2000 m across a box 800 wide, one unit
            // of thickness becomes 2.5 m.
            sheet->width = sourceThickness * (x.high - x.low) / g.box.width;
        }
        if (auto* contact = std::get_if<forward::ContactShape>(&body.shape)) {
            // The sign of the susceptibility picks the side; zero goes with the positive ones.
            contact->side = source.susceptibility < 0.0 ? -1 : 1;
        }
        const std::string_view kind = interpretation::sourceKindName(source.kind);
        out.append("<g class=\"source\" data-kind=\"").append(kind).append("\"><title>");
        std::string tip = std::string(kind) + " source at " + significantText(source.x0, 6) + ", depth " +
                          significantText(source.depth, 4) + ", dip " + significantText(source.dip, 3);
        if (source.width) tip += ", width " + significantText(*source.width, 4);
        tip += ", susceptibility " + significantText(source.susceptibility, 3);
        if (source.kind == interpretation::SourceKind::sheet) tip += " (times its thickness)";
        appendEscaped(out, tip);
        out.append("</title>\n");
        appendBodyOutline(out, body, limits, 0.0, x, g, sourceStyle(source.kind));
        out.append("</g>\n");
    }
    out.append("</g>\n");
}

} // namespace

// Gives colour, fill opacity and dash pattern. The dyke's style stands after the switch, so the
// function returns one for any value.
BodyStyle sourceStyle(interpretation::SourceKind kind) {
    switch (kind) {
    case interpretation::SourceKind::sheet: return {"#1f5fa8", 0.3, "6 2"};
    case interpretation::SourceKind::contact: return {"#7d3c98", 0.1, "2 2"};
    case interpretation::SourceKind::dyke: break;
    }
    return {"#b9770e", 0.12, "8 3 2 3"};
}

SectionTally appendSection(std::string& out, const SectionData& data, const AxisScale& x, const SectionGeometry& g,
                      const ColourScale& colours, const SizeScale& sizes) {
    SectionTally omitted;
    const Box& box = g.box;
    out.append("<g id=\"section-panel\">\n");
    appendPositionAxis(out, x, box);
    appendVerticalAxis(out, g.depth, box, true, withUnit("depth below the sensor", data.positionUnit));
    out.append("<g id=\"solutions\" clip-path=\"url(#section-clip)\">\n");
    // Dykes first: their bodies are the larger marks and should not hide the edges.
    for (const Program pass : {Program::dyke, Program::edge}) {
        // Runs through the whole list once per program; within a pass the solutions keep their
        // order.
        for (const SectionSolution& s : data.solutions) {
            if (s.program != pass) continue;
            // A dropped solution may still be drawn, in grey; shownInSection decides, and what it
            // holds back is counted under one reason.
            const bool dropped = !s.droppedBy.empty();
            const Shown shown = shownInSection(data, x, g.depth, s);
            if (shown == Shown::dropped) ++omitted.dropped;
            if (shown == Shown::unknown) ++omitted.unknown;
            if (shown == Shown::outside) ++omitted.outside;
            if (shown != Shown::drawn) continue;
            // x0 and depth are read unchecked from here on, so Shown::drawn has to mean that both
            // are present.
            const double cx = mapX(x, box, *s.x0);
            const double cy = mapDown(g.depth, box, *s.depth);
            // Dropped solutions faint and grey; a cluster's members faded under its median.
            MarkPaint paint{dropped ? std::string("#9a9a9a") : colourOf(data, colours, s), 1.0};
            // Members are faded only if there are clusters to draw over them; otherwise they keep
            // full strength.
            if (dropped) paint.strength = 0.45;
            else if (s.cluster && !data.clusters.empty()) paint.strength = 0.4;
            const double r = sizes.radius(s.susc);
            out.append("<g class=\"solution ").append(programName(s.program)).append(dropped ? " dropped" : "").append("\"");
            appendAttribute(out, "data-span", std::to_string(s.span));
            out.append("><title>");
            appendEscaped(out, s.description);
            out.append("</title>\n");
            const std::vector<double> dips = markDips(data, s.program, s.dip, s.susc);
            // More than one dip means the choice between them is open; once set, the flag stays
            // set for the panel.
            omitted.undecidedDips = omitted.undecidedDips || dips.size() > 1;
            if (s.program == Program::dyke) {
                // Without a halfwidth both sides stay at the centre and the mark has no width.
                double left = cx;
                double right = cx;
                if (s.halfwidth) {
                    left = mapX(x, box, *s.x0 - *s.halfwidth);
                    right = mapX(x, box, *s.x0 + *s.halfwidth);
                }
                appendDykeMark(out, left, right, cx, cy, r, paint, dips, g.verticalExaggeration);
            } else {
                appendEdgeMark(out, cx, cy, r, paint, dips, g.verticalExaggeration);
            }
            out.append("</g>\n");
        }
    }
    out.append("</g>\n");
    // Over the solutions, so that a spray of them does not hide the truth; under the clusters.
    appendTrueBodies(out, data, x, g);
    appendSources(out, data, x, g);
    out.append("<g id=\"clusters\" clip-path=\"url(#section-clip)\">\n");
    for (const SectionCluster& c : data.clusters) {
        // A cluster off either axis is passed over and does not enter the tally.
        if (x.contains(c.x0) && g.depth.contains(c.depth)) {
            const std::vector<double> dips = markDips(data, c.program, c.dip, c.susc);
            omitted.undecidedDips = omitted.undecidedDips || dips.size() > 1;
            appendClusterMark(out, c, x, g.depth, box, g.verticalExaggeration, dips);
        }
    }
    out.append("</g>\n");
    // Drawn outside the clipped groups, and last so that marks do not cover it.
    appendFrame(out, box, "section-frame");
    out.append("</g>\n");
    return omitted;
}

} // namespace pictures::section
