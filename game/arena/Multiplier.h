#pragma once
// A multiplier gate: shows "x" and its factor, and gives the first leader that touches it with a
// collider tagged "CollectManager", "TeamMaster" or "AttackManager" enough new armed soldiers to
// multiply its armed crowd by the factor; then the gate is destroyed.
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
struct Template;
}

namespace game {

class HeadsUpText;
class TeamMaster;

class Multiplier : public engine::Script {
public:
    int multiplyWith = 2;
    // A crowd character with the state, arming and movement scripts.
    const engine::Template* soldierTemplate = nullptr;
    // The gate's label, the first on the gate's entity or its children.
    engine::Ref<HeadsUpText> textManager;

    void onCreate() override;
    void onBegin() override;
    void onVolumeEnter(engine::Collider& other) override;

    // True once a leader has taken the gate; the gate then waits for its destruction.
    bool IsTaken() const { return taken_; }

private:
    void Multiply(const engine::Ref<TeamMaster>& _teamMaster);

    bool taken_ = false;
};

}  // namespace game
