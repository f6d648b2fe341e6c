/*
 * Checks how solutions are filtered, agreed, clustered and reported, and how the options for this
 * are read and documented. Option pairs go through the command-line reader into a FilterSettings.
 * filterSolutions then writes a verdict and a cluster id into the rows of the table it is given,
 * and returns a summary and the clusters for the text functions to print. Several tests run the
 * same table again under other settings and rely on each run replacing the verdicts of the one
 * before. Hand-made tables pin down exact numbers, while seeded random tables are compared with
 * shuffled copies of themselves or with a slow clustering written straight from the definition.
 */
#include "solutions/solution_filter.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "solutions/tests/test_files.hpp"

namespace solutions {
namespace {

// Fields without a parameter here, such as line, input, misfit and the window, keep their
// defaults, and tests that need them set them afterwards. A half-width is stored for a dyke only.
// An edge call such as (edge, 1, 0.0, 30.0, 0.0, 0.0, 0.0005) passes 0.0 for it merely to reach
// the susceptibility behind it.
Solution solution(Program program, std::int32_t span, std::optional<double> x0, std::optional<double> depth,
                  std::optional<double> dip = 45.0, std::optional<double> halfwidth = 10.0,
                  std::optional<double> susc = 0.01) {
    Solution s;
    s.program = program;
    s.span = span;
    s.x0 = x0;
    s.depth = depth;
    s.dip = dip;
    if (program == Program::dyke) s.halfwidth = halfwidth;
    s.susc = susc;
    return s;
}

// The settings of a command line of these options, each with its value ("" for a flag).
FilterSettings with(const std::vector<std::pair<std::string, std::string>>& options) {
    std::vector<std::string> arguments;
    // Name and value are joined into one argument, so {"--min-dip", "-12.5"} becomes
    // --min-dip=-12.5 and the minus sign cannot start an option of its own. An empty text means a
    // flag, so a valued option with an empty value cannot be written this way.
    for (const auto& [name, text] : options) arguments.push_back(text.empty() ? name : name + "=" + text);
    return readFilterSettings(cli::Arguments(arguments, filterOptionDefinitions()));
}

// Gives the verdicts in row order, with an empty optional for a kept row. It reads what
// filterSolutions left in the table, so it must be called after the run in question and before the
// next one.
std::vector<std::optional<FilterRule>> droppedBy(const SolutionTable& table) {
    std::vector<std::optional<FilterRule>> out;
    for (const Solution& s : table.rows) out.push_back(s.dropped);
    return out;
}

// Each setting that acts is named with its value, and reading the names back gives the settings
// again; reaches and counts of a test that does not run are left out.
TEST(SolutionFilter, OptionValuesNameEverySettingThatActs) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    // Each pair holds the options given and the options expected back. The expected order is that
    // of the output, not of the input: --below-ground comes out before --min-dip though it was
    // given after it. A default reach appears once its test runs, as --agree-dx 10% does in the
    // fourth case, while --agree-dx 50 without --agree vanishes.
    const std::pair<Options, Options> cases[] = {
        {{}, {}},
        {{{"--agree-dx", "50"}, {"--cluster-min", "4"}}, {}},
        {{{"--max-depth", "400"}, {"--min-dip", "-12.5"}, {"--below-ground", ""}, {"--within-window", ""}},
         {{"--max-depth", "400"}, {"--below-ground", ""}, {"--min-dip", "-12.5"}, {"--within-window", ""}}},
        {{{"--agree", "1"}, {"--agree-dz", "25"}, {"--min-susc", "1e-05"}},
         {{"--min-susc", "1e-05"}, {"--agree", "1"}, {"--agree-dx", "10%"}, {"--agree-dz", "25"}}},
        {{{"--cluster", ""}, {"--cluster-dx", "30"}, {"--clustered-only", ""}},
         {{"--cluster", ""}, {"--cluster-dx", "30"}, {"--cluster-dz", "10%"}, {"--cluster-min", "3"}, {"--clustered-only", ""}}},
    };
    for (const auto& [given, named] : cases) {
        const FilterSettings settings = with(given);
        EXPECT_EQ(filterOptionValues(settings), named);
        // Reading the named options back must give settings that name themselves identically. This
        // catches a value that is printed in a form the reader takes differently.
        const FilterSettings again = with(filterOptionValues(settings));
        EXPECT_EQ(filterOptionValues(again), named);
    }
    // Every option of the table can be named.
    std::vector<std::pair<std::string, std::string>> every;
    // The value 2 suits every valued option at once: it is positive, whole and a plain distance,
    // and a minimum of 2 is not greater than a maximum of 2. With all flags set too, --cluster is
    // there for --clustered-only, and the agreement and cluster reaches all act, so the number of
    // names must equal the number of options.
    for (const FilterOption& option : filterOptions()) {
        const cli::OptionDefinition& definition = option.definition;
        every.emplace_back(definition.name, definition.kind == cli::OptionDefinition::flag ? "" : "2");
    }
    EXPECT_EQ(filterOptionValues(with(every)).size(), filterOptions().size());
}

TEST(SolutionFilter, DefaultsKeepEverything) {
    SolutionTable table;
    // The second row would fail several limits, having no position, a negative depth and no dip.
    // It is kept because a limit that was not asked for is not tested at all.
    table.rows = {solution(Program::edge, 1, 100.0, 50.0), solution(Program::dyke, 2, std::nullopt, -5.0, std::nullopt)};
    const FilterSettings settings;
    EXPECT_FALSE(settings.filters());
    const FilterResult result = filterSolutions(table, settings);
    EXPECT_EQ(result.summary.kept, 2u);
    EXPECT_EQ(droppedBy(table), (std::vector<std::optional<FilterRule>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(summaryLine(result.summary, false), "2 solutions: 2 kept");
}

TEST(SolutionFilter, LimitsDropByTheFirstRuleFailed) {
    using R = FilterRule;
    // An empty optional is the expected verdict of a row that passes, so the table below can say
    // kept where others name a rule.
    const std::optional<R> kept;
    Solution aboveGround = solution(Program::edge, 1, 0.0, 30.0);
    aboveGround.groundDepth = -10.0; // flown 40 above the ground
    Solution inWindow = solution(Program::edge, 1, 150.0, 30.0);
    // The window includes its ends: x0 of 150.0 equals windowLast and is kept, while the copy
    // moved to 150.5 is dropped.
    inWindow.windowFirst = 100.0;
    inWindow.windowLast = 150.0;
    Solution outOfWindow = inWindow;
    outOfWindow.x0 = 150.5;
    Solution twoStepsDeep = solution(Program::dyke, 1, 0.0, 30.0);
    twoStepsDeep.depthSteps = 2.0;
    Solution poorFit = solution(Program::edge, 1, 0.0, 30.0);
    poorFit.misfit = 0.25;
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        Solution solution;
        std::optional<R> dropped;
    };
    // Limits are inclusive, so a depth of 20.0 passes --min-depth 20 and 19.9 does not. A value
    // that the solution should have but lacks fails its limit, as a dyke without a half-width
    // does. A quantity that does not apply or was not measured passes, as an edge does under
    // --max-halfwidth. When --below-ground has no ground depth to go by, the depth itself must be
    // above 0: 0.0 is dropped and 30.0 kept.
    const Case cases[] = {
        {{{"--min-depth", "20"}}, solution(Program::edge, 1, 0.0, 19.9), R::minDepth},
        {{{"--min-depth", "20"}}, solution(Program::edge, 1, 0.0, 20.0), kept},
        {{{"--min-depth", "20"}}, solution(Program::edge, 1, 0.0, std::nullopt), R::minDepth}, // asterisks
        {{{"--max-depth", "1.5e2"}}, solution(Program::edge, 1, 0.0, 151.0), R::maxDepth},
        {{{"--min-depth", "200"}, {"--max-depth", "300"}}, solution(Program::edge, 1, 0.0, 100.0), R::minDepth},
        {{{"--below-ground", ""}}, solution(Program::edge, 1, 0.0, 0.0), R::belowGround},
        {{{"--below-ground", ""}}, aboveGround, R::belowGround},
        {{{"--below-ground", ""}}, solution(Program::edge, 1, 0.0, 30.0), kept}, // flight height unknown
        {{{"--min-ground-depth", "5"}}, aboveGround, R::minGroundDepth},
        {{{"--max-ground-depth", "-20"}}, aboveGround, R::maxGroundDepth},
        {{{"--min-ground-depth", "5"}}, solution(Program::edge, 1, 0.0, 30.0), kept},
        {{{"--min-dip", "-10"}, {"--max-dip", "60"}}, solution(Program::edge, 1, 0.0, 30.0, -12.0), R::minDip},
        {{{"--max-dip", "60"}}, solution(Program::dyke, 1, 0.0, 30.0, 120.0), R::maxDip},
        {{{"--max-dip", "60"}}, solution(Program::dyke, 1, 0.0, 30.0, std::nullopt), R::maxDip},
        {{{"--max-halfwidth", "50"}}, solution(Program::dyke, 1, 0.0, 30.0, 90.0, 51.0), R::maxHalfwidth},
        {{{"--min-halfwidth", "5"}}, solution(Program::dyke, 1, 0.0, 30.0, 90.0, std::nullopt), R::minHalfwidth},
        {{{"--max-halfwidth", "50"}}, solution(Program::edge, 1, 0.0, 30.0), kept}, // edges have no half-width
        {{{"--min-susc", "0.001"}}, solution(Program::edge, 1, 0.0, 30.0, 0.0, 0.0, 0.0005), R::minSusc},
        {{{"--max-susc", "1"}}, solution(Program::edge, 1, 0.0, 30.0, 0.0, 0.0, 1000.0), R::maxSusc},
        {{{"--positive-susc", ""}}, solution(Program::edge, 1, 0.0, 30.0, 0.0, 0.0, 0.0), R::positiveSusc},
        {{{"--positive-susc", ""}}, solution(Program::dyke, 1, 0.0, 30.0, 0.0, 1.0, -0.25), R::positiveSusc},
        {{{"--positive-susc", ""}}, solution(Program::dyke, 1, 0.0, 30.0, 0.0, 1.0, 1e-120), kept},
        {{{"--within-window", ""}}, inWindow, kept},
        {{{"--within-window", ""}}, outOfWindow, R::withinWindow},
        {{{"--within-window", ""}}, solution(Program::edge, 1, 1e9, 30.0), kept}, // window not known
        {{{"--min-depth-steps", "2.5"}}, twoStepsDeep, R::minDepthSteps},
        {{{"--max-depth-steps", "1.5"}}, twoStepsDeep, R::maxDepthSteps},
        {{{"--min-depth-steps", "2"}, {"--max-depth-steps", "2"}}, twoStepsDeep, kept},
        {{{"--max-depth-steps", "1.5"}}, solution(Program::edge, 1, 0.0, 30.0), kept}, // window not known
        {{{"--max-misfit", "0.2"}}, poorFit, R::maxMisfit},
        {{{"--max-misfit", "0.25"}}, poorFit, kept},
        {{{"--max-misfit", "0"}}, solution(Program::edge, 1, 0.0, 30.0), kept}, // misfit not measured
    };
    for (const Case& c : cases) {
        // Each case gets a table of its own with a single row, so a kept count of 0 or 1 follows
        // directly from the verdict and no other row can influence it.
        SolutionTable table;
        table.rows = {c.solution};
        const FilterSettings settings = with(c.options);
        EXPECT_TRUE(settings.filters());
        const FilterResult result = filterSolutions(table, settings);
        EXPECT_EQ(table.rows[0].dropped, c.dropped) << c.options.front().first << " " << c.options.front().second;
        EXPECT_EQ(result.summary.kept, c.dropped ? 0u : 1u);
    }
}

// Agreement counts solutions of other spans, not distinct spans. The second and third rows are 13
// apart in x, beyond the reach of about 10, so they do not support each other. Each is still kept
// at K = 2, because both span-1 rows, at 1000 and 1005, lie within its reach.
TEST(SolutionFilter, AgreementCountsOtherSpansOnlyWithinReach) {
    SolutionTable table;
    table.rows = {
        solution(Program::edge, 1, 1000.0, 100.0), // spans 2 and 3 within 10%: kept with K = 2
        solution(Program::edge, 2, 1009.0, 108.0),
        solution(Program::edge, 3, 996.0, 96.0),
        solution(Program::edge, 1, 1005.0, 100.0), // counts for spans 2 and 3, not for the other of span 1
        solution(Program::edge, 2, 3000.0, 50.0),  // alone
        solution(Program::dyke, 1, 1000.0, 100.0), // another program: does not count
        solution(Program::edge, 3, 2000.0, 100.0), // 11 away from a span-1 solution: beyond 10% of 100
        solution(Program::edge, 1, 2011.0, 100.0),
    };
    // Moves the last pair to a line of its own. The two rows share it, so only their distance of
    // 11, against a reach of 10% of 100, keeps them from agreeing.
    table.rows[6].line = table.rows[7].line = "other line";
    const FilterResult result = filterSolutions(table, with({{"--agree", "2"}}));
    using R = FilterRule;
    const std::optional<R> kept;
    EXPECT_EQ(droppedBy(table),
              (std::vector<std::optional<R>>{kept, kept, kept, kept, R::agreement, R::agreement, R::agreement,
                                             R::agreement}));
    EXPECT_EQ(summaryLine(result.summary, false), "8 solutions: 4 kept; dropped 4 by --agree");

    // Absolute reaches: 11 in x and 1 in z reach the last pair, K = 1.
    filterSolutions(table, with({{"--agree", "1"}, {"--agree-dx", "11"}, {"--agree-dz", "1"}}));
    // This row was dropped by the run before and is kept now, so an earlier verdict neither lasts
    // nor stops a row from supporting others. The pair is exactly 11 apart, which shows that the
    // reach itself still counts as within.
    EXPECT_FALSE(table.rows[6].dropped);
    EXPECT_FALSE(table.rows[7].dropped);
    EXPECT_EQ(table.rows[1].dropped, R::agreement); // 8 deeper than any other span's solution

    // A solution of another span at a close depth but far along the line does not agree.
    table.rows = {solution(Program::edge, 1, 1000.0, 50.5), solution(Program::edge, 2, 0.0, 51.2)};
    filterSolutions(table, with({{"--agree", "1"}, {"--agree-dx", "5"}, {"--agree-dz", "1"}}));
    EXPECT_EQ(droppedBy(table), (std::vector<std::optional<R>>{R::agreement, R::agreement}));
}

// What one program made of the field and what it made of a derivative are two interpretations:
// neither agrees with nor clusters with the other, however close they lie.
TEST(SolutionFilter, InputsNeverAgreeOrClusterWithEachOther) {
    // Four rows lie within 1 of each other in x at the same depth, a span-1 and a span-2 solution
    // for each input. Within its own input a row has one supporter. If inputs mixed it would have
    // two and pass K = 2, so the two runs with K = 2 and K = 1 tell the cases apart.
    SolutionTable table;
    for (const InputKind input : {InputKind::field, InputKind::dz}) {
        for (std::int32_t span = 1; span <= 2; ++span) {
            table.rows.push_back(solution(Program::edge, span, 1000.0 + span, 100.0));
            table.rows.back().input = input;
        }
    }
    using R = FilterRule;
    filterSolutions(table, with({{"--agree", "2"}}));
    EXPECT_EQ(droppedBy(table), (std::vector<std::optional<R>>(4, R::agreement)));
    filterSolutions(table, with({{"--agree", "1"}}));
    EXPECT_EQ(droppedBy(table), (std::vector<std::optional<R>>(4, std::nullopt)));

    // Mixed inputs would give one cluster of four, which meets a minimum of 3. Kept apart, each
    // input offers only two, so there is none until the minimum is 2. Ids run on across the
    // inputs, as the 1 and 2 in the text below show.
    EXPECT_TRUE(filterSolutions(table, with({{"--cluster", ""}, {"--cluster-min", "3"}})).clusters.empty());
    const FilterResult pairs = filterSolutions(table, with({{"--cluster", ""}, {"--cluster-min", "2"}}));
    ASSERT_EQ(pairs.clusters.size(), 2u);
    EXPECT_EQ(pairs.clusters[0].input, InputKind::field);
    EXPECT_EQ(pairs.clusters[1].input, InputKind::dz);
    EXPECT_EQ(clusterCsvText(pairs.clusters, true),
              "line,segment,program,input,cluster,count,x0,x,y,depth,x0_mad,depth_mad,dip_mad,halfwidth_mad,"
              "susc_mad,dip,halfwidth,susc,spans\r\n"
              ",,edge,field,1,2,1001.5,,,100,0.5,0,0,,0,45,,0.01,1 2\r\n"
              ",,edge,dz,2,2,1001.5,,,100,0.5,0,0,,0,45,,0.01,1 2\r\n");
}

// The first five rows are not all neighbours of each other: 498 and 503 are 5 apart, while the
// shallower depth of 48 allows 4.8. They still form one cluster because both are neighbours of the
// row at 500. The pair at 900 and 903 is within reach but falls short of the default minimum of 3.
TEST(SolutionFilter, ClustersGiveCountsMediansSpreadsAndSpans) {
    SolutionTable table;
    // A tight group of five of three spans, a pair too small for a cluster, and a far solution.
    table.rows = {
        solution(Program::dyke, 1, 500.0, 50.0, 80.0, 10.0, 1.0),
        solution(Program::dyke, 2, 502.0, 52.0, 90.0, 12.0, 2.0),
        solution(Program::dyke, 3, 498.0, 49.0, 85.0, 11.0, 3.0),
        solution(Program::dyke, 2, 501.0, 51.0, 100.0, std::nullopt, 4.0),
        solution(Program::dyke, 1, 503.0, 48.0, 70.0, 13.0, 5.0),
        solution(Program::dyke, 1, 900.0, 80.0),
        solution(Program::dyke, 2, 903.0, 82.0),
        solution(Program::dyke, 3, 5000.0, 10.0),
    };
    for (Solution& s : table.rows) {
        s.line = "L7";
        s.segment = 1;
        s.x = 1000.0 + *s.x0;
        s.y = 2000.0;
    }
    const FilterResult result = filterSolutions(table, with({{"--cluster", ""}}));
    ASSERT_EQ(result.clusters.size(), 1u);
    const Cluster& c = result.clusters[0];
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(c.count, 5u);
    EXPECT_EQ(c.x0.median, 501.0);
    // The spread is the median distance from the median. The positions 498, 500, 501, 502 and 503
    // lie 3, 1, 0, 1 and 2 from 501, and the middle one of these in order is 1.
    EXPECT_EQ(c.x0.mad, 1.0);
    EXPECT_EQ(c.depth.median, 50.0);
    EXPECT_EQ(c.depth.mad, 1.0);
    // The unknown half-width is left out and not counted as zero. Of 10, 11, 12 and 13 the two
    // middle values average 11.5, while the row without one still counts as a member.
    EXPECT_EQ(c.halfwidth.median, 11.5); // of the four known
    EXPECT_EQ(c.x, 1501.0);
    EXPECT_EQ(c.spans, (std::vector<std::int32_t>{1, 2, 3}));
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        EXPECT_EQ(table.rows[i].cluster, i < 5 ? std::optional<std::int64_t>(1) : std::nullopt) << i;
    }
    // Clustering alone drops nothing: the three rows outside the cluster are kept without an id.
    // They are lost only when --clustered-only is given, as below.
    EXPECT_EQ(summaryLine(result.summary, true), "8 solutions: 8 kept; 1 cluster holds 5");
    EXPECT_EQ(clusterCsvText(result.clusters, false),
              "line,segment,program,cluster,count,x0,x,y,depth,x0_mad,depth_mad,dip_mad,halfwidth_mad,susc_mad,"
              "dip,halfwidth,susc,spans\r\n"
              "L7,1,dyke,1,5,501,1501,2000,50,1,1,5,1,1,85,11.5,3,1 2 3\r\n");

    // The pair makes a cluster of its own at --cluster-min 2; --clustered-only drops the far one.
    const FilterResult pairs = filterSolutions(table, with({{"--cluster", ""}, {"--cluster-min", "2"},
                                                            {"--clustered-only", ""}}));
    ASSERT_EQ(pairs.clusters.size(), 2u);
    EXPECT_EQ(pairs.clusters[1].count, 2u);
    EXPECT_EQ(table.rows[6].cluster, 2);
    EXPECT_EQ(table.rows[7].dropped, FilterRule::clusteredOnly);
    EXPECT_EQ(summaryLine(pairs.summary, true),
              "8 solutions: 7 kept; dropped 1 by --clustered-only; 2 clusters hold 7");
    // The count in the summary and the rows that kept() hands on must agree after a run that drops
    // something; here both are 7.
    EXPECT_EQ(pairs.summary.kept, table.kept().rows.size());
}

// With every member's misfit measured, a cluster lies where its best-fitting members lie (by the
// inverse fourth power of the misfit); with one member's unknown, all count alike.
TEST(SolutionFilter, ClustersWeighTheirMembersByMisfit) {
    SolutionTable table;
    // Five that explain their readings (at depth 100) among six that do not (110), in one cluster.
    for (int k = 0; k < 11; ++k) {
        Solution s = solution(Program::edge, 1 + k % 3, 500.0 + k, k < 5 ? 100.0 : 110.0);
        s.x = 1000.0 + *s.x0;
        s.misfit = k < 5 ? 0.01 : 0.05;
        table.rows.push_back(s);
    }
    // The depth reach of 20 spans the 10 between the two groups, so all eleven rows meet in one
    // cluster. --max-misfit 1 drops none of them, as the largest misfit is 0.05.
    const FilterSettings settings = with({{"--cluster", ""}, {"--cluster-dz", "20"}, {"--max-misfit", "1"}});
    FilterResult result = filterSolutions(table, settings);
    ASSERT_EQ(result.clusters.size(), 1u);
    EXPECT_EQ(result.clusters[0].count, 11u);
    // A misfit of 0.01 against 0.05 weighs 5 to the fourth power, or 625 times, as much. The five
    // good members together weigh 3125 against 6 for the others, so the weighted median is 100,
    // although the plain median of the eleven depths is 110.
    EXPECT_EQ(result.clusters[0].depth.median, 100.0);
    EXPECT_EQ(result.clusters[0].depth.mad, 0.0);
    EXPECT_EQ(result.clusters[0].x0.median, 502.0);
    EXPECT_EQ(result.clusters[0].x, 1502.0);
    // Misfits of 0.005 and less count alike: the plain median of five is their middle one.
    for (int k = 0; k < 5; ++k) table.rows[static_cast<std::size_t>(k)].misfit = k * 0.001;
    result = filterSolutions(table, settings);
    // The first misfit is now exactly 0, whose inverse power has no finite value. Counting small
    // misfits alike keeps that one row from taking all the weight and pulling the median to its
    // own 500.
    EXPECT_EQ(result.clusters[0].x0.median, 502.0);
    // One unknown misfit switches the weights off for the whole cluster. The sixth of the eleven
    // depths in order is then 110, and the sixth position is 505.
    table.rows[10].misfit.reset();
    result = filterSolutions(table, settings);
    EXPECT_EQ(result.clusters[0].depth.median, 110.0);
    EXPECT_EQ(result.clusters[0].x0.median, 505.0);
}

// Two sprays per line, of two programs and three lines, with scattered solutions between: the
// same clusters and the same cluster of every solution in any order of the rows.
TEST(SolutionFilter, ClustersDoNotDependOnRowOrder) {
    std::mt19937_64 random(15);
    std::normal_distribution<double> jitter(0.0, 1.0);
    std::uniform_real_distribution<double> anywhere(0.0, 10000.0);
    SolutionTable table;
    // Numbers the rows across all lines and programs, so that a row can still be recognised after
    // shuffling.
    std::int32_t reportLine = 0;
    for (const char* line : {"A", "B", "C"}) {
        for (const Program program : {Program::edge, Program::dyke}) {
            // The sources are 150 apart in x, while 8% of the depth reaches only about 8 near 100
            // and 5 near 60, so the two sprays of one line and program stay separate clusters.
            for (const auto& [x0, depth] : {std::pair{2000.0, 100.0}, std::pair{2150.0, 60.0}}) {
                for (int k = 0; k < 60; ++k) {
                    Solution s = solution(program, 1 + k % 4, x0 + 6.0 * jitter(random), depth + 4.0 * jitter(random));
                    s.line = line;
                    s.reportLine = ++reportLine;
                    table.rows.push_back(s);
                }
            }
            for (int k = 0; k < 200; ++k) {
                Solution s = solution(program, 1 + k % 4, anywhere(random), 20.0 + anywhere(random) / 50.0);
                s.line = line;
                s.reportLine = ++reportLine;
                table.rows.push_back(s);
            }
        }
    }
    const FilterSettings settings = with({{"--cluster", ""}, {"--cluster-dx", "8%"}, {"--cluster-dz", "5"},
                                          {"--cluster-min", "4"}});
    // The table is taken by value, so filterSolutions marks a copy and the caller's rows stay as
    // they were. The result joins the cluster text with a map from line and report line to cluster
    // id, so a change in the order or numbering of the clusters counts as a difference too.
    const auto outcome = [&settings](SolutionTable t) {
        const FilterResult result = filterSolutions(t, settings);
        std::map<std::pair<std::string, std::int32_t>, std::optional<std::int64_t>> byRow;
        for (const Solution& s : t.rows) byRow[{s.line.str(), s.reportLine}] = s.cluster;
        return std::make_pair(clusterCsvText(result.clusters, true), byRow);
    };
    const auto reference = outcome(table);
    // Guards against a comparison of empty results. It is a lower bound because scattered
    // solutions may happen to form clusters of their own.
    EXPECT_GE(std::count(reference.first.begin(), reference.first.end(), '\n'), 13); // 12 sprays and a header
    for (int round = 0; round < 3; ++round) {
        std::shuffle(table.rows.begin(), table.rows.end(), random);
        EXPECT_EQ(outcome(table), reference) << round;
    }
}

// The clusters by their definition, pair by pair: neighbours within both reaches (of the
// shallower depth), cores with clusterMin neighbours, cores joined through neighbouring cores,
// every other solution with its nearest core; clusters as sets of report lines.
std::set<std::set<std::int32_t>> clustersByDefinition(const SolutionTable& table, const FilterSettings& f) {
    // Looks at every pair of rows without regard to line, program or input, so the table must hold
    // a single group. Each row needs a position and a depth, and the depths must be positive,
    // since a percentage reach is divided by below.
    const std::size_t n = table.rows.size();
    // Gives nothing when the pair is out of reach, otherwise the squared distance in units of the
    // reaches. With 10% reaches, two solutions at depths 50 and 54 and 3 apart in x have reaches
    // of 5, giving 0.36 + 0.64 = 1. Taking the shallower depth makes the result the same in both
    // directions.
    const auto distance = [&](std::size_t i, std::size_t j) -> std::optional<double> {
        const double zi = *table.rows[i].depth, zj = *table.rows[j].depth;
        const double dx = f.clusterDx.at(std::min(zi, zj)), dz = f.clusterDz.at(std::min(zi, zj));
        const double ex = std::fabs(*table.rows[i].x0 - *table.rows[j].x0), ez = std::fabs(zi - zj);
        if (ex > dx || ez > dz) return std::nullopt;
        return (ex / dx) * (ex / dx) + (ez / dz) * (ez / dz);
    };
    std::vector<bool> core(n);
    for (std::size_t i = 0; i < n; ++i) {
        int count = 0;
        // Tests whether a distance exists, not its value, so a solution at distance 0 counts. Each
        // solution is therefore among its own neighbours, and a clusterMin of 3 needs two others.
        for (std::size_t j = 0; j < n; ++j) count += distance(i, j) ? 1 : 0;
        core[i] = count >= f.clusterMin;
    }
    // The value n marks a row that has no component yet. A core is marked when it is pushed, not
    // when it is popped, so it enters the stack once. Only cores are followed, so a solution that
    // is not a core never joins two clusters.
    std::vector<std::size_t> component(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!core[i] || component[i] != n) continue;
        std::vector<std::size_t> stack{i};
        component[i] = i;
        while (!stack.empty()) {
            const std::size_t p = stack.back();
            stack.pop_back();
            for (std::size_t q = 0; q < n; ++q) {
                if (core[q] && component[q] == n && distance(p, q)) {
                    component[q] = i;
                    stack.push_back(q);
                }
            }
        }
    }
    std::map<std::size_t, std::set<std::int32_t>> byComponent;
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<std::pair<double, std::size_t>> best;
        // The loop is skipped for cores, which already have their component. For the others, the
        // strict comparison lets the first of several equally near cores win, and a solution with
        // no core in reach is left out.
        for (std::size_t j = 0; !core[i] && j < n; ++j) {
            const std::optional<double> d = distance(i, j);
            if (core[j] && d && (!best || *d < best->first)) best = std::pair{*d, j};
        }
        if (core[i]) byComponent[component[i]].insert(table.rows[i].reportLine);
        else if (best) byComponent[component[best->second]].insert(table.rows[i].reportLine);
    }
    std::set<std::set<std::int32_t>> out;
    for (const auto& [root, lines] : byComponent) {
        // A component can end up smaller than clusterMin although it has a core. With a minimum of
        // 3, a core with two outer neighbours keeps only two members if one of them lies nearer to
        // a core of another cluster.
        if (lines.size() >= static_cast<std::size_t>(f.clusterMin)) out.insert(lines);
    }
    return out;
}

