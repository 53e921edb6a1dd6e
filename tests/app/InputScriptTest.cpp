// The joystick script of headless runs: what it accepts, what it refuses and why, and which
// value holds at a given time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/InputScript.h"

namespace {

// Feeds the text through a string stream, so no file is needed. The fixed name is what error
// messages start with, and some cases below look for it.
bool Parse(const std::string& text, app::InputScript& script, std::string& error) {
    std::istringstream in(text);
    return app::InputScript::Parse(in, "moves.jsonl", script, error);
}

TEST(InputScriptTest, EachValueHoldsUntilTheNextEntry) {
    app::InputScript script;
    std::string error;
    // The text also carries a comment, a blank line and a CRLF ending, none of which may stop the
    // parse. Two entries may share a time, since only a step backwards is refused.
    ASSERT_TRUE(
        Parse("# warm up\n{\"t\": 0.5, \"x\": 1, \"y\": 0}\n\n"
              "{\"t\": 2, \"x\": -0.5, \"y\": 0.25}\r\n{\"t\": 2, \"x\": 0, \"y\": -1}\n",
              script, error))
        << error;
    struct Case {
        double t;
        engine::Vec2 value;
    };
    // Of the two entries at 2 s the later one holds.
    const Case cases[] = {
        {0.0, {0.0f, 0.0f}},  {0.49, {0.0f, 0.0f}}, {0.5, {1.0f, 0.0f}},
        {1.99, {1.0f, 0.0f}}, {2.0, {0.0f, -1.0f}}, {100.0, {0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        // Before the first entry, at 0.5 s, the stick reads zero. An entry counts from its own
        // time on, and the last one has no end. Exact comparison works because 0, 1 and -1 have
        // exact float values.
        EXPECT_EQ(script.ValueAt(c.t), c.value) << "t = " << c.t;
    }
}

TEST(InputScriptTest, BadLinesAreRefusedNamingTheLineAndTheReason) {
    struct Case {
        std::string text;
        // A fragment to be found anywhere in the error, not the whole text.
        std::string message;
    };
    const std::string ok = "{\"t\": 0, \"x\": 0, \"y\": 1}\n";
    // Strings with a NUL need an explicit length, or construction would stop at it. Columns count
    // from 1: the object fills 24 characters, so the NUL is at column 25.
    const Case cases[] = {
        {ok + "{\"t\": 1, \"x\": 0", "moves.jsonl: line 2: not valid JSON"},
        {ok + "[1, 0, 0]", "line 2: expected an object"},
        {ok + "{\"t\": 1, \"x\": 0}", "line 2: \"y\" is missing"},
        {ok + "{\"t\": 1, \"x\": \"left\", \"y\": 0}", "line 2: \"x\" must be a number"},
        {ok + "{\"t\": 1, \"x\": 0, \"y\": 0, \"z\": 1}", "line 2: unknown member \"z\""},
        {ok + "{\"t\": -1, \"x\": 0, \"y\": 0}", "line 2: \"t\" must be 0 or more"},
        {ok + "{\"t\": 1, \"x\": 1.5, \"y\": 0}", "line 2: \"x\" and \"y\" must be between -1"},
        {"{\"t\": 2, \"x\": 0, \"y\": 0}\n{\"t\": 1, \"x\": 0, \"y\": 0}",
         "line 2: \"t\" goes back in time (1.0 after 2.0)"},
        {"{\"t\": 1e999, \"x\": 0, \"y\": 0}", "line 1: not valid JSON"},
        {"# nothing\n\n", "moves.jsonl: holds no entry"},
        // Text after a NUL byte is not silently dropped, not even in a comment.
        {ok + std::string("{\"t\": 1, \"x\": 0, \"y\": 0}\0 x", 27),
         "line 2: a NUL byte at column 25"},
        {ok + std::string("# \0", 3), "line 2: a NUL byte at column 3"},
        {ok + "{\"t\": 1, \"x\": 0,\n", "line 2: not valid JSON at column 17: syntax error"},
        {ok + "{\"" + std::string(1u << 20, 'z') + "\": 1}",
         "line 2: unknown member \"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\"... "
         "(1048576 bytes) (expected t, x and y)"},
    };
    for (const Case& c : cases) {
        app::InputScript script;
        std::string error;
        // Starts from one loaded entry, so that a size of 0 or 2 after the refusal would reveal a
        // changed script.
        ASSERT_TRUE(Parse(ok, script, error)) << "the script before the bad one";
        EXPECT_FALSE(Parse(c.text, script, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n" << error;
        EXPECT_EQ(script.Entries().size(), 1u) << "a refused script leaves the old one";
    }
}

}  // namespace
