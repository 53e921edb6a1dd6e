#pragma once
// The boot scene's script: reads (and on the first launch creates) the stored level number and
// loads the level scene for it. The scene choice rule lives here and is shared with the
// display's continue button.
#include "engine/core/Script.h"

namespace engine {
class Prefs;
}

namespace game {

class PreloadLevel : public engine::Script {
public:
    // The boot steps: log the stored level, create "level" = 1 on the first launch and save it at
    // once, then load the chosen level scene.
    void onBegin() override;

    // The build index of the level scene for the stored "level" (default 1): that level's own
    // scene while the build has one, otherwise a scene drawn from 1 to n - 2 (the last level
    // scene is never drawn). -1, with an error logged, when the build holds no level scene.
    static int ChooseLevelScene();

    // Forgets the player's progress: "level" goes back to 1 (as a first launch stores it) and
    // "Tutorial" (the help seen) is deleted, so that level 1 opens its help again. The settings
    // (sound, music, vibration) and any other key stay.
    static void ResetProgress(engine::Prefs& store);

private:
    // Applies the scene choice rule and loads the chosen scene.
    void LoadLevel();
};

}  // namespace game
