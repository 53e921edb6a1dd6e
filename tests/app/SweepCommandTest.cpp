// `throng sweep`: its games are the games lone `throng run` processes play, its table, CSV and
// chart agree with each other, and bad arguments stop it before any game is played.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/SweepReport.h"
#include "app/ThrongProcess.h"
#include "support/TempDir.h"

using testing_support::RunThrong;
using testing_support::ShellQuoted;
using testing_support::ThrongResult;

namespace {

// Checks `throng sweep` from the outside and its report functions from the inside. One sweep of
// two levels by three seeds is run once for the suite, and its tests read the shared output: they
// replay the games singly, recount the table from the CSV and parse the chart. Separate tests run
// their own sweeps for time limits and bad arguments. The last ones call the quantile, tally,
// table and CSV functions on small made-up inputs. The text helpers at the top split that output
// into lines, fields, words and tags.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A newline at the very end adds no empty last line, so the size is the number of lines written.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// getline gives nothing after a final separator, so that empty field is added by hand:
// "2,3,error," gives four fields, the last one empty. An empty line gives no fields.
std::vector<std::string> SplitFields(const std::string& line, char sep) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == sep) {
        fields.emplace_back();
    }
    return fields;
}

// Splits at runs of white space, so the padding that aligns table columns makes no empty words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// The elements of an XML text, checked for well-formedness as far as this chart needs: every
// tag closed in order, attribute values quoted, nothing but the declaration before the root.
// Returns the start tags (with their attributes) in document order; fails the test on a fault.
std::vector<std::string> XmlStartTags(const std::string& xml) {
    // A stack of the elements still open: a closing tag must match the last one, and an empty
    // stack after the root was seen means that the root is closed.
    std::vector<std::string> open;
    std::vector<std::string> tags;
    size_t i = 0;
    bool rootSeen = false;
    while ((i = xml.find('<', i)) != std::string::npos) {
        // A tag ends at the first '>', so an attribute value in the chart must not contain one.
        const size_t end = xml.find('>', i);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unclosed tag at " << i;
            return tags;
        }
        const std::string tag = xml.substr(i + 1, end - i - 1);
        // Moved on before the branches below, since two of them continue the loop and would
        // otherwise find the same tag for ever.
        i = end + 1;
        if (tag.starts_with("?xml")) {
            EXPECT_FALSE(rootSeen) << "declaration after the root";
            continue;
        }
        if (tag.starts_with('/')) {
            if (open.empty() || open.back() != tag.substr(1)) {
                ADD_FAILURE() << "</" << tag.substr(1) << "> closes "
                              << (open.empty() ? "nothing" : open.back());
                return tags;
            }
            open.pop_back();
            continue;
        }
        EXPECT_FALSE(rootSeen && open.empty()) << "a second root element: " << tag;
        rootSeen = true;
        size_t quotes = 0;
        for (char c : tag) {
            quotes += c == '"' ? 1 : 0;
        }
        EXPECT_EQ(quotes % 2, 0u) << "unbalanced quotes in <" << tag << ">";
        tags.push_back(tag);
        if (!tag.ends_with('/')) {
            // Only the name goes on the stack, so that it can match the closing tag: "g class=..."
            // is kept as "g". A tag without a space is kept whole, because find then gives npos.
            open.push_back(tag.substr(0, tag.find(' ')));
        }
    }
    EXPECT_TRUE(open.empty()) << "unclosed element " << (open.empty() ? "" : open.back());
    EXPECT_TRUE(rootSeen);
    return tags;
}

// One game as a lone `throng run` plays it: a fresh data folder whose stored level is `level`.
std::string LoneSummary(int level, int seed, const std::string& autopilot) {
    testing_support::TempDir dir;
    const std::string data = ShellQuoted((dir.Path() / "data").string());
    // The level has to be stored before the run, which is given no level of its own and starts
    // from the one in the data folder.
    const ThrongResult set =
        RunThrong("prefs --data-dir " + data + " set level " + std::to_string(level));
    EXPECT_EQ(set.code, 0) << set.out;
    const ThrongResult run =
        RunThrong("run --data-dir " + data + " --autopilot " + autopilot +
                  " --summary --quiet --seconds 300 --seed " + std::to_string(seed));
    EXPECT_EQ(run.code, 0) << run.out;
    return run.out;
}

