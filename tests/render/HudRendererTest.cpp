// The HUD pass drawing into an offscreen framebuffer: the level label's text where the canvas puts
// it, a draw-call count that does not grow with the labels shown, the off-screen arrow at the
// window edge toward its target, and the floating joystick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Label.h"
#include "engine/ui/OffscreenIndicator.h"
#include "game/registry.h"
#include "render/CameraView.h"
#include "render/GlContext.h"
#include "render/HudLayout.h"
#include "render/HudRenderer.h"
#include "support/GameFixture.h"

using engine::Vec2;
using Json = nlohmann::json;

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;

// The whole colour buffer, row 0 at the top.
struct Capture {
    std::vector<uint8_t> rgba;

    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
    }
    // Pixels in [x0, x1) × [y0, y1) passing the test, and their bounding box.
    template <class F>
    int Count(int x0, int y0, int x1, int y1, F&& test, int* box = nullptr) const {
        int n = 0;
        int bx0 = x1, by0 = y1, bx1 = x0 - 1, by1 = y0 - 1;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (test(At(x, y))) {
                    ++n;
                    bx0 = std::min(bx0, x);
                    by0 = std::min(by0, y);
                    bx1 = std::max(bx1, x);
                    by1 = std::max(by1, y);
                }
            }
        }
        if (box != nullptr) {
            box[0] = bx0;
            box[1] = by0;
            box[2] = bx1;
            box[3] = by1;
        }
        return n;
    }
};

bool White(const uint8_t* p) {
    return p[0] > 160 && p[1] > 160 && p[2] > 160;
}
bool Red(const uint8_t* p) {
    return p[0] > 160 && p[1] < 60 && p[2] < 60;
}

