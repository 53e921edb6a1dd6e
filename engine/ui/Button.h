#pragma once
// A tap target bound by name to a public method of a script: `targetType` names the script type
// (as registered with the scene loader) and `method` one of its bindable methods. The script
// called is the first of that type on `target` when a target entity is set, otherwise the first
// active script of that type in the scene. The input layer hit-tests taps against the entity's
// RectTransform and calls Tap().
//
// Resolving names to methods belongs to the type registry, which installs itself as the button
// invoker (SetInvoker); the invoker returns false when the binding names nothing it knows.
#include <functional>
#include <string>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {

class Button : public Script {
public:
    using Invoker = std::function<bool(Button&)>;

    std::string targetType;
    std::string method;
    Ref<Entity> target;
    bool interactable = true;

    // Calls the bound method. A button that is not interactable or not active ignores the tap
    // (false, nothing logged). An empty binding, a missing invoker, or a binding the invoker does
    // not find logs an error naming the button and the binding and returns false.
    bool Tap();

    bool Interactable() const { return interactable; }
    void SetInteractable(bool on) { interactable = on; }
    // "Type.method", for messages.
    std::string Binding() const { return targetType + "." + method; }

    // One invoker serves every button of the run; an empty function removes it.
    static void SetInvoker(Invoker invoker);
    static const Invoker& CurrentInvoker();
};

}  // namespace engine
