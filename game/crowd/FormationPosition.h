#pragma once
// One slot of a ring formation: the slot entity, and the member standing in it. A slot is free
// when it holds no member or its member's entity has been destroyed; nothing releases it
// otherwise.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"

namespace game {

class FormationPosition {
public:
    FormationPosition() = default;
    explicit FormationPosition(const engine::Ref<engine::Entity>& _formationTransform)
        : formationTransform(_formationTransform) {}

    const engine::Ref<engine::Entity>& FormationTransform() const { return formationTransform; }
    const engine::Ref<engine::Entity>& Character() const { return character; }
    // Stores the member and makes it follow this slot at once (its CharacterMovement).
    void SetCharacter(const engine::Ref<engine::Entity>& _character);
    bool IsFree() const { return !character; }

    // Fields in declaration order; public for the loader's dumps.
    engine::Ref<engine::Entity> formationTransform;
    engine::Ref<engine::Entity> character;
};

}  // namespace game
