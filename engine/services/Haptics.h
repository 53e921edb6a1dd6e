#pragma once
// The haptics service: one short vibration of the phone. Devices without a motor, the headless
// runs and the tests use CountingHaptics.
//
// Setting: the store key kVibrationOnKey (a missing key, or any value but 0, means on). The
// engine applies it when both the store and the service exist and again whenever the key
// changes; while it is off, Vibrate does nothing.

namespace engine {

class Haptics {
public:
    static constexpr const char* kVibrationOnKey = "VibrationOn";

    virtual ~Haptics();
    // One vibration, unless the setting has switched vibration off.
    void Vibrate();
    void SetOn(bool on) { on_ = on; }
    bool On() const { return on_; }

protected:
    // The device's own vibration.
    virtual void Buzz() = 0;

private:
    bool on_ = true;
};

// Counts the vibrations made (none while vibration is off).
class CountingHaptics : public Haptics {
public:
    int count = 0;

protected:
    void Buzz() override;
};

}  // namespace engine
