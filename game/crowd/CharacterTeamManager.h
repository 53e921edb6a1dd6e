#pragma once
// Arms a crowd character for its team: the team's tag and layer, a short scale pop, rifle,
// helmet and team material, a kinematic body, and, 0.2 s after arming starts, its entry in the
// leader's member list. On removal the character leaves that list.
#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
class SkinnedMeshRenderer;
}

namespace game {

class CharacterAnimationContoller;
class TeamInfoes;

class CharacterTeamManager : public engine::Script {
public:
    // The team asset this character was armed for.
    TeamInfoes* teamInfo = nullptr;
    // The index that the leader's AddNewTeamMember returned.
    int listIndex = 0;
    engine::Ref<engine::SkinnedMeshRenderer> helmetSMRenderer;
    engine::Ref<engine::SkinnedMeshRenderer> bodySMRenderer;
    engine::Ref<engine::Entity> rifleObject;
    engine::Ref<CharacterAnimationContoller> animationController;

    void onActivate() override;
    void onRemoved() override;

    // Arms the character for `_teamInfo` (called by a multiplier gate and by the team's base).
    void AddToTeam(TeamInfoes* _teamInfo);

private:
    // The end of the scale pop: the look of the team and the entry in the member list.
    void FinishArming(const engine::Vec3& restScale);
};

}  // namespace game
