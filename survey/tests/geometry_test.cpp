/*
 * Checks map projection, the fitting and resampling of survey lines, and field derivatives against
 * numbers worked out independently: cs2cs output, hand-built point sets and closed formulas. A
 * projection is built from a CRS name and turns longitude and latitude into metres and back. On
 * the line side, fitLine comes first, because its result feeds both gridAzimuth and placeOnAxis.
 * The distances along a line are then what the splitting, spacing and interpolation functions work
 * on. The tests share no state, so they can run in any order.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "survey/derivatives.hpp"
#include "survey/line_geometry.hpp"
#include "survey/projection.hpp"

namespace survey {
namespace {

TEST(Projection, AgreesWithCs2cs) {
    // Expected: cs2cs -f %.6f EPSG:4326 EPSG:32633 (latitude first), and EPSG:32719 in the south.
    struct Case {
        const char* crs;
        double lon, lat, x, y;
    };
    const Case cases[] = {
        {"EPSG:32633", 15.0, 52.0, 500000.000000, 5761038.212590},
        {"EPSG:32633", 15.3, 52.1, 520549.218152, 5772203.043263},
        {"EPSG:32633", 14.2, 51.5, 444470.211766, 5705732.570084},
        {"EPSG:32719", -70.5, -33.4, 360505.619897, 6303362.288124},
    };
    for (const Case& c : cases) {
        const Projection projection(c.crs);
        // Points carry longitude in x and latitude in y, the reverse of the order given to cs2cs.
        const Point p = projection.fromLonLat({c.lon, c.lat});
        // The expected values have six decimals, so 1e-6 m is as close as they can be compared.
        EXPECT_NEAR(p.x, c.x, 1e-6) << c.crs;
        EXPECT_NEAR(p.y, c.y, 1e-6) << c.crs;
        const Point back = projection.toLonLat(p);
        EXPECT_NEAR(back.x, c.lon, 1e-9);
        EXPECT_NEAR(back.y, c.lat, 1e-9);
    }
    EXPECT_EQ(utmZoneCrs({15.0, 52.0}), "EPSG:32633");
    EXPECT_EQ(utmZoneCrs({-70.5, -33.4}), "EPSG:32719");
    // Zones are 6 degrees wide from 180 W: (179.9 + 180) / 6 = 59.98, so the last zone, 60, and
    // not 61.
    EXPECT_EQ(utmZoneCrs({179.9, 1.0}), "EPSG:32660");
    EXPECT_THROW(Projection("EPSG:4326"), ProjectionError); // not in metres
    EXPECT_THROW(Projection("EPSG:2272"), ProjectionError); // projected, in US survey feet
    EXPECT_THROW(Projection("+proj=utm +zone=33 +units=ft +type=crs"), ProjectionError);
    EXPECT_NO_THROW(Projection("+proj=utm +zone=33 +type=crs"));
    EXPECT_THROW(Projection("no such crs"), ProjectionError);
}

TEST(Projection, TakesEveryWayOfNamingAProjectedCrs) {
    // MGA zone 54 (GDA94) at 141 E, 30 S; GDA94 and WGS 84 agree within a metre or two.
    const Point expected = Projection("EPSG:28354").fromLonLat({141.0, -30.0});
    struct Case {
        const char* crs;
        // What crs() must return: a compound CRS keeps its horizontal part, a bare or lower-case
        // code becomes "EPSG:" plus the number, and a PROJ string stays as written.
        const char* recorded;
    };
    const Case cases[] = {
        {"+proj=utm +zone=54 +south +ellps=GRS80 +units=m +no_defs", "+proj=utm +zone=54 +south +ellps=GRS80 +units=m +no_defs"},
        {"EPSG:28354+5711", "EPSG:28354"}, // with AHD heights
        {"28354", "EPSG:28354"},
        {"epsg:28354", "EPSG:28354"},
    };
    for (const Case& c : cases) {
        const Projection projection(c.crs);
        EXPECT_EQ(projection.crs(), c.recorded);
        const Point p = projection.fromLonLat({141.0, -30.0});
        EXPECT_NEAR(p.x, expected.x, 3.0) << c.crs;
        EXPECT_NEAR(p.y, expected.y, 3.0) << c.crs;
        EXPECT_NO_THROW(Projection(projection.crs())) << c.crs; // as collect reads it back
    }
    for (const char* refused : {"EPSG:4326+5773", "+proj=tmerc +lon_0=141 +ellps=GRS80 +units=ft +no_defs", "EPSG:5711", "4326", "+proj=longlat"}) {
        try {
            // The braces matter: Projection(refused); as a statement would declare a new variable
            // named refused instead of constructing from the string.
            Projection{refused};
            ADD_FAILURE() << refused;
        } catch (const ProjectionError& error) {
            // The wording shows that the CRS was understood and refused for its kind, not that it
            // failed to parse.
            EXPECT_NE(std::string(error.what()).find("is not a projected CRS with coordinates in metres"), std::string::npos)
                << refused << ": " << error.what();
        }
    }
    EXPECT_THROW(Projection("999999999"), ProjectionError);
}

TEST(Projection, TrueAzimuthAccountsForGridConvergence) {
    const Projection projection("EPSG:32633");
    // On the central meridian grid north is true north; 3 degrees east of it at 52 N, grid north
    // lies clockwise of true north by about 3 sin(52) = 2.36 degrees.
    EXPECT_NEAR(projection.trueAzimuth(projection.fromLonLat({15.0, 52.0}), 0.0, 1.0), 0.0, 1e-6);
    // Direction (0, 1) is grid north itself, so the azimuth returned is the convergence alone.
    const double east = projection.trueAzimuth(projection.fromLonLat({18.0, 52.0}), 0.0, 1.0);
    EXPECT_NEAR(east, 2.364, 0.01);
}

TEST(LineGeometry, PlacesReadingsOnTheStraightFit) {
    // A line flown towards azimuth 30 with +-2 m wiggles across it, in shuffled order.
    const double pi = 3.14159265358979323846;
    const Point u{std::sin(30 * pi / 180), std::cos(30 * pi / 180)};
    const Point across{u.y, -u.x};
    std::vector<Point> points;
    // In each group of four the wiggles +2 -2 -2 +2 sum to zero, and so do their products with 0 1
    // 2 3. With 48 points, a multiple of four, the fit is neither shifted nor turned.
    for (int i = 0; i < 48; ++i) {
        const double along = 10.0 * i;
        const double wiggle = (i % 4 == 0 || i % 4 == 3 ? 2.0 : -2.0); // no trend along the line
        points.push_back({1000 + along * u.x + wiggle * across.x, 2000 + along * u.y + wiggle * across.y});
    }
    // Input 11 now holds the reading at 100 m, so sorted place 10 must point back to it.
    std::swap(points[10], points[11]);
    const LineFit fit = fitLine(points);
    EXPECT_NEAR(gridAzimuth(fit.direction), 30.0, 1e-9);
    const PlacedLine placed = placeOnAxis(points, fit, std::nullopt);
    EXPECT_NEAR(placed.maxOffset, 2.0, 1e-9);
    EXPECT_EQ(placed.order[10], 11u);
    for (int i = 0; i < 48; ++i) EXPECT_NEAR(placed.distances[static_cast<std::size_t>(i)], 10.0 * i, 1e-9);
    // The first reading lies 2 m off the line; the origin is its foot on the fitted line, not the
    // reading.
    EXPECT_NEAR(placed.origin.x, 1000.0, 1e-9);
    EXPECT_NEAR(placed.origin.y, 2000.0, 1e-9);
    EXPECT_LT(bendAngle(points), 0.5);

    // Across a strike of 0 the axis points east: distances are eastings from the first reading.
    const PlacedLine oblique = placeOnAxis(points, fit, Point{1.0, 0.0});
    // The first and last readings have the same +2 wiggle, which cancels: 470 sin(30) = 235 m.
    EXPECT_NEAR(oblique.distances.back(), 470.0 * u.x, 1e-9);
}

TEST(LineGeometry, SeesABend) {
    std::vector<Point> points;
    for (int i = 0; i < 30; ++i) points.push_back({10.0 * i, 0.0});
    // The second leg starts from the end of the first, (290, 0), and turns by 0.2 rad, about 11.46
    // degrees.
    for (int i = 1; i <= 30; ++i) points.push_back({290.0 + 10.0 * i * std::cos(0.2), 10.0 * i * std::sin(0.2)});
    EXPECT_NEAR(bendAngle(points), 0.2 * 180 / 3.14159265358979323846, 1e-6);
}

TEST(LineGeometry, SplitsAtGapsAndResamples) {
    const std::vector<double> distances = {0, 10, 20, 31, 40, 200, 210, 220, 229};
    // The second argument is a multiple of the usual step, not metres. The steps are near 10 and
    // the gap is 160, so a factor of 5 (50 m) splits and 20 (200 m) does not. Ranges are
    // half-open: last is one past the end.
    const std::vector<Range> ranges = splitAtGaps(distances, 5.0);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].last, 5u);
    EXPECT_EQ(ranges[1].first, 5u);
    EXPECT_EQ(splitAtGaps(distances, 20.0).size(), 1u);
    EXPECT_EQ(medianSpacing(distances, {0, 5}), 10.0);   // steps 10 10 11 9
    EXPECT_EQ(medianSpacing(distances, {5, 9}), 10.0);   // steps 10 10 9

    const std::vector<double> even = evenPositions(0.0, 0.3, 0.1);
    ASSERT_EQ(even.size(), 4u); // 0.3 / 0.1 is a hair under 3 in doubles
    // The last position is three whole steps, 0.30000000000000004, and is not clamped to 0.3.
    EXPECT_EQ(even[3], 3 * 0.1);
    const std::vector<double> values = interpolate({0, 10, 30}, {1, 2, 4}, {0, 5, 10, 20, 30});
    EXPECT_EQ(values, (std::vector<double>{1, 1.5, 2, 3, 4}));
}

TEST(LineGeometry, SpansCoverTheirWindows) {
    struct Case {
        double window;
        int gaps;
        double spacing;
        std::int32_t span;
    };
    // The span is window / (gaps * spacing) rounded up: 200 / 50 = 4, 251 / 50 = 5.02 gives 6. A
    // hair over a whole number is forgiven, 200 / 99.9999 giving 2, but 200 / 99.95 gives 3.
    const Case cases[] = {
        {200, 5, 10, 4}, {200, 9, 10, 3}, {250, 5, 10, 5}, {251, 5, 10, 6},
        {30, 5, 10, 1},  {0.3, 5, 0.02, 3}, {800, 9, 12.5, 8},
        // A 20 m line projected from longitude and latitude: 19.99998 m apart.
        {200, 5, 19.99998, 2}, {400, 5, 19.99998, 4}, {200, 5, 19.99, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(spanForWindow(c.window, c.gaps, c.spacing), c.span) << c.window;
}

TEST(LineGeometry, AzimuthsAndAngles) {
    struct Case {
        Point direction;
        double azimuth;
    };
    const Case cases[] = {{{0, 1}, 0}, {{1, 1}, 45}, {{1, -1}, 135}, {{0, -1}, 180}, {{-1, 0}, 270}};
    for (const Case& c : cases) EXPECT_NEAR(gridAzimuth(c.direction), c.azimuth, 1e-12);
    EXPECT_EQ(normalizedDegrees(-10.0), 350.0);
    EXPECT_EQ(normalizedDegrees(720.0), 0.0);
}

TEST(Derivatives, HorizontalIsExactForAParabolaOnUnevenSteps) {
    const std::vector<double> x = {0, 1, 3, 3.5, 7};
    std::vector<double> t;
    for (const double v : x) t.push_back(2 * v * v - v + 5);
    // Uneven steps need weighting: at x = 1 the plain slope between the neighbours is (20 - 5) / 3
    // = 5, while the true derivative is 3. The two end values are left unchecked.
    const std::vector<double> d = horizontalDerivative(x, t);
    for (std::size_t i = 1; i + 1 < x.size(); ++i) EXPECT_NEAR(d[i], 4 * x[i] - 1, 1e-12);
}

TEST(Derivatives, VerticalFromTheHilbertTransformOfTheHorizontal) {
    // A line source at depth h: T = h / (x^2 + h^2), dT/dx = -2 x h / (x^2 + h^2)^2 and, z down,
    // dT/dz = (h^2 - x^2) / (x^2 + h^2)^2.
    const double h = 50.0;
    std::vector<double> dx;
    std::vector<double> expected;
    for (int i = -400; i <= 400; ++i) {
        const double x = 5.0 * i;
        const double r2 = x * x + h * h;
        dx.push_back(-2 * x * h / (r2 * r2));
        expected.push_back((h * h - x * x) / (r2 * r2));
    }
    const std::vector<double> dz = verticalDerivativeFromDx(dx);
    const double peak = 1 / (h * h);
    // The profile is cut off at +-2000 m, which disturbs the transform near its ends, so the check
    // keeps to x within +-500 m. The tolerance is 1% of the peak 1 / h^2 = 0.0004.
    for (std::size_t i = 300; i <= 500; ++i) EXPECT_NEAR(dz[i], expected[i], 0.01 * peak) << i;
}

} // namespace
} // namespace survey
