#pragma once
// Draws one primitive mesh at the entity's world transform, in the colour of its material. The
// primitives are unit shapes the renderer builds once (docs/ui-model.md gives their dimensions);
// the entity's scale sizes them. The material is a run-wide asset that the renderer does not own;
// a renderer without one draws in opaque white.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Script.h"

namespace engine {

class Material;

// SoftRing is the quad's shape drawn as a soft-edged ring inside it (a marker on the ground).
enum class MeshKind { Capsule, Cylinder, Box, Sphere, Plane, Cone, Ring, Quad, SoftRing };

// "capsule", "cylinder", "box", "sphere", "plane", "cone", "ring", "quad", "softring"; false (and
// `out` untouched) for anything else.
bool ParseMeshKind(std::string_view name, MeshKind& out);
const char* MeshKindName(MeshKind kind);
// Every name with its value, for the scene loader's enumeration table.
std::vector<std::pair<std::string, int>> MeshKindNames();

class MeshRenderer : public Script {
public:
    MeshKind mesh = MeshKind::Box;
    Material* material = nullptr;

    MeshKind Mesh() const { return mesh; }
    void SetMesh(MeshKind kind) { mesh = kind; }
    // An unknown name is refused with an error naming the renderer and the name.
    bool SetMesh(std::string_view name);
    Material* GetMaterial() const { return material; }
    void SetMaterial(Material* m) { material = m; }
    // The material's colour; opaque white without a material.
    engine::Color Color() const;
};

}  // namespace engine
