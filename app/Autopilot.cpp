/*
 * Turns the state of a running scene into one joystick vector per frame. Each Steer call first
 * refreshes cached references, then checks that the leader can play, watches the collect target
 * and, when the plan interval is up or the goal is gone, looks at the scene and picks one mode
 * with its goal. The frames between plans only follow that stored mode and goal, bending the
 * heading round dangers and sidestepping when the leader is stuck. The order matters, because the
 * later steps dereference the player and leader that the earlier ones established.
 */
#include "app/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "app/AutopilotSteering.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "game/ai/AIManager.h"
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

constexpr const char* kCollectableTag = "CollectableCharacter";

// A mix of the seed and an index, for tie breaks that do not depend on addresses.
uint32_t Mix(uint32_t a, uint32_t b) {
    // Unsigned arithmetic wraps, so the result is the same on every platform. The multiplication
    // binds tighter than the xor: the scaled `a` is combined with the offset `b`, then scrambled.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Packs a grid cell into one map key, x in the high 32 bits and z in the low 32. Floor keeps the
// cells equally wide across zero: with a cell of 4, x = 1 falls in cell 0 and x = -1 in cell -1,
// where truncation would put both in 0. The mask stops the sign bits of a negative z from spilling
// into the x half.
int64_t CellKey(const engine::Vec3& p) {
    const int64_t x = static_cast<int64_t>(std::floor(p.x / Autopilot::kClusterCell));
    const int64_t z = static_cast<int64_t>(std::floor(p.z / Autopilot::kClusterCell));
    return (x << 32) ^ (z & 0xFFFFFFFFll);
}

// Running round `center` at `radius`: along the circle, with a pull back onto it.
engine::Vec3 Orbit(const engine::Vec3& position, const engine::Vec3& center, float radius,
                   float sense) {
    // At the very centre there is no outward direction, so kRight stands in for it and the
    // division by a tiny `r` is avoided. `radius` must not be zero.
    engine::Vec3 offset = Flat(position - center);
    float r = engine::Magnitude(offset);
    engine::Vec3 radial = r > 0.01f ? offset / r : engine::kRight;
    engine::Vec3 tangent(-radial.z * sense, 0.0f, radial.x * sense);
    // Positive pushes outward, negative pulls inward. With radius 2.5, a leader 5 away gets (2.5 -
    // 5) / 2.5 * 2 = -2, twice the weight of the tangent; on the circle the correction is 0 and
    // only the tangent is left.
    float correction = std::clamp((radius - r) / radius * 2.0f, -2.0f, 2.0f);
    return engine::Normalize(tangent + radial * correction);
}

}  // namespace

// The two turning senses are the only draws made. After them `rng_` stays fixed, and ChooseCollect
// uses it as a constant salt for its tie breaks.
Autopilot::Autopilot(uint32_t seed) : rng_(Mix(seed, 0x51ED270Bu)) {
    stirSense_ = (NextRandom() & 1u) != 0 ? 1.0f : -1.0f;
    sidestepSense_ = (NextRandom() & 1u) != 0 ? 1.0f : -1.0f;
}

