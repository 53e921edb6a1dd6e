/*
 * Pins how text is quoted, escaped and cut to a bounded length, with the full byte count appended
 * to what was cut.
 */
#include <gtest/gtest.h>

#include "engine/core/Quote.h"

namespace {

struct QuoteCase {
    std::string text;
    std::string quoted;
};

TEST(QuoteTest, QuotesEscapesAndCutsLongText) {
    // The explicit length 6 keeps the bytes after the embedded NUL. Quoting keeps 48 bytes whole;
    // 49 are cut to 48.
    const QuoteCase cases[] = {
        {"", "\"\""},
        {"level", "\"level\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {std::string("a\0b\n\x7f\xc3", 6), "\"a\\x00b\\n\\x7f\\xc3\""},
        {std::string(48, 'k'), "\"" + std::string(48, 'k') + "\""},
        {std::string(49, 'k'), "\"" + std::string(48, 'k') + "\"... (49 bytes)"},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(engine::Quote(c.text), c.quoted) << c.text.size() << " bytes";
    }
}

TEST(QuoteTest, HugeTextGivesAShortLine) {
    std::string huge(100u << 20, 'x');
    EXPECT_LT(engine::Quote(huge).size(), 100u);
    EXPECT_LT(engine::Excerpt(huge).size(), 100u);
    EXPECT_EQ(engine::Excerpt("/entities/0", 4), "/ent... (11 bytes)");
}

}  // namespace
