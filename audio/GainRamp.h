#pragma once
// A gain that moves in a straight line toward its target at a fixed rate: the device's fades.
// A full swing (0 to 1) takes `fullSeconds`; a shorter one takes its share of that, so a fade
// turned back half way returns at the same slope it left with. Time is passed in (seconds on
// any clock that never goes back), so the ramp is the same in a played and a recorded game.
namespace audio {

class GainRamp {
public:
    explicit GainRamp(float value = 1.0f) : from_(value), to_(value) {}

    // From wherever it is at `now`, toward `target`; a full swing in `fullSeconds` (0: at once).
    void To(float target, double fullSeconds, double now);
    // Jumps to `value` and stays there.
    void Set(float value);

    float At(double now) const;
    float Target() const { return to_; }
    // True once the value has reached the target.
    bool Arrived(double now) const { return now >= end_; }

private:
    float from_;
    float to_;
    double start_ = 0.0;
    double end_ = 0.0;
};

}  // namespace audio
