/*
 * Puts a member into a slot and sends it after the slot's entity, or empties the slot when given a
 * null ref.
 */
#include "game/crowd/FormationPosition.h"

#include "engine/core/Log.h"
#include "game/crowd/CharacterMovement.h"

namespace game {

void FormationPosition::SetCharacter(const engine::Ref<engine::Entity>& _character) {
    character = _character;
    if (!_character) {
        return;
    }
    engine::Ref<CharacterMovement> movement = _character->GetComponent<CharacterMovement>();
    // The member is already stored, so the slot counts as taken even without the script.
    if (!movement) {
        engine::Log::Warning("formation slot given to '" + _character->Name() +
                             "', which has no CharacterMovement to follow it");
        return;
    }
    movement->StartFollowing(formationTransform);
}

}  // namespace game
