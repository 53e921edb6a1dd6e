/*
 * Keeps one program-wide table of layer names and a 32 by 32 bit matrix of which layers may
 * collide. A name's place in the list is its layer index, which picks both its row and its bit in
 * the matrix. Settings text and direct calls both change pairs through SetCollision, which raises
 * the version. PhysicsSystem::SyncToWorld compares that version with its own and copies the matrix
 * when they differ.
 */
#include "engine/physics/PhysicsLayers.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/core/JsonParse.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"

namespace engine {
namespace {

struct LayerState {
    std::vector<std::string> names{"Default"};
    uint32_t masks[PhysicsLayers::kMaxLayers];
    unsigned version = 1;
    bool warnedFull = false;
    LayerState() {
        for (uint32_t& m : masks) {
            m = 0xffffffffu;
        }
    }
};

LayerState& State() {
    static LayerState state;
    return state;
}

}  // namespace

int PhysicsLayers::IndexOf(const std::string& name) {
    LayerState& st = State();
    for (size_t i = 0; i < st.names.size(); ++i) {
        if (st.names[i] == name) {
            return static_cast<int>(i);
        }
    }
    if (st.names.size() >= static_cast<size_t>(kMaxLayers)) {
        if (!st.warnedFull) {
            st.warnedFull = true;
            Log::Warning("more than 32 physics layers; layer " + Quote(name) + " uses layer 0");
        }
        return -1;
    }
    // Names are only ever appended, so an index once given stays valid and PhysicsSystem can cache
    // it.
    st.names.push_back(name);
    return static_cast<int>(st.names.size() - 1);
}

void PhysicsLayers::SetCollision(const std::string& a, const std::string& b, bool collide) {
    int ia = IndexOf(a);
    int ib = IndexOf(b);
    if (ia < 0 || ib < 0) {
        return;
    }
    LayerState& st = State();
    if (collide) {
        // Both rows are written so that Collide agrees in either order: for indices 1 and 3, row 1
        // gets bit 3 (0x8) and row 3 gets bit 1 (0x2).
        st.masks[ia] |= 1u << ib;
        st.masks[ib] |= 1u << ia;
    } else {
        st.masks[ia] &= ~(1u << ib);
        st.masks[ib] &= ~(1u << ia);
    }
    ++st.version;
}

bool PhysicsLayers::Collide(int a, int b) {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) {
        return true;
    }
    return (State().masks[a] >> b) & 1u;
}

// Names and their indices stay; only the matrix goes back to all ones.
void PhysicsLayers::Reset() {
    LayerState& st = State();
    for (uint32_t& m : st.masks) {
        m = 0xffffffffu;
    }
    ++st.version;
}

bool PhysicsLayers::LoadSettings(const std::string& json, std::string& error) {
    nlohmann::json j;
    std::string why;
    if (!ParseJson(json, j, why)) {
        error = "physics.json: " + why;
        return false;
    }
    if (!j.is_object()) {
        error = "physics.json: expected a JSON object {\"ignore\": [[\"A\", \"B\"], ...]}";
        return false;
    }
    // Pairs are collected first and applied after the last check, so a bad entry leaves both
    // matrix and names untouched.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "ignore") {
            error = "physics.json: /" + Excerpt(it.key()) + ": unknown key " + Quote(it.key());
            return false;
        }
    }
    // Indexing a missing key would insert a null, which would then fail the array check; an empty
    // object is valid.
    if (j.contains("ignore")) {
        const nlohmann::json& list = j["ignore"];
        if (!list.is_array()) {
            error = "physics.json: /ignore: expected an array of layer pairs";
            return false;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const nlohmann::json& p = list[i];
            if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) {
                error = "physics.json: /ignore/" + std::to_string(i) +
                        ": expected a pair of layer names";
                return false;
            }
            pairs.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
        }
    }
    for (const auto& [a, b] : pairs) {
        SetCollision(a, b, false);
    }
    return true;
}

unsigned PhysicsLayers::Version() {
    return State().version;
}

// This is the live list: a later IndexOf may grow it and invalidate iterators and element
// references.
const std::vector<std::string>& PhysicsLayers::Names() {
    return State().names;
}

}  // namespace engine
