#pragma once
// Play and stop of a named clip on a UI widget. The clips are names with durations; what a clip
// does to the widget (a pop, a fade, a pulse) is drawn by the renderer from CurrentClip() and
// ClipTime(). A clip that does not loop stops by itself at its end; a looping one plays until
// stopped. Clip time advances in onFrame by Time::deltaTime(), so it follows the time scale and
// starts counting on the frame after Play.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Script.h"

namespace engine {

struct SimpleAnimationClip {
    std::string name;
    float duration = 0.5f;
    bool loop = false;
};

class SimpleAnimation : public Script {
public:
    std::string clip;  // the default clip, played by Play()
    std::vector<SimpleAnimationClip> clips;
    bool playOnActivate = false;  // plays the default clip each time the widget becomes active

    // Plays the default clip from its start.
    bool Play();
    // Plays the named clip from its start. An unknown name, or a widget that is not active, logs a
    // warning and changes nothing (a clip already playing goes on).
    bool Play(const std::string& name);
    void Stop();

    bool IsPlaying() const { return playing_ != nullptr; }
    bool IsPlaying(const std::string& name) const;
    // The clip playing; empty when none.
    std::string CurrentClip() const;
    // Seconds since the playing clip started; 0 when none plays.
    float ClipTime() const { return playing_ ? time_ : 0.0f; }
    // Where the playing clip is, 0..1 of its duration (wrapping for a loop); 0 when none plays.
    float Phase() const;
    // The clip of that name; nullptr when none.
    const SimpleAnimationClip* FindClip(const std::string& name) const;

    void onActivate() override;
    void onFrame() override;
    void onDeactivate() override { Stop(); }

private:
    // Copied so that edits of `clips` while it plays cannot leave it dangling.
    std::unique_ptr<SimpleAnimationClip> playing_;
    float time_ = 0.0f;
    int64_t startFrame_ = -1;
};

}  // namespace engine
