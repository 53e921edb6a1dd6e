#include "game/core/HeadsUpText.h"

#include <vector>

#include "engine/core/Scene.h"
#include "engine/ui/RichLabel.h"
#include "engine/ui/RotationConstraint.h"

namespace game {

void HeadsUpText::onCreate() {
    if (!textMesh) {
        textMesh = GetComponentInChildren<engine::RichLabel>();
    }
}

void HeadsUpText::onActivate() {
    ActivateRotationConstraint();
}

void HeadsUpText::SetTextValue(int _value) {
    SetTextValue(std::to_string(_value));
}

void HeadsUpText::SetTextValue(const std::string& _text) {
    if (textMesh) {
        textMesh->SetText(_text);
    }
}

void HeadsUpText::ActivateRotationConstraint() {
    // GetComponentInChildren looks at the entity itself first, then its children.
    engine::Ref<engine::RotationConstraint> constraint =
        GetComponentInChildren<engine::RotationConstraint>();
    if (!constraint) {
        return;
    }
    std::vector<engine::Entity*> cameras = GetScene().FindEntitiesWithTag("MainCamera");
    // Without a main camera there is nothing to face; the constraint is still switched on and
    // leaves the rotation as it is until it has a live source.
    if (!cameras.empty()) {
        constraint->AddSource(
            engine::ConstraintSource{engine::Ref<engine::Entity>(cameras[0]), 1.0f});
    }
    constraint->SetConstraintActive(true);
}

}  // namespace game