uint32_t Autopilot::NextRandom() {
    // xorshift32: the bot's own stream, so steering never draws on the game's random numbers.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

const char* Autopilot::Intent() const {
    switch (mode_) {
        case Mode::Collect:
            return "collect";
        case Mode::Home:
            return "home";
        case Mode::Gate:
            return "gate";
        case Mode::Attack:
            return "attack";
        case Mode::Flee:
            return "flee";
        case Mode::Idle:
            break;
    }
    return "idle";
}

// WatchTarget runs before the GoalGone test so that a target dropped in this frame leads to a new
// plan in the same frame. Unstick comes last because it has to judge the direction that will
// really be steered.
engine::Vec2 Autopilot::Steer(engine::Scene& scene) {
    const float now = engine::Time::time();
    Refresh(scene, now);
    if (!LeaderPlays()) {
        // Leaving the current mode here means that no old goal is resumed when the leader can play
        // again.
        SetMode(Mode::Idle, now);
        return engine::Vec2(0.0f);
    }
    WatchTarget(now);
    if (now >= nextPlan_ || GoalGone()) {
        Plan(scene, now);
        nextPlan_ = now + kPlanInterval;
    }
    engine::Vec3 direction = Unstick(DesiredDirection(now), now);
    return ToStick(direction);
}

void Autopilot::Refresh(engine::Scene& scene, float now) {
    // A new scene, or a clock that went back (a new engine): start from nothing.
    if (&scene != scene_ || now + 0.001f < lastTime_) {
        // Every reference and timer tied to the old scene or clock is dropped. A `nextRescan_` or
        // `dropped_` time from a later clock would otherwise hold back lookups and targets until
        // the new clock caught up.
        scene_ = &scene;
        player_ = {};
        leader_ = {};
        movement_ = {};
        base_ = {};
        gates_.clear();
        nextRescan_ = -1.0f;
        nextPlan_ = -1.0f;
        mode_ = Mode::Idle;
        modeSince_ = now;
        target_ = {};
        targetState_ = {};
        targetNearSince_ = -1.0f;
        dropped_.clear();
        prey_ = {};
        gate_ = {};
        stirSince_ = -1.0f;
        homeBlockedUntil_ = -1.0f;
        stuckSince_ = -1.0f;
        sidestepUntil_ = -1.0f;
    }
    lastTime_ = now;
    // Set but testing false means that the object found earlier is gone, which forces a rescan
    // now. A player never found is not set, so that case waits for `nextRescan_`.
    const bool lostPlayer = player_.IsSet() && !player_;
    if (now < nextRescan_ && !lostPlayer && (!base_.IsSet() || base_)) {
        return;
    }
    nextRescan_ = now + kRescanInterval;
    if (!player_) {
        player_ = scene.FindObjectOfType<game::PlayerManager>();
    }
    if (!player_) {
        // Clears the set state of a player that is gone, so that `lostPlayer` does not hold again
        // in the next frame.
        player_ = {};
        return;
    }
    // These are looked up again on each rescan even when the player is unchanged, so a replaced
    // component or base is picked up within kRescanInterval.
    leader_ = player_->GetEntity().GetComponent<game::TeamMaster>();
    movement_ = player_->GetEntity().GetComponent<game::PlayerMovement>();
    base_ = OwnBase(scene, leader_);
    gates_ = scene.FindObjectsOfType<game::Multiplier>();
}

bool Autopilot::LeaderPlays() const {
    // The `app::` is needed: an unqualified call would find this member function and not the
    // helper in the namespace.
    return app::LeaderPlays(player_, leader_);
}

// Requires a living `player_`; Steer establishes that through LeaderPlays before anything that
// calls this.
engine::Vec3 Autopilot::LeaderPosition() const {
    return player_->GetEntity().Position();
}

// The margin decides for small teams and the ratio for large ones, with the change at 10 armed.
// Against our 5 a rival needs 8 (the ratio alone would ask for 6.5); against our 20 it needs 26,
// not 23.
bool Autopilot::IsThreat(const Rival& rival, int armed) const {
    return rival.armed >= armed + kThreatMargin &&
           static_cast<float>(rival.armed) >= static_cast<float>(armed) * kThreatRatio;
}

bool Autopilot::IsPrey(const Rival& rival, int armed) const {
    if (rival.engaged && armed + kFightBackSlack >= rival.armed) {
        return true;  // it fights us anyway; running only lets its members shoot unanswered
    }
    // The ratio takes over from the margin once the rival has more than 6 armed. Against 2 we need
    // 5, against 10 we need 15, and against none we still need kMinArmedToAttack.
    return armed >= kMinArmedToAttack && armed >= rival.armed + kPreyMargin &&
           static_cast<float>(armed) >= static_cast<float>(rival.armed) * kPreyRatio;
}

// Fills `sight` and rebuilds `neutrals_` for one plan. It reads `mode_` and `prey_` as the
// previous plan left them, so it must run before Plan changes either.
void Autopilot::Look(engine::Scene& scene, Sight& sight) {
    const engine::Vec3 position = LeaderPosition();
    sight.armed = LiveCount(leader_->CharacterList());
    // Our attack volume grows with the crowd; a rival opens fire as soon as its sensing sphere
    // touches it.
    float ownRadius = kDefaultVolumeRadius;
    if (player_->attackManager) {
        if (engine::Ref<engine::SphereCollider> volume =
                player_->attackManager->GetEntity().GetComponent<engine::SphereCollider>()) {
            ownRadius = volume->WorldRadius();
        }
    }
    for (const engine::Ref<game::TeamMaster>& master : game::Utility::GetMasters(leader_)) {
        if (!master || !master->GetEntity().ActiveInHierarchy()) {
            continue;
        }
        Rival r;
        r.master = master;
        r.position = master->GetEntity().Position();
        r.armed = LiveCount(master->CharacterList());
        r.distance = FlatDistance(position, r.position);
        float sense = kDefaultRivalSense;
        engine::Ref<game::AIManager> ai = master->GetEntity().GetComponent<game::AIManager>();
        if (ai && ai->attackRangeCollider) {
            sense = ai->attackRangeCollider->WorldRadius();
        }
        // With both default radii this is 6 + 2 + 2.5 = 10.5.
        r.reach = sense + ownRadius + kReachMargin;
        // Its armed members, once turned on us, fire from any range until one leader dies.
        for (const engine::Ref<engine::Entity>& member : master->CharacterList()) {
            engine::Ref<game::CharacterStateController> state =
                member ? member->GetComponent<game::CharacterStateController>()
                       : engine::Ref<game::CharacterStateController>();
            if (state && state->currentState == game::CharacterStates::CombatState &&
                state->targetMaster == leader_) {
                r.engaged = true;
                break;
            }
        }
        // The rival being chased stays prey while we keep ahead of it, while it fights us and we
        // are not far behind, or while our attack volume is on it and it is no threat: turning
        // away from a fight already joined only lets it shoot unanswered.
        const bool inContact = player_->attackManager &&
                               player_->attackManager->currentTarget == master &&
                               player_->currentState == game::PlayerState::Attack;
        // Staying in a chase takes less than starting one, so the bot does not flip between
        // attacking and leaving as counts change. Against 6 armed a new attack on a rival that is
        // not engaged needs 9, but one under way goes on with 7.
        r.chased = mode_ == Mode::Attack && master == prey_ &&
                   (sight.armed >= r.armed + kPreyExitMargin ||
                    (r.engaged && sight.armed + kFightBackSlack >= r.armed) ||
                    (inContact && !IsThreat(r, sight.armed)));
        // Prey enters neither kind of danger below, so it is not fled, avoided or counted as a
        // guard. No rival passes both tests: prey may be at most 2 ahead of us and a threat is at
        // least 3 ahead.
        r.prey = r.chased || IsPrey(r, sight.armed);
        r.threat = !r.prey && IsThreat(r, sight.armed);
        if (r.threat) {
            sight.threats.push_back({master, r.position, std::max(kFleeRadius, r.reach), true});
        } else if (!r.prey) {
            sight.threats.push_back({master, r.position, r.reach, false});
        }
        sight.rivals.push_back(r);
    }
    // One pass over the collectable characters: our followers, and the neutrals left.
    game::TeamInfoes* team = leader_->TeamInfo();
    // The vector is a member so that its storage is reused from plan to plan. The infinity on the
    // next line makes a scene without usable neutrals count as having none near.
    neutrals_.clear();
    sight.nearestNeutral = std::numeric_limits<float>::infinity();
    const RecruitingVolume volume(player_);
    for (engine::Entity* e : scene.FindEntitiesWithTag(kCollectableTag)) {
        engine::Ref<game::CharacterStateController> state =
            e->GetComponent<game::CharacterStateController>();
        if (!state) {
            continue;
        }
        if (state->teamInfo != nullptr) {
            if (state->teamInfo == team) {
                ++sight.followers;
            }
            continue;
        }
        // A character without a team that is not idle is neither a target nor counted in
        // `nearestNeutral`.
        if (state->currentState != game::CharacterStates::IdleState) {
            continue;
        }
        const engine::Ref<engine::Entity> ref(e);
        // `lastTime_` is the current time here, since Refresh stored it earlier in the same Steer
        // call.
        if (volume.Holds(*e) || Dropped(ref, lastTime_)) {
            continue;  // walking onto it would recruit nobody
        }
        const engine::Vec3 p = e->Position();
        neutrals_.push_back({ref, state, p});
        sight.nearestNeutral = std::min(sight.nearestNeutral, FlatDistance(position, p));
    }
}

bool Autopilot::InsideOurVolume(const engine::Entity& character) const {
    return InsideRecruitingVolume(player_, character);
}

bool Autopilot::Dropped(const engine::Ref<engine::Entity>& character, float now) const {
    for (const DroppedTarget& d : dropped_) {
        if (d.entity == character && now < d.until) {
            return true;
        }
    }
    return false;
}

void Autopilot::WatchTarget(float now) {
    std::erase_if(dropped_, [now](const DroppedTarget& d) { return !d.entity || now >= d.until; });
    // A target that has joined a team, or is gone, is not dropped here; only its timer is cleared.
    // GoalGone then sees the same condition and asks for a new plan.
    if (mode_ != Mode::Collect || !target_ || !targetState_ || targetState_->teamInfo != nullptr) {
        targetNearSince_ = -1.0f;
        return;
    }
    // Within reach: our volume's radius and a character's width, horizontally.
    float reach = kDefaultVolumeRadius;
    if (player_->attackManager) {
        if (engine::Ref<engine::SphereCollider> volume =
                player_->attackManager->GetEntity().GetComponent<engine::SphereCollider>()) {
            reach = volume->WorldRadius();
        }
    }
    // Inside the volume and still neutral: it entered and was refused, or was freed there. It
    // cannot join before it has left the volume, so going on toward it would only stand on it.
    const bool inside = InsideOurVolume(*target_);
    // With the default volume, within reach means closer than 2 + 1 = 3. Leaving that distance
    // restarts the timer, so only an unbroken stay counts toward kJoinTimeout.
    if (!inside && FlatDistance(LeaderPosition(), target_->Position()) >= reach + 1.0f) {
        targetNearSince_ = -1.0f;
        return;
    }
    if (targetNearSince_ < 0.0f && !inside) {
        targetNearSince_ = now;
        return;
    }
    // A target near since 10.0 is dropped at 11.0 and stays excluded until 16.0. One inside the
    // volume is dropped at once, without the wait. Clearing `target_` makes GoalGone true, and the
    // entry in `dropped_` keeps Look from offering the same character again.
    if (inside || now - targetNearSince_ >= kJoinTimeout) {
        dropped_.push_back({target_, now + kDropTime});
        target_ = {};
        targetState_ = {};
        targetNearSince_ = -1.0f;
    }
}

// Says whether the object the current mode steers at has stopped being usable. Flee and Idle have
// no such object, so they are only reconsidered at the regular plan interval.
bool Autopilot::GoalGone() const {
    switch (mode_) {
        case Mode::Collect:
            return !target_ || !targetState_ || targetState_->teamInfo != nullptr ||
                   !target_->ActiveInHierarchy() || InsideOurVolume(*target_);
        case Mode::Gate:
            return !gate_ || gate_->IsTaken() || !gate_->GetEntity().ActiveInHierarchy();
        case Mode::Attack:
            return !prey_ || !prey_->GetEntity().ActiveInHierarchy();
        case Mode::Home:
            return !base_;
        case Mode::Flee:
        case Mode::Idle:
            break;
    }
    return false;
}

// Setting the mode already in force keeps `modeSince_`, so kCommitTime runs from entering the mode
// and a change of collect target does not extend it.
void Autopilot::SetMode(Mode mode, float now) {
    if (mode == mode_) {
        return;
    }
    if (mode_ == Mode::Home) {
        // Without this the next journey home would begin circling far from the base, because
        // DesiredDirection heads straight in only while `stirSince_` is negative.
        stirSince_ = -1.0f;
    }
    mode_ = mode;
    modeSince_ = now;
}

void Autopilot::Plan(engine::Scene& scene, float now) {
    Sight sight;
    Look(scene, sight);
    // `sight` ends with this call, but SteerClear needs the dangers in every frame until the next
    // plan.
    dangers_ = sight.threats;
    const engine::Vec3 position = LeaderPosition();

    // 1. Keep well away from a clearly stronger rival, and, unless in a fight already, out of
    // reach of every rival we would not chase; leave only once all are a margin farther.
    const float slack = mode_ == Mode::Flee ? kFleeExitSlack : 0.0f;
    // Fleeing starts inside the radius and ends only beyond radius + slack: for a radius of 13 it
    // begins below 13 and lasts until 18. The direction is worked out again on each plan while it
    // lasts.
    for (const Danger& d : sight.threats) {
        if ((d.strong || mode_ != Mode::Attack) &&
            FlatDistance(position, d.position) < d.radius + slack) {
            SetMode(Mode::Flee, now);
            fleeDirection_ = FleeDirection(sight);
            return;
        }
    }

    // An attack under way goes on while the rival is still worth chasing.
    if (mode_ == Mode::Attack && !GoalGone()) {
        // Look marks only `prey_` as chased, and only in Attack mode, so finding one such rival is
        // enough. If there is none, the choice below starts afresh.
        for (const Rival& r : sight.rivals) {
            if (r.chased) {
                return;
            }
        }
    }
    // A journey home goes on while followers are left to bring in.
    if (mode_ == Mode::Home && !GoalGone() && sight.followers > 0 && now >= homeBlockedUntil_) {
        return;
    }
    // Only Collect, Gate and Home can be held here. Fleeing was decided above, so a commitment
    // delays a new attack by at most kCommitTime but does not delay an escape.
    const bool committed = mode_ != Mode::Idle && mode_ != Mode::Flee && mode_ != Mode::Attack &&
                           now - modeSince_ < kCommitTime && !GoalGone();
    if (committed) {
        return;
    }

    // 2. Prey within reach: a clearly weaker rival, or one that fights us already.
    const Rival* best = nullptr;
    for (const Rival& r : sight.rivals) {
        // The prey itself is not among the threats, so it cannot count as its own guard; a second
        // rival close to it can.
        if (r.distance < kAttackRadius && r.prey && !Guarded(sight, r.position) &&
            (best == nullptr || r.distance < best->distance)) {
            best = &r;
        }
    }
    if (best != nullptr) {
        prey_ = best->master;
        SetMode(Mode::Attack, now);
        return;
    }

    // 3. and 4. A gate nearby, the base when carrying followers.
    const bool noNeutralNear = !(sight.nearestNeutral < kSeekRadius);
    const bool wantHome =
        base_ && now >= homeBlockedUntil_ &&
        (sight.followers >= kHomeFollowers || (sight.followers > 0 && noNeutralNear));
    float gateDistance = 0.0f;
    // With 3 followers any gate found within 22 wins over going home; with 8 it must be closer
    // than 7. ChooseGate sets `gate_` even when the rest of the condition then fails, which has no
    // effect because `gate_` is read only in Gate mode.
    if (ChooseGate(sight, gateDistance) &&
        (!wantHome || sight.followers < kHomeFollowers || gateDistance < kGateGrabRadius)) {
        SetMode(Mode::Gate, now);
        return;
    }
    if (wantHome) {
        SetMode(Mode::Home, now);
        return;
    }

    // 5. The best neutral character.
    if (ChooseCollect(position, sight)) {
        SetMode(Mode::Collect, now);
        return;
    }

    // 6. Nothing left to gather or bring home: go for the weakest rival we outnumber.
    const Rival* weakest = nullptr;
    // Neither distance nor guards limit this last resort. Being strictly ahead equals
    // kPreyExitMargin of 1, so the next look marks the rival as chased and the attack goes on
    // while the counts hold.
    for (const Rival& r : sight.rivals) {
        if (sight.armed > r.armed &&
            (weakest == nullptr || r.armed < weakest->armed ||
             (r.armed == weakest->armed && r.distance < weakest->distance))) {
            weakest = &r;
        }
    }
    if (weakest != nullptr) {
        prey_ = weakest->master;
        SetMode(Mode::Attack, now);
        return;
    }
    SetMode(Mode::Idle, now);
}

bool Autopilot::Guarded(const Sight& sight, const engine::Vec3& point) const {
    for (const Danger& d : sight.threats) {
        if (FlatDistance(d.position, point) < d.radius) {
            return true;
        }
    }
    return false;
}

engine::Vec3 Autopilot::SteerClear(const engine::Vec3& direction) const {
    // A leader meant to stand still stays still; the push alone must not set it moving.
    if (engine::Magnitude(direction) < 0.5f) {
        return direction;
    }
    const engine::Vec3 position = LeaderPosition();
    engine::Vec3 push(0.0f);
    for (const Danger& d : dangers_) {
        // Positions are read live here, not from the plan, so a moving rival is avoided correctly
        // between plans. A rival that has gone since then is skipped.
        if (!d.master || (mode_ == Mode::Attack && d.master == prey_)) {
            continue;
        }
        const engine::Vec3 offset = Flat(position - d.master->GetEntity().Position());
        const float distance = engine::Magnitude(offset);
        const float edge = d.radius + kAvoidBuffer;
        if (distance < edge) {
            // For a radius of 10.5 the edge is at 15.5. At 13 the push is 2.5 / 5 * 1.5 = 0.75, at
            // 10.5 it is 1.5, and it keeps growing farther in, where it outweighs the unit
            // direction.
            push += engine::Normalize(offset) * ((edge - distance) / kAvoidBuffer * kAvoidWeight);
        }
    }
    const engine::Vec3 steered = engine::Normalize(direction + push);
    // When the push cancels the direction there is no heading left, and the original one is kept
    // so that the bot does not stop.
    return engine::Magnitude(steered) < 0.5f ? direction : steered;
}

bool Autopilot::ChooseGate(const Sight& sight, float& distance) {
    const engine::Vec3 position = LeaderPosition();
    engine::Ref<game::Multiplier> best;
    // Starting from the limit makes one comparison serve both as the range check and as the search
    // for the nearest. `distance` is written only when a gate is found.
    float bestDistance = kGateRadius;
    for (const engine::Ref<game::Multiplier>& gate : gates_) {
        if (!gate || gate->IsTaken() || !gate->GetEntity().ActiveInHierarchy()) {
            continue;
        }
        const engine::Vec3 p = gate->GetEntity().Position();
        const float d = FlatDistance(position, p);
        if (!(d < bestDistance)) {
            continue;
        }
        if (!Guarded(sight, p)) {
            best = gate;
            bestDistance = d;
        }
    }
    if (!best) {
        return false;
    }
    gate_ = best;
    distance = bestDistance;
    return true;
}

bool Autopilot::ChooseCollect(const engine::Vec3& position, const Sight& sight) {
    if (neutrals_.empty()) {
        return false;
    }
    // Neutrals per grid cell, so that a character in a crowd scores better than a lone one.
    std::unordered_map<int64_t, int> cells;
    cells.reserve(neutrals_.size());
    for (const Neutral& n : neutrals_) {
        ++cells[CellKey(n.position)];
    }
    const Neutral* best = nullptr;
    float bestScore = std::numeric_limits<float>::infinity();
    float currentScore = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < neutrals_.size(); ++i) {
        const Neutral& n = neutrals_[i];
        // The 3 x 3 cells include the neutral's own, so starting at -1 gives 0 for one standing
        // alone.
        int around = -1;  // not counting itself
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dz = -1; dz <= 1; ++dz) {
                const engine::Vec3 q = n.position + engine::Vec3(static_cast<float>(dx), 0.0f,
                                                                 static_cast<float>(dz)) *
                                                        kClusterCell;
                auto it = cells.find(CellKey(q));
                if (it != cells.end()) {
                    around += it->second;
                }
            }
        }
        // Lower is better. A neutral 20 away with five others round it scores 20 - 7.5 = 12.5 and
        // beats a lone one at 13. The cap limits the bonus to 12.
        float score = FlatDistance(position, n.position) -
                      kClusterBonus * static_cast<float>(std::min(around, kClusterCap));
        for (const Danger& threat : sight.threats) {
            if (FlatDistance(threat.position, n.position) < threat.radius) {
                score += kDangerPenalty;
                break;
            }
        }
        // Adds at most about 0.01, enough to separate equal scores without outweighing a real
        // difference in distance.
        score += static_cast<float>(Mix(rng_, static_cast<uint32_t>(i)) & 1023u) * 1e-5f;
        if (n.entity == target_) {
            currentScore = score;
        }
        if (score < bestScore) {
            bestScore = score;
            best = &n;
        }
    }
    // A current target at 14 is kept against a best of 11 but given up for one at 9. If it is no
    // longer among the neutrals, its score is still infinity, so it loses to any finite one.
    if (mode_ == Mode::Collect && target_ && currentScore <= bestScore + kSwitchMargin &&
        !GoalGone()) {
        return true;
    }
    // The join timer belongs to one character; choosing the same target again must not restart it.
    if (!(best->entity == target_)) {
        targetNearSince_ = -1.0f;
    }
    target_ = best->entity;
    targetState_ = best->state;
    return true;
}