// One small sweep, shared by the tests that read its output.
class SweepCommandTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the games are played only once. The folder must
    // exist before Out() is called. The exit code is not checked here, so each test checks result_
    // before it reads the files.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testing_support::TempDir>();
        result_ = RunThrong("sweep --levels 1-2 --seeds 3-5 --jobs 3 --autopilot novice --out " +
                            ShellQuoted(Out().string()));
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::filesystem::path Out() { return dir_->Path() / "out"; }

    static std::unique_ptr<testing_support::TempDir> dir_;
    static ThrongResult result_;
};

std::unique_ptr<testing_support::TempDir> SweepCommandTest::dir_;
ThrongResult SweepCommandTest::result_;

TEST_F(SweepCommandTest, EachGameIsTheGameALoneRunPlays) {
    ASSERT_EQ(result_.code, 0) << result_.out;
    const std::vector<std::string> rows = SplitLines(ReadText(Out() / "results.csv"));
    // The header and six games: levels 1 and 2 with seeds 3, 4 and 5.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "level,seed,result,seconds");
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitFields(rows[i], ',');
        ASSERT_EQ(f.size(), 4u) << rows[i];
        const int level = std::stoi(f[0]);
        const int seed = std::stoi(f[1]);
        SCOPED_TRACE("level " + f[0] + " seed " + f[1]);
        const std::string lone = LoneSummary(level, seed, "novice");
        const std::string kept =
            ReadText(Out() / "summaries" / ("level" + f[0] + "-seed" + f[1] + ".json"));
        // Compares whole texts, so any difference in the game's summary shows, not only in its
        // result and time.
        EXPECT_EQ(kept, lone);
        const nlohmann::json j = nlohmann::json::parse(lone);
        EXPECT_EQ(j["levels"][0]["level"], level);
        EXPECT_EQ(f[2], j["levels"][0]["result"].get<std::string>());
        // An exact comparison of doubles: the time in the CSV must read back as the very number in
        // the summary.
        EXPECT_EQ(std::stod(f[3]), j["levels"][0]["seconds"].get<double>());
    }
}

TEST_F(SweepCommandTest, TheTableCountsEveryGameOnceAndAgreesWithTheCsv) {
    ASSERT_EQ(result_.code, 0) << result_.out;
    // Counts by level and then by result, both as the text in the CSV. Asking for a result that
    // never came up gives 0, which is what the table should show for it.
    std::map<std::string, std::map<std::string, int>> csvCounts;
    const std::vector<std::string> rows = SplitLines(ReadText(Out() / "results.csv"));
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> f = SplitFields(rows[i], ',');
        ASSERT_EQ(f.size(), 4u);
        ++csvCounts[f[0]][f[2]];
    }
    const std::vector<std::string> lines = SplitLines(result_.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Words(lines[0])[0], "level");
    // The header and one row for each of the two levels; further lines on the console are not part
    // of the file.
    EXPECT_EQ(ReadText(Out() / "table.txt"), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
    for (size_t i = 1; i <= 2; ++i) {
        const std::vector<std::string> w = Words(lines[i]);
        // The level, the number of games, four counts by result and five times.
        ASSERT_EQ(w.size(), 11u) << lines[i];
        EXPECT_EQ(w[0], std::to_string(i));
        const int games = std::stoi(w[1]);
        EXPECT_EQ(games, 3);
        EXPECT_EQ(std::stoi(w[2]) + std::stoi(w[3]) + std::stoi(w[4]) + std::stoi(w[5]), games);
        EXPECT_EQ(std::stoi(w[2]), csvCounts[w[0]]["won"]);
        EXPECT_EQ(std::stoi(w[3]), csvCounts[w[0]]["lost"]);
        // min <= q1 <= median <= q3 <= max
        for (size_t k = 6; k < 10; ++k) {
            EXPECT_LE(std::stod(w[k]), std::stod(w[k + 1])) << lines[i];
        }
    }
}

