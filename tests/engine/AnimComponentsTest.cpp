// Render-facing components: particle effect timing, mesh kinds and materials.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/Material.h"
#include "engine/anim/MeshRenderer.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "support/EngineFixture.h"

using engine::Entity;
using engine::LogLevel;
using engine::Ref;

namespace {

// Adds nothing of its own; the scene, the captured log and the frame stepping come from the engine
// fixture, and the name groups these tests.
class AnimComponentsTest : public testing_support::EngineFixture {};

// Whether a line of that level holding `part` was logged.

class ParticleEffectTest : public AnimComponentsTest {
protected:
    // The entity is created first because the component is attached to it. The fixture keeps a
    // reference to the entity.
    ParticleEffectTest() : host(scene().CreateEntity("hit")) {
        effect = host.AddComponent<engine::ParticleEffect>();
    }
    Entity& host;
    Ref<engine::ParticleEffect> effect;
};

TEST_F(ParticleEffectTest, PlaysForItsDurationOfGameTime) {
    effect->duration = 0.5f;
    EXPECT_FALSE(effect->IsPlaying());
    effect->Play();
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_EQ(effect->PlayCount(), 1);
    // A frame is 1/60 s, so 29 frames make 0.483 s, just short of the duration, and the thirtieth
    // reaches 0.5 s.
    Frames(29);
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_NEAR(effect->PlayTime(), 29.0f / 60.0f, 1e-5f);
    Frame();
    EXPECT_FALSE(effect->IsPlaying()) << "0.5 s is 30 frames";
    EXPECT_EQ(effect->PlayTime(), 0.0f);

    // Game time, not frames: a frozen clock keeps the burst going.
    effect->Play();
    engine::Time::SetTimeScale(0.0f);
    Frames(100);
    EXPECT_TRUE(effect->IsPlaying());
    // The frozen frames added nothing, so the whole 0.5 s is still to run: 15 frames of 2/60 s
    // each.
    engine::Time::SetTimeScale(2.0f);
    Frames(15);
    EXPECT_FALSE(effect->IsPlaying()) << "15 frames at double speed are 0.5 s of game time";
    // The time scale is static state shared by all code that uses the clock, so it is put back
    // before the test ends.
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(ParticleEffectTest, PlayRestartsAndStopEnds) {
    effect->Play();
    Frames(30);
    effect->Play();
    EXPECT_EQ(effect->PlayCount(), 2);
    EXPECT_EQ(effect->PlayTime(), 0.0f);
    // The duration is left at its default here, which must be longer than these 45 frames, or 0.75
    // s. Counted from the first Play, 75 frames have passed.
    Frames(45);
    EXPECT_TRUE(effect->IsPlaying()) << "a restart plays a whole duration from the restart";
    effect->Stop();
    EXPECT_FALSE(effect->IsPlaying());
    EXPECT_EQ(effect->PlayCount(), 2);
}

TEST_F(ParticleEffectTest, InactiveEffectsDoNotPlayAndBadDurationsPlayAsZero) {
    effect->Play();
    host.SetActive(false);
    EXPECT_FALSE(effect->IsPlaying()) << "deactivation stops the burst";
    // A refused Play logs a warning and does not count, so the play count stays at 1.
    effect->Play();
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Warning, "'hit' asked to play while inactive"));
    EXPECT_EQ(effect->PlayCount(), 1);

    effect->playOnActivate = true;
    // Both fields are set while the entity is inactive, because the activation below is what
    // starts the burst and finds the bad duration. The play is still counted, though it ends at
    // once.
    effect->duration = -2.0f;
    host.SetActive(true);
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "duration -2.0"));
    EXPECT_EQ(effect->PlayCount(), 2) << "playOnActivate played it";
    EXPECT_FALSE(effect->IsPlaying()) << "a zero-length burst is over at once";
}

TEST_F(AnimComponentsTest, MeshKindsParseByNameBothWays) {
    const std::vector<std::string> names = {"capsule", "cylinder", "box",  "sphere",  "plane",
                                            "cone",    "ring",     "quad", "softring"};
    // Equal sizes, together with each name parsing below, mean that a kind added to the engine
    // fails here until it is listed.
    ASSERT_EQ(engine::MeshKindNames().size(), names.size());
    for (const std::string& n : names) {
        // Starts from a fixed kind so that a parse which reports success without writing the
        // result is caught: "capsule" would come back as "box".
        engine::MeshKind kind = engine::MeshKind::Box;
        ASSERT_TRUE(engine::ParseMeshKind(n, kind)) << n;
        EXPECT_EQ(engine::MeshKindName(kind), n);
    }
    engine::MeshKind kind = engine::MeshKind::Cone;
    EXPECT_FALSE(engine::ParseMeshKind("Capsule", kind)) << "names are lower case";
    EXPECT_FALSE(engine::ParseMeshKind("", kind));
    // A failed parse must leave the caller's value alone, which is why it began as a kind that
    // neither input names.
    EXPECT_EQ(kind, engine::MeshKind::Cone);
}

TEST_F(AnimComponentsTest, MeshRendererTakesItsColourFromTheSharedMaterial) {
    engine::Material red("materials/Red", {1.0f, 0.0f, 0.0f, 1.0f});
    Entity& helmet = scene().CreateEntity("helmet");
    Ref<engine::SkinnedMeshRenderer> skinned = helmet.AddComponent<engine::SkinnedMeshRenderer>();
    Ref<engine::MeshRenderer> plain =
        scene().CreateEntity("rifle").AddComponent<engine::MeshRenderer>();
    EXPECT_EQ(plain->Color(), engine::Color(1.0f)) << "no material: opaque white";

    Ref<engine::MeshRenderer> asRenderer = helmet.GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(asRenderer, skinned) << "a skinned renderer is found as a mesh renderer";
    skinned->SetMaterial(&red);
    plain->SetMaterial(&red);
    // Changed after both renderers took the material, so the new colour shows that they read it
    // through the shared material and keep no copy. The alpha of 2 comes back as it was set, not
    // clamped to 1.
    red.SetColor({0.0f, 0.0f, 1.0f, 2.0f});
    EXPECT_EQ(skinned->Color(), engine::Color(0.0f, 0.0f, 1.0f, 2.0f));
    EXPECT_EQ(plain->GetMaterial(), &red);

    EXPECT_TRUE(plain->SetMesh("capsule"));
    EXPECT_EQ(plain->Mesh(), engine::MeshKind::Capsule);
    EXPECT_FALSE(plain->SetMesh("teapot"));
    EXPECT_TRUE(log_.ContainsPart(LogLevel::Error, "'rifle': unknown mesh \"teapot\""));
    // The unknown name is refused with an error naming the entity, and the mesh set before stays.
    EXPECT_EQ(plain->Mesh(), engine::MeshKind::Capsule);
}

}  // namespace
