#pragma once
// Parsing the JSON text of a file the game takes in. Every loader parses through here, so that
// every one of them refuses the same things with the same kind of message:
//  - text that is not JSON, with the parser's line, column and reason;
//  - numbers out of range (1e400), which the library reports by an exception of its own;
//  - a NUL byte anywhere (the library's lexer takes one for the end of the text, so whatever
//    followed it would be silently dropped);
//  - nesting deeper than kMaxJsonDepth arrays and objects, refused before anything is built.
// No exception of the library leaves ParseJson.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

// The deepest nesting of arrays and objects a file may hold (documented in
// docs/scene-format.md). The deepest real file (the canvas template) nests 10 levels.
inline constexpr int kMaxJsonDepth = 256;

// Parses `text` into `out`. False, with `why` (no file name: the caller names the file) on any
// of the refusals above, e.g. "not valid JSON at line 3, column 7: syntax error while parsing
// object key - unexpected '}'; expected string literal".
bool ParseJson(std::string_view text, nlohmann::json& out, std::string& why,
               int maxDepth = kMaxJsonDepth);

// The message of an exception of the JSON library, without its "[json.exception.x.n] " tag and
// cut to a short excerpt (the library's messages may hold the text it read).
std::string JsonExceptionText(const std::exception& e);

}  // namespace engine
