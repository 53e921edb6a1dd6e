#pragma once
// Queries on the registered display's help (tutorial) panel, for whatever drives the game from
// outside its scripts: the window pauses play while the panel is open, and a bot or a headless
// run closes it the way a player's tap on its close button does.
#include "engine/core/Ref.h"

namespace engine {
class Button;
}

namespace game {

// Whether the registered display's tutorial panel shows.
bool HelpPanelOpen();
// The active button under the open tutorial panel bound to UIManager.CloseTutorialPanel; none
// while the panel is closed or has no such button.
engine::Ref<engine::Button> HelpPanelCloseButton();
// Taps that button when the panel is open; true when the panel was open and is now closed.
bool CloseHelpPanelByTap();

}  // namespace game
