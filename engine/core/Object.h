#pragma once
// Every entity and script is an engine object owned by its scene. Others refer to it through
// Ref<T>, which shares the object's liveness token and tests as none once the object is gone.
#include <cstdint>
#include <memory>

namespace engine {

struct Liveness {
    bool alive = true;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool IsAlive() const { return token_->alive; }
    const std::shared_ptr<Liveness>& Token() const { return token_; }
    // Creation order across the whole run: every object gets a larger id than the ones before it.
    uint64_t InstanceId() const { return id_; }

protected:
    void MarkDestroyed() { token_->alive = false; }

private:
    friend class Scene;
    std::shared_ptr<Liveness> token_;
    uint64_t id_;
};

}  // namespace engine
