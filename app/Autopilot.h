#pragma once
// A bot that plays the player's side by steering the on-screen joystick, and nothing else: it
// reads the scene, returns a stick vector, and the game moves the leader exactly as it would for
// a thumb on the stick (the stick is taken relative to the main camera's heading, so the bot
// turns its world direction into a stick direction through the camera's yaw).
//
// It looks at the scene every kPlanInterval seconds (and at once when its goal goes away).
// Strength is the number of armed members (followers do not fight). Of each rival it notes:
//  - reach: how near it may come before it opens fire, its sensing sphere plus our attack volume
//    (both grow or shrink in play) plus kReachMargin;
//  - engaged: some of its armed members are shooting at our team; they fire from any range
//    until one of the two leaders dies, so running does not end that fight;
//  - threat: clearly stronger, at least kThreatMargin more armed members and at least
//    kThreatRatio times ours;
//  - prey: clearly weaker, we hold at least kMinArmedToAttack, kPreyMargin more and kPreyRatio
//    times its count; or engaged and at most kFightBackSlack ahead of us; or the rival being
//    chased while it is still worth it (we stay kPreyExitMargin ahead, or it is engaged and at
//    most kFightBackSlack ahead, or our attack volume is on it and it is no threat).
// A rival to keep away from is a threat (radius the larger of kFleeRadius and its reach) or
// any other rival that is not prey (radius its reach).
//
// Then one intent, first match wins:
//  1. flee    We stand inside the radius of a threat, or, unless attacking, of any rival to
//             keep away from. The bot runs away from all of them, weighted by nearness, drawn
//             by kFleeHomePull toward its base when the base is not behind them; it stops
//             fleeing once it is kFleeExitSlack beyond every radius.
//  2. attack  The attack under way goes on while its rival is chased (above). A new one goes
//             for the nearest prey within kAttackRadius that no rival to keep away from guards.
//             Near it the bot circles it at kOrbitRadius, so the attack volumes keep touching.
//  3. gate    An untaken gate within kGateRadius that no rival to keep away from guards. A gate
//             always pays (it adds armed members), but with kHomeFollowers followers in tow the
//             base comes first unless the gate is within kGateGrabRadius.
//  4. home    We carry at least kHomeFollowers followers, or some and no neutral is left within
//             kSeekRadius; once home the trip goes on until every follower is armed. At the base
//             the bot runs a small circle (kStirRadius) round it, so that followers on the outer
//             rings are pulled across the base volume; after kStirMaxTime it gives up for
//             kHomeCooldown.
//  5. collect The neutral with the best score: its distance, minus kClusterBonus for every other
//             neutral in the 3 x 3 kClusterCell grid cells round it (at most kClusterCap), plus
//             kDangerPenalty inside the radius of a rival to keep away from. The current target
//             is kept unless another scores kSwitchMargin better. Never a neutral the bot cannot
//             recruit by walking onto it: one that stands inside our recruiting volume already
//             (a character joins when it enters the volume; one inside that has not joined, for
//             example because our leader was being shot at, waits until it has left it), nor
//             one dropped in the last kDropTime. A target is dropped when it is inside our
//             volume without having joined, or has stayed within reach of it (its radius plus
//             one) kJoinTimeout without joining.
//  6. attack  Nothing left to collect or bring home: the weakest rival with fewer armed
//             members than ours (a level is only won once every rival leader is gone).
//  7. idle    Otherwise it waits at its base.
//
// Steering: outside flee, the direction is bent away from every rival to keep away from (but the
// one under attack) within its radius plus kAvoidBuffer, by kAvoidWeight at the radius itself.
// Hysteresis: collect and gate are kept at least kCommitTime unless their goal is gone; flee,
// attack and home have the exit rules above. While the leader attacks a rival that still exists,
// the bot never lets go of the stick (a released stick ends the leader's attack); it circles the
// rival instead. When the leader has moved less than kStuckDistance over kStuckWindow while
// steered (a wall, a body in the way), the direction is turned 90 degrees for kSidestepTime,
// the other way round each time.
//
// Cost: one pass over the "CollectableCharacter" tag list and over the rivals' member lists per
// plan; bases and gates are looked up by type every kRescanInterval; the frames in between read
// only the goal's position. The bot never draws on the engine's random numbers: the seed picks
// the turning sense of circles and sidesteps and breaks ties between equally scored characters,
// so the same seed on the same scene gives the same steering.
#include <cstdint>
#include <vector>

#include "app/Pilot.h"
#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Scene;
}

namespace game {
class CharacterStateController;
class Multiplier;
class PlayerManager;
class PlayerMovement;
class TeamMaster;
class Tower;
}  // namespace game

namespace app {

class Autopilot : public Pilot {
public:
    static constexpr float kPlanInterval = 0.1f;
    static constexpr float kRescanInterval = 0.5f;
    static constexpr float kCommitTime = 0.6f;

    static constexpr int kThreatMargin = 3;
    static constexpr float kThreatRatio = 1.3f;
    static constexpr float kFleeRadius = 13.0f;
    static constexpr float kFleeExitSlack = 5.0f;
    static constexpr float kReachMargin = 2.5f;
    static constexpr float kAvoidBuffer = 5.0f;
    static constexpr float kAvoidWeight = 1.5f;
    static constexpr float kDefaultRivalSense = 6.0f;
    static constexpr float kDefaultVolumeRadius = 2.0f;
    static constexpr float kFleeHomePull = 0.35f;

    static constexpr int kMinArmedToAttack = 4;
    static constexpr int kPreyMargin = 3;
    static constexpr float kPreyRatio = 1.5f;
    static constexpr int kPreyExitMargin = 1;
    static constexpr int kFightBackSlack = 2;
    static constexpr float kAttackRadius = 35.0f;
    static constexpr float kOrbitRadius = 2.5f;

