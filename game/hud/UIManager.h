#pragma once
// The heads-up display of a level scene: the level label, the panels shown when the level ends,
// the tutorial panel, and the feedback words, image and stars. One per level scene, reachable
// through `instance`: the first one registered stays, a later one destroys its own entity.
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/routine/Delay.h"
#include "engine/routine/Routine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichLabel.h"

namespace game {

class UIManager : public engine::Script {
public:
    // One picture the image feedback may pick: the size of the image's rectangle and its sprite.
    struct FeedbackTask {
        engine::Vec2 sizeDelta{0.0f};
        std::string sprite;
    };

    // Word colours: black for a wall, yellow for a negative word, magenta for a positive one.
    static constexpr engine::Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr engine::Color kYellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
    static constexpr engine::Color kMagenta{1.0f, 0.0f, 1.0f, 1.0f};
    // How long a word shows, and how long an image feedback keeps other words' pre-emption off.
    static constexpr float kWordSeconds = 1.0f;
    static constexpr float kImageSeconds = 0.4f;

    // The registered display script.
    static inline engine::Ref<UIManager> instance;

    engine::Ref<engine::Entity> scoreboardPanel;
    engine::Ref<engine::Entity> levelCompletePanel;
    engine::Ref<engine::Entity> levelFailedPanel;
    // Shows "Level " and the number; its parent entity is the container hidden when the level
    // ends.
    engine::Ref<engine::Label> levelText;
    // Its visibility at level start is authored.
    engine::Ref<engine::Entity> tutorialPanel;
    // Its entity is hidden when the level ends.
    engine::Ref<engine::Joystick> joystick;
    // Indices 0, 1 and 2 are the first, second and third star.
    std::vector<engine::Ref<engine::Image>> starList;
    std::string defaultStar;
    std::string yellowStar;
    std::vector<std::string> feedbacks{"Wow!",   "Amazing!",    "Perfect!", "Good!",
                                       "Great!", "Incredible!", "Nice!"};
    std::vector<std::string> negativeFeedbacks{"OOPS!", "Big Loss!", "Bad Move!"};
    // Shows the word; its entity carries the word's SimpleAnimation and is inactive between
    // words.
    engine::Ref<engine::RichLabel> feedbackText;
    // Shows the image feedback; its entity carries an Animator and a RectTransform.
    engine::Ref<engine::Image> feedbackImage;
    std::vector<FeedbackTask> fbTasks;
    // The running word routine, cleared by that routine at its end.
    engine::RoutineHandle stageFeedbackRoutine;
    // True while a word or an image feedback is in progress.
    bool feedbackRoutineRunning = false;
    // The pending end of an image feedback.
    engine::DelayHandle feedbackRun;

    // The singleton rule, the frame-rate cap and the level label.
    void onCreate() override;

    // Button targets; each sounds a tap (game/core/GameSounds.h).
    void OpenTutorialPanel();
    void CloseTutorialPanel();
    // One vibration, then the level scene that the stored "level" names (a drawn one past the
    // last level scene).
    void OnTapToContinue();
    // One vibration, the error line "retry", then the active scene again.
    void OnTapToRetry();

    // The level-complete sequence, not yet started: close the tutorial, hide the label's
    // container, the joystick and the scoreboard, write "Tutorial" = 1 when absent and raise
    // "level" by one, all at once; after `waitTime` seconds show the level-complete panel.
    engine::Routine ActivateLevelCompletePanel(float waitTime);
    // The level-failed sequence, not yet started: the same hiding, no store writes, then the
    // level-failed panel after `waitTime` seconds.
    engine::Routine ActivateLevelFailedPanel(float waitTime);

    // Shows a random word: a negative one in yellow (black when `isWall`), a positive one in
    // magenta. It pre-empts a running feedback; while a word shows, only its colour changes.
    void StartFeedback(bool isNegative, bool isWall);
    // The word routine, not yet started: shows `_feedback` for one second.
    engine::Routine StageFeedback(std::string _feedback);
    // A routine, not yet started, that shows a random positive word for one second.
    engine::Routine StageFeedback();
    // The image feedback: a random task's picture, its animation from the start, and no other
    // image feedback for 0.4 s. Ignored while any feedback is in progress.
    void StartFeedbackNew();
    // Earned stars (at a third, a half and all of `_maxCashValue`) show `yellowStar`, the others
    // `defaultStar`.
    void SetStars(int _collectedCash, int _maxCashValue);

private:
    // The first four steps of both end-of-level sequences.
    void HideControls();
    void SetFeedbackVisible(bool visible);
    void PlayFeedbackAnimation();
    void StopFeedbackAnimation();
};

}  // namespace game
