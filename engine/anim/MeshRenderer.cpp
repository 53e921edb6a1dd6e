/*
 * Keeps one table of mesh names and kinds, and lets a renderer take its mesh by name. Parsing,
 * naming, the list for the scene loader and the error text for an unknown name all walk that
 * table, so a kind without a row can be neither parsed nor listed.
 */
#include "engine/anim/MeshRenderer.h"

#include <array>

#include "engine/anim/Material.h"
#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"

namespace engine {
namespace {

// The count must match the rows: one more row does not compile, and a count too high leaves null
// names for ParseMeshKind to compare.
constexpr std::array<std::pair<const char*, MeshKind>, 9> kMeshNames{{
    {"capsule", MeshKind::Capsule},
    {"cylinder", MeshKind::Cylinder},
    {"box", MeshKind::Box},
    {"sphere", MeshKind::Sphere},
    {"plane", MeshKind::Plane},
    {"cone", MeshKind::Cone},
    {"ring", MeshKind::Ring},
    {"quad", MeshKind::Quad},
    {"softring", MeshKind::SoftRing},
}};

}  // namespace

bool ParseMeshKind(std::string_view name, MeshKind& out) {
    for (const auto& [n, k] : kMeshNames) {
        if (name == n) {
            out = k;
            return true;
        }
    }
    return false;
}

const char* MeshKindName(MeshKind kind) {
    for (const auto& [n, k] : kMeshNames) {
        if (k == kind) {
            return n;
        }
    }
    // Reached by a value with no row, such as a stray integer cast to MeshKind.
    return "box";
}

std::vector<std::pair<std::string, int>> MeshKindNames() {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [n, k] : kMeshNames) {
        out.emplace_back(n, static_cast<int>(k));
    }
    return out;
}

bool MeshRenderer::SetMesh(std::string_view name) {
    MeshKind kind;
    if (!ParseMeshKind(name, kind)) {
        std::string known;
        for (const auto& [n, k] : kMeshNames) {
            known += (known.empty() ? "" : ", ") + std::string(n);
        }
        Log::Error("MeshRenderer of '" + GetEntity().Path() + "': unknown mesh " + Quote(name) +
                   " refused (known: " + known + ")");
        // The mesh set before stays.
        return false;
    }
    mesh = kind;
    return true;
}

engine::Color MeshRenderer::Color() const {
    return material != nullptr ? material->Color() : engine::Color(1.0f);
}

}  // namespace engine
