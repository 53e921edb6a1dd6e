#pragma once
// The haptics service: one short vibration of the phone. Devices without a motor, the headless
// runs and the tests use CountingHaptics.

namespace engine {

class Haptics {
public:
    virtual ~Haptics();
    virtual void Vibrate() = 0;
};

// Counts the vibrations asked for.
class CountingHaptics : public Haptics {
public:
    void Vibrate() override;

    int count = 0;
};

}  // namespace engine
