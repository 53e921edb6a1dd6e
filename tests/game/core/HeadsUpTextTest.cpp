// The count label: its text, and the camera source that each activation adds to its rotation
// constraint.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/ui/RichLabel.h"
#include "engine/ui/RotationConstraint.h"
#include "game/core/HeadsUpText.h"
#include "support/GameFixture.h"

using engine::Entity;
using engine::Ref;

namespace {

class HeadsUpTextTest : public testing_support::GameFixture {
protected:
    // A label entity with its text and constraint on a child, as the authored labels are.
    Ref<game::HeadsUpText> Label() {
        Entity& root = scene().CreateEntity("Counter");
        Entity& text = scene().CreateEntity("Text", &root);
        text.AddComponent<engine::RichLabel>();
        constraint = text.AddComponent<engine::RotationConstraint>();
        return root.AddComponent<game::HeadsUpText>();
    }
    Ref<engine::RotationConstraint> constraint;
};

TEST_F(HeadsUpTextTest, ShowsNumbersAndTextsAsGiven) {
    Ref<game::HeadsUpText> label = Label();
    ASSERT_TRUE(label->textMesh);
    label->SetTextValue(42);
    EXPECT_EQ(label->textMesh->Text(), "42");
    label->SetTextValue(-3);
    EXPECT_EQ(label->textMesh->Text(), "-3");
    label->SetTextValue("x4");
    EXPECT_EQ(label->textMesh->Text(), "x4");
}

TEST_F(HeadsUpTextTest, EachActivationAddsTheCameraAsOneMoreSource) {
    Entity& camera = scene().CreateEntity("Camera");
    camera.SetTag("MainCamera");
    Ref<game::HeadsUpText> label = Label();
    for (int i = 0; i < 2; ++i) {
        label->GetEntity().SetActive(false);
        label->GetEntity().SetActive(true);
    }
    ASSERT_EQ(constraint->SourceCount(), 3);
    for (const engine::ConstraintSource& s : constraint->sources) {
        EXPECT_EQ(s.source, Ref<Entity>(&camera));
        EXPECT_EQ(s.weight, 1.0f);
    }
    EXPECT_TRUE(constraint->ConstraintActive());
    // The label now turns the camera's way.
    camera.SetRotation(engine::Euler(40.0f, 30.0f, 0.0f));
    Frame();
    EXPECT_NEAR(engine::Yaw(constraint->GetEntity().Rotation()), 30.0f, 1e-3f);
}

TEST_F(HeadsUpTextTest, WithoutACameraTheConstraintGetsNoSource) {
    Label();
    EXPECT_EQ(constraint->SourceCount(), 0);
    EXPECT_TRUE(constraint->ConstraintActive());
}

}  // namespace
