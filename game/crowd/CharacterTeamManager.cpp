/*
 * Arms a character in two stages. AddToTeam records the team, tags the entity and starts a scale
 * pop; when the growth ends, its callback runs FinishArming, which applies the team's look and
 * enters the member list. Both stages and the removal hook share teamInfo, so it must be set
 * before the pop starts.
 */
#include "game/crowd/CharacterTeamManager.h"

#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/core/Log.h"
#include "engine/physics/RigidBody.h"
#include "engine/routine/Tween.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterAnimationContoller.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CrowdLayers.h"

namespace game {

namespace {
constexpr float kPopScale = 1.5f;
constexpr float kPopUpSeconds = 0.2f;
constexpr float kPopDownSeconds = 0.3f;
}  // namespace

void CharacterTeamManager::onActivate() {
    animationController = GetComponent<CharacterAnimationContoller>();
}

// teamInfo is set as arming starts, so this also runs for a character removed before it was
// listed.
void CharacterTeamManager::onRemoved() {
    if (teamInfo != nullptr && teamInfo->TeamManager()) {
        teamInfo->TeamManager()->RemoveFromTeam(engine::Ref<engine::Entity>(&GetEntity()));
    }
}

void CharacterTeamManager::AddToTeam(TeamInfoes* _teamInfo) {
    if (_teamInfo == nullptr) {
        engine::Log::Error("CharacterTeamManager.AddToTeam on '" + GetEntity().Name() +
                           "': no team asset given; the character is not armed");
        return;
    }
    engine::Entity& self = GetEntity();
    teamInfo = _teamInfo;
    engine::Ref<CharacterStateController> state = GetComponent<CharacterStateController>();
    if (state && state->TeamInfo() == nullptr) {
        state->SetTeamInfo(_teamInfo);
    }
    // IsFollower tests for the neutral tag, so a character stops counting as a follower here,
    // before it is listed.
    self.SetTag(_teamInfo->Name());
    self.SetLayer(CrowdLayers::kCollectedCharacters);

    // Read before the pop: a rest scale of 1 grows to 1.5 in 0.2 s, then FinishArming needs the 1
    // to shrink back over 0.3 s.
    const engine::Vec3 restScale = self.WorldScale();
    engine::Ref<CharacterTeamManager> me(this);
    engine::Tween::ScaleTo(self, restScale * kPopScale, kPopUpSeconds, [me, restScale] {
        if (me) {
            me->FinishArming(restScale);
        }
    });
    if (animationController) {
        animationController->SetAnimationBool(CharacterAnimationContoller::IsCollectable, false);
    }
}

void CharacterTeamManager::FinishArming(const engine::Vec3& restScale) {
    engine::Entity& self = GetEntity();
    engine::Tween::ScaleTo(self, restScale, kPopDownSeconds);
    if (rifleObject) {
        rifleObject->SetActive(true);
    }
    if (bodySMRenderer) {
        bodySMRenderer->SetMaterial(teamInfo->TeamMaterial());
    }
    if (helmetSMRenderer) {
        helmetSMRenderer->GetEntity().SetActive(true);
        helmetSMRenderer->SetMaterial(teamInfo->TeamMaterial());
    }
    engine::Ref<engine::RigidBody> body = GetComponent<engine::RigidBody>();
    if (body) {
        body->SetKinematic(true);
    }
    // The leader is checked now, since it may have gone during the growth; listIndex then keeps
    // its old value.
    if (teamInfo->TeamManager()) {
        listIndex = teamInfo->TeamManager()->AddNewTeamMember(engine::Ref<engine::Entity>(&self));
    }
}

}  // namespace game
