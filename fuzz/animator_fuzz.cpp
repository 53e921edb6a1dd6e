// Animator assets: the input is an animator controller (anim/NAME.json,
// docs/animator-format.md), loaded by the engine's animator asset kind through the asset store
// and then played as a character's Animator plays it: a state machine whose parameters are set
// and whose layers step along their transitions for a few frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/AnimatorStateMachine.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::AssetsMirror mirror({"anim"});
    mirror.Write("anim/fuzz.json", data, size);
    std::unique_ptr<engine::Engine> engine = fuzz::MakeEngine(mirror.Root());
    std::string why;
    const engine::AnimatorController* controller =
        engine->Assets().Get<engine::AnimatorController>("anim/fuzz", why);
    if (controller == nullptr) {
        FUZZ_CHECK(!why.empty(), "a refused controller says why");
        return 0;
    }
    // Shared without owning, as engine::Animator shares the run-wide asset.
    engine::AnimatorStateMachine machine(std::shared_ptr<const engine::AnimatorController>(
        controller, [](const engine::AnimatorController*) {}));
    const auto& parameters = controller->Parameters();
    const int layers = machine.LayerCount();
    FUZZ_CHECK(layers == static_cast<int>(controller->Layers().size()), "one play per layer");
    // Three rounds of writes, each followed by a few frames: every bool on then off, every
    // trigger set, every number up, down and back.
    for (int round = 0; round < 3; ++round) {
        for (const engine::AnimatorParameter& p : parameters) {
            switch (p.type) {
                case engine::AnimatorParameterType::Bool:
                    machine.SetBool(p.name, round != 1);
                    break;
                case engine::AnimatorParameterType::Trigger:
                    machine.SetTrigger(p.name);
                    break;
                case engine::AnimatorParameterType::Float:
                    machine.SetFloat(p.name, round == 0 ? 1.0f : (round == 1 ? -1.0f : 0.0f));
                    break;
                case engine::AnimatorParameterType::Int:
                    machine.SetInteger(p.name, round == 0 ? 1 : (round == 1 ? -1 : 0));
                    break;
            }
        }
        for (int frame = 0; frame < 4; ++frame) {
            machine.Update(1.0f / 60.0f);
            for (int layer = 0; layer < layers; ++layer) {
                const engine::AnimatorLayer& authored = controller->Layers()[layer];
                const int state = controller->FindState(layer, machine.CurrentStateName(layer));
                FUZZ_CHECK(state >= 0 && state < static_cast<int>(authored.states.size()),
                           "the current state is a state of its layer");
                for (int t : controller->TransitionsLeaving(layer, state)) {
                    FUZZ_CHECK(t >= 0 && t < static_cast<int>(authored.transitions.size()),
                               "a leaving transition is one of the layer's");
                }
            }
        }
    }
    machine.Rebind();
    return 0;
}
