#pragma once
// The arena objects' shapes the renderer draws in place of their authored primitives, each in
// the unit space of the primitive it replaces so that the authored transform places it: a base
// pad (in the unit cylinder) with a light floor, a white ring and a raised rim in the team's
// colour; a gate frame (in the unit box) of two posts on feet and a lintel, and the see-through
// panel between the posts; a stretch of wall (in the unit box) with a base line, a coping strip
// and a post at either end, laid end to end along every wall; and the blob shadow, a disc on the
// ground that the scene shader fades out to its rim.
#include "render/Meshes.h"

namespace render {

MeshData BuildBasePad();
MeshData BuildGateFrame();
MeshData BuildGatePanel();
MeshData BuildWall();
MeshData BuildShadow();

}  // namespace render
