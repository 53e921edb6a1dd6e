// The vibration setting: the store key VibrationOn, a missing key meaning on, honoured by the
// haptics service at once and after a restart, whichever of the store and the service comes
// first.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Haptics.h"
#include "engine/store/Prefs.h"
#include "support/TempDir.h"

namespace {

using engine::CountingHaptics;
using engine::Engine;
using engine::EngineConfig;
using engine::Haptics;

// Each test gets its own temporary data folder, which every engine started within that test
// shares; that is how a restart is played out.
class HapticsSettingTest : public ::testing::Test {
protected:
    HapticsSettingTest() { engine::Log::SetEcho(false); }
    ~HapticsSettingTest() override { engine::Log::SetEcho(true); }

    std::unique_ptr<Engine> Start() {
        EngineConfig config;
        config.dataDir = data.Path();
        auto eng = std::make_unique<Engine>(config);
        auto haptics = std::make_unique<CountingHaptics>();
        // Taken before the move, since the engine owns the service afterwards. The pointer is good
        // only while that engine lives, and each Start replaces it with a counter back at zero.
        counter = haptics.get();
        eng->SetHaptics(std::move(haptics));
        return eng;
    }

    testing_support::TempDir data;
    CountingHaptics* counter = nullptr;
};

TEST_F(HapticsSettingTest, OffSilencesTheMotorAtOnceAndAfterARestartAndAMissingKeyIsOn) {
    {
        std::unique_ptr<Engine> eng = Start();
        // Opens the store after the service was set, which is one of the two orders; the last
        // block has the other.
        eng->Store();
        eng->GetHaptics().Vibrate();
        EXPECT_EQ(counter->count, 1) << "no key: on";
        eng->Store().SetInt(Haptics::kVibrationOnKey, 0);
        eng->GetHaptics().Vibrate();
        EXPECT_EQ(counter->count, 1) << "off at once";
        eng->Store().SetInt("level", 4);
        eng->GetHaptics().Vibrate();
        EXPECT_EQ(counter->count, 1) << "other keys change nothing";
        eng->Shutdown();
    }
    {
        std::unique_ptr<Engine> eng = Start();
        eng->Store();
        eng->GetHaptics().Vibrate();
        EXPECT_EQ(counter->count, 0) << "still off after a restart";
        eng->Store().SetInt(Haptics::kVibrationOnKey, 1);
        eng->GetHaptics().Vibrate();
        EXPECT_EQ(counter->count, 1) << "on again at once";
        eng->Store().SetInt(Haptics::kVibrationOnKey, 0);
        // The key held 0 just before, so the count going from 1 to 2 shows that the deletion
        // itself turned vibration back on.
        EXPECT_TRUE(eng->Store().DeleteKey(Haptics::kVibrationOnKey));
        eng->GetHaptics().Vibrate();
        EXPECT_EQ(counter->count, 2) << "a deleted key is a missing key: on";
        // Leaves the setting off in the data folder for the last block, which expects On() to be
        // false.
        eng->Store().SetInt(Haptics::kVibrationOnKey, 0);
        eng->Shutdown();
    }
    {
        // The default service, made after the store opened, takes the setting too.
        EngineConfig config;
        config.dataDir = data.Path();
        Engine eng(config);
        eng.Store();
        EXPECT_FALSE(eng.GetHaptics().On());
    }
}

}  // namespace
