#pragma once
// A bot that plays like somebody who has never seen the game before, through the joystick only.
// It is what the first levels are tuned for: a newcomer must be able to win level 1.
//
// Like a person it sees only the screen and reacts late:
//  - it looks at the scene every kLookInterval seconds, and what it decides on a look reaches
//    the stick kReactionDelay later; between looks it follows the goal it chose with its thumb
//    (toward the goal's live position) or, when that goal has gone, keeps the stick as it was;
//  - it knows only what the main camera shows: characters, gates and rival leaders whose body
//    lies inside the camera's view (the renderer's 60 degree vertical field of view on a
//    portrait screen of kAspect width over height), and the place of its own base, which it saw
//    at the start. Strength is the count label over a leader's head: its armed members.
//
// Its plan, on each look, the first that applies:
//  1. attack   While its leader fights a rival (the stick held toward it), or a rival on screen
//              that it outnumbers by kAttackMargin armed members (having at least
//              kMinArmedToAttack): the nearest such rival. It keeps at a rival it chose while
//              the rival is on screen and no stronger than it.
//  2. gate     The nearest untaken gate on screen.
//  3. home     It carries kHomeFollowers followers, or some and no neutral is on screen: it walks
//              to its base and waits there while followers are left to arm, at most
//              kHomeMaxWait once there; then home waits kHomeCooldown.
//  4. collect  The nearest neutral character on screen (one standing inside its recruiting
//              volume already would not join by walking onto it, so it is skipped).
//  5. explore  Nothing to do on screen: it walks the arena round a circle of waypoints
//              (kWaypointRadius from the centre), going on to the next one when near.
// It never runs from a stronger rival: newcomers do not know they should.
//
// The bot never draws on the engine's random numbers; the seed picks the way round the waypoint
// circle, so the same seed on the same scene gives the same steering.
#include <cstdint>

#include "app/Pilot.h"
#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace game {
class PlayerManager;
class PlayerMovement;
class TeamMaster;
class Tower;
}  // namespace game

namespace app {

class NoviceAutopilot : public Pilot {
public:
    static constexpr float kLookInterval = 0.3f;
    static constexpr float kReactionDelay = 0.25f;
    static constexpr float kFieldOfView = 60.0f;
    static constexpr float kAspect = 9.0f / 16.0f;

    static constexpr int kMinArmedToAttack = 3;
    static constexpr int kAttackMargin = 2;
    static constexpr int kHomeFollowers = 6;
    static constexpr float kHomeArrive = 1.5f;
    static constexpr float kHomeMaxWait = 5.0f;
    static constexpr float kHomeCooldown = 5.0f;
    static constexpr float kWaypointRadius = 18.0f;
    static constexpr int kWaypoints = 8;
    static constexpr float kWaypointArrive = 3.0f;
    static constexpr float kArriveRadius = 0.5f;

    explicit NoviceAutopilot(uint32_t seed = 1);

    engine::Vec2 Steer(engine::Scene& scene) override;
    // "collect", "home", "gate", "attack", "explore" or "idle".
    const char* Intent() const override;

    // Whether `point` lies inside the view of a camera at `cameraPosition` turned by
    // `cameraRotation` (looking along its forward axis), on a portrait screen.
    static bool OnScreen(const engine::Vec3& point, const engine::Vec3& cameraPosition,
                         const engine::Quat& cameraRotation);

private:
    enum class Mode { Idle, Collect, Home, Gate, Attack, Explore };

    struct Goal {
        Mode mode = Mode::Idle;
        engine::Ref<engine::Entity> target;
        engine::Ref<game::TeamMaster> rival;
    };

    void Refresh(engine::Scene& scene, float now);
    bool LeaderPlays() const;
    Goal Look(engine::Scene& scene, float now);
    bool Visible(const engine::Vec3& point) const;
    bool GoalGone(const Goal& goal) const;
    engine::Vec3 Direction(float now);
    engine::Vec3 LeaderPosition() const;
    engine::Vec3 Waypoint(int index) const;

    const engine::Scene* scene_ = nullptr;
    engine::Ref<game::PlayerManager> player_;
    engine::Ref<game::TeamMaster> leader_;
    engine::Ref<game::PlayerMovement> movement_;
    engine::Ref<engine::Entity> camera_;
    engine::Ref<game::Tower> base_;
    float lastTime_ = 0.0f;
    float nextLook_ = -1.0f;

    Goal goal_;
    Goal pending_;
    float pendingAt_ = -1.0f;
    engine::Vec3 lastDirection_{0.0f};
    // Since when the leader has stood at its base on a trip home; negative when not there.
    float homeSince_ = -1.0f;
    float homeBlockedUntil_ = -1.0f;
    int waypoint_ = -1;
    int waypointStep_ = 1;
};

}  // namespace app