engine::Vec3 Autopilot::FleeDirection(const Sight& sight) const {
    const engine::Vec3 position = LeaderPosition();
    engine::Vec3 away(0.0f);
    for (const Danger& threat : sight.threats) {
        const engine::Vec3 offset = Flat(position - threat.position);
        // The floor of 1 limits the weight 1 / d, so a threat at almost no distance does not swamp
        // the others. A threat 2 away counts five times as much as one 10 away.
        const float d = std::max(engine::Magnitude(offset), 1.0f);
        if (d < threat.radius + kFleeExitSlack) {
            away += engine::Normalize(offset) / d;
        }
    }
    away = engine::Normalize(away);
    // Also reached when threats on opposite sides cancel out.
    if (engine::Magnitude(away) < 0.5f) {
        // Standing on the threat: any way out is as good.
        away = engine::kRight * sidestepSense_;
    }
    if (base_) {
        const engine::Vec3 toBase =
            engine::Normalize(Flat(base_->GetEntity().Position() - position));
        // The limit of -0.2 admits a base up to about 100 degrees off the escape direction; one
        // farther behind would draw the leader back through the threat.
        if (engine::Magnitude(toBase) > 0.5f && glm::dot(toBase, away) > -0.2f) {
            away = engine::Normalize(away + toBase * kFleeHomePull);
        }
    }
    return away;
}

