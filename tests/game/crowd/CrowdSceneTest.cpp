// A whole scene: a leader walked through a field of neutral characters gathers them into its
// rings, and they follow it at their walking speed until each stands on its slot.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/RichLabel.h"
#include "game/core/HeadsUpText.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/crowd/CharacterMovement.h"
#include "game/crowd/CharacterStateController.h"
#include "game/crowd/CircleFormationManager.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;
using Json = nlohmann::json;

namespace {

constexpr float kStep = 0.02f;
constexpr float kMoveSpeed = 7.0f;    // the character template's
constexpr float kLeaderSpeed = 4.0f;  // slower than the crowd: it keeps up

class CrowdSceneTest : public testing_support::GameFixture {
protected:
    CrowdSceneTest() { game::RegisterGameAssetKinds(eng().Assets()); }

    // A field of 4 × 5 neutral characters along the leader's road (x from 6 to 22, z from -2
    // to 2), a leader of team Red at the origin and the match script.
    void LoadField() {
        Json positions = Json::array();
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 4; ++j) {
                positions.push_back({6.0f + 4.0f * static_cast<float>(i), 0.0f,
                                     -2.0f + 4.0f / 3.0f * static_cast<float>(j)});
            }
        }
        Json doc = {{"name", "Field"},
                    {"entities",
                     {{{"id", "bullets"}, {"name", "Bullets"}},
                      {{"name", "Match"},
                       {"components",
                        {{{"type", "GameManager"}, {"bulletSpawnParent", {{"ref", "bullets"}}}}}}},
                      {{"template", "templates/leader"},
                       {"id", "leader"},
                       {"set", {{"TeamMaster", {{"teamInfo", {{"asset", "teams/Red"}}}}}}}},
                      {{"template", "templates/character"}, {"positions", positions}}}}};
        engine::LoadError error;
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "field.json", error))
            << error.Message();
        leader = scene().FindEntity("Leader");
        for (Entity* e : scene().FindEntitiesWithTag("CollectableCharacter")) {
            characters.push_back(e);
        }
        ASSERT_EQ(characters.size(), 20u);
    }
    static game::CharacterStateController& State(Entity& c) {
        return *c.GetComponent<game::CharacterStateController>();
    }
    static Ref<Entity> SlotOf(Entity& c) {
        return c.GetComponent<game::CharacterMovement>()->target;
    }
    // No pair of the physics world joins two crowd characters.
    bool CrowdPairsApart() {
        std::vector<engine::PhysicsPair> pairs;
        engine::PhysicsWorld& world = scene().Physics().World();
        world.GetPairs(pairs);
        const int crowd = engine::PhysicsLayers::IndexOf("Crowd");
        for (const engine::PhysicsPair& p : pairs) {
            if (world.Collider(p.a).layer == crowd && world.Collider(p.b).layer == crowd) {
                return false;
            }
        }
        return true;
    }

    Entity* leader = nullptr;
    std::vector<Entity*> characters;
};

TEST_F(CrowdSceneTest, ALeaderWalkedThroughAFieldGathersItAndTheCrowdFollows) {
    LoadField();
    Ref<game::TeamMaster> master = leader->GetComponent<game::TeamMaster>();
    game::CircleFormationManager& formation = *master->formationManager;

    // The leader walks along +x at kLeaderSpeed for 8 s, to x = 32.
    float maxStride = 0.0f;
    int fullStrides = 0;
    for (int frame = 0; frame < 400; ++frame) {
        leader->SetPosition(leader->Position() + Vec3(kLeaderSpeed * kStep, 0.0f, 0.0f));
        std::vector<Vec3> before;
        std::vector<bool> following;
        for (Entity* c : characters) {
            before.push_back(c->Position());
            following.push_back(static_cast<bool>(SlotOf(*c)));
        }
        Frame(kStep);
        for (size_t i = 0; i < characters.size(); ++i) {
            Entity& c = *characters[i];
            float stride = engine::Distance(before[i], c.Position());
            maxStride = std::max(maxStride, stride);
            if (following[i] && engine::Distance(c.Position(), SlotOf(c)->Position()) > 0.5f) {
                // Following, and still far from its slot after this step: a whole stride.
                EXPECT_NEAR(stride, kMoveSpeed * kStep, 1e-4f) << "frame " << frame;
                ++fullStrides;
            }
        }
        ASSERT_TRUE(CrowdPairsApart()) << "frame " << frame;
    }
    EXPECT_LE(maxStride, kMoveSpeed * kStep + 1e-5f);
    EXPECT_GT(fullStrides, 100);

    // Everybody joined team Red as a follower, in ring 1 and then ring 2.
    game::TeamInfoes* red = master->teamInfo;
    for (Entity* c : characters) {
        EXPECT_EQ(State(*c).currentState, game::CharacterStates::FollowingState);
        EXPECT_EQ(State(*c).teamInfo, red);
        ASSERT_TRUE(SlotOf(*c));
        EXPECT_EQ(SlotOf(*c)->Parent(), leader);
        EXPECT_EQ(c->Tag(), "CollectableCharacter");
    }
    ASSERT_EQ(formation.formationLayerList.size(), 2u);
    EXPECT_TRUE(formation.formationLayerList[0].AskForEmptyPosition().IsEmpty() == false);
    EXPECT_EQ(formation.formationLayerList[1].AskForEmptyPosition().PositionIndex(), 12);
    // Followers are not counted by the label.
    EXPECT_EQ(master->textManager->textMesh->Text(), "1");

    // Once the leader stands, the crowd closes in and every character stands on its slot, 2.5
    // or 5 units from the leader.
    for (int frame = 0; frame < 300; ++frame) {
        Frame(kStep);
    }
    for (Entity* c : characters) {
        EXPECT_LT(engine::Distance(c->Position(), SlotOf(*c)->Position()), 1e-4f);
        float d = engine::Distance(c->Position(), leader->Position());
        EXPECT_TRUE(std::abs(d - 2.5f) < 1e-3f || std::abs(d - 5.0f) < 1e-3f) << d;
    }
}

}  // namespace
