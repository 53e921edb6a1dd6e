#pragma once
// Every entity and script is an engine object owned by its scene. Others refer to it through
// Ref<T>, which keeps the object's liveness token and tests as none once the object is gone.
#include <cstddef>
#include <cstdint>

#include "engine/core/ObjectHeap.h"

namespace engine {

// Which object a reference is to, as far as its being alive goes: a slot in the run's table of
// object stamps, and the stamp its object put there. An object stamps its slot anew when it is
// made and again when it is destroyed, so a token is alive exactly while its object exists, and
// a slot handed to a later object never brings an old token back to life. A reference test thus
// reads one word of a small table that stays near the processor, instead of memory of its own
// per object. Tokens are plain values: copying a reference touches nothing. A default token is
// never alive.
class Liveness {
public:
    Liveness() = default;
    bool Alive() const { return stamps_[slot_] == stamp_; }
    friend bool operator==(const Liveness&, const Liveness&) = default;

private:
    friend class Object;
    Liveness(uint32_t slot, uint32_t stamp) : slot_(slot), stamp_(stamp) {}

    // Slot 0 holds a stamp no token carries (1, where the default token has 0); the table
    // publishes its storage here whenever it moves.
    static constexpr uint32_t kNoObject[1] = {1};
    static inline const uint32_t* stamps_ = kNoObject;

    uint32_t slot_ = 0;
    uint32_t stamp_ = 0;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Entities and scripts live on the object heap (see ObjectHeap.h). Deleting through a base
    // pointer passes the whole object's size (the destructor is virtual).
    static void* operator new(std::size_t size) { return ObjectHeap::Allocate(size); }
    static void operator delete(void* p, std::size_t size) { ObjectHeap::Free(p, size); }

    bool Exists() const { return token_.Alive(); }
    Liveness Token() const { return token_; }
    // Creation order across the whole run: every object gets a larger id than the ones before it.
    uint64_t InstanceId() const { return id_; }

protected:
    void MarkDestroyed();

private:
    friend class Scene;
    Liveness token_;
    uint64_t id_;
};

}  // namespace engine