engine::Vec3 Autopilot::DesiredDirection(float now) {
    const engine::Vec3 position = LeaderPosition();
    // Within kArriveRadius the result is zero, so the leader does not jitter back and forth over
    // the point.
    auto toward = [&](const engine::Vec3& point) {
        const engine::Vec3 offset = Flat(point - position);
        return engine::Magnitude(offset) < kArriveRadius ? engine::Vec3(0.0f)
                                                         : engine::Normalize(offset);
    };
    engine::Vec3 direction(0.0f);
    switch (mode_) {
        case Mode::Collect:
            if (target_) {
                direction = toward(target_->Position());
            }
            break;
        case Mode::Gate:
            if (gate_) {
                direction = toward(gate_->GetEntity().Position());
            }
            break;
        case Mode::Home:
            if (base_) {
                const engine::Vec3 center = base_->GetEntity().Position();
                // Once circling has begun it goes on even if the leader is carried outside
                // kStirStartRadius; only leaving Home mode ends it.
                if (FlatDistance(position, center) > kStirStartRadius && stirSince_ < 0.0f) {
                    direction = toward(center);
                } else {
                    // At the base: run round it so that the outer rings sweep across it.
                    if (stirSince_ < 0.0f) {
                        stirSince_ = now;
                    }
                    // Circling since 20.0 ends just after 26.0 and blocks Home until about 30.0.
                    // Setting `nextPlan_` to now makes the next frame plan again, since this
                    // frame's planning is already past.
                    if (now - stirSince_ > kStirMaxTime) {
                        homeBlockedUntil_ = now + kHomeCooldown;
                        nextPlan_ = now;
                    }
                    direction = Orbit(position, center, kStirRadius, stirSense_);
                }
            }
            break;
        case Mode::Attack:
            if (prey_) {
                const engine::Vec3 center = prey_->GetEntity().Position();
                // The switch comes at 3.5, one unit outside the circle, where Orbit still pulls
                // inward by 0.8 and so leads the straight approach into the turn.
                direction = FlatDistance(position, center) > kOrbitRadius + 1.0f
                                ? toward(center)
                                : Orbit(position, center, kOrbitRadius, stirSense_);
            }
            break;
        case Mode::Flee:
            direction = fleeDirection_;
            break;
        case Mode::Idle:
            if (base_) {
                direction = toward(base_->GetEntity().Position());
            }
            break;
    }
    // FleeDirection has already weighed the dangers, so bending its result again would count them
    // twice.
    if (mode_ != Mode::Flee) {
        direction = SteerClear(direction);
    }
    // A released stick ends the leader's attack: while it fights, it keeps circling its foe.
    if (engine::Magnitude(direction) < 0.5f && player_->currentState == game::PlayerState::Attack &&
        player_->attackManager && player_->attackManager->currentTarget) {
        direction = Orbit(position, player_->attackManager->currentTarget->GetEntity().Position(),
                          kOrbitRadius, stirSense_);
    }
    return direction;
}