    static constexpr float kGateRadius = 22.0f;
    static constexpr float kGateGrabRadius = 7.0f;

    static constexpr int kHomeFollowers = 8;
    static constexpr float kSeekRadius = 30.0f;
    static constexpr float kStirStartRadius = 2.0f;
    static constexpr float kStirRadius = 1.5f;
    static constexpr float kStirMaxTime = 6.0f;
    static constexpr float kHomeCooldown = 4.0f;

    static constexpr float kClusterCell = 4.0f;
    static constexpr float kClusterBonus = 1.5f;
    static constexpr int kClusterCap = 8;
    static constexpr float kDangerPenalty = 30.0f;
    static constexpr float kSwitchMargin = 4.0f;
    static constexpr float kJoinTimeout = 1.0f;
    static constexpr float kDropTime = 5.0f;

    static constexpr float kArriveRadius = 0.4f;
    static constexpr float kStuckWindow = 0.5f;
    static constexpr float kStuckDistance = 1.0f;
    static constexpr float kSidestepTime = 0.6f;

    explicit Autopilot(uint32_t seed = 1);

    // The stick vector for this frame from the scene as it stands (|v| <= 1); zero when the
    // scene has no living player leader or the level has ended.
    engine::Vec2 Steer(engine::Scene& scene) override;
    // What the bot is doing now, for traces: "collect", "home", "gate", "attack", "flee", "idle".
    const char* Intent() const override;

private:
    enum class Mode { Idle, Collect, Home, Gate, Attack, Flee };

    struct Rival {
        engine::Ref<game::TeamMaster> master;
        engine::Vec3 position{0.0f};
        int armed = 0;
        float distance = 0.0f;
        // How near it may come before it opens fire on us.
        float reach = 0.0f;
        bool threat = false;
        bool prey = false;
        // Some of its armed members are shooting at our team.
        bool engaged = false;
        // The rival under attack, still worth the chase.
        bool chased = false;
    };

    // A rival to keep away from, and how far.
    struct Danger {
        engine::Ref<game::TeamMaster> master;
        engine::Vec3 position{0.0f};
        float radius = 0.0f;
        // Clearly stronger: fled even in the middle of a fight.
        bool strong = false;
    };

    // What one look at the scene found.
    struct Sight {
        int armed = 0;
        int followers = 0;
        std::vector<Rival> rivals;
        std::vector<Danger> threats;
        float nearestNeutral = 0.0f;
    };

    struct Neutral {
        engine::Ref<engine::Entity> entity;
        engine::Ref<game::CharacterStateController> state;
        engine::Vec3 position{0.0f};
    };

    void Refresh(engine::Scene& scene, float now);
    bool LeaderPlays() const;
    void Plan(engine::Scene& scene, float now);
    void Look(engine::Scene& scene, Sight& sight);
    bool GoalGone() const;
    void SetMode(Mode mode, float now);
    bool ChooseCollect(const engine::Vec3& position, const Sight& sight);
    // Whether `character` stands inside our recruiting volume (the physics' strict overlap of the
    // two spheres), where walking onto it recruits nobody.
    bool InsideOurVolume(const engine::Entity& character) const;
    bool Dropped(const engine::Ref<engine::Entity>& character, float now) const;
    // Drops a collect target that has been within reach kJoinTimeout without joining.
    void WatchTarget(float now);
    bool ChooseGate(const Sight& sight, float& distance);
    engine::Vec3 FleeDirection(const Sight& sight) const;
    bool IsThreat(const Rival& rival, int armed) const;
    bool IsPrey(const Rival& rival, int armed) const;
    // Whether a rival to keep away from stands within its radius of `point`.
    bool Guarded(const Sight& sight, const engine::Vec3& point) const;
    // Bends a direction away from the rivals to keep away from.
    engine::Vec3 SteerClear(const engine::Vec3& direction) const;
    engine::Vec3 DesiredDirection(float now);
    engine::Vec3 Unstick(const engine::Vec3& direction, float now);
    engine::Vec2 ToStick(const engine::Vec3& direction) const;
    engine::Vec3 LeaderPosition() const;
    uint32_t NextRandom();

    uint32_t rng_;
    const engine::Scene* scene_ = nullptr;
    engine::Ref<game::PlayerManager> player_;
    engine::Ref<game::TeamMaster> leader_;
    engine::Ref<game::PlayerMovement> movement_;
    engine::Ref<game::Tower> base_;
    std::vector<engine::Ref<game::Multiplier>> gates_;
    std::vector<Neutral> neutrals_;
    std::vector<Danger> dangers_;
    float nextRescan_ = -1.0f;
    float nextPlan_ = -1.0f;

    Mode mode_ = Mode::Idle;
    float modeSince_ = 0.0f;
    engine::Ref<engine::Entity> target_;
    engine::Ref<game::CharacterStateController> targetState_;
    // Since when the collect target has been within reach of our volume; negative when not.
    float targetNearSince_ = -1.0f;
    struct DroppedTarget {
        engine::Ref<engine::Entity> entity;
        float until = 0.0f;
    };
    std::vector<DroppedTarget> dropped_;
    engine::Ref<game::TeamMaster> prey_;
    engine::Ref<game::Multiplier> gate_;
    engine::Vec3 fleeDirection_{0.0f};
    float stirSince_ = -1.0f;
    float homeBlockedUntil_ = -1.0f;
    float lastTime_ = 0.0f;
    float stirSense_ = 1.0f;
    float sidestepSense_ = 1.0f;

    engine::Vec3 stuckSample_{0.0f};
    float stuckSince_ = -1.0f;
    float sidestepUntil_ = -1.0f;
};

}  // namespace app