TEST(SolutionFilter, ClustersAreThoseOfTheirDefinition) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> along(0.0, 3000.0);
    std::uniform_real_distribution<double> deep(5.0, 400.0);
    std::normal_distribution<double> jitter(0.0, 1.0);
    SolutionTable table;
    for (int k = 0; k < 700; ++k) {
        // Dense sprays around ten sources and scattered solutions between them.
        const double x0 = k % 3 == 0 ? along(random) : 300.0 * (k % 10) + 8.0 * jitter(random);
        // Two of every three rows belong to a source, and since 3 and 10 share no factor, each
        // source gets two of every 30 rows. Source 9, for example, lies at x0 2700 and depth 255.
        const double depth = k % 3 == 0 ? deep(random) : 30.0 + 25.0 * (k % 10) + 5.0 * jitter(random);
        Solution s = solution(Program::edge, 1 + k % 5, x0, std::max(1.0, depth));
        s.reportLine = k + 1;
        table.rows.push_back(s);
    }
    for (const auto& options : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"--cluster", ""}},
             {{"--cluster", ""}, {"--cluster-dx", "12"}, {"--cluster-dz", "6"}, {"--cluster-min", "5"}},
             {{"--cluster", ""}, {"--cluster-dx", "5%"}, {"--cluster-dz", "8"}},
             {{"--cluster", ""}, {"--cluster-dx", "15"}, {"--cluster-dz", "20%"}, {"--cluster-min", "2"}},
         }) {
        const FilterSettings settings = with(options);
        // The run marks a copy, and the definition is worked out from the unmarked table. Ids are
        // dropped before comparing, since only the grouping is defined, not its numbering.
        SolutionTable clustered = table;
        const FilterResult result = filterSolutions(clustered, settings);
        std::map<std::int64_t, std::set<std::int32_t>> byId;
        for (const Solution& s : clustered.rows) {
            if (s.cluster) byId[*s.cluster].insert(s.reportLine);
        }
        std::set<std::set<std::int32_t>> found;
        for (const auto& [id, lines] : byId) found.insert(lines);
        EXPECT_EQ(found, clustersByDefinition(table, settings)) << options.back().first << options.back().second;
        EXPECT_EQ(result.clusters.size(), found.size());
        // Two empty sets would also be equal, so this makes sure that the comparison had real
        // clusters to work on.
        EXPECT_GT(found.size(), 5u);
    }
}

