// Registers the hud scripts with the scene loader.
#include "engine/scene/TypeRegistry.h"
#include "game/hud/LevelStars.h"
#include "game/hud/ScoreBoardElement.h"
#include "game/hud/ScoreboardManager.h"
#include "game/hud/UIManager.h"
#include "game/registry.h"

namespace game {

// As with the crowd types, the quoted names are the keys. UIManager's tap handlers are also found
// by these strings: HelpPanelCloseButton looks for a button bound to "UIManager" and
// "CloseTutorialPanel", so changing either string here would keep it from finding the button.
void RegisterHudTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    // The nested struct is registered without its outer class's name. It pairs a sprite with the
    // size the image takes, and StartFeedbackNew applies both together.
    engine::RegisterRecord<UIManager::FeedbackTask>("FeedbackTask")
        .Field("sizeDelta", &UIManager::FeedbackTask::sizeDelta)
        .Field("sprite", &UIManager::FeedbackTask::sprite);
    // feedbackRoutineRunning is marked kRuntime because it tracks feedback in progress, switching
    // on and off as words and pictures come and go.
    r.Register<UIManager>("UIManager")
        .Field("scoreboardPanel", &UIManager::scoreboardPanel)
        .Field("levelCompletePanel", &UIManager::levelCompletePanel)
        .Field("levelFailedPanel", &UIManager::levelFailedPanel)
        .Field("levelText", &UIManager::levelText)
        .Field("tutorialPanel", &UIManager::tutorialPanel)
        .Field("joystick", &UIManager::joystick)
        .Field("starList", &UIManager::starList)
        .Field("defaultStar", &UIManager::defaultStar)
        .Field("yellowStar", &UIManager::yellowStar)
        .Field("feedbacks", &UIManager::feedbacks, engine::kRuntime)
        .Field("negativeFeedbacks", &UIManager::negativeFeedbacks, engine::kRuntime)
        .Field("feedbackText", &UIManager::feedbackText)
        .Field("feedbackImage", &UIManager::feedbackImage)
        .Field("fbTasks", &UIManager::fbTasks)
        .Field("feedbackRoutineRunning", &UIManager::feedbackRoutineRunning, engine::kRuntime)
        .Method("OpenTutorialPanel", &UIManager::OpenTutorialPanel)
        .Method("CloseTutorialPanel", &UIManager::CloseTutorialPanel)
        .Method("OnTapToContinue", &UIManager::OnTapToContinue)
        .Method("OnTapToRetry", &UIManager::OnTapToRetry)
        .Method("StartFeedbackNew", &UIManager::StartFeedbackNew);
    // The stars of a won level.
    r.Register<LevelStars>("LevelStars")
        .Field("targetCrowd", &LevelStars::targetCrowd,
               engine::Between(LevelStars::kMinTargetCrowd, 100000));
    // The live scoreboard.
    engine::RegisterRecord<ScoreBoardElement>("ScoreBoardElement")
        .Field("scoreboardTransform", &ScoreBoardElement::scoreboardTransform)
        .Field("master", &ScoreBoardElement::master, engine::kRuntime)
        .Field("textMesh", &ScoreBoardElement::textMesh);
    // The lower limit of updateDelay keeps a real pause between passes of the endless ranking
    // loop. The order of alignmentDefault matters, because its index is the rank. teamMasters is
    // marked kRuntime since onBegin fills it.
    r.Register<ScoreboardManager>("ScoreboardManager")
        .Field("updateDelay", &ScoreboardManager::updateDelay, engine::Between(0.05, 3600))
        .Field("alignmentDefault", &ScoreboardManager::alignmentDefault)
        .Field("scoreboardElements", &ScoreboardManager::scoreboardElements)
        .Field("teamMasters", &ScoreboardManager::teamMasters, engine::kRuntime);
}

}  // namespace game
