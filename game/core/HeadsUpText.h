#pragma once
// The number shown above a leader (its crowd count) or a multiplier gate (its factor). The label
// keeps facing the main camera's way through a rotation constraint that gets the camera as a
// source each time the label is activated.
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
class RichLabel;
}

namespace game {

class HeadsUpText : public engine::Script {
public:
    // Found on the entity or among its children when not authored.
    engine::Ref<engine::RichLabel> textMesh;

    void onCreate() override;
    void onActivate() override;

    // The label shows `_value` in decimal.
    void SetTextValue(int _value);
    // The label shows `_text` unchanged.
    void SetTextValue(const std::string& _text);

private:
    // Adds the main camera as a source (weight 1) of the label's rotation constraint and switches
    // the constraint on. Sources are never taken off, so each activation adds one more.
    void ActivateRotationConstraint();
};

}  // namespace game
