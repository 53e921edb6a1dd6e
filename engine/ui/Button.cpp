/*
 * Turns a tap into a call through one invoker shared by the whole program. Tap checks the button's
 * state first, then its binding, then whether an invoker is installed, and only then makes the
 * call, so the invoker can rely on both names being non-empty.
 */
#include "engine/ui/Button.h"

#include "engine/core/Log.h"
#include "engine/core/Quote.h"

namespace engine {
namespace {
Button::Invoker& InvokerSlot() {
    // Built on the first call, so code that installs an invoker during the static initialisation
    // of another source file still finds it constructed.
    static Button::Invoker invoker;
    return invoker;
}
}  // namespace

void Button::SetInvoker(Invoker invoker) {
    InvokerSlot() = std::move(invoker);
}

const Button::Invoker& Button::CurrentInvoker() {
    return InvokerSlot();
}

bool Button::Tap() {
    if (!Exists() || !IsActive() || !interactable) {
        return false;
    }
    if (targetType.empty() || method.empty()) {
        Log::Error("button '" + GetEntity().Path() + "' was tapped but has no binding (" +
                   Quote(Binding()) + "); nothing was called");
        return false;
    }
    // A copy: the call may install another invoker.
    Invoker invoker = InvokerSlot();
    if (!invoker) {
        Log::Error("button '" + GetEntity().Path() +
                   "' was tapped but no button invoker is "
                   "installed; " +
                   Binding() + " was not called");
        return false;
    }
    if (!invoker(*this)) {
        Log::Error("button '" + GetEntity().Path() + "': binding " + Binding() + " not found" +
                   (target.IsSet() && !target ? " (its target entity is gone)" : "") +
                   "; nothing was called");
        return false;
    }
    return true;
}

}  // namespace engine
