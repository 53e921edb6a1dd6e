#pragma once
// Counters of one frame's drawing, kept by each pass and summed over the passes.

namespace render {

struct RenderStats {
    int drawCalls = 0;
    int instances = 0;
    int triangles = 0;
};

}  // namespace render
