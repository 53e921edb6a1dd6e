#pragma once
// A mesh renderer on a posed character part (helmets, bodies). It draws like a MeshRenderer; the
// type tells the renderer that the part follows the character's animator pose.
#include "engine/anim/MeshRenderer.h"

namespace engine {

class SkinnedMeshRenderer : public MeshRenderer {};

}  // namespace engine
