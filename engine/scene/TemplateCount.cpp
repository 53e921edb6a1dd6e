// Template counting for the scene loader: entities and nesting depth of a template's expansion,
// from its file alone.
#include "engine/scene/TemplateCount.h"

#include "engine/assets/AssetStore.h"
#include "engine/core/Quote.h"

namespace engine {

std::string CountText(std::uint64_t n) {
    return n >= kCountCap ? "more than " + std::to_string(kCountCap) : std::to_string(n);
}

const TemplateCount* TemplateCounter::Count(const std::string& tpath, int depth,
                                            const ReadContext& c) {
    std::vector<std::string> chain;
    return Count(tpath, depth, chain, c);
}

// Counted once per load (memoised by path).
const TemplateCount* TemplateCounter::Count(const std::string& tpath, int depth,
                                            std::vector<std::string>& chain, const ReadContext& c,
                                            const Template* loaded) {
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i] == tpath) {
            std::string cycle;
            for (size_t k = i; k < chain.size(); ++k) {
                cycle += Quote(chain[k]) + " -> ";
            }
            std::string reason = "templates form a cycle: " + cycle + Quote(tpath);
            if (i > 0) {
                std::string lead;
                for (size_t k = 0; k < i; ++k) {
                    lead += (k == 0 ? "" : " -> ") + Quote(chain[k]);
                }
                reason += " (reached through " + lead + ")";
            }
            c.Fail(reason);
            return nullptr;
        }
    }
    if (depth >= kMaxTemplateDepth) {
        c.Fail(TooDeep(chain, tpath));
        return nullptr;
    }
    auto found = counts_.find(tpath);
    if (found == counts_.end()) {
        std::string error;
        const Template* t = loaded;
        if (t == nullptr && load_.assets != nullptr) {
            t = load_.assets->Get<Template>(tpath, error);
        }
        if (t == nullptr) {
            return nullptr;
        }
        chain.push_back(tpath);
        TemplateCount count;
        bool ok = CountTree(t->root, depth + 1, chain, count, c);
        chain.pop_back();
        if (!ok) {
            return nullptr;
        }
        found = counts_.emplace(tpath, std::move(count)).first;
    }
    if (depth + found->second.height > kMaxTemplateDepth) {
        c.Fail(TooDeep(chain, tpath));
        return nullptr;
    }
    return &found->second;
}

// Counts the entity tree of one template (without following its entries' ids, overrides or
// anything else the build reads) into `count`; false with the load failed on a cycle or a
// nesting too deep. Iterative, so a deep tree of children costs no stack.
bool TemplateCounter::CountTree(const Json& root, int depth, std::vector<std::string>& chain,
                                TemplateCount& count, const ReadContext& c) {
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json& j = *pending.back();
        pending.pop_back();
        if (!j.is_object()) {
            continue;  // the build refuses it
        }
        auto tmpl = j.find("template");
        if (tmpl != j.end()) {
            auto positions = j.find("positions");
            const std::uint64_t copies =
                positions != j.end() && positions->is_array() ? positions->size() : 1;
            if (!tmpl->is_string() || copies == 0) {
                continue;
            }
            const std::string sub = tmpl->get<std::string>();
            const TemplateCount* inner = Count(sub, depth, chain, c);
            if (inner == nullptr) {
                if (load_.Failed()) {
                    return false;
                }
                continue;  // a template that does not load: the build says why
            }
            count.entities = SatAdd(count.entities, SatMul(copies, inner->entities));
            if (inner->height + 1 > count.height) {
                count.height = inner->height + 1;
                count.deepest = sub;
            }
            continue;
        }
        count.entities = SatAdd(count.entities, 1);
        auto kids = j.find("children");
        if (kids != j.end() && kids->is_array()) {
            for (auto it = kids->rbegin(); it != kids->rend(); ++it) {
                pending.push_back(&*it);
            }
        }
    }
    return true;
}

// "templates nest deeper than 16: a -> b -> ...": the chain down to `tpath` and on along
// its deepest nesting, as far as it is known.
std::string TemplateCounter::TooDeep(const std::vector<std::string>& chain,
                                     const std::string& tpath) const {
    std::vector<std::string> all = chain;
    all.push_back(tpath);
    for (auto it = counts_.find(tpath); it != counts_.end() && !it->second.deepest.empty();
         it = counts_.find(it->second.deepest)) {
        all.push_back(it->second.deepest);
    }
    std::string names;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all.size() > 6 && i == 3) {
            names += " -> ...";
            i = all.size() - 3;
        }
        names += (i == 0 ? "" : " -> ") + Quote(all[i]);
    }
    return "templates nest deeper than " + std::to_string(kMaxTemplateDepth) + " (" +
           std::to_string(all.size()) + " levels: " + names + ")";
}

}  // namespace engine
