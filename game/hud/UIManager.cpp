/*
 * Runs the display: level number, panels, feedback and stars, reached by other code through one
 * registered instance. The end-of-level routines hide the controls at once and show their panel
 * after a wait; a win also raises the stored level, which onCreate reads for the label. Feedback
 * words and pictures share the flag feedbackRoutineRunning: StartFeedback takes over from what is
 * running, while StartFeedbackNew gives way to it. A path that sets the flag must also see to
 * clearing it, or pictures stay blocked.
 */
#include "game/hud/UIManager.h"

#include <climits>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/services/Haptics.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Label.h"
#include "engine/ui/RichLabel.h"
#include "engine/ui/SimpleAnimation.h"
#include "game/core/GameSounds.h"
#include "game/core/PreloadLevel.h"

namespace game {

namespace {

// Lets callers pass panels that the scene leaves unset; a null ref is skipped.
void SetActive(const engine::Ref<engine::Entity>& entity, bool active) {
    if (entity) {
        entity->SetActive(active);
    }
}

}  // namespace

void UIManager::onCreate() {
    // The first display script stays; a newcomer removes its own entity (the steps below still
    // run for it, as for the registered one).
    if (!instance) {
        // A ref to a destroyed display tests false, so the next one created can register in its
        // place.
        instance = engine::Ref<UIManager>(this);
    } else if (instance.Get() != this) {
        GetScene().Destroy(GetEntity());
    }
    engine::Application::SetTargetFrameRate(60);
    if (levelText) {
        // With no stored level the label reads "Level 1".
        int level = engine::Engine::Current().Store().GetInt("level", 1);
        levelText->SetText("Level " + std::to_string(level));
    } else {
        engine::Log::Warning("UIManager on '" + GetEntity().Path() +
                             "' has no level label; the level number is not shown");
    }
}

void UIManager::OpenTutorialPanel() {
    GameSounds::Play(GameSounds::kTap);
    SetActive(tutorialPanel, true);
}

void UIManager::CloseTutorialPanel() {
    GameSounds::Play(GameSounds::kTap);
    SetActive(tutorialPanel, false);
}

void UIManager::OnTapToContinue() {
    engine::Engine& eng = engine::Engine::Current();
    eng.GetHaptics().Vibrate();
    GameSounds::Play(GameSounds::kTap);
    int scene = PreloadLevel::ChooseLevelScene();
    // A negative index means no scene was chosen, and the current one stays loaded.
    if (scene >= 0) {
        eng.LoadScene(scene);
    }
}

void UIManager::OnTapToRetry() {
    engine::Engine& eng = engine::Engine::Current();
    eng.GetHaptics().Vibrate();
    GameSounds::Play(GameSounds::kTap);
    engine::Log::Error("retry");
    eng.LoadScene(eng.ActiveSceneIndex());
}

void UIManager::HideControls() {
    // What CloseTutorialPanel does, without the sound of a tap: no button was tapped here.
    SetActive(tutorialPanel, false);
    // Switches off the label's parent, so everything else under that parent disappears with it.
    if (levelText && levelText->GetEntity().Parent() != nullptr) {
        levelText->GetEntity().Parent()->SetActive(false);
    }
    if (joystick) {
        joystick->GetEntity().SetActive(false);
    }
    SetActive(scoreboardPanel, false);
}

engine::Routine UIManager::ActivateLevelCompletePanel(float waitTime) {
    // The routine may be run by another script: make sure this display still exists after the
    // wait before touching it.
    engine::Ref<UIManager> self(this);
    HideControls();
    // Progress is stored before the wait, so a scene change or a destroyed display during the
    // pause can't lose the win.
    engine::Prefs& store = engine::Engine::Current().Store();
    if (!store.HasKey("Tutorial")) {
        store.SetInt("Tutorial", 1);
    }
    int level = store.GetInt("level");
    // Adding one to INT_MAX would overflow a signed int, which is undefined in C++.
    if (level < INT_MAX) {
        store.SetInt("level", level + 1);
    } else {
        engine::Log::Warning("the stored level is at its largest value; it is not raised");
    }
    co_await engine::WaitForSeconds{waitTime};
    if (self) {
        SetActive(levelCompletePanel, true);
    }
}

// Follows the same hide, wait and show order as the win routine, but leaves the stored level and
// the tutorial key alone, so a retry plays the same level number.
engine::Routine UIManager::ActivateLevelFailedPanel(float waitTime) {
    engine::Ref<UIManager> self(this);
    HideControls();
    co_await engine::WaitForSeconds{waitTime};
    if (self) {
        SetActive(levelFailedPanel, true);
    }
}

void UIManager::SetFeedbackVisible(bool visible) {
    if (feedbackText) {
        feedbackText->GetEntity().SetActive(visible);
    }
}

void UIManager::PlayFeedbackAnimation() {
    if (!feedbackText) {
        return;
    }
    engine::Ref<engine::SimpleAnimation> animation =
        feedbackText->GetComponent<engine::SimpleAnimation>();
    if (animation) {
        animation->Play();
    }
}

void UIManager::StopFeedbackAnimation() {
    if (!feedbackText) {
        return;
    }
    engine::Ref<engine::SimpleAnimation> animation =
        feedbackText->GetComponent<engine::SimpleAnimation>();
    if (animation) {
        animation->Stop();
    }
}

// Starts a word, replacing feedback in progress. Sets the colour first, then picks a random word
// from the positive or negative list, and starts a word routine only if none is running.
void UIManager::StartFeedback(bool isNegative, bool isWall) {
    if (feedbackRoutineRunning) {
        StopFeedbackAnimation();
        // The picture's timer has to be stopped here: left running, it would clear the flag in the
        // middle of the new word.
        if (feedbackRun) {
            feedbackRun.Abort();
            feedbackRun.Reset();
        }
        feedbackRoutineRunning = false;
    }
    feedbackRoutineRunning = true;
    const std::vector<std::string>* words = &feedbacks;
    engine::Color color = kMagenta;
    if (isNegative) {
        // isWall matters only for negative feedback: black for a wall, yellow otherwise. Positive
        // words stay magenta whatever isWall says.
        color = isWall ? kBlack : kYellow;
        words = &negativeFeedbacks;
    }
    if (feedbackText) {
        feedbackText->SetColor(color);
    }
    // With no words to draw from, no new routine starts that could clear the flag later, so it is
    // cleared here.
    if (words->empty()) {
        feedbackRoutineRunning = false;
        return;
    }
    const std::string& word =
        (*words)[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(words->size())))];
    // A word already showing stays (now in the new colour) and ends at its own time. A handle
    // whose routine has ended without clearing it (its display was deactivated) counts as none.
    if (!stageFeedbackRoutine.IsRunning()) {
        // StageFeedback takes its string by value, so the routine keeps its own copy across the
        // wait and doesn't depend on the list entry behind the reference.
        stageFeedbackRoutine = StartRoutine(StageFeedback(word));
        if (!stageFeedbackRoutine.IsRunning()) {
            // The display is inactive: no word routine runs to end this feedback.
            stageFeedbackRoutine.Reset();
            feedbackRoutineRunning = false;
        }
    }
}

