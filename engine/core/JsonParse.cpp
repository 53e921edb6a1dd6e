#include "engine/core/JsonParse.h"

#include <exception>
#include <utility>

#include "engine/core/Quote.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// The longest excerpt of a parser message kept in a reason.
constexpr std::size_t kParserMessageBytes = 160;

// "line L, column C" of the byte at `offset` (both counted from 1).
std::string LineColumn(std::string_view text, std::size_t offset) {
    if (offset > text.size()) {
        offset = text.size();
    }
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// One pass over the text: the first NUL byte, and the first bracket that opens one level too
// many. Strings are skipped with their escapes, so brackets inside them do not count. For a
// text that is JSON the depth is exact; for one that is not, the parser reports the error.
bool ScanText(std::string_view text, int maxDepth, std::string& why) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') {
            why = "a NUL byte at " + LineColumn(text, i) + " (JSON text may not hold one)";
            return false;
        }
        if (inString) {
            if (c == '\\') {
                // The escaped byte is skipped, unless it is the NUL that must be reported.
                if (i + 1 < text.size() && text[i + 1] != '\0') {
                    ++i;
                }
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) {
                    why = "JSON nested deeper than " + std::to_string(maxDepth) +
                          " levels of arrays and objects at " + LineColumn(text, i);
                    return false;
                }
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

// The library's DOM builder, with the parser's position and message kept when it gives up.
class Sax {
public:
    explicit Sax(Json& root) : dom_(root, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        return dom_.number_float(v, s);
    }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) { return dom_.start_object(n); }
    bool key(Json::string_t& k) { return dom_.key(k); }
    bool end_object() { return dom_.end_object(); }
    bool start_array(std::size_t n) { return dom_.start_array(n); }
    bool end_array() { return dom_.end_array(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        failed_ = true;
        position_ = position;
        message_ = e.what();
        return false;
    }

    bool Failed() const { return failed_; }
    std::size_t Position() const { return position_; }
    const std::string& Message() const { return message_; }

private:
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    bool failed_ = false;
    std::size_t position_ = 0;
    std::string message_;
};

// The library's message without its tag and its own position ("parse error at line 1, column
// 5: "), which ours replaces.
std::string StripTag(std::string message) {
    if (!message.empty() && message.front() == '[') {
        const std::size_t close = message.find("] ");
        if (close != std::string::npos) {
            message.erase(0, close + 2);
        }
    }
    const std::string at = "parse error at line ";
    if (message.compare(0, at.size(), at) == 0) {
        const std::size_t colon = message.find(": ");
        if (colon != std::string::npos) {
            message.erase(0, colon + 2);
        }
    } else if (message.compare(0, 13, "parse error: ") == 0) {
        message.erase(0, 13);
    }
    return message;
}

}  // namespace

std::string JsonExceptionText(const std::exception& e) {
    return Excerpt(StripTag(e.what()), kParserMessageBytes);
}

bool ParseJson(std::string_view text, nlohmann::json& out, std::string& why, int maxDepth) {
    if (!ScanText(text, maxDepth, why)) {
        return false;
    }
    try {
        Json doc;
        Sax sax(doc);
        const bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
        if (!ok || sax.Failed()) {
            // The parser counts the bytes it read, the failing one included.
            const std::size_t at = sax.Position() > 0 ? sax.Position() - 1 : 0;
            why = "not valid JSON at " + LineColumn(text, at);
            if (sax.Failed()) {
                why += ": " + Excerpt(StripTag(sax.Message()), kParserMessageBytes);
            }
            return false;
        }
        out = std::move(doc);
        return true;
    } catch (const nlohmann::json::exception& e) {
        why = "not valid JSON: " + JsonExceptionText(e);
    } catch (const std::bad_alloc&) {
        why = "not enough memory to read the JSON text";
    }
    return false;
}

}  // namespace engine