TEST_F(SweepCommandTest, TheChartIsXmlWithABarPerLevel) {
    ASSERT_EQ(result_.code, 0) << result_.out;
    const std::string svg = ReadText(Out() / "sweep.svg");
    const std::vector<std::string> tags = XmlStartTags(svg);
    ASSERT_FALSE(tags.empty());
    std::string root = tags[0];
    EXPECT_TRUE(root.starts_with("svg ")) << root;
    std::map<std::string, int> barsOfLevel;
    std::string level;
    for (const std::string& tag : tags) {
        if (tag.starts_with("g class=\"level\" data-level=\"")) {
            // Cuts the value out of the last attribute, which must be data-level. The start skips
            // '=' and the opening quote, and the 3 taken off the length stands for '=' and both
            // quotes: data-level="2" gives 2.
            level = tag.substr(tag.rfind('=') + 2, tag.size() - tag.rfind('=') - 3);
        } else if (tag.starts_with("rect class=\"bar ")) {
            // Tags come in document order, so a bar belongs to the last level group seen. A bar
            // before the first group would count under an empty name and make the map larger than
            // two.
            ++barsOfLevel[level];
        }
    }
    ASSERT_EQ(barsOfLevel.size(), 2u) << svg;
    EXPECT_GE(barsOfLevel["1"], 1);
    EXPECT_GE(barsOfLevel["2"], 1);
}

