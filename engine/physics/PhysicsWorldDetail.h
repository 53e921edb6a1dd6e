#pragma once
// What the physics world's source files share: the "no slot" value, handle texts, the check of
// a collider description, and whether the four-lane processor instructions are there.
#include <cstdint>
#include <string>

#include "engine/physics/PhysicsWorld.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define THRONG_PHYSICS_SSE 1
#endif

namespace engine::physics_detail {

inline constexpr uint32_t kNone = ~0u;

inline std::string HandleText(uint32_t handle) {
    return std::to_string(handle);
}

// What makes a collider description unusable, or nullptr when it is fine.
const char* DescProblem(const ColliderDesc& desc);

}  // namespace engine::physics_detail
