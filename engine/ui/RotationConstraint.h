#pragma once
// Makes the entity face the way of its sources: while the constraint is active, after every
// frame's scripts (onLateFrame) the entity's world rotation becomes the weighted blend of the
// live sources' world rotations. Weights are normalised over the live sources; a source whose
// entity is gone, or whose weight is 0 or less, is skipped; one source leaves the rotation
// exactly its own. With no live source the rotation is left as it is.
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {

struct ConstraintSource {
    Ref<Entity> source;
    float weight = 1.0f;
};

class RotationConstraint : public Script {
public:
    std::vector<ConstraintSource> sources;
    bool constraintActive = false;

    // Appends a source and returns its index; a weight that is negative or not finite is refused
    // with an error and -1 is returned.
    int AddSource(const ConstraintSource& source);
    int SourceCount() const { return static_cast<int>(sources.size()); }
    bool ConstraintActive() const { return constraintActive; }
    void SetConstraintActive(bool on) { constraintActive = on; }

    // Applies the blend now; false (and nothing changed) when no source is live.
    bool Apply();

    void onLateFrame() override {
        if (constraintActive) {
            Apply();
        }
    }
};

}  // namespace engine
