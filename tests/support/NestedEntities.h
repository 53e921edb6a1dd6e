#pragma once
// Scene text for entity trees of a given depth, and the JSON path of their deepest entity.
#include <string>

namespace testing_support {

// `levels` entities named "E", each the only child of the one before; `inner` (entity text)
// inside the last one.
inline std::string NestedChildren(int levels, const std::string& inner = "") {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += i + 1 < levels ? R"({"name": "E", "children": [)" : R"({"name": "E")";
    }
    text += inner.empty() ? "}" : ", \"children\": [" + inner + "]}";
    for (int i = 1; i < levels; ++i) {
        text += "]}";
    }
    return text;
}

// The JSON path of the entity `levels` down, when the tree is the scene's first entity.
inline std::string ChildPath(int levels) {
    std::string path = "/entities/0";
    for (int i = 1; i < levels; ++i) {
        path += "/children/0";
    }
    return path;
}

}  // namespace testing_support
