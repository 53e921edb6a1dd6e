/*
 * Compares each frame's facts with what the last Update stored and turns the differences into
 * label pops, a view shake and bursts. Update does the comparing and records start times;
 * CountScale and Shake turn the time since such a start into a number and change nothing, so they
 * can be called repeatedly in a frame. A negative start time means nothing has started, so game
 * time must not be negative.
 */
#include "render/Juice.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

constexpr float kPi = 3.14159265358979f;

}  // namespace

// A new shake restarts the running one at full strength instead of adding to it.
void Juice::StartShake(float now) {
    shakeAt_ = now;
    ++shakes_;
}

void Juice::Update(const HudFacts& facts, float now) {
    if (facts.level != level_) {
        level_ = facts.level;
        leaders_.clear();
        gates_.clear();
        bursts_.clear();
        wonShown_ = false;
        shakeAt_ = -1.0f;
    }
    const LeaderFacts* player = facts.Player();
    for (const LeaderFacts& l : facts.leaders) {
        const int count = l.members + l.followers;
        // An id seen for the first time is stored without any reaction. try_emplace leaves a known
        // entry as it was, so the comparisons below still see the old values.
        auto [it, fresh] =
            leaders_.try_emplace(l.id, Seen{count, l.health, l.members, l.followers});
        Seen& seen = it->second;
        if (!fresh) {
            // An arming alone does not pop the label: 3 members and 2 followers becoming 4 and 1
            // still count 5.
            if (count != seen.count) {
                seen.changedAt = now;
            }
            if (l.player) {
                if (l.health < seen.health) {
                    StartShake(now);
                }
                // A recruit joins the followers; an arming turns followers into members.
                if (l.followers > seen.followers || l.members > seen.members) {
                    const bool armed = l.members > seen.members;
                    bursts_.push_back(
                        CosmeticBurst{l.position + engine::Vec3(0.0f, 1.2f, 0.0f),
                                      armed ? engine::Color(1.0f, 0.85f, 0.25f, 1.0f) : l.color,
                                      now, armed ? 14 : 8, false});
                }
            }
        }
        seen.count = count;
        seen.health = l.health;
        seen.members = l.members;
        seen.followers = l.followers;
    }
    for (const GateFacts& g : facts.gates) {
        auto [it, fresh] = gates_.try_emplace(g.id, g.taken);
        // A gate first seen already taken stays quiet. The distance is measured on the ground
        // plane, ignoring height.
        if (!fresh && g.taken && !it->second && player != nullptr) {
            const engine::Vec3 d = g.position - player->position;
            if (std::sqrt(d.x * d.x + d.z * d.z) <= kGateReach) {
                StartShake(now);
                bursts_.push_back(CosmeticBurst{g.position + engine::Vec3(0.0f, 1.0f, 0.0f),
                                                engine::Color(0.4f, 0.9f, 1.0f, 1.0f), now, 20,
                                                false});
            }
        }
        it->second = g.taken;
    }
    if (facts.wonPanelShown && !wonShown_ && player != nullptr) {
        bursts_.push_back(CosmeticBurst{player->position + engine::Vec3(0.0f, 0.5f, 0.0f),
                                        engine::Color(1.0f), now, 90, true});
    }
    wonShown_ = facts.wonPanelShown;
    // A burst that starts after now means game time ran backwards, so it is dropped too.
    std::erase_if(bursts_, [now](const CosmeticBurst& b) {
        const float life = b.confetti ? kConfettiSeconds : kBurstSeconds;
        return now - b.start > life || now < b.start;
    });
}

float Juice::CountScale(uint64_t leader, float now) const {
    auto it = leaders_.find(leader);
    if (it == leaders_.end() || it->second.changedAt < 0.0f) {
        return 1.0f;
    }
    // Halfway through, at 0.15 s, the scale is 1 + 0.35 * 1 * 0.75, about 1.26.
    const float t = (now - it->second.changedAt) / kPopSeconds;
    if (t < 0.0f || t >= 1.0f) {
        return 1.0f;
    }
    // Up fast, then settle back with a small overshoot.
    return 1.0f + 0.35f * std::sin(t * kPi) * (1.0f - t * 0.5f);
}

engine::Vec2 Juice::Shake(float now) const {
    if (shakeAt_ < 0.0f) {
        return engine::Vec2(0.0f);
    }
    const float t = (now - shakeAt_) / kShakeSeconds;
    if (t < 0.0f || t >= 1.0f) {
        return engine::Vec2(0.0f);
    }
    // Squaring makes the shake die quickly: at half time a quarter of it is left, an amplitude of
    // 0.003.
    const float fade = (1.0f - t) * (1.0f - t);
    const float a = kShakeShare * fade;
    return engine::Vec2(a * std::sin(t * 47.0f), a * std::cos(t * 61.0f));
}

}  // namespace render