class HudRendererTest : public testing_support::GameFixture {
protected:
    void SetUp() override {
        gl_ = render_testing::GlContext::Shared();
        if (gl_ == nullptr) {
            GTEST_SKIP() << "no GL context: " << render_testing::GlContext::Error();
        }
        gl_->MakeCurrent();
        target_ = std::make_unique<render_testing::RenderTarget>(kWidth, kHeight);
        ASSERT_TRUE(target_->Complete());
        std::string error;
        ASSERT_TRUE(hud_.Init(
            std::filesystem::path(THRONG_DEFAULT_ASSETS) / "fonts" / "DejaVuSans.ttf", error))
            << error;
    }
    void Load(Json entities) {
        Json doc = {{"entities", std::move(entities)}};
        engine::LoadError error;
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "hud.json", error))
            << error.Message();
        Frames(2);
    }
    Capture Draw(const render::JoystickOverlay& stick = {}, bool paused = false) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target_ = nullptr;
        target_ = std::make_unique<render_testing::RenderTarget>(kWidth, kHeight);
        glClearColor(clear_.x, clear_.y, clear_.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const render::CameraView camera =
            render::MainCameraView(scene(), static_cast<float>(kWidth) / kHeight);
        hud_.Draw(scene(), camera, kWidth, kHeight, stick, paused);
        Capture f;
        std::vector<uint8_t> raw(static_cast<size_t>(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        f.rgba.resize(raw.size());
        const size_t row = static_cast<size_t>(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) {
            std::copy_n(&raw[static_cast<size_t>(kHeight - 1 - y) * row], row,
                        &f.rgba[static_cast<size_t>(y) * row]);
        }
        return f;
    }

    // What the HUD is drawn over.
    engine::Vec3 clear_{0.0f};
    render_testing::GlContext* gl_ = nullptr;
    std::unique_ptr<render_testing::RenderTarget> target_;
    render::HudRenderer hud_;
};

TEST_F(HudRendererTest, TheLevelLabelsTextIsDrawnWhereTheCanvasPlacesIt) {
    Load({{{"template", "templates/canvas"}}});
    engine::Label& label =
        *scene().FindEntity("LevelLabel")->FindChild("Text")->GetComponent<engine::Label>();
    label.SetText("Level 7");
    // The label's 440 × 100 box at (540, 1800) of the canvas, at half scale.
    const int x0 = 160, y0 = 35, x1 = 380, y1 = 85;

    const Capture shown = Draw();
    int box[4];
    // Everything white in the top-left of the window (the help button sits to the right).
    const int lit = shown.Count(0, 0, 440, 200, White, box);
    EXPECT_GT(lit, 150);
    EXPECT_GE(box[0], x0);
    EXPECT_LE(box[2], x1);
    EXPECT_GE(box[1], y0);
    EXPECT_LE(box[3], y1);
    EXPECT_NEAR((box[0] + box[2]) / 2.0, kWidth / 2.0, 12.0) << "centred in its box";
    EXPECT_GT(hud_.Stats().drawCalls, 0);

    label.SetText("");
    EXPECT_EQ(Draw().Count(0, 0, 440, 200, White), 0) << "the white came from the text";
}

TEST_F(HudRendererTest, TheScoreboardsPanelCoversTheRowsThatShowAndNotTheEmptyRoomBelow) {
    // Two leaders: the scoreboard keeps two of its five rows.
    ASSERT_NO_FATAL_FAILURE(
        PlaySceneFile(std::string(THRONG_TEST_ASSETS) + "/render/skirmish.json"));
    Frames(2);
    clear_ = engine::Vec3(0.8f);
    engine::Entity& board = *scene().FindEntity("Scoreboard");
    // The scene's 3D pass is not drawn here: only the HUD over a light background.
    // The panel's 340 × 360 box at (190, 1560) of the canvas, at half scale: x 10 to 180, y 90
    // to 270, room for five rows 36 pixels apart from y 92.
    auto shaded = [](const uint8_t* p) { return p[0] < 120 && p[1] < 120; };
    auto shadedRows = [&](const Capture& f) {
        std::vector<int> rows;
        for (int y = 80; y < 280; ++y) {
            if (shaded(f.At(12, y)) && shaded(f.At(178, y))) {
                rows.push_back(y);
            }
        }
        return rows;
    };
    for (const char* row : {"Row2", "Row3", "Row4"}) {
        ASSERT_FALSE(board.FindChild(row)->ActiveSelf()) << row << " has no team to show";
    }
    const std::vector<int> two = shadedRows(Draw());
    ASSERT_FALSE(two.empty());
    EXPECT_NEAR(two.front(), 90, 2) << "the panel keeps its top";
    EXPECT_NEAR(two.back(), 161, 2) << "and ends under the second row, with the top's margin";
    EXPECT_EQ(static_cast<int>(two.size()), two.back() - two.front() + 1) << "in one piece";

    // Indicators keep off the panel that shows, not off its empty room.
    const std::vector<render::PixelRect> keepOut = render::CanvasKeepOut(scene(), kWidth, kHeight);
    const auto panel = std::find_if(keepOut.begin(), keepOut.end(), [](const render::PixelRect& r) {
        return std::abs(r.min.x - 10.0f) < 1.0f && std::abs(r.max.x - 180.0f) < 1.0f;
    });
    ASSERT_NE(panel, keepOut.end());
    EXPECT_NEAR(panel->max.y, 162.0f, 1.0f);
}

TEST_F(HudRendererTest, DrawCallsDoNotGrowWithTheNumberOfLabels) {
    // Five labels on the canvas and five in the world, and 45 more of each in groups that are
    // switched on for the second count.
    Json canvasLabels = Json::array();
    Json extraCanvas = Json::array();
    Json extraWorld = Json::array();
    Json entities = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json label = {{"name", "L" + std::to_string(i)},
                      {"position", {100 + (i % 5) * 200, 200 + (i / 5) * 150, 0}},
                      {"components",
                       {{{"type", "RectTransform"}, {"size", {180, 60}}},
                        {{"type", "Panel"}, {"color", {0.2, 0.2, 0.2, 0.5}}},
                        {{"type", "Label"}, {"text", "Row " + std::to_string(i)}}}}};
        Json world = {
            {"name", "W" + std::to_string(i)},
            {"position", {(i % 10) * 3 - 15, 0, (i / 10) * 3}},
            {"components", {{{"type", "RichLabel"}, {"text", "<b>" + std::to_string(i)}}}}};
        if (i < 5) {
            canvasLabels.push_back(label);
            entities.push_back(world);
        } else {
            extraCanvas.push_back(label);
            extraWorld.push_back(world);
        }
    }
    canvasLabels.push_back({{"name", "More"}, {"active", false}, {"children", extraCanvas}});
    entities.push_back({{"name", "MoreWorld"}, {"active", false}, {"children", extraWorld}});
    entities.push_back(
        {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", canvasLabels}});
    Load(entities);

    Draw();
    const render::RenderStats few = hud_.Stats();
    scene().FindEntity("More")->SetActive(true);
    scene().FindEntity("MoreWorld")->SetActive(true);
    Draw();
    const render::RenderStats many = hud_.Stats();
    EXPECT_GT(many.instances, few.instances * 5) << "the extra labels were drawn";
    EXPECT_GT(many.triangles, few.triangles * 5);
    EXPECT_GE(few.drawCalls, 1);
    EXPECT_EQ(many.drawCalls, few.drawCalls);
}

TEST_F(HudRendererTest, TheOffScreenArrowPointsFromTheEdgeTowardItsTarget) {
    Load({{{"name", "Rival"},
           {"position", {400, 0, 20}},
           {"components", {{{"type", "OffscreenIndicator"}, {"color", {1, 0, 0, 1}}}}}}});
    const engine::OffscreenIndicator& indicator =
        *scene().FindEntity("Rival")->GetComponent<engine::OffscreenIndicator>();
    ASSERT_NE(indicator.Panel(), nullptr);
    indicator.Panel()->offScreenText->SetText("12");

    Capture off = Draw();
    int box[4];
    EXPECT_GT(off.Count(kWidth - 80, 0, kWidth, kHeight, Red, box), 100) << "at the right edge";
    EXPECT_EQ(off.Count(0, 0, kWidth - 140, kHeight, Red), 0)
        << "only the arrow and its count, near the edge";
    // The count sits beside the arrow on the screen side.
    EXPECT_GT(off.Count(kWidth - 140, box[1] - 10, kWidth - 70, box[3] + 10, Red), 10);

    scene().FindEntity("Rival")->SetPosition(engine::Vec3(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(Draw().Count(0, 0, kWidth, kHeight, Red), 0) << "nothing while it is on screen";
}

TEST_F(HudRendererTest, TheFloatingJoystickShowsOnlyWhenVisible) {
    Load(Json::array());
    render::JoystickOverlay stick;
    stick.center = Vec2(270.0f, 700.0f);
    stick.knob = Vec2(300.0f, 680.0f);
    stick.radius = 100.0f;
    EXPECT_EQ(Draw(stick).Count(0, 0, kWidth, kHeight, White), 0);
    stick.visible = true;
    const Capture f = Draw(stick);
    EXPECT_TRUE(White(f.At(300, 680))) << "the knob";
    EXPECT_TRUE(f.At(270 - 99, 700)[0] > 100) << "the ring's rim";
    EXPECT_FALSE(White(f.At(270 - 80, 700))) << "inside the ring, off the knob";
}

TEST_F(HudRendererTest, ThePauseSaysSoOverTheLevelAndLeavesWithIt) {
    Load({{{"template", "templates/canvas"}}});
    // "Paused" and "Tap to resume" in white across the middle of the window, over a shade.
    const Capture running = Draw();
    const Capture paused = Draw({}, true);
    const int middle = paused.Count(40, 400, kWidth - 40, 560, White);
    EXPECT_GT(middle, 400) << "the paused notice";
    EXPECT_EQ(running.Count(40, 400, kWidth - 40, 560, White), 0) << "no notice while playing";
    // The shade darkens what lies under it: the help button's blue is dimmed.
    const uint8_t* help = running.At(495, 30);
    const uint8_t* dimmed = paused.At(495, 30);
    EXPECT_GT(help[2], 150);
    EXPECT_LT(dimmed[2], help[2] * 6 / 10);
}

TEST_F(HudRendererTest, IndicatorsHideWhileAPanelCoversTheLevelOrTheGameIsPaused) {
    Load({{{"template", "templates/canvas"}},
          {{"name", "Rival"},
           {"position", {400, 0, 20}},
           {"components", {{{"type", "OffscreenIndicator"}, {"color", {1, 0, 0, 1}}}}}}});
    auto arrowPixels = [&](const Capture& f) {
        return f.Count(kWidth - 80, 300, kWidth, 700, Red);
    };
    EXPECT_GT(arrowPixels(Draw()), 100) << "the rival's arrow at the right edge";
    EXPECT_EQ(arrowPixels(Draw({}, true)), 0) << "paused";
    for (const char* panel : {"LevelFailedPanel", "LevelCompletePanel", "TutorialPanel"}) {
        SCOPED_TRACE(panel);
        scene().FindEntity(panel)->SetActive(true);
        EXPECT_EQ(arrowPixels(Draw()), 0);
        scene().FindEntity(panel)->SetActive(false);
        EXPECT_GT(arrowPixels(Draw()), 100);
    }
}

}  // namespace

namespace {

// The settings panel and its confirmation over the level: each setting's button in blue while
// on and grey while off, "Reset progress" and "Yes" in red, all with white captions, over a
// shade that dims the level's own HUD.
TEST_F(HudRendererTest, TheSettingsPanelShowsEachSettingOnOrOffAndTheResetAsksInRed) {
    Load({{{"template", "templates/canvas"}}});
    auto rect = [&](const render::FrontState& state, render::FrontAction action) {
        for (const render::FrontButton& b : render::FrontButtons(state, kWidth, kHeight)) {
            if (b.action == action) {
                return b.rect;
            }
        }
        ADD_FAILURE() << "no button";
        return render::PixelRect{};
    };
    auto blue = [](const uint8_t* p) { return p[2] > 200 && p[0] < 80 && p[1] < 140; };
    auto grey = [](const uint8_t* p) {
        return p[0] > 60 && p[0] < 110 && std::abs(p[0] - p[2]) < 30;
    };
    auto red = [](const uint8_t* p) { return p[0] > 190 && p[1] < 80 && p[2] < 80; };
    // A sample beside a button's caption: near its left end.
    auto edge = [&](const Capture& f, const render::FrontState& state, render::FrontAction a) {
        const render::PixelRect r = rect(state, a);
        return f.At(static_cast<int>(r.min.x) + 20, static_cast<int>(r.Centre().y));
    };

    render::FrontState state;
    state.screen = render::FrontScreen::Settings;
    state.musicOn = false;
    hud_.SetFront(state);
    const Capture f = Draw();
    EXPECT_TRUE(blue(edge(f, state, render::FrontAction::ToggleSound))) << "sound on";
    EXPECT_TRUE(grey(edge(f, state, render::FrontAction::ToggleMusic))) << "music off";
    EXPECT_TRUE(blue(edge(f, state, render::FrontAction::ToggleVibration))) << "vibration on";
    EXPECT_TRUE(red(edge(f, state, render::FrontAction::AskReset)));
    const Vec2 sound = rect(state, render::FrontAction::ToggleSound).Centre();
    EXPECT_GT(f.Count(static_cast<int>(sound.x) - 140, static_cast<int>(sound.y) - 20,
                      static_cast<int>(sound.x) + 140, static_cast<int>(sound.y) + 20, White),
              150)
        << "the caption";

    state.screen = render::FrontScreen::ConfirmReset;
    hud_.SetFront(state);
    const Capture ask = Draw();
    EXPECT_TRUE(red(edge(ask, state, render::FrontAction::ConfirmReset))) << "Yes";
    EXPECT_TRUE(blue(edge(ask, state, render::FrontAction::CancelReset))) << "No";
    EXPECT_FALSE(red(edge(ask, state, render::FrontAction::CancelReset)));
}

}  // namespace
