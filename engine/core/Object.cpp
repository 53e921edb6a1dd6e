#include "engine/core/Object.h"

#include <vector>

namespace engine {
namespace {
uint64_t g_nextObjectId = 1;

// The stamp of every object slot, and the slots free for the next objects. A stamp is even
// while its slot is free or its object destroyed, and odd while the object exists: making and
// destroying each add one. A slot whose stamp would run out is retired instead of reused, so an
// old token can never match again. Slot 0 is never handed out (see Liveness). Like everything
// in a scene, objects are made and dropped on the game's one thread. The table lives for the
// whole run: tokens may be tested after every scene is gone (a static reference).
struct StampTable {
    static constexpr uint32_t kRetireAt = 0xfffffffeu;
    std::vector<uint32_t> stamps{1};
    std::vector<uint32_t> freeSlots;  // taken from the back: recently freed slots are warm
};

StampTable& Table() {
    static StampTable& table = *new StampTable;
    return table;
}

}  // namespace

Object::Object() : id_(g_nextObjectId++) {
    StampTable& t = Table();
    uint32_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(t.stamps.size());
        t.stamps.push_back(0);
        Liveness::stamps_ = t.stamps.data();
    }
    token_ = Liveness(slot, ++t.stamps[slot]);
}

void Object::MarkDestroyed() {
    uint32_t& stamp = Table().stamps[token_.slot_];
    if (stamp == token_.stamp_) {
        ++stamp;
    }
}

Object::~Object() {
    MarkDestroyed();
    StampTable& t = Table();
    if (t.stamps[token_.slot_] < StampTable::kRetireAt) {
        t.freeSlots.push_back(token_.slot_);
    }
}

}  // namespace engine
