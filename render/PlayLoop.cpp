#include "render/PlayLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/services/Audio.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "game/hud/HelpPanel.h"
#include "render/CameraView.h"
#include "render/Screenshot.h"

namespace render {

PlayLoop::PlayLoop(engine::Engine& engine) : engine_(engine), front_(engine) {}

PlayLoop::~PlayLoop() {
    Close();
}

bool PlayLoop::Open(const PlayLoopOptions& options, std::string& error) {
    Close();
    options_ = options;
    WindowOptions window;
    window.width = options.width;
    window.height = options.height;
    if (!window_.Open(window, error)) {
        return false;
    }
    // With no display SDL falls back to a driver that shows nothing; a game to be played needs
    // a window someone can see, unless that driver was asked for by name.
    const std::string driver = Window::VideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (options.frames == 0 && (driver == "offscreen" || driver == "dummy") &&
        (asked == nullptr || *asked == '\0')) {
        error = "no display to show a window on (SDL found only its \"" + driver +
                "\" video driver; set SDL_VIDEODRIVER=" + driver + " to play unseen)";
        Close();
        return false;
    }
    std::string why;
    world_ = std::make_unique<SceneRenderer>();
    if (!world_->Init(why)) {
        error = "the 3D pass could not start: " + why;
        Close();
        return false;
    }
    hud_ = std::make_unique<HudRenderer>();
    if (!hud_->Init(options.fontFile, why)) {
        error = "the HUD could not start: " + why;
        Close();
        return false;
    }
    paused_ = false;
    quit_ = false;
    stick_.ReleaseAll();
    front_.Start(options.title);
    engine::Log::Info(
        "window " + std::to_string(options.width) + " x " + std::to_string(options.height) +
        " (drawable " + std::to_string(window_.DrawableWidth()) + " x " +
        std::to_string(window_.DrawableHeight()) + " pixels, " +
        (window_.Multisamples() > 0 ? std::to_string(window_.Multisamples()) + "x multisampled"
                                    : std::string("no multisampling")) +
        "), video driver " + driver);
    return true;
}

void PlayLoop::Close() {
    // The passes delete their GL objects while the context still exists.
    hud_.reset();
    world_.reset();
    window_.Close();
}

void PlayLoop::TapOrSteer(const engine::PointerEvent& event, int widthPx, int heightPx) {
    if (event.phase == engine::PointerPhase::Down && !stick_.Tracks(event.id)) {
        if (front_.Tap(event.position, widthPx, heightPx)) {
            // The touches under way belong to the level, which may now hold.
            if (front_.Holds()) {
                stick_.ReleaseAll();
            }
            return;
        }
        engine::Scene& scene = engine_.ActiveScene();
        if (engine::Button* button = hud_->ButtonAt(scene, event.position, widthPx, heightPx)) {
            button->Tap();
            // A tap that asks for a scene (continue, retry) gets it now, so that the next frame
            // is the new scene's first and no button of the old one is left to point at.
            engine_.ApplyPendingLoad();
            return;
        }
        if (game::HelpPanelOpen()) {
            // Behind the open help nothing moves: a touch off its buttons does not steer.
            return;
        }
    }
    stick_.Handle(event);
}

void PlayLoop::Pause(std::string_view why) {
    // The touches under way will never report their end to this window.
    stick_.ReleaseAll();
    if (options_.frames == 0 && !paused_) {
        paused_ = true;
        front_.ApplySound(paused_);
        engine::Log::Info("paused: " + std::string(why) + "; tap or click to go on");
    }
}

void PlayLoop::HandleEvents(const WindowEvents& events, int widthPx, int heightPx) {
    if (events.quit) {
        quit_ = true;
        return;
    }
    if (events.focusLost) {
        Pause("the window lost focus");
    }
    for (const engine::PointerEvent& event : events.pointers) {
        if (paused_) {
            // The tap that wakes the game does nothing else.
            if (event.phase == engine::PointerPhase::Down) {
                paused_ = false;
                front_.ApplySound(paused_);
                engine::Log::Info("resumed");
            }
            continue;
        }
        TapOrSteer(event, widthPx, heightPx);
    }
    const HeldKeys keys = window_.Keys();
    stick_.SetKeys(keys.left, keys.right, keys.up, keys.down);
}

void PlayLoop::FeedJoystick() {
    engine::Scene& scene = engine_.ActiveScene();
    // Gone once the level has hidden its controls.
    engine::Ref<engine::Joystick> stick = scene.FindObjectOfType<engine::Joystick>();
    sceneHasStick_ = static_cast<bool>(stick);
    if (!stick) {
        return;
    }
    if (pilot_) {
        stick->SetInput(pilot_(scene));
    } else {
        stick_.Feed(*stick);
    }
}

JoystickOverlay PlayLoop::Overlay() const {
    JoystickOverlay overlay;
    overlay.visible = stick_.Visible() && sceneHasStick_ && !pilot_ && !paused_;
    overlay.center = stick_.Center();
    overlay.knob = stick_.Knob();
    overlay.radius = stick_.Radius();
    return overlay;
}

void PlayLoop::Draw(int widthPx, int heightPx) {
    engine::Scene& scene = engine_.ActiveScene();
    CameraView camera =
        MainCameraView(scene, static_cast<float>(widthPx) / static_cast<float>(heightPx));
    // The HUD's feedback of the frames so far: a shake moves the whole view a little (in device
    // units, so the world and its labels move together), bursts join the 3D pass.
    const Juice& juice = hud_->Feedback();
    const engine::Vec2 shake = juice.Shake(engine::Time::time());
    if (shake != engine::Vec2(0.0f)) {
        camera.viewProjection = glm::translate(glm::mat4(1.0f), glm::vec3(shake.x, shake.y, 0.0f)) *
                                camera.viewProjection;
    }
    world_->SetCosmeticBursts(juice.Bursts());
    world_->Draw(scene, camera, widthPx, heightPx);
    hud_->SetFront(front_.State());
    hud_->Draw(scene, camera, widthPx, heightPx, Overlay(), paused_);
}

void PlayLoop::SaveDeveloperScreenshot(int widthPx, int heightPx) {
    const std::filesystem::path file =
        Screenshot::PathFor(engine_.DataDir(), std::chrono::system_clock::now());
    if (file.empty()) {
        return;
    }
    std::string error;
    if (Screenshot::Capture(file, widthPx, heightPx, error)) {
        engine::Log::Info("screenshot saved: " + file.string());
    } else {
        engine::Log::Error(error);
    }
}

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

void PlayLoop::Begin() {
    // A recorded run goes as fast as it can; a played one waits for the display's refresh
    // where the driver allows it, and paces itself to the target frame rate in any case.
    window_.SetVsync(options_.frames == 0);
    stats_ = {};
    frameMs_ = 0.0;
    engineMs_ = 0.0;
    drawMs_ = 0.0;
    shown_ = 0;
    last_ = Clock::now();
    deadline_ = last_;
}

void PlayLoop::End() {
    if (stats_.frames > 0) {
        stats_.averageFrameMs = frameMs_ / stats_.frames;
        stats_.averageEngineMs = engineMs_ / stats_.frames;
        stats_.averageDrawMs = drawMs_ / stats_.frames;
    }
}

PlayLoop::StepResult PlayLoop::Step(std::string& error) {
    if (quit_) {
        return StepResult::Finished;
    }
    const bool fixed = options_.frames > 0;
    const Clock::time_point start = Clock::now();
    // Asleep while there is nothing to play: minimised, or paused; a fade of the sound under
    // way wakes it often enough to step smoothly.
    const int waitMs = fixed                 ? 0
                       : fading_             ? kFadeWaitMs
                       : window_.Minimized() ? 100
                       : paused_             ? 30
                                             : 0;
    const WindowEvents events = window_.Pump(waitMs);
    const int width = window_.DrawableWidth();
    const int height = window_.DrawableHeight();
    stick_.SetRadius(kStickRadiusShare * static_cast<float>(std::min(width, height)));
    HandleEvents(events, width, height);
    if (quit_) {
        return StepResult::Finished;
    }
    const bool drawable = width > 0 && height > 0 && !window_.Minimized();
    // A pilot passes the title at once (it is no player to tap it).
    if (pilot_) {
        front_.PassTitle();
    }
    // The sound follows the screens and the pause, and its fades move on, frame or no frame.
    front_.ApplySound(paused_);
    fading_ = engine_.GetAudio().Update();
    // The front end's screens hold the game, the title before all: the level's help shows after
    // its tap. The open help panel holds the game for a player to read it; a pilot reads no help.
    const bool frontHolds = front_.Holds();
    const bool helpHolds = !pilot_ && game::HelpPanelOpen();
    const bool play = (fixed || !paused_) && !helpHolds && !frontHolds;
    if (!fixed && !drawable) {
        last_ = Clock::now();
        return StepResult::Idle;
    }
    Clock::time_point drawStart = Clock::now();
    if (play) {
        float dt = kFixedFrame;
        if (!fixed) {
            const double elapsed = std::chrono::duration<double>(start - last_).count();
            dt = std::min(static_cast<float>(elapsed), engine_.Config().maxStepTimePerFrame);
        }
        last_ = start;
        const Clock::time_point engineStart = Clock::now();
        FeedJoystick();
        engine_.Frame(dt);
        drawStart = Clock::now();
        engineMs_ += Ms(drawStart - engineStart);
        if (check_ && !check_()) {
            error = "the game stopped after a failed scene load";
            return StepResult::Failed;
        }
    } else {
        // A pause is no game time.
        last_ = start;
    }
    if (drawable) {
        Draw(width, height);
        if (events.screenshot) {
            SaveDeveloperScreenshot(width, height);
        }
    }
    const bool lastFrame = fixed && shown_ + 1 >= options_.frames;
    if (lastFrame && !options_.screenshotFile.empty() &&
        !Screenshot::Capture(options_.screenshotFile, width, height, error)) {
        return StepResult::Failed;
    }
    window_.Swap();
    ++shown_;
    if (afterFrame_) {
        afterFrame_();
    }
    if (play) {
        const Clock::time_point end = Clock::now();
        drawMs_ += Ms(end - drawStart);
        frameMs_ += Ms(end - start);
        ++stats_.frames;
        // Kept current, for a host that reads them while the loop runs (the browser's page).
        End();
    }
    return lastFrame ? StepResult::Finished : StepResult::Frame;
}

void PlayLoop::Pace() {
    const int fps = engine_.TargetFrameRate();
    if (options_.frames > 0 || fps <= 0) {
        return;
    }
    // Paced to absolute deadlines, so that sleeps cut short by the timer's grain even out; a
    // loop that fell behind starts again from now rather than rushing.
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    deadline_ += period;
    const Clock::time_point now = Clock::now();
    if (deadline_ < now - period) {
        deadline_ = now;
    }
    Window::SleepSeconds(std::chrono::duration<double>(deadline_ - now).count());
}

bool PlayLoop::Run(std::string& error) {
    Begin();
    for (;;) {
        const StepResult step = Step(error);
        if (step == StepResult::Failed) {
            End();
            return false;
        }
        if (step == StepResult::Finished) {
            break;
        }
        if (step == StepResult::Frame) {
            Pace();
        }
    }
    End();
    return true;
}

}  // namespace render
