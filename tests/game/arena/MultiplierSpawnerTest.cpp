// The gate spawner: its ticks, caps and pruning, the announced list, and where gates appear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/ui/RichLabel.h"
#include "game/arena/MultiplierSpawner.h"
#include "game/core/Utility.h"
#include "tests/game/arena/ArenaFixture.h"

using engine::Entity;
using engine::Ref;
using engine::Vec3;

namespace {

// Records every announcement of Utility.onMultiplierSpawned: which list and how long it was.
class SpawnProbe : public engine::Script {
public:
    std::vector<const std::vector<Ref<game::Multiplier>>*> lists;
    std::vector<size_t> sizes;

    // The event is a static of Utility and not part of a scene, so the handler added here has to
    // be taken off again in onDeactivate, with the same object and method.
    void onActivate() override { game::Utility::onMultiplierSpawned.Add(this, &SpawnProbe::Heard); }
    void onDeactivate() override {
        game::Utility::onMultiplierSpawned.Remove(this, &SpawnProbe::Heard);
    }
    void Heard(std::vector<Ref<game::Multiplier>>& list) {
        // The address tells later whether the spawner passed its own list or a copy. The length is
        // stored at once, because the list behind the pointer goes on changing after the call.
        lists.push_back(&list);
        sizes.push_back(list.size());
    }
};

class MultiplierSpawnerTest : public arena_testing::ArenaFixture {
protected:
    game::MultiplierSpawner& Spawner(const Vec3& at, float spawnTime, int total, int max) {
        Entity& e = scene().CreateEntity("Spawner");
        e.SetPosition(at);
        Ref<game::MultiplierSpawner> s = e.AddComponent<game::MultiplierSpawner>();
        // The fields are filled in after AddComponent but before any frame runs, so a test may
        // still change them between this helper and its first RunTo or RunFor.
        s->spawnTime = spawnTime;
        s->totalCountToSpawn = total;
        s->maxNumberOfMultiplier = max;
        s->multiplierTemplate = Template("templates/gate");
        return *s;
    }
    // Runs to just past `seconds` of game time since the test began.
    void RunTo(double seconds) {
        // `seconds` is an absolute clock value, hence the `start +` at the calls. The extra
        // millisecond puts a tick due exactly at `seconds` among those already run, whatever the
        // rounding of the summed steps.
        while (engine::Time::time() < seconds + 1e-3) {
            Frame(kStep);
        }
    }
};

TEST_F(MultiplierSpawnerTest, FullListIsAnnouncedUntilAGateIsTakenThenRefilled) {
    Ref<SpawnProbe> heard = scene().CreateEntity("Listener").AddComponent<SpawnProbe>();
    // One tick a second, three gates in total, two at a time: the ticks at 1 and 2 s spawn, those
    // at 3 and 4 s find the list full.
    game::MultiplierSpawner& spawner = Spawner(Vec3(0.0f), 1.0f, 3, 2);
    const double start = engine::Time::time();
    RunTo(start + 0.9);
    EXPECT_TRUE(heard->sizes.empty()) << "the first gate comes spawnTime after onBegin";
    RunTo(start + 2.0);
    ASSERT_EQ(heard->sizes, (std::vector<size_t>{1, 2}));
    RunTo(start + 4.0);
    // Full: the same list, unchanged, at every tick; nothing spawned.
    ASSERT_EQ(heard->sizes, (std::vector<size_t>{1, 2, 2, 2}));
    for (const auto* list : heard->lists) {
        EXPECT_EQ(list, &spawner.spawnedMultiplierList);
    }
    EXPECT_EQ(spawner.c, 2);
    EXPECT_EQ(spawner.GetEntity().Children().size(), 2u);

    // The list still holds a reference to the destroyed gate, now empty. The tick at 5 s must drop
    // it before counting: 2 entries become 1, which leaves room for the third gate and brings the
    // length back to 2.
    scene().Destroy(spawner.spawnedMultiplierList[0]->GetEntity());
    RunTo(start + 5.0);
    EXPECT_EQ(spawner.c, 3);
    EXPECT_EQ(heard->sizes.back(), 2u);
    EXPECT_TRUE(spawner.spawnedMultiplierList[0]);
    EXPECT_TRUE(spawner.spawnedMultiplierList[1]);

    // Gates taken away give no spawns back once the total is reached.
    scene().Destroy(spawner.spawnedMultiplierList[1]->GetEntity());
    // The ticks at 6 and 7 s have room for a gate but the total of 3 is used up, so the shortened
    // list is announced with length 1.
    RunTo(start + 7.0);
    EXPECT_EQ(spawner.c, 3);
    EXPECT_EQ(spawner.spawnedMultiplierList.size(), 1u);
    EXPECT_EQ(heard->sizes.back(), 1u);
}

TEST_F(MultiplierSpawnerTest, GatesAppearInsideTheRectangleOneUnitUpXDrawnFirst) {
    const Vec3 at(10.0f, 2.0f, -4.0f);
    // Seeding before the run and again after it replays the same random sequence. This works only
    // while nothing but the gate positions draws from Random in between and the list keeps the
    // order of spawning.
    engine::Random::Seed(7);
    game::MultiplierSpawner& spawner = Spawner(at, 0.1f, 40, 40);
    // Forty ticks of 0.1 s end at 4.0 s; the rest is slack for rounding.
    RunFor(4.2f);
    ASSERT_EQ(spawner.spawnedMultiplierList.size(), 40u);
    engine::Random::Seed(7);
    for (const Ref<game::Multiplier>& gate : spawner.spawnedMultiplierList) {
        const Vec3 p = gate->GetEntity().Position();
        EXPECT_LE(std::abs(p.x - at.x), 2.5f);
        EXPECT_LE(std::abs(p.z - at.z), 2.5f);
        EXPECT_FLOAT_EQ(p.y, at.y + 1.0f);
        // Separate statements fix the order of the two draws, x then z for one gate after another;
        // as arguments of a single call their order would be unspecified.
        const float x = engine::Random::Range(-2.5f, 2.5f);
        const float z = engine::Random::Range(-2.5f, 2.5f);
        EXPECT_FLOAT_EQ(p.x, at.x + x);
        EXPECT_FLOAT_EQ(p.z, at.z + z);
        EXPECT_EQ(gate->GetEntity().Parent(), &spawner.GetEntity());
    }
}

TEST_F(MultiplierSpawnerTest, MissingGateTemplateIsReportedAndNothingSpawns) {
    game::MultiplierSpawner& spawner = Spawner(Vec3(0.0f), 0.5f, 3, 3);
    spawner.multiplierTemplate = nullptr;
    // Long enough for two ticks, at 0.5 and 1.0 s.
    RunFor(1.1f);
    EXPECT_EQ(spawner.c, 0);
    EXPECT_TRUE(spawner.GetEntity().Children().empty());
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "no multiplierTemplate"));
}

TEST_F(MultiplierSpawnerTest, AuthoredSpawnerMakesThreeLabelledGates) {
    Ref<Entity> e = engine::Instantiate(Template("templates/spawner"));
    ASSERT_TRUE(e);
    Ref<game::MultiplierSpawner> spawner = e->GetComponent<game::MultiplierSpawner>();
    RunFor(5.1f);
    ASSERT_EQ(spawner->spawnedMultiplierList.size(), 3u);
    EXPECT_EQ(spawner->c, 3);
    for (const Ref<game::Multiplier>& gate : spawner->spawnedMultiplierList) {
        Ref<engine::RichLabel> label =
            gate->GetEntity().GetComponentInChildren<engine::RichLabel>();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Text(), "x2");
    }
}

}  // namespace
