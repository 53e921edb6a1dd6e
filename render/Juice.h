#pragma once
// The cosmetic feedback the renderer adds to what the game shows, read from the game's state
// frame by frame (HudFacts) and never written back: the player's count label pops when the
// count changes, the view shakes a little when the player's leader is hit or takes a gate,
// a small burst springs from the player's leader on each recruit and arming, and confetti
// showers the level-complete panel. Timed in game time, so a pause freezes it, and with no GL,
// so tests can follow it.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "render/HudFacts.h"

namespace render {

struct CosmeticBurst {
    engine::Vec3 origin{0.0f};
    engine::Color color{1.0f};
    float start = 0.0f;  // game time
    int count = 12;
    // Confetti: drawn by the HUD over the level-complete panel, pieces of many colours falling
    // from the top of the window (origin and colour unused).
    bool confetti = false;
};

class Juice {
public:
    static constexpr float kPopSeconds = 0.3f;
    static constexpr float kShakeSeconds = 0.25f;
    // The shake's largest offset, as a share of the view's half height.
    static constexpr float kShakeShare = 0.012f;
    static constexpr float kBurstSeconds = 0.6f;
    static constexpr float kConfettiSeconds = 1.6f;
    // How near the player's leader a gate must be when it is taken for the take to be theirs.
    static constexpr float kGateReach = 3.0f;

    // Takes this frame's facts at game time `now`. A new level forgets the last one's.
    void Update(const HudFacts& facts, float now);

    // The scale of a leader's count label: 1 at rest, up to about 1.35 just after a change.
    float CountScale(uint64_t leader, float now) const;
    // The view's offset in normalised device units (0 at rest).
    engine::Vec2 Shake(float now) const;
    // The bursts still under way.
    const std::vector<CosmeticBurst>& Bursts() const { return bursts_; }
    // Times shaken so far (for tests and logs).
    int Shakes() const { return shakes_; }

private:
    struct Seen {
        int count = 0;
        int health = 0;
        int members = 0;
        int followers = 0;
        float changedAt = -1.0f;
    };
    void StartShake(float now);

    uint64_t level_ = 0;
    std::unordered_map<uint64_t, Seen> leaders_;
    std::unordered_map<uint64_t, bool> gates_;  // seen taken
    bool wonShown_ = false;
    float shakeAt_ = -1.0f;
    int shakes_ = 0;
    std::vector<CosmeticBurst> bursts_;
};

}  // namespace render
