/*
 * Finds and taps the help panel's close button through the registered UIManager. Both button
 * functions start from HelpPanelOpen, so a missing display or panel simply counts as closed.
 */
#include "game/hud/HelpPanel.h"

#include "engine/ui/Button.h"
#include "game/hud/UIManager.h"

namespace game {

bool HelpPanelOpen() {
    const engine::Ref<UIManager>& ui = UIManager::instance;
    return ui && ui->tutorialPanel && ui->tutorialPanel->ActiveInHierarchy();
}

engine::Ref<engine::Button> HelpPanelCloseButton() {
    if (!HelpPanelOpen()) {
        return {};
    }
    for (const engine::Ref<engine::Button>& b :
         UIManager::instance->tutorialPanel->GetComponentsInChildren<engine::Button>()) {
        // Matched by its bound type and method names, which must stay equal to the strings in
        // RegisterHudTypes.
        if (b->targetType == "UIManager" && b->method == "CloseTutorialPanel" &&
            b->GetEntity().ActiveInHierarchy()) {
            return b;
        }
    }
    return {};
}

bool CloseHelpPanelByTap() {
    const engine::Ref<engine::Button> button = HelpPanelCloseButton();
    // Checks the panel again after the tap, since a tap that succeeds need not have closed it.
    return button && button->Tap() && !HelpPanelOpen();
}

}  // namespace game
