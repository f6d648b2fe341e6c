/*
 * Checks forward::readModel on model texts held in strings, so no file is involved. One test reads
 * a text with all four kinds of body and looks at the shapes, magnetisations and line numbers that
 * come back. The other passes texts that must be refused and compares the line and the message
 * carried by the forward::ModelError. The messages are compared whole, so a change of wording in
 * the reader has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "forward/model_file.hpp"

namespace {

using forward::readModel;

// The text mixes what the reader has to put up with: a comment line, an empty line, a comment
// after values, one line ending in CR LF, a tab between values, keys in differing order and a last
// line without a newline.
TEST(ModelFile, ReadsEveryKindWithCommentsAndRemanence) {
    const std::string text =
        "# lengths in metres\n"
        "\n"
        "sheet   x0=500 top=80 width=5 dip=60 extent=inf susc=0.05   # a thin one\r\n"
        "dyke\tdip=90 x0=1200 top=100 width=100 extent=400 susc=0.02 rem=1.5 rinc=-30 rdec=10\n"
        "contact x0=2000 top=150 dip=45 side=left susc=-1e-3\n"
        "polygon susc=0.01 2500,50 2600,50 2620,150 2480,150";
    const std::vector<forward::Body> bodies = readModel(text);
    // This has to be an ASSERT: with fewer than four bodies the indexing below would run past the
    // end of the vector.
    ASSERT_EQ(bodies.size(), 4u);

    // std::get throws std::bad_variant_access if the variant holds another shape, so each of these
    // calls also checks the kind of the body.
    const auto& sheet = std::get<forward::SheetShape>(bodies[0].shape);
    EXPECT_EQ(bodies[0].line, 3);
    EXPECT_EQ(sheet.x0, 500.0);
    EXPECT_EQ(sheet.width, 5.0);
    EXPECT_EQ(sheet.extent, forward::unlimited);
    // The sheet gives no rem=, which has to read as a remanent intensity of 0.
    EXPECT_EQ(bodies[0].magnetisation.remanentIntensity, 0.0);

    const auto& dyke = std::get<forward::DykeShape>(bodies[1].shape);
    EXPECT_EQ(dyke.extent, 400.0);
    EXPECT_EQ(dyke.dip, 90.0);
    EXPECT_EQ(bodies[1].magnetisation.remanentIntensity, 1.5);
    EXPECT_EQ(bodies[1].magnetisation.remanentInclination, -30.0);
    EXPECT_EQ(bodies[1].magnetisation.remanentDeclination, 10.0);

    const auto& contact = std::get<forward::ContactShape>(bodies[2].shape);
    // The side is stored as a sign, and left is -1.
    EXPECT_EQ(contact.side, -1);
    EXPECT_EQ(bodies[2].magnetisation.susceptibility, -1e-3);

    const auto& polygon = std::get<forward::PolygonShape>(bodies[3].shape);
    ASSERT_EQ(polygon.vertices.size(), 4u);
    EXPECT_EQ(polygon.vertices[2].x, 2620.0);
    EXPECT_EQ(polygon.vertices[2].z, 150.0);
    EXPECT_EQ(bodies[3].line, 6);
}

TEST(ModelFile, NamesTheLineAndTheFault) {
    struct Case {
        std::string text;
        std::int32_t line;
        std::string message;
    };
    const std::string good = "sheet x0=0 top=10 width=1 dip=90 extent=inf susc=0.1\n";
    const std::vector<Case> cases = {
        {"", 0, "the model holds no body"},
        {"# nothing but a comment\n\n", 0, "the model holds no body"},
        {good + "sill x0=1\n", 2, "unknown body \"sill\" (polygon, sheet, dyke or contact)"},
        {"dyke x0=0 top=10 width=5 dip=90 susc=0.1\n", 1, "the dyke needs extent="},
        {"dyke x0=0 top=10 width=5 dip=90 extent=inf\n", 1, "the dyke needs susc= (the susceptibility, SI)"},
        {good + good + "contact x0=0 top=10 dip=90 susc=0.1\n", 3, "the contact needs side="},
        {"sheet x0=0 top=10 width=1 dip=90 extent=inf susc=0.1 side=left\n", 1, "a sheet has no value \"side\""},
        {"sheet x0=0 x0=1 top=10 width=1 dip=90 extent=inf susc=0.1\n", 1, "x0 is given twice"},
        {"sheet x0=0 top=ten width=1 dip=90 extent=inf susc=0.1\n", 1, "top is not a number: \"ten\""},
        {"sheet x0=0 top=10 width=1 dip=90 extent=inf susc=nan\n", 1, "susc is not a number: \"nan\""},
        {"sheet x0=0 top=10 width=1 dip=90 extent= susc=0.1\n", 1, "extent has no value"},
        {"sheet x0=0 top=0 width=1 dip=90 extent=inf susc=0.1\n", 1, "top must be a depth greater than 0"},
        {"dyke x0=0 top=10 width=-2 dip=90 extent=inf susc=0.1\n", 1, "width must be greater than 0"},
        {"dyke x0=0 top=10 width=2 dip=180 extent=inf susc=0.1\n", 1, "dip must lie strictly between 0 and 180 degrees"},
        {"dyke x0=0 top=10 width=2 dip=90 extent=0 susc=0.1\n", 1, "extent must be greater than 0, or inf"},
        {"contact x0=0 top=10 dip=90 side=up susc=0.1\n", 1, "side must be left or right, not \"up\""},
        {"dyke x0=0 top=10 width=2 dip=90 extent=inf susc=0.1 rem=2\n", 1, "a remanent magnetisation (rem=) needs its rinc= and rdec="},
        {"dyke x0=0 top=10 width=2 dip=90 extent=inf susc=0.1 rinc=2\n", 1, "rinc= and rdec= need the remanent intensity rem="},
        {"dyke x0=0 top=10 width=2 dip=90 extent=inf susc=0.1 rem=2 rinc=90.5 rdec=0\n", 1, "rinc must lie from -90 to 90 degrees"},
        {"dyke x0=0 top=10 width=2 dip=90 extent=inf susc=0.1 rem=2 rinc=-30 rdec=-1e300\n", 1, "rdec must lie from -360 to 360 degrees"},
        {"dyke x0=0 top=10 width=2 dip=90 extent=inf susc=0.1 5,6\n", 1, "only a polygon takes vertices, not \"5,6\""},
        {"polygon susc=0.1 0,10 10,10\n", 1, "a polygon needs at least three vertices"},
        {"polygon susc=0.1 0,10 10,10 10,x\n", 1, "\"10,x\" is neither name=value nor a vertex x,z"},
        {"polygon susc=0.1 0,10 10,10 20,10\n", 1, "the polygon has no area"},
        {"polygon susc=0.1 0,10 10,10 10,10 0,20\n", 1, "the polygon repeats vertex 2"},
        {"polygon susc=0.1 0,10 20,30 20,10 0,20\n", 1, "the polygon crosses itself (edges 1 and 3)"},
    };
    for (const Case& c : cases) {
        try {
            readModel(c.text);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const forward::ModelError& error) {
            EXPECT_EQ(error.line(), c.line) << c.text;
            EXPECT_EQ(std::string(error.what()), c.message) << c.text;
        }
    }
}

} // namespace
