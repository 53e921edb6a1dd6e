#include "engine/ui/RotationConstraint.h"

#include <cmath>

#include "engine/core/Log.h"

namespace engine {

int RotationConstraint::AddSource(const ConstraintSource& source) {
    if (!std::isfinite(source.weight) || source.weight < 0.0f) {
        Log::Error("RotationConstraint of '" + GetEntity().Path() + "': source weight " +
                   std::to_string(source.weight) + " refused; it must be a number of 0 or more");
        return -1;
    }
    sources.push_back(source);
    return static_cast<int>(sources.size()) - 1;
}

bool RotationConstraint::Apply() {
    // A running weighted slerp: each further source pulls the blend toward itself by its share
    // of the weight so far, which for two sources is the exact weighted slerp between them.
    Quat blend{1.0f, 0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (const ConstraintSource& s : sources) {
        if (!s.source || !(s.weight > 0.0f) || !std::isfinite(s.weight)) {
            continue;
        }
        Quat q = s.source->Rotation();
        if (total == 0.0f) {
            blend = q;
            total = s.weight;
            continue;
        }
        total += s.weight;
        blend = Slerp(blend, q, s.weight / total);
    }
    if (total == 0.0f) {
        return false;
    }
    GetEntity().SetRotation(blend);
    return true;
}

}  // namespace engine