TEST(FilterOptions, ValuesAreCheckedWithTheOptionNamed) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        const char* message;
    };
    const Case cases[] = {
        {{{"--max-depth", "-3"}}, "--max-depth needs a positive number, not \"-3\""},
        {{{"--max-depth", "0"}}, "--max-depth needs a positive number, not \"0\""},
        {{{"--min-depth", "-1"}}, "--min-depth needs a number of 0 or more, not \"-1\""},
        {{{"--min-dip", "ten"}}, "--min-dip needs a number, not \"ten\""},
        {{{"--max-susc", "inf"}}, "--max-susc needs a number, not \"inf\""},
        {{{"--agree", "1.5"}}, "--agree needs a whole number of 0 or more, not \"1.5\""},
        {{{"--agree-dx", "-5%"}}, "--agree-dx needs a distance or a percentage of depth (such as 50 or 10%), not \"-5%\""},
        {{{"--cluster-dz", "%"}}, "--cluster-dz needs a distance or a percentage of depth (such as 50 or 10%), not \"%\""},
        {{{"--cluster-min", "0"}}, "--cluster-min needs a whole number of 1 or more, not \"0\""},
        {{{"--cluster-min", "2.5"}}, "--cluster-min needs a whole number of 1 or more, not \"2.5\""},
        {{{"--min-depth", "300"}, {"--max-depth", "200"}}, "--min-depth is greater than --max-depth"},
        {{{"--min-susc", "1"}, {"--max-susc", "-1"}}, "--min-susc is greater than --max-susc"},
        {{{"--clustered-only", ""}}, "--clustered-only needs --cluster"},
    };
    // The first statement must throw before the failure is recorded. Only UsageError is caught, so
    // any other exception fails the test, and the message has to match word for word.
    for (const Case& c : cases) {
        try {
            with(c.options);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const cli::UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    const FilterSettings settings = with({{"--agree-dx", "25"}, {"--agree-dz", "12.5%"}});
    // A plain number is the same reach at every depth, while 12.5% of a depth of 400 is 50.
    EXPECT_EQ(settings.agreeDx.at(400.0), 25.0);
    EXPECT_EQ(settings.agreeDz.at(400.0), 50.0);
    EXPECT_THROW(with({{"--no-such", "1"}}), cli::UsageError);
}

// The manual pages include one part for these options: each is there with its default.
TEST(FilterOptions, TheManualPartDocumentsEveryOptionWithItsDefault) {
    const std::string part = testing::readFile(std::string(SOLUTIONS_DOC_DIR) + "/part-solution-filters.pod");
    ASSERT_FALSE(part.empty());
    for (const FilterOption& option : filterOptions()) {
        const cli::OptionDefinition& definition = option.definition;
        // The closing bracket belongs to the searched text. Without it, --cluster could be found
        // at --cluster-dx and be checked against the wrong paragraph.
        const std::string item = "=item B<" + definition.name + ">";
        const std::size_t at = part.find(item);
        ASSERT_NE(at, std::string::npos) << definition.name;
        // The first paragraph after the item (and the items listed with it) describes it.
        std::size_t text = part.find("\n\n", at);
        while (text != std::string::npos && part.compare(text + 2, 5, "=item") == 0) text = part.find("\n\n", text + 2);
        ASSERT_NE(text, std::string::npos);
        // If no blank line follows, the search gives npos and the length becomes huge; substr then
        // stops at the end of the text, so a last paragraph is still taken whole.
        const std::string paragraph = part.substr(text + 2, part.find("\n\n", text + 2) - text - 2);
        std::string flat;
        // Line breaks become spaces, so a default that is wrapped onto the next line of the manual
        // is still found.
        for (const char c : paragraph) flat += c == '\n' ? ' ' : c;
        EXPECT_NE(flat.find("default: " + std::string(option.defaultText)), std::string::npos)
            << definition.name << ": " << flat;
        if (definition.kind != cli::OptionDefinition::flag) {
            std::string placeholder;
            // The manual writes the value name in lower case, so a valueName of N has to appear as
            // I<n>. The cast to unsigned char is needed because tolower is undefined for negative
            // values other than EOF.
            for (const char c : definition.valueName) placeholder += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(part.find(item + " I<" + placeholder + ">", at), std::string::npos)
                << definition.name << " without its value " << definition.valueName;
        }
    }
}

} // namespace
} // namespace solutions
