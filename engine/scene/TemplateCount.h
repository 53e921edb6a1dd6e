#pragma once
// How many entities a template makes when instantiated and how deep its templates nest, worked
// out from its file without building anything, once per template and load: the loader refuses
// a cycle, a nesting too deep or a load too large before any of it is built.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/TypeRegistry.h"

namespace engine {

struct Template;

// Templates nest at most this deep (a template that holds none is 1 deep).
inline constexpr int kMaxTemplateDepth = 16;

// Counts of template expansions saturate here (a count above the limit is refused anyway).
inline constexpr std::uint64_t kCountCap = std::uint64_t{1} << 62;
inline std::uint64_t SatAdd(std::uint64_t a, std::uint64_t b) {
    return a >= kCountCap - b ? kCountCap : a + b;
}
inline std::uint64_t SatMul(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a >= kCountCap / b ? kCountCap : a * b;
}
// A count as messages give it ("more than ..." once saturated).
std::string CountText(std::uint64_t n);

// What a template makes when instantiated: its entities with every template entry in it
// expanded, and how deep its templates nest (1 for a template that holds none).
struct TemplateCount {
    std::uint64_t entities = 0;
    int height = 1;
    std::string deepest;  // the held template that nests deepest; empty when none
};

// The counts of one load's templates, kept by path.
class TemplateCounter {
public:
    explicit TemplateCounter(LoadContext& load) : load_(load) {}

    // The count of template `tpath` instanced by an entry `depth` templates deep. Null with the
    // load failed at `c` for a cycle or a nesting deeper than kMaxTemplateDepth; null without a
    // failure for a template that does not load (the build says why, at its own place).
    const TemplateCount* Count(const std::string& tpath, int depth, const ReadContext& c);
    // The same along `chain` (the templates that hold this one); `loaded` is the template when
    // the caller has it already (an instantiation in play).
    const TemplateCount* Count(const std::string& tpath, int depth, std::vector<std::string>& chain,
                               const ReadContext& c, const Template* loaded = nullptr);

private:
    bool CountTree(const Json& root, int depth, std::vector<std::string>& chain,
                   TemplateCount& count, const ReadContext& c);
    std::string TooDeep(const std::vector<std::string>& chain, const std::string& tpath) const;

    LoadContext& load_;
    std::unordered_map<std::string, TemplateCount> counts_;
};

}  // namespace engine
