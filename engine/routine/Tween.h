#pragma once
// Tweens: move an entity's world position, or scale its local scale, to a value over a
// duration (out-quad easing unless told otherwise), with an optional completion callback.
// The start value is taken when the tween is made; a tween whose entity is gone ends silently.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Entity;

enum class Ease { OutQuad, Linear };

struct TweenState {
    bool running = true;
};

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::shared_ptr<TweenState> s) : state_(std::move(s)) {}
    explicit operator bool() const { return static_cast<bool>(state_); }
    bool IsRunning() const { return state_ && state_->running; }
    // Stops the tween where it is, without its completion callback.
    void Kill() {
        if (state_) {
            state_->running = false;
        }
    }

private:
    std::shared_ptr<TweenState> state_;
};

class TweenManager {
public:
    enum class Kind { MoveWorld, ScaleLocal };
    TweenHandle Start(Entity& entity, Kind kind, const Vec3& to, float duration,
                      std::function<void()> onComplete, Ease ease);
    // Advances every tween made before this call by `dt` seconds.
    void Advance(float dt);
    void Clear();
    size_t RunningCount() const;

private:
    struct Entry {
        Ref<Entity> entity;
        Kind kind = Kind::MoveWorld;
        Vec3 from{0.0f};
        Vec3 to{0.0f};
        float duration = 0.0f;
        double elapsed = 0.0;
        Ease ease = Ease::OutQuad;
        std::function<void()> onComplete;
        std::shared_ptr<TweenState> state;
    };
    std::vector<Entry> entries_;
    bool advancing_ = false;
};

// Convenience front: tweens on the scene of the entity.
class Tween {
public:
    static TweenHandle MoveTo(Entity& entity, const Vec3& worldPosition, float duration,
                              std::function<void()> onComplete = {}, Ease ease = Ease::OutQuad);
    static TweenHandle ScaleTo(Entity& entity, const Vec3& localScale, float duration,
                               std::function<void()> onComplete = {}, Ease ease = Ease::OutQuad);
};

}  // namespace engine