engine::Vec3 Autopilot::Unstick(const engine::Vec3& direction, float now) {
    if (engine::Magnitude(direction) < 0.5f) {
        // Standing still on purpose is not being stuck, so the measurement starts over once the
        // leader moves again.
        stuckSince_ = -1.0f;
        return direction;
    }
    const engine::Vec3 position = LeaderPosition();
    if (now < sidestepUntil_) {
        // A quarter turn in the ground plane: direction (1, 0, 0) with sense 1 becomes (0, 0, 1).
        // It follows the current direction, so the sidestep turns along with the goal.
        return engine::Vec3(-direction.z * sidestepSense_, 0.0f, direction.x * sidestepSense_);
    }
    if (stuckSince_ < 0.0f) {
        stuckSince_ = now;
        stuckSample_ = position;
    } else if (now - stuckSince_ >= kStuckWindow) {
        // Compares the straight distance between the two ends of the window: 0.6 units over half a
        // second starts a sidestep, while 1.2 only opens a new window.
        if (FlatDistance(position, stuckSample_) < kStuckDistance) {
            sidestepUntil_ = now + kSidestepTime;
            // The other side next time: a corner may need both.
            sidestepSense_ = -sidestepSense_;
            // Makes the measurement begin afresh after the sidestep, not from a sample taken
            // before it.
            stuckSince_ = -1.0f;
            return engine::Vec3(-direction.z * sidestepSense_, 0.0f, direction.x * sidestepSense_);
        }
        stuckSince_ = now;
        stuckSample_ = position;
    }
    return direction;
}

engine::Vec2 Autopilot::ToStick(const engine::Vec3& direction) const {
    return StickFor(direction, movement_);
}

}  // namespace app
