#include "engine/core/Object.h"

namespace engine {
namespace {
uint64_t g_nextObjectId = 1;
}

Object::Object() : token_(std::make_shared<Liveness>()), id_(g_nextObjectId++) {}

Object::~Object() {
    token_->alive = false;
}

}  // namespace engine