TEST(SweepCommandLimitTest, GamesPastTheLimitAreTimeoutsAtTheLimitAndExitOne) {
    testing_support::TempDir dir;
    const ThrongResult r = RunThrong("sweep --levels 1 --seeds 1-2 --jobs 2 --seconds 1.5 --out " +
                                     ShellQuoted((dir.Path() / "out").string()));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("timeout level 1 seed 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("timeout level 1 seed 2\n"), std::string::npos) << r.out;
    // A game cut off at the limit is written with the limit as its time, here 1.5, and not with an
    // empty field as a failed game is.
    EXPECT_EQ(ReadText(dir.Path() / "out" / "results.csv"),
              "level,seed,result,seconds\n1,1,timeout,1.5\n1,2,timeout,1.5\n");
}

TEST(SweepCommandArgsTest, BadArgumentsAreRefusedBeforeAnyGameIsPlayed) {
    testing_support::TempDir dir;
    // A plain file where a folder is needed: neither the file itself nor a path below it can
    // become the output folder.
    const std::string file = dir.Write("plain-file", "x").string();
    // Each case names the levels and seeds too: one game, so a case that is not refused shows
    // its table quickly.
    struct Case {
        std::string args;
        std::string message;
    };
    // The seeds 0-18446744073709551615 are 2^64 values, a count that wraps to 0 in 64 bits, so
    // this row also guards the limit on games against overflow.
    const std::vector<Case> cases = {
        {"--levels 1 --seeds 5-1", "--seeds must be N or FIRST-LAST with FIRST <= LAST"},
        {"--levels 1 --seeds 1-", "--seeds must be N or FIRST-LAST"},
        {"--levels 1 --seeds -3", "--seeds must be N or FIRST-LAST"},
        {"--levels 0 --seeds 1", "--levels must be N or FIRST-LAST"},
        {"--levels 1-10001 --seeds 1", "whole numbers from 1 to 10000"},
        {"--levels 1 --seeds 1 --jobs 0",
         "--jobs must be a whole number from 1 to 1024 (got \"0\")"},
        {"--levels 1 --seeds 1 --jobs 4x", "--jobs must be a whole number"},
        {"--levels 1 --seeds 1 --seconds 1e3", "--seconds must be a number of seconds"},
        {"--levels 1 --seeds 1 --autopilot frob",
         "--autopilot takes strong or novice (got \"frob\")"},
        {"--levels 1 --seeds 0-18446744073709551615", "give more than 1000000 games"},
        {"--levels 1 --seeds 1 --out " + ShellQuoted(file + "/sub"),
         "cannot write the results into --out"},
        {"--levels 1 --seeds 1 --out " + ShellQuoted(file), "cannot write the results into --out"},
    };
    for (const Case& c : cases) {
        // Stopped after 60 seconds, so a case that wrongly starts playing gives code 124 and fails
        // here instead of holding up the tests.
        const ThrongResult r = RunThrong("sweep " + c.args, 60);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find("throng sweep: "), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
        // The space matters: the messages say "--levels", where an "s" follows, while the table's
        // header and rows of progress have "level " as a word.
        EXPECT_EQ(r.out.find("level "), std::string::npos) << c.args << ": a table\n" << r.out;
    }
    EXPECT_EQ(ReadText(file), "x");
}

TEST(SweepReportTest, QuartilesInterpolateBetweenTheNearestTimes) {
    struct Case {
        std::vector<double> sorted;
        double p;
        double expected;
    };
    // The place in the sorted list is p times (n - 1). For four times and p 0.25 that is 0.75, so
    // 1 + 0.75 * (2 - 1) = 1.75; for p 0.75 it is 2.25, so 3 + 0.25 * (9 - 3) = 4.5.
    const std::vector<Case> cases = {
        {{7.0}, 0.25, 7.0},
        {{7.0}, 1.0, 7.0},
        {{1.0, 3.0}, 0.5, 2.0},
        {{1.0, 2.0, 3.0}, 0.5, 2.0},
        {{1.0, 2.0, 3.0, 9.0}, 0.25, 1.75},
        {{1.0, 2.0, 3.0, 9.0}, 0.75, 4.5},
        {{1.0, 2.0, 3.0, 9.0}, 0.0, 1.0},
        {{1.0, 2.0, 3.0, 9.0}, 1.0, 9.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(app::Quantile(c.sorted, c.p), c.expected) << c.p;
    }
}

TEST(SweepReportTest, TalliesCountEachResultAndSpreadOnlyTheTimedGames) {
    // The levels are out of order on purpose of the checks below: the tallies come sorted by
    // level, while the CSV keeps the order given. A timeout has a time and an error has none, so
    // level 2 spreads over 10, 20 and 30.
    const std::vector<app::SweepGame> games = {
        {2, 1, "won", 10.0}, {1, 1, "lost", 4.0}, {2, 2, "timeout", 30.0},
        {2, 3, "error", {}}, {2, 4, "won", 20.0}, {3, 1, "error", {}},
    };
    const std::vector<app::LevelTally> t = app::TallyLevels(games);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].level, 1);
    EXPECT_EQ(t[0].lost, 1);
    // The time is optional, so it is asserted before it is read through.
    ASSERT_TRUE(t[0].time);
    EXPECT_EQ(t[0].time->median, 4.0);
    EXPECT_EQ(t[1].level, 2);
    EXPECT_EQ(t[1].games, 4);
    EXPECT_EQ(t[1].won + t[1].lost + t[1].timeout + t[1].error, 4);
    EXPECT_EQ(t[1].error, 1);
    ASSERT_TRUE(t[1].time);
    EXPECT_EQ(t[1].time->min, 10.0);
    EXPECT_EQ(t[1].time->median, 20.0);
    EXPECT_EQ(t[1].time->max, 30.0);
    EXPECT_FALSE(t[2].time);  // no game of level 3 has a time: "-" in the table
    std::ostringstream table;
    app::WriteSweepTable(t, table);
    EXPECT_NE(table.str().find("\n3 "), std::string::npos);
    EXPECT_EQ(Words(SplitLines(table.str())[3]).back(), "-");
    std::ostringstream csv;
    app::WriteSweepCsv(games, csv);
    // The fourth game has no time: its last field is empty but the comma before it stays, so the
    // row still has four fields.
    EXPECT_EQ(SplitLines(csv.str())[4], "2,3,error,");
    EXPECT_EQ(SplitLines(csv.str())[1], "2,1,won,10.0");
}

}  // namespace
