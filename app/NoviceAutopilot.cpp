/*
 * Turns what the bot can see into a stick value, once per frame through Steer. Refresh caches the
 * scene's objects and resets the bot for a new scene, Look picks a goal at intervals, that goal
 * waits in pending_ until the reaction delay has passed, and Direction turns the adopted goal_
 * into a direction that StickFor maps to the stick. Look also reads goal_, which lets it stay with
 * a rival or a trip home it has already begun. Direction advances the home wait and the waypoint,
 * so it is more than a query and runs at most once per Steer.
 */
#include "app/NoviceAutopilot.h"

#include <cmath>
#include <limits>
#include <vector>

#include "app/AutopilotSteering.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Trig.h"
#include "engine/physics/Collider.h"
#include "game/arena/Multiplier.h"
#include "game/arena/Tower.h"
#include "game/core/GameManager.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterStateController.h"
#include "game/player/PlayerAttackManager.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerMovement.h"

namespace app {

namespace {

// Neutral characters and recruited followers can both carry this tag, so Look tells them apart by
// teamInfo.
constexpr const char* kCollectableTag = "CollectableCharacter";
// A body is looked at where its middle is, a metre above its feet.
const engine::Vec3 kBodyMiddle(0.0f, 1.0f, 0.0f);

}  // namespace

// Only the lowest bit of the seed counts: seeds 1 and 3 both step forward through the waypoints,
// seed 2 steps backward.
NoviceAutopilot::NoviceAutopilot(uint32_t seed) : waypointStep_((seed & 1u) != 0 ? 1 : -1) {}

// Names the goal being acted on, not the one still waiting in pending_.
const char* NoviceAutopilot::Intent() const {
    switch (goal_.mode) {
        case Mode::Collect:
            return "collect";
        case Mode::Home:
            return "home";
        case Mode::Gate:
            return "gate";
        case Mode::Attack:
            return "attack";
        case Mode::Explore:
            return "explore";
        case Mode::Idle:
            break;
    }
    return "idle";
}

bool NoviceAutopilot::OnScreen(const engine::Vec3& point, const engine::Vec3& cameraPosition,
                               const engine::Quat& cameraRotation) {
    // The point in the camera's own axes: x right, y up, z along the view.
    const engine::Vec3 local = glm::inverse(cameraRotation) * (point - cameraPosition);
    // Points behind the camera or less than 0.3 in front of it are off screen. Written as a
    // negated comparison, the test also turns away a NaN depth.
    if (!(local.z > 0.3f)) {
        return false;
    }
    const float halfAngle = kFieldOfView * 0.5f * engine::kDeg2Rad;
    // The visible half height grows with depth as tan(30 degrees), about 0.577. At depth 10 that
    // is 5.77 up or down and, times 9/16, about 3.25 to either side.
    const float halfHeight = engine::Sin(halfAngle) / engine::Cos(halfAngle) * local.z;
    return std::abs(local.y) <= halfHeight && std::abs(local.x) <= halfHeight * kAspect;
}

bool NoviceAutopilot::Visible(const engine::Vec3& point) const {
    if (!camera_) {
        return false;
    }
    return OnScreen(point + kBodyMiddle, camera_->Position(), camera_->Rotation());
}

engine::Vec2 NoviceAutopilot::Steer(engine::Scene& scene) {
    const float now = engine::Time::time();
    Refresh(scene, now);
    // Look and Direction use the leader's objects without checking them, so they run only past
    // this test. Clearing pendingAt_ also discards a goal chosen before the leader stopped
    // playing.
    if (!LeaderPlays()) {
        goal_ = Goal{};
        pendingAt_ = -1.0f;
        return engine::Vec2(0.0f);
    }
    // A look at 1.00 s takes effect from 1.25 s, and the next look is due at 1.30 s. The delay has
    // to stay shorter than the interval, because pending_ holds a single goal and a new look
    // overwrites one not yet adopted.
    if (now >= nextLook_) {
        pending_ = Look(scene, now);
        pendingAt_ = now + kReactionDelay;
        nextLook_ = now + kLookInterval;
    }
    if (pendingAt_ >= 0.0f && now >= pendingAt_) {
        // The wait at the base restarts only when the mode changes. Looks that choose Home again
        // leave homeSince_ running; otherwise the kHomeMaxWait limit would never be reached.
        if (pending_.mode != goal_.mode) {
            homeSince_ = -1.0f;
        }
        goal_ = pending_;
        pendingAt_ = -1.0f;
    }
    return StickFor(Direction(now), movement_);
}

// Scenes are told apart by address, and the 0.001 s slack keeps tiny clock differences from
// counting as a restart. waypointStep_ is left alone in the reset because it comes from the seed.
void NoviceAutopilot::Refresh(engine::Scene& scene, float now) {
    // A new scene, or a clock that went back (a new engine): start from nothing.
    if (&scene != scene_ || now + 0.001f < lastTime_) {
        scene_ = &scene;
        player_ = {};
        leader_ = {};
        movement_ = {};
        camera_ = {};
        base_ = {};
        nextLook_ = -1.0f;
        goal_ = Goal{};
        pending_ = Goal{};
        pendingAt_ = -1.0f;
        lastDirection_ = engine::Vec3(0.0f);
        homeSince_ = -1.0f;
        homeBlockedUntil_ = -1.0f;
        waypoint_ = -1;
    }
    lastTime_ = now;
    // The lookup below is repeated on each call until both the player and the camera are found,
    // and again if either reference becomes empty.
    if (player_ && camera_) {
        return;
    }
    player_ = scene.FindObjectOfType<game::PlayerManager>();
    if (!player_) {
        player_ = {};
        return;
    }
    leader_ = player_->GetEntity().GetComponent<game::TeamMaster>();
    movement_ = player_->GetEntity().GetComponent<game::PlayerMovement>();
    std::vector<engine::Entity*> cameras = scene.FindEntitiesWithTag("MainCamera");
    // The first tagged camera is used. With none, Visible is false for every point, so no gate,
    // neutral or new rival can be chosen.
    camera_ =
        cameras.empty() ? engine::Ref<engine::Entity>() : engine::Ref<engine::Entity>(cameras[0]);
    // Its own base is where it started: it has seen it, and remembers it.
    base_ = OwnBase(scene, leader_);
}

bool NoviceAutopilot::LeaderPlays() const {
    return app::LeaderPlays(player_, leader_);
}

engine::Vec3 NoviceAutopilot::LeaderPosition() const {
    return player_->GetEntity().Position();
}

// The circle is centred on the world origin and starts on the z axis: index 0 is (0, 0, 18) and
// index 2, a quarter turn on, is (18, 0, 0).
engine::Vec3 NoviceAutopilot::Waypoint(int index) const {
    const float angle = 2.0f * engine::kPi * static_cast<float>(index) / kWaypoints;
    return engine::Vec3(engine::Sin(angle), 0.0f, engine::Cos(angle)) * kWaypointRadius;
}

// Returns a fresh goal and changes no member; Steer decides when it takes effect. Each rule
// returns as soon as it applies, so the order of the blocks is the order of priority.
NoviceAutopilot::Goal NoviceAutopilot::Look(engine::Scene& scene, float now) {
    const engine::Vec3 position = LeaderPosition();
    const int armed = LiveCount(leader_->CharacterList());
    Goal next;

    // 1. A fight under way goes on; a rival on screen that it clearly outnumbers is attacked.
    if (player_->currentState == game::PlayerState::Attack && player_->attackManager &&
        player_->attackManager->currentTarget) {
        // The current target is taken without a visibility test, so a fight goes on even when the
        // rival is off screen.
        next.mode = Mode::Attack;
        next.rival = player_->attackManager->currentTarget;
        return next;
    }
    float nearest = std::numeric_limits<float>::infinity();
    for (const engine::Ref<game::TeamMaster>& rival : game::Utility::GetMasters(leader_)) {
        if (!rival || !rival->GetEntity().ActiveInHierarchy() ||
            !Visible(rival->GetEntity().Position())) {
            continue;
        }
        const int theirs = LiveCount(rival->CharacterList());
        // Starting an attack takes a clear lead, keeping one only parity, so the bot does not
        // waver as counts change. With 5 armed it picks a rival with 3 (5 >= 3 + 2), stays while
        // that rival grows to 5, and lets go at 6.
        const bool chosen = goal_.mode == Mode::Attack && goal_.rival == rival && armed >= theirs;
        const bool weaker = armed >= kMinArmedToAttack && armed >= theirs + kAttackMargin;
        const float d = FlatDistance(position, rival->GetEntity().Position());
        if ((chosen || weaker) && d < nearest) {
            nearest = d;
            next.mode = Mode::Attack;
            next.rival = rival;
        }
    }
    if (next.mode == Mode::Attack) {
        return next;
    }

    // 2. A gate on screen.
    nearest = std::numeric_limits<float>::infinity();
    for (const engine::Ref<game::Multiplier>& gate : scene.FindObjectsOfType<game::Multiplier>()) {
        if (!gate || gate->IsTaken() || !gate->GetEntity().ActiveInHierarchy()) {
            continue;
        }
        const engine::Vec3 p = gate->GetEntity().Position();
        const float d = FlatDistance(position, p);
        if (Visible(p) && d < nearest) {
            nearest = d;
            next.mode = Mode::Gate;
            next.target = engine::Ref<engine::Entity>(&gate->GetEntity());
        }
    }
    if (next.mode == Mode::Gate) {
        return next;
    }

    // Its followers, and the nearest neutral on screen.
    game::TeamInfoes* team = leader_->TeamInfo();
    int followers = 0;
    engine::Entity* neutral = nullptr;
    nearest = std::numeric_limits<float>::infinity();
    const RecruitingVolume volume(player_);
    for (engine::Entity* e : scene.FindEntitiesWithTag(kCollectableTag)) {
        engine::Ref<game::CharacterStateController> state =
            e->GetComponent<game::CharacterStateController>();
        if (!state) {
            continue;
        }
        // A character with a team is no longer neutral. The leader's own are counted wherever they
        // are, on screen or not; those of other teams are skipped.
        if (state->teamInfo != nullptr) {
            followers += state->teamInfo == team ? 1 : 0;
            continue;
        }
        if (state->currentState != game::CharacterStates::IdleState || !e->ActiveInHierarchy() ||
            !Visible(e->Position()) || volume.Holds(*e)) {
            continue;
        }
        const float d = FlatDistance(position, e->Position());
        if (d < nearest) {
            nearest = d;
            neutral = e;
        }
    }

    // 3. Home to arm the followers.
    if (base_ && now >= homeBlockedUntil_) {
        // Six followers send the bot home even with neutrals in view, while two do so only when no
        // neutral is in view. Once the trip is the adopted goal, it goes on until no followers are
        // left, even if a neutral appears.
        const bool staying = goal_.mode == Mode::Home && followers > 0;
        if (staying || followers >= kHomeFollowers || (followers > 0 && neutral == nullptr)) {
            next.mode = Mode::Home;
            next.target = engine::Ref<engine::Entity>(&base_->GetEntity());
            return next;
        }
    }

    // 4. The nearest neutral on screen; 5. else walk on round the arena.
    if (neutral != nullptr) {
        next.mode = Mode::Collect;
        next.target = engine::Ref<engine::Entity>(neutral);
        return next;
    }
    next.mode = Mode::Explore;
    return next;
}

// Direction asks this on each call because a goal can go stale between looks. A Collect goal ends
// as soon as the character has any team, the leader's own included.
bool NoviceAutopilot::GoalGone(const Goal& goal) const {
    switch (goal.mode) {
        case Mode::Collect: {
            if (!goal.target || !goal.target->ActiveInHierarchy()) {
                return true;
            }
            engine::Ref<game::CharacterStateController> state =
                goal.target->GetComponent<game::CharacterStateController>();
            return !state || state->teamInfo != nullptr;
        }
        case Mode::Gate: {
            if (!goal.target) {
                return true;
            }
            engine::Ref<game::Multiplier> gate = goal.target->GetComponent<game::Multiplier>();
            return !gate || gate->IsTaken();
        }
        case Mode::Attack:
            return !goal.rival || !goal.rival->GetEntity().ActiveInHierarchy();
        case Mode::Home:
            return !goal.target;
        case Mode::Explore:
        case Mode::Idle:
            break;
    }
    return false;
}

engine::Vec3 NoviceAutopilot::Direction(float now) {
    const engine::Vec3 position = LeaderPosition();
    // Gives a unit vector, or zero within kArriveRadius, which also avoids normalizing an offset
    // of almost no length.
    auto toward = [&](const engine::Vec3& point) {
        const engine::Vec3 offset = Flat(point - position);
        return engine::Magnitude(offset) < kArriveRadius ? engine::Vec3(0.0f)
                                                         : engine::Normalize(offset);
    };
    if (GoalGone(goal_)) {
        // The goal went away between two looks: the thumb stays where it was.
        return lastDirection_;
    }
    engine::Vec3 direction(0.0f);
    switch (goal_.mode) {
        case Mode::Collect:
        case Mode::Gate:
            direction = toward(goal_.target->Position());
            break;
        case Mode::Attack:
            // Pushing on toward the rival: a released stick would end the leader's attack.
            direction = toward(goal_.rival->GetEntity().Position());
            // The vector is either zero or of length one, so 0.5 simply separates arrived from
            // still walking.
            if (engine::Magnitude(direction) < 0.5f) {
                direction = lastDirection_;
            }
            break;
        case Mode::Home: {
            const engine::Vec3 center = goal_.target->Position();
            // Once homeSince_ is set the leader stands still, even if it ends up farther than
            // kHomeArrive from the centre.
            if (FlatDistance(position, center) > kHomeArrive && homeSince_ < 0.0f) {
                direction = toward(center);
                break;
            }
            // At the base: stand and wait for the followers to walk in.
            if (homeSince_ < 0.0f) {
                homeSince_ = now;
            }
            // Arriving at 20 s, the leader waits until just past 25 s, and then Look may not
            // choose Home for another 5 s. This keeps followers that never get armed from holding
            // the bot at its base.
            if (now - homeSince_ > kHomeMaxWait) {
                homeBlockedUntil_ = now + kHomeCooldown;
                homeSince_ = -1.0f;
            }
            break;
        }
        case Mode::Explore: {
            // The nearest waypoint is searched for only once per scene. After a detour for another
            // goal, the walk resumes at the waypoint it had reached.
            if (waypoint_ < 0) {
                // Start at the waypoint nearest to the leader.
                float best = std::numeric_limits<float>::infinity();
                for (int i = 0; i < kWaypoints; ++i) {
                    const float d = FlatDistance(position, Waypoint(i));
                    if (d < best) {
                        best = d;
                        waypoint_ = i;
                    }
                }
            }
            if (FlatDistance(position, Waypoint(waypoint_)) < kWaypointArrive) {
                // Adding kWaypoints keeps the remainder non-negative when stepping backward: from
                // 0 with step -1, (0 - 1 + 8) % 8 is 7.
                waypoint_ = (waypoint_ + waypointStep_ + kWaypoints) % kWaypoints;
            }
            direction = toward(Waypoint(waypoint_));
            break;
        }
        case Mode::Idle:
            break;
    }
    // Zero is remembered too, so if the goal goes away while the leader stands still, the stick
    // stays at rest.
    lastDirection_ = direction;
    return direction;
}

}  // namespace app
