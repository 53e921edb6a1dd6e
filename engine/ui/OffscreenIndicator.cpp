/*
 * Builds a small tree of UI entities once and keeps it in step with this script. onBegin sets a
 * flag, a later onFrame builds the panel, and from then on onLateFrame pushes edits of the public
 * fields to it. The panel is not a child of the tracked entity, so activation, deactivation and
 * removal have to be passed on to its root explicitly.
 */
#include "engine/ui/OffscreenIndicator.h"

#include "engine/core/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"

namespace engine {
namespace {

Entity& MakeUiEntity(Scene& scene, const std::string& name, Entity* parent, const Vec2& size) {
    Entity& e = scene.CreateEntity(name, parent);
    e.SetLayer("UI");
    e.AddComponent<RectTransform>()->SetSize(size);
    return e;
}

}  // namespace

void OffscreenIndicator::onFrame() {
    if (!built_ && beginSeen_) {
        Build();
    }
}

void OffscreenIndicator::onLateFrame() {
    if (!built_) {
        return;
    }
    // The arrow's colour stands for all three parts, because SetColor writes them together.
    if (panel_.arrow && panel_.arrow->Color() != color) {
        SetColor(color);
    }
    if (panel_.offScreen && panel_.offScreen->ActiveSelf() != showOffScreen) {
        panel_.offScreen->SetActive(showOffScreen);
    }
}

void OffscreenIndicator::Build() {
    built_ = true;
    Scene& scene = GetScene();
    Entity& root = MakeUiEntity(scene, "Indicator " + GetEntity().Name(), nullptr, Vec2(0.0f));
    Entity& offScreen = MakeUiEntity(scene, "OffScreen", &root, Vec2(96.0f, 96.0f));
    Ref<Image> arrow = offScreen.AddComponent<Image>();
    arrow->SetSprite(kArrowSprite);
    Entity& labelEntity = MakeUiEntity(scene, "Label", &offScreen, Vec2(160.0f, 64.0f));
    Ref<Label> label = labelEntity.AddComponent<Label>();
    Entity& text = MakeUiEntity(scene, "OffScreenText", &root, Vec2(320.0f, 64.0f));
    Ref<Label> offScreenText = text.AddComponent<Label>();

    panel_.root = &root;
    panel_.offScreen = &offScreen;
    panel_.arrow = arrow;
    panel_.offScreenLabel = label;
    panel_.offScreenText = offScreenText;
    // The field may have been set before there was a panel, when SetColor could only store it;
    // this brings the new parts up to date.
    SetColor(color);
    offScreen.SetActive(showOffScreen);
}

void OffscreenIndicator::SetColor(const engine::Color& c) {
    color = c;
    // Each part is tested on its own, so a call before Build just changes the field.
    if (panel_.arrow) {
        panel_.arrow->SetColor(c);
    }
    if (panel_.offScreenLabel) {
        panel_.offScreenLabel->SetColor(c);
    }
    if (panel_.offScreenText) {
        panel_.offScreenText->SetColor(c);
    }
}

void OffscreenIndicator::SetShowOffScreen(bool show) {
    showOffScreen = show;
    if (panel_.offScreen) {
        panel_.offScreen->SetActive(show);
    }
}

void OffscreenIndicator::onActivate() {
    if (panel_.root) {
        panel_.root->SetActive(true);
    }
}

void OffscreenIndicator::onDeactivate() {
    if (panel_.root) {
        panel_.root->SetActive(false);
    }
}

void OffscreenIndicator::onRemoved() {
    // The root is unset when the indicator is removed before its panel was built, and then there
    // is nothing to destroy.
    if (panel_.root) {
        GetScene().Destroy(*panel_.root);
    }
}

}  // namespace engine