engine::Routine UIManager::StageFeedback(std::string _feedback) {
    if (feedbackText) {
        feedbackText->SetText(_feedback);
    }
    SetFeedbackVisible(true);
    PlayFeedbackAnimation();
    co_await engine::WaitForSeconds{kWordSeconds};
    SetFeedbackVisible(false);
    // The routine drops its own handle and clears the flag as its last steps, after the text is
    // hidden, so pictures may start again.
    stageFeedbackRoutine.Reset();
    feedbackRoutineRunning = false;
}

// Draws its own word, from the positive list only. It touches neither the flag nor the handle, so
// a picture is not held back while this version runs.
engine::Routine UIManager::StageFeedback() {
    SetFeedbackVisible(true);
    if (feedbackText && !feedbacks.empty()) {
        feedbackText->SetText(feedbacks[static_cast<size_t>(
            engine::Random::Range(0, static_cast<int>(feedbacks.size())))]);
    }
    PlayFeedbackAnimation();
    co_await engine::WaitForSeconds{kWordSeconds};
    SetFeedbackVisible(false);
}

void UIManager::StartFeedbackNew() {
    // Unlike StartFeedback, a picture never interrupts: while the flag is set the request is
    // dropped, not queued.
    if (feedbackRoutineRunning || fbTasks.empty()) {
        return;
    }
    // Checked before the flag is set, so a display without an image doesn't block later feedback.
    if (!feedbackImage) {
        engine::Log::Warning("UIManager on '" + GetEntity().Path() +
                             "' has no feedback image; the image feedback is skipped");
        return;
    }
    const FeedbackTask& task =
        fbTasks[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(fbTasks.size())))];
    feedbackImage->SetSprite(task.sprite);
    feedbackImage->SetSize(task.sizeDelta);
    feedbackRoutineRunning = true;
    feedbackImage->GetEntity().SetActive(true);
    engine::Ref<engine::Animator> animator = feedbackImage->GetComponent<engine::Animator>();
    if (animator) {
        animator->Rebind();
    }
    // The timer's callback only clears the flag. Its handle is kept in feedbackRun so that
    // StartFeedback can abort it.
    feedbackRun = engine::Delay::Run(
        kImageSeconds, [this] { feedbackRoutineRunning = false; }, this);
}

// Judges each star on its own threshold, using whole-number division. With a maximum of 100 the
// limits are 33, 50 and 100, so a value of 50 lights the first two. Unearned stars get the default
// sprite, which also resets those lit by an earlier call; entries past the third are left alone.
void UIManager::SetStars(int _collectedCash, int _maxCashValue) {
    for (size_t i = 0; i < starList.size(); ++i) {
        bool earned = false;
        if (i == 0) {
            earned = _collectedCash >= _maxCashValue / 3;
        } else if (i == 1) {
            earned = _collectedCash >= _maxCashValue / 2;
        } else if (i == 2) {
            earned = _collectedCash >= _maxCashValue;
        } else {
            continue;
        }
        if (starList[i]) {
            starList[i]->SetSprite(earned ? yellowStar : defaultStar);
        }
    }
}

}  // namespace game
