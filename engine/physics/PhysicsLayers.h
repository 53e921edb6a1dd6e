#pragma once
// Named layers (up to 32) and which pairs of them may meet at all. Run-wide: set from
// assets/physics.json when assets load; by default every layer pairs with every layer.
#include <string>
#include <vector>

namespace engine {

class PhysicsLayers {
public:
    static constexpr int kMaxLayers = 32;
    // The index of a layer name, giving a new index to a name not seen before; -1 when all 32
    // are taken (the collider then uses layer 0 and a warning is logged once).
    static int IndexOf(const std::string& name);
    static void SetCollision(const std::string& a, const std::string& b, bool collide);
    static bool Collide(int a, int b);
    // Every name pair back to colliding.
    static void Reset();
    // Bumped on every change, so worlds know to copy the matrix again.
    static unsigned Version();
    static const std::vector<std::string>& Names();
    // Reads {"ignore": [["A", "B"], ...]} (assets/physics.json): those layer pairs never meet,
    // in addition to the pairs code has already switched off. On bad content nothing changes
    // and `error` says why.
    static bool LoadSettings(const std::string& json, std::string& error);
};

}  // namespace engine
