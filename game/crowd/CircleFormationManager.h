#pragma once
// A leader's ring formation: concentric rings of slot entities ("FormationPosition") laid around
// the formation's entity, children of it so that they move and turn with the leader. A member
// asking for a slot gets the first free one, ring by ring; a new ring is laid when every slot is
// taken. Rings are only ever added.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "game/crowd/FormationLayer.h"

namespace game {

class CircleFormationManager : public engine::Script {
public:
    // Arc length per slot: sets how many slots a ring gets. Must be positive.
    float characterRadiuses = 0.75f;
    // Element k is ring k + 1.
    std::vector<FormationLayer> formationLayerList;

    // Lays ring 1.
    void onBegin() override;

    // Puts the member whose entity is given into the first free slot (starting it following the
    // slot) and returns the slot's entity. A new ring is laid when every slot is taken.
    engine::Ref<engine::Entity> AskPositionFor(
        const engine::Ref<engine::Entity>& _newSoldierTransform);
    // The 1-based number of the outermost ring that holds a member; 0 when none does.
    float GetCircleDistance() const;

private:
    // Lays the slots of ring number `_radius` into the layer at index `_radius` - 1.
    void CreateCircle(int _radius);
};

}  // namespace game
