/*
 * Interpolates an entity's position or scale over time. Tweens enter through the static functions
 * at the end, which pick the entity's scene and append to its manager's list. Each Advance moves
 * the running entries on, fires completion callbacks, then erases those that stopped. Entry and
 * handle share one state object, so clearing its running flag is how either side ends a tween.
 */
#include "engine/routine/Tween.h"

#include <algorithm>

#include "engine/core/Entity.h"
#include "engine/core/Scene.h"

namespace engine {

TweenHandle TweenManager::Start(Entity& entity, Kind kind, const Vec3& to, float duration,
                                std::function<void()> onComplete, Ease ease) {
    Entry e;
    e.entity = Ref<Entity>(&entity);
    e.kind = kind;
    e.from = kind == Kind::MoveWorld ? entity.Position() : entity.LocalScale();
    e.to = to;
    // A negative duration becomes 0, which makes the tween jump to its end value on its first
    // Advance.
    e.duration = std::max(0.0f, duration);
    e.ease = ease;
    e.onComplete = std::move(onComplete);
    e.state = std::make_shared<TweenState>();
    TweenHandle handle(e.state);
    entries_.push_back(std::move(e));
    return handle;
}

void TweenManager::Advance(float dt) {
    advancing_ = true;
    // The count is fixed up front, so a tween started by a callback gets its first step in the
    // next Advance.
    size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        if (!entries_[i].state->running) {
            continue;
        }
        if (!entries_[i].entity) {
            entries_[i].state->running = false;
            continue;
        }
        // Taken afresh for each entry, since an earlier callback may have grown the vector and
        // moved its elements.
        Entry& e = entries_[i];
        e.elapsed += dt;
        // A little slack so that a sum of frame lengths landing a hair short still finishes.
        float t = e.duration <= 0.0f || e.elapsed + 1e-6 >= e.duration
                      ? 1.0f
                      : Clamp01(static_cast<float>(e.elapsed / e.duration));
        float k = e.ease == Ease::OutQuad ? EaseOutQuad(t) : t;
        // The end value is assigned directly, free of interpolation rounding. From 0 to 10 over 2
        // seconds, an elapsed 0.5 gives t = 0.25 and, with Linear, 2.5.
        Vec3 value = t >= 1.0f ? e.to : e.from + (e.to - e.from) * k;
        if (e.kind == Kind::MoveWorld) {
            e.entity->SetPosition(value);
        } else {
            e.entity->SetLocalScale(value);
        }
        if (t >= 1.0f) {
            // Cleared before the callback runs, so the callback already sees this tween as
            // finished.
            e.state->running = false;
            // Move the callback out: it may start tweens and so move the vector.
            std::function<void()> done = std::move(e.onComplete);
            if (done) {
                done();
            }
        }
    }
    advancing_ = false;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const Entry& e) { return !e.state->running; }),
                   entries_.end());
}

// When called from a callback, this only marks entries: Advance is still indexing the list, skips
// the marked ones and erases them at its end.
void TweenManager::Clear() {
    for (Entry& e : entries_) {
        e.state->running = false;
    }
    if (!advancing_) {
        entries_.clear();
    }
}

size_t TweenManager::RunningCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const Entry& e) { return e.state->running; }));
}

TweenHandle Tween::MoveTo(Entity& entity, const Vec3& worldPosition, float duration,
                          std::function<void()> onComplete, Ease ease) {
    return entity.GetScene().Tweens().Start(entity, TweenManager::Kind::MoveWorld, worldPosition,
                                            duration, std::move(onComplete), ease);
}

TweenHandle Tween::ScaleTo(Entity& entity, const Vec3& localScale, float duration,
                           std::function<void()> onComplete, Ease ease) {
    return entity.GetScene().Tweens().Start(entity, TweenManager::Kind::ScaleLocal, localScale,
                                            duration, std::move(onComplete), ease);
}

}  // namespace engine
