#include "game/crowd/CircleFormationManager.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"

namespace game {

namespace {
// Distance between two neighbouring rings, and from the leader to ring 1.
constexpr float kRingSpacing = 2.5f;
// A ring with more slots than this is refused: an authored spacing that small is a mistake.
constexpr float kMaxSlotsPerRing = 1000000.0f;
}  // namespace

void CircleFormationManager::onBegin() {
    formationLayerList.emplace_back();
    CreateCircle(static_cast<int>(formationLayerList.size()));
}

void CircleFormationManager::CreateCircle(int _radius) {
    // All in 32-bit floats, with pi as 3.1415927, so every platform lays the same slots.
    const float circumference = static_cast<float>(2 * _radius) * engine::kPi;
    const float q = circumference / characterRadiuses;
    int count = 0;
    if (std::isfinite(q) && q >= 1.0f) {
        if (q > kMaxSlotsPerRing) {
            engine::Log::Error("CircleFormationManager on '" + GetEntity().Name() + "': ring " +
                               std::to_string(_radius) + " would get " + std::to_string(q) +
                               " slots (characterRadiuses " + std::to_string(characterRadiuses) +
                               "); the ring is left without slots");
            return;
        }
        count = static_cast<int>(q);
    }
    if (count < 1) {
        return;
    }
    // The angle step is the ring's circumference over its slot count (2 pi r / count radians),
    // so outer rings go round r times and may stack several slots on one spot.
    const float step = circumference / static_cast<float>(count);
    FormationLayer& layer = formationLayerList[static_cast<size_t>(_radius - 1)];
    engine::Entity& self = GetEntity();
    const float r = static_cast<float>(_radius);
    for (int i = 0; i < count; ++i) {
        const float theta = step * static_cast<float>(i);
        const float c = engine::Cos(theta);
        const float s = engine::Sin(theta);
        const engine::Vec3 p = self.Position();
        engine::Entity& slot = GetScene().CreateEntity("FormationPosition", &self);
        // Offsets along the world x and z axes as they are now; the height is the formation's.
        slot.SetPosition(
            engine::Vec3(p.x + c * kRingSpacing * r, p.y + 0.0f * r, p.z + s * kRingSpacing * r));
        layer.formationList.emplace_back(engine::Ref<engine::Entity>(&slot));
    }
}

engine::Ref<engine::Entity> CircleFormationManager::AskPositionFor(
    const engine::Ref<engine::Entity>& _newSoldierTransform) {
    for (FormationLayer& layer : formationLayerList) {
        EmptyPositionInfo info = layer.AskForEmptyPosition();
        if (info.IsEmpty()) {
            FormationPosition& slot =
                layer.formationList[static_cast<size_t>(info.PositionIndex())];
            slot.SetCharacter(_newSoldierTransform);
            return slot.FormationTransform();
        }
    }
    if (!(characterRadiuses > 0.0f) || !std::isfinite(characterRadiuses)) {
        // No ring could ever get a slot; adding rings would not help.
        engine::Log::Error("CircleFormationManager on '" + GetEntity().Name() +
                           "': characterRadiuses " + std::to_string(characterRadiuses) +
                           " is not a positive number; no slot handed out");
        return engine::Ref<engine::Entity>();
    }
    formationLayerList.emplace_back();
    const int ring = static_cast<int>(formationLayerList.size());
    CreateCircle(ring);
    FormationLayer& last = formationLayerList.back();
    if (last.formationList.empty()) {
        // characterRadiuses is too large for this ring; a later, larger ring will have room.
        engine::Log::Error("CircleFormationManager on '" + GetEntity().Name() + "': ring " +
                           std::to_string(ring) + " has no slots with characterRadiuses " +
                           std::to_string(characterRadiuses) + "; no slot handed out");
        return engine::Ref<engine::Entity>();
    }
    last.formationList[0].SetCharacter(_newSoldierTransform);
    return last.formationList[0].FormationTransform();
}

float CircleFormationManager::GetCircleDistance() const {
    for (size_t k = formationLayerList.size(); k-- > 0;) {
        if (!formationLayerList[k].IsFormationEmpty()) {
            return static_cast<float>(k + 1);
        }
    }
    return 0.0f;
}

}  // namespace game
