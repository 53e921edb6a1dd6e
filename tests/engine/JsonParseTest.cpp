// The JSON reader every loader uses: what it refuses, where it says the fault is, and that no
// exception of the library gets out.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/JsonParse.h"

namespace {

// Feeds ParseJson texts it must refuse and texts it must accept, checking the result, the reason
// and the reported position, with columns counted from 1. Nested builds the depth cases: it opens
// and closes the given number of arrays, so level 257 opens at column 257.
std::string Nested(int levels) {
    return std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']');
}

TEST(JsonParseTest, RefusesBadTextWithLineColumnAndReason) {
    struct Case {
        const char* what;
        // A std::string with an explicit length, since a plain literal would end at its NUL: the 8
        // characters of the object, the NUL as the 9th and three braces make 12.
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"a number past the range of a double", "{\"a\": [1,\n 1e400]}",
         "not valid JSON at line 2, column 6: number overflow parsing '1e400'"},
        {"a negative one", "[-1e999]", "number overflow parsing '-1e999'"},
        {"a syntax error", "{\"a\": 1,\n\n  }",
         "not valid JSON at line 3, column 3: syntax error while parsing object key"},
        {"garbage after the document", "{} x", "not valid JSON at line 1, column 4"},
        {"no text", "", "not valid JSON at line 1, column 1"},
        {"garbage after a NUL byte", std::string("{\"a\": 1}\0{{{", 12),
         "a NUL byte at line 1, column 9"},
        {"a NUL byte inside a string", std::string("[\"a\0b\"]", 7),
         "a NUL byte at line 1, column 4"},
        {"too deep", Nested(257),
         "JSON nested deeper than 256 levels of arrays and objects at line 1, column 257"},
        {"far too deep", "{\"entities\": [" + Nested(100000) + "]}", "nested deeper than 256"},
    };
    for (const Case& c : cases) {
        // A refused text must leave the caller's value as it was, so it starts out recognisable.
        nlohmann::json out = "kept";
        std::string why;
        EXPECT_FALSE(engine::ParseJson(c.text, out, why)) << c.what;
        // A substring match, so a case may give only the part of the message it is about.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(out, "kept") << c.what;
    }
}

TEST(JsonParseTest, ReadsWhatIsWithinTheLimits) {
    struct Case {
        std::string text;
        nlohmann::json value;
    };
    const Case cases[] = {
        {"{\"a\": [1, 2.5, \"x\"], \"b\": null}", {{"a", {1, 2.5, "x"}}, {"b", nullptr}}},
        // Brackets inside strings, escaped quotes among them, do not nest.
        {"[\"[[[\\\"[[[\", \"]]]\"]", {"[[[\"[[[", "]]]"}},
        // An escaped NUL is a character of the string, not a NUL byte of the text.
        {"[\"a\\u0000b\"]", {std::string("a\0b", 3)}},
        {"1.7e308", 1.7e308},
    };
    for (const Case& c : cases) {
        nlohmann::json out;
        std::string why;
        ASSERT_TRUE(engine::ParseJson(c.text, out, why)) << c.text << ": " << why;
        EXPECT_EQ(out, c.value) << c.text;
    }
    nlohmann::json deep;
    std::string why;
    // The limit itself is still accepted; one level more is refused in the test above.
    EXPECT_TRUE(engine::ParseJson(Nested(engine::kMaxJsonDepth), deep, why)) << why;
}

TEST(JsonParseTest, AHugeTokenInTheParsersMessageIsCut) {
    // A raw line break is not allowed inside a JSON string. The bracket and quote take columns 1
    // and 2, the 1048576 letters end at column 1048578, and the break is at 1048579.
    const std::string text = "[\"" + std::string(1u << 20, 'x') + "\n\"]";
    nlohmann::json out;
    std::string why;
    EXPECT_FALSE(engine::ParseJson(text, out, why));
    EXPECT_NE(why.find("not valid JSON at line 1, column 1048579"), std::string::npos) << why;
    // The message stays short although the token is a megabyte long.
    EXPECT_LT(why.size(), 300u) << why.substr(0, 300);
}

}  // namespace
