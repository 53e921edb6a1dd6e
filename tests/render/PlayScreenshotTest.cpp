// The windowed game end to end: the real `throng play` under a virtual X display, the autopilot
// steering, the last frame saved as a PNG and read back. The checks look for what a player sees
// by its colours where the canvas puts things, not for a golden image: the teams' colours in
// the first seconds of level 1 with its level label, and the level-complete panel once the
// autopilot has won it.
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ThrongProcess.h"
#include "engine/core/Engine.h"
#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "render/Backdrop.h"
#include "render/CameraView.h"
#include "render/PlayProcess.h"
#include "render/SceneRenderer.h"
#include "support/TempDir.h"

// The reader's one definition is in ScreenshotTest.cpp.
#include <stb/stb_image.h>

namespace {

using testing_support::HaveXvfbRun;
using testing_support::HeadlessWinSeconds;
using testing_support::KeepDriversLoaded;
using testing_support::Output;
using testing_support::Play;
using testing_support::Shell;
using testing_support::ShellQuoted;
using testing_support::Suppressions;

constexpr int kWidth = 540;  // the default window, a half of the 1080 × 1920 canvas
constexpr int kHeight = 960;
constexpr float kCanvasScale = 0.5f;
constexpr float kCanvasHeight = 1920.0f;

struct Rgb {
    float r, g, b;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return Rgb{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
};

Picture Load(const std::filesystem::path& file) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
    if (data != nullptr) {
        p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

// A box of the picture in pixels, from a canvas rectangle (centre and size in canvas units,
// y up from the bottom).
struct Box {
    int x0, y0, x1, y1;
};
Box CanvasBox(float cx, float cy, float w, float h) {
    const float px = cx * kCanvasScale;
    const float py = (kCanvasHeight - cy) * kCanvasScale;
    return Box{
        static_cast<int>(px - w * kCanvasScale / 2), static_cast<int>(py - h * kCanvasScale / 2),
        static_cast<int>(px + w * kCanvasScale / 2), static_cast<int>(py + h * kCanvasScale / 2)};
}
const Box kWhole{0, 0, kWidth, kHeight};

template <typename Test>
int Count(const Picture& p, const Box& box, Test test) {
    int n = 0;
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, p.height); ++y) {
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, p.width); ++x) {
            n += test(p.At(x, y)) ? 1 : 0;
        }
    }
    return n;
}

int Area(const Box& b) {
    return (b.x1 - b.x0) * (b.y1 - b.y0);
}

// A shade of a colour: shading scales the channels, so the ratios of the two weak channels to
// the strongest one stay near the lit colour's.
bool ShadeOf(const Rgb& c, const Rgb& lit, float tolerance) {
    const float top = std::max({c.r, c.g, c.b});
    const float litTop = std::max({lit.r, lit.g, lit.b});
    if (top < 0.25f) {
        return false;
    }
    return std::abs(c.r / top - lit.r / litTop) <= tolerance &&
           std::abs(c.g / top - lit.g / litTop) <= tolerance &&
           std::abs(c.b / top - lit.b / litTop) <= tolerance;
}

const Rgb kPlayerBlue{0.000f, 0.447f, 0.698f};
const Rgb kRedVermillion{0.835f, 0.369f, 0.000f};
// The level-complete panel, (0, 0.2, 0.1) at 85 % over whatever the scene shows.
bool PanelGreen(const Rgb& c) {
    return c.g >= 0.17f && c.g <= 0.40f && c.r <= c.g * 0.6f && c.b <= c.g * 0.9f;
}
bool WhiteText(const Rgb& c) {
    return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f;
}

class PlayScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveXvfbRun()) {
            GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs xvfb): no display "
                            "to play on";
        }
    }

    // `throng play --autopilot` for `frames` frames of level 1 on a fresh data folder; its last
    // frame.
    Picture PlayLevelOne(int frames) {
        const std::filesystem::path shot = dir_.Path() / "frame.png";
        const Output o = Play("--autopilot --frames " + std::to_string(frames) + " --screenshot " +
                              ShellQuoted(shot.string()) + " --data-dir " +
                              ShellQuoted((dir_.Path() / "data").string()));
        EXPECT_EQ(o.code, 0) << o.command << "\n" << o.text;
        EXPECT_NE(o.text.find("play finished: " + std::to_string(frames) + " frames"),
                  std::string::npos)
            << o.text;
        Picture p = Load(shot);
        EXPECT_EQ(p.width, kWidth) << o.text;
        EXPECT_EQ(p.height, kHeight);
        return p;
    }

    testing_support::TempDir dir_;
};

// The game opens on its title, which holds the level: no engine frame is played under it, and
// the picture shows the name in gold, "Level 1" in white and the blue "Tap to play" button over
// the arena, with the level's own canvas (its label, its help panel) hidden until the tap.
TEST_F(PlayScreenshotTest, TheTitleHoldsTheLevelAndShowsTheNameTheLevelAndTapToPlay) {
    const std::filesystem::path shot = dir_.Path() / "title.png";
    const Output o = Play("--frames 20 --screenshot " + ShellQuoted(shot.string()) +
                          " --data-dir " + ShellQuoted((dir_.Path() / "data").string()));
    ASSERT_EQ(o.code, 0) << o.command << "\n" << o.text;
    EXPECT_NE(o.text.find("play finished: 0 frames"), std::string::npos)
        << "no game time passes under the title\n"
        << o.text;
    const Picture p = Load(shot);
    ASSERT_EQ(p.width, kWidth) << o.text;

    const auto gold = [](const Rgb& c) { return c.r > 0.85f && c.g > 0.7f && c.b < 0.45f; };
    const Box name = CanvasBox(540, 1920 - 560, 760, 230);
    EXPECT_GE(Count(p, name, gold), Area(name) / 8) << "\"Throng\" in gold";
    EXPECT_EQ(Count(p, CanvasBox(540, 1920 - 1400, 740, 200), gold), 0);

    const Box level = CanvasBox(540, 1920 - 780, 420, 100);
    EXPECT_GE(Count(p, level, WhiteText), 150) << "\"Level 1\"";
    EXPECT_LE(Count(p, level, WhiteText), Area(level) / 3);

    const Box button = CanvasBox(540, 1920 - 1400, 560, 160);
    const auto buttonBlue = [](const Rgb& c) {
        return c.b > 0.8f && c.r < 0.35f && c.g > 0.35f && c.g < 0.6f;
    };
    EXPECT_GE(Count(p, button, buttonBlue), Area(button) / 2) << "the \"Tap to play\" button";
    EXPECT_GE(Count(p, button, WhiteText), 150) << "its caption";

    const Box levelLabel = CanvasBox(540, 1800, 480, 120);
    EXPECT_LE(Count(p, levelLabel, WhiteText), 20) << "the level's canvas waits for the tap";
}

TEST_F(PlayScreenshotTest, FirstSecondsShowBothTeamsAndTheLevelLabel) {
    const Picture p = PlayLevelOne(300);
    if (p.rgb.empty()) {
        return;
    }
    const int blue = Count(p, kWhole, [](const Rgb& c) { return ShadeOf(c, kPlayerBlue, 0.12f); });
    const int red =
        Count(p, kWhole, [](const Rgb& c) { return ShadeOf(c, kRedVermillion, 0.12f); });
    EXPECT_GE(blue, 200) << "the player's leader and crowd in their team's blue";
    EXPECT_GE(red, 100) << "the rival Red in vermillion (its leader, indicator or score)";

    // "Level 1" in white on the dark strip at the top of the canvas.
    const Box label = CanvasBox(540, 1800, 480, 120);
    const int white = Count(p, label, WhiteText);
    EXPECT_GE(white, 150) << "the level label's text";
    EXPECT_LE(white, Area(label) / 3) << "text, not a white block";
    EXPECT_EQ(Count(p, kWhole, PanelGreen) * 10 < Area(kWhole), true)
        << "no level-complete panel yet";
}

// The confetti's violet pieces (one colour in five): no team of level 1 and nothing of the
// arena or the panel has that colour.
bool ConfettiViolet(const Rgb& c) {
    return c.b > 0.9f && c.r > 0.7f && c.r < 0.97f && c.g > 0.33f && c.g < 0.57f;
}

TEST_F(PlayScreenshotTest, AWonLevelShowsTheCompletePanel) {
    // How long the autopilot takes to win level 1, from the same seed headless (the game steps
    // the same way under the window).
    std::string why;
    const double seconds = HeadlessWinSeconds(dir_.Path() / "headless", why);
    ASSERT_GT(seconds, 5.0) << why;
    ASSERT_LT(seconds, 120.0);
    // The panel shows at that time and pops in over about a second; a margin past that.
    const int frames = static_cast<int>(std::ceil(seconds * 60.0)) + 90;

    const Picture p = PlayLevelOne(frames);
    if (p.rgb.empty()) {
        return;
    }
    // The panel covers the canvas: its green is most of the frame outside its widgets.
    EXPECT_GE(Count(p, kWhole, PanelGreen), Area(kWhole) / 2);
    const Box margin = CanvasBox(540, 260, 1080, 300);  // below the continue button
    EXPECT_GE(Count(p, margin, PanelGreen), Area(margin) * 9 / 10);
    // Its title in white, and its continue button drawn over it (not panel green).
    const Box title = CanvasBox(540, 1360, 900, 160);
    EXPECT_GE(Count(p, title, WhiteText), 300) << "\"Level Complete!\"";
    const Box button = CanvasBox(540, 660, 400, 120);
    EXPECT_LE(Count(p, button, PanelGreen), Area(button) / 4) << "the continue button";
    // The level label is hidden under the panel.
    EXPECT_LE(Count(p, CanvasBox(540, 1800, 480, 120), WhiteText), 20);
    // The win's confetti has faded out by now.
    EXPECT_LE(Count(p, kWhole, ConfettiViolet), 20);
}

// A win throws confetti over the panel: a moment after it shows, pieces of the confetti's
// colours have fallen from the top into the upper part of the window and none has reached its
// bottom yet; a second and a half later they have faded out (the complete-panel test's picture
// holds none).
TEST_F(PlayScreenshotTest, AWonLevelThrowsConfettiThatFallsFromTheTop) {
    std::string why;
    const double seconds = HeadlessWinSeconds(dir_.Path() / "headless", why);
    ASSERT_GT(seconds, 5.0) << why;
    ASSERT_LT(seconds, 120.0);
    const Picture p = PlayLevelOne(static_cast<int>(std::ceil(seconds * 60.0)) + 25);
    if (p.rgb.empty()) {
        return;
    }
    const int upper = Count(p, Box{0, 0, kWidth, kHeight / 2}, ConfettiViolet);
    EXPECT_GE(upper, 400) << "violet pieces in the upper half";
    EXPECT_LE(upper, Area(kWhole) / 20) << "pieces, not a violet screen";
    EXPECT_EQ(Count(p, Box{0, kHeight * 2 / 3, kWidth, kHeight}, ConfettiViolet), 0)
        << "none has fallen to the bottom third yet";
}

// What a new player is told, in pictures: the goal at the start of level 1, followers marked
// and counted beside the count, the leaders' hit points in a fight, and why a level was lost.
// The skirmish scene (tests/assets/render/skirmish.json) has a fixed camera: the player's leader
// stands still in the middle with six followers round it, and an aggressive rival comes for it
// and wins in about four seconds. Boxes are pixels of the 540 × 960 window.

const Rgb kGoalYellow{1.0f, 0.92f, 0.3f};
bool GoalText(const Rgb& c) {
    return c.r > 0.85f && c.g > 0.78f && c.b < 0.5f;
}
// The dark pill under the goal, (0.05, 0.06, 0.1) at 78 % over the ground.
bool DarkPill(const Rgb& c) {
    return c.r < 0.3f && c.g < 0.3f && c.b < 0.33f && c.b >= c.r;
}
bool PipRed(const Rgb& c) {
    return c.r > 0.8f && c.g > 0.15f && c.g < 0.45f && c.b > 0.15f && c.b < 0.45f;
}
// The level-failed panel, (0.25, 0, 0) at 85 %.
bool PanelRed(const Rgb& c) {
    return c.r >= 0.2f && c.r <= 0.45f && c.g <= c.r * 0.5f && c.b <= c.r * 0.5f;
}
bool PlayerBlue(const Rgb& c) {
    return ShadeOf(c, kPlayerBlue, 0.12f);
}

std::string SkirmishScene() {
    return std::string(THRONG_TEST_ASSETS) + "/render/skirmish.json";
}

class PlayerFeedbackScreenshotTest : public PlayScreenshotTest {
protected:
    // The skirmish after `frames` frames, no one steering; also kept as `keep` for a look.
    Picture Skirmish(int frames) {
        const std::filesystem::path shot =
            dir_.Path() / ("skirmish-" + std::to_string(frames) + ".png");
        const Output o =
            Play("--scene " + ShellQuoted(SkirmishScene()) + " --frames " + std::to_string(frames) +
                 " --screenshot " + ShellQuoted(shot.string()) + " --data-dir " +
                 ShellQuoted((dir_.Path() / ("data" + std::to_string(frames))).string()));
        EXPECT_EQ(o.code, 0) << o.command << "\n" << o.text;
        Picture p = Load(shot);
        EXPECT_EQ(p.width, kWidth) << o.text;
        return p;
    }
};

TEST_F(PlayerFeedbackScreenshotTest, LevelOneStartsWithItsGoal) {
    // The autopilot closes the help that level 1 opens with, as a tap would; a second later the
    // goal shows over the lower middle of the screen, in yellow on a dark pill.
    const Picture p = PlayLevelOne(60);
    if (p.rgb.empty()) {
        return;
    }
    const Box title = CanvasBox(540, 710, 700, 90);
    const int yellow = Count(p, title, GoalText);
    EXPECT_GE(yellow, 400) << "\"Defeat Jellybean\" in yellow";
    EXPECT_LE(yellow, Area(title) / 2) << "text, not a yellow block";
    const Box pill = CanvasBox(540, 680, 860, 220);
    EXPECT_GE(Count(p, pill, DarkPill), Area(pill) / 2) << "the pill under the goal";
    // The help panel is closed: its title is not over the middle.
    EXPECT_LT(Count(p, CanvasBox(540, 1560, 900, 130), WhiteText), 100);
}

TEST_F(PlayerFeedbackScreenshotTest, FollowersWearTheirLeadersRingAndCountBesideTheCount) {
    const Picture p = Skirmish(30);
    if (p.rgb.empty()) {
        return;
    }
    // The six followers are grey, as neutrals are; their rings at their feet are the player's
    // blue, left and right of the leader and its crowd circle.
    const Box left{100, 375, 212, 560};
    const Box right{328, 375, 440, 560};
    EXPECT_GE(Count(p, left, PlayerBlue), 400) << "rings left of the leader";
    EXPECT_GE(Count(p, right, PlayerBlue), 400) << "rings right of the leader";
    // "+6" in the player's blue to the right of the count "1" over the leader.
    const Box plus{296, 326, 350, 360};
    EXPECT_GE(Count(p, plus, PlayerBlue), 60) << "the followers' +6";
    // The scoreboard over the rival's orange base: a dark panel under its two rows, and each
    // row's chip in its team's colour (the rows keep registration order while the counts are
    // equal).
    const Box board = CanvasBox(190, 1668, 320, 130);
    EXPECT_GE(Count(p, board, [](const Rgb& c) { return c.r + c.g + c.b < 0.75f; }),
              Area(board) * 6 / 10)
        << "a panel dark enough for the coloured rows";
    const Box youChip = CanvasBox(50, 1704, 24, 24);
    const Box rivalChip = CanvasBox(50, 1632, 24, 24);
    EXPECT_GE(Count(p, youChip, PlayerBlue), Area(youChip) * 8 / 10);
    EXPECT_GE(Count(p, rivalChip, [](const Rgb& c) { return ShadeOf(c, kRedVermillion, 0.12f); }),
              Area(rivalChip) * 8 / 10);

    const Box count{250, 332, 288, 378};
    EXPECT_GE(Count(p, count, WhiteText), 120) << "the count itself, white as authored";
    EXPECT_LT(Count(p, count, PlayerBlue), 60) << "the +6 keeps off the count";
}

TEST_F(PlayerFeedbackScreenshotTest, AFightShowsTheLeadersHitPoints) {
    const Picture before = Skirmish(30);
    const Picture during = Skirmish(150);
    if (before.rgb.empty() || during.rgb.empty()) {
        return;
    }
    // Three red pips under each leader's count before the fight; the player's leader has lost
    // some in it, the rival none.
    const Box playerPips{238, 386, 302, 410};
    const Box rivalPips{240, 210, 300, 232};
    const int full = Count(before, playerPips, PipRed);
    EXPECT_GE(full, 90) << "three full pips";
    EXPECT_LE(Count(during, playerPips, PipRed) * 2, full) << "lost hit points show dark";
    const int rival = Count(before, rivalPips, PipRed);
    EXPECT_GE(rival, 60) << "the rival's three pips, smaller farther off";
    EXPECT_GE(Count(during, rivalPips, PipRed), rival * 9 / 10) << "the rival is unhurt";
}

TEST_F(PlayerFeedbackScreenshotTest, TheFailedPanelSaysWhyTheLevelWasLost) {
    const Picture p = Skirmish(400);
    if (p.rgb.empty()) {
        return;
    }
    EXPECT_GE(Count(p, kWhole, PanelRed), Area(kWhole) / 2) << "the level-failed panel";
    const Box reason = CanvasBox(540, 1190, 900, 110);
    const int yellow =
        Count(p, reason, [](const Rgb& c) { return c.r > 0.85f && c.g > 0.7f && c.b < 0.5f; });
    EXPECT_GE(yellow, 250) << "\"Your leader fell\" in yellow";
    EXPECT_LE(yellow, Area(reason) / 3);
    EXPECT_GE(Count(p, CanvasBox(540, 1360, 900, 160), WhiteText), 300) << "\"Level Failed\"";
    // No off-screen indicator, goal or scoreboard over the panel: its top band is plain.
    const Box top = CanvasBox(540, 1700, 1080, 200);
    EXPECT_GE(Count(p, top, PanelRed), Area(top) * 9 / 10);
}

TEST_F(PlayScreenshotTest, ScreenshotOnAFullDiskIsAnErrorAndExitsTwo) {
    // /dev/full fails every write as a full disk does.
    const Output o = Play("--frames 3 --screenshot /dev/full --data-dir " +
                          ShellQuoted((dir_.Path() / "data").string()));
    EXPECT_EQ(o.code, 2) << o.command << "\n" << o.text;
    EXPECT_NE(o.text.find("throng play: screenshot /dev/full: cannot write the file: No space "
                          "left on device\n"),
              std::string::npos)
        << o.text;
}

// The window saves progress as the headless run does, so a data folder that cannot hold it
// stops the game before a window opens (no display is needed to see it refused).
TEST(PlayDataFolderTest, AFolderThatCannotHoldTheSaveStopsThePlayBeforeItOpens) {
    testing_support::TempDir dir;
    dir.Write("file", "not a folder");
    const struct {
        std::filesystem::path data;
        const char* why;
    } cases[] = {
        {dir.Path() / "file", "it is not a folder"},
        {dir.Path() / "file" / "data", "cannot create it: Not a directory"},
    };
    for (const auto& c : cases) {
        const Output o = Shell(ShellQuoted(THRONG_BINARY) + " play --frames 3 --data-dir " +
                               ShellQuoted(c.data.string()));
        EXPECT_EQ(o.code, 2) << o.command << "\n" << o.text;
        EXPECT_NE(o.text.find("throng play: the data folder " + c.data.string() +
                              " cannot be used: " + c.why + "\n"),
                  std::string::npos)
            << o.text;
        std::ifstream kept(dir.Path() / "file");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a folder");
    }
}

// The look of the world in a window of SDL's offscreen driver (no display needed): a still scene
// (tests/assets/render/looks.json) of the player's leader, a red-shirted and two neutral
// characters on the arena floor, seen from low enough that the sky shows over the far wall.
class LooksScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string scene = std::string(THRONG_TEST_ASSETS) + "/render/looks.json";
        const std::filesystem::path shot = dir_.Path() / "looks.png";
        const Output o =
            Shell("SDL_VIDEODRIVER=offscreen LSAN_OPTIONS=" +
                  ShellQuoted("suppressions=" + Suppressions()) + " " + KeepDriversLoaded() +
                  ShellQuoted(THRONG_BINARY) + " play --scene " + ShellQuoted(scene) +
                  " --frames 30 --screenshot " + ShellQuoted(shot.string()) + " --data-dir " +
                  ShellQuoted((dir_.Path() / "data").string()));
        ASSERT_EQ(o.code, 0) << o.command << "\n" << o.text;
        picture_ = Load(shot);
        ASSERT_EQ(picture_.width, kWidth) << o.text;
        ASSERT_EQ(picture_.height, kHeight);

        // The scene's camera, to find the characters' places in the picture.
        std::ifstream in(scene);
        const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(json.is_discarded());
        engine::Engine engine;
        engine::Entity& camera = engine.ActiveScene().CreateEntity("Main Camera");
        camera.SetTag("MainCamera");
        for (const nlohmann::json& e : json["entities"]) {
            if (e.value("tag", "") == "MainCamera") {
                const auto p = e["position"].get<std::array<float, 3>>();
                const auto r = e["rotation"].get<std::array<float, 3>>();
                camera.SetPosition(engine::Vec3(p[0], p[1], p[2]));
                camera.SetRotation(engine::Euler(r[0], r[1], r[2]));
            }
        }
        view_ = render::MainCameraView(engine.ActiveScene(), static_cast<float>(kWidth) / kHeight);
    }

    // The mean colour of a small square of the picture around a world point.
    Rgb Around(const engine::Vec3& world, int half = 2) const {
        engine::Vec2 p;
        EXPECT_TRUE(view_.WorldToScreen(world, kWidth, kHeight, p));
        return Mean(Box{static_cast<int>(p.x) - half, static_cast<int>(p.y) - half,
                        static_cast<int>(p.x) + half + 1, static_cast<int>(p.y) + half + 1});
    }
    Rgb Mean(const Box& box) const {
        Rgb sum{0, 0, 0};
        int n = 0;
        for (int y = std::max(box.y0, 0); y < std::min(box.y1, kHeight); ++y) {
            for (int x = std::max(box.x0, 0); x < std::min(box.x1, kWidth); ++x) {
                const Rgb c = picture_.At(x, y);
                sum = Rgb{sum.r + c.r, sum.g + c.g, sum.b + c.b};
                ++n;
            }
        }
        return n > 0 ? Rgb{sum.r / n, sum.g / n, sum.b / n} : sum;
    }
    static float Brightness(const Rgb& c) { return c.r + c.g + c.b; }

    testing_support::TempDir dir_;
    Picture picture_;
    render::CameraView view_;
};

TEST_F(LooksScreenshotTest, TheSkyOverTheWallRunsFromDeepBlueToAPaleHorizon) {
    const engine::Color cleared = render::SceneRenderer::ClearColor();
    const Rgb top = Mean(Box{0, 0, kWidth, 20});
    // Just above where the far ground meets the sky.
    engine::Vec2 horizon;
    ASSERT_TRUE(view_.WorldToScreen(view_.position + engine::Vec3(0.0f, 0.0f, 400.0f), kWidth,
                                    kHeight, horizon));
    const int h = static_cast<int>(horizon.y);
    const Rgb low = Mean(Box{0, h - 40, kWidth, h - 25});
    for (const Rgb& c : {top, low}) {
        EXPECT_GT(c.b, c.r + 0.05f) << "blue sky: " << c.r << ", " << c.g << ", " << c.b;
    }
    EXPECT_GT(
        std::abs(top.r - cleared.x) + std::abs(top.g - cleared.y) + std::abs(top.b - cleared.z),
        0.08f)
        << "the sky, not the clear colour";
    // Deeper at the top: less red and green against its blue than near the horizon.
    EXPECT_LT(top.r / top.b, low.r / low.b - 0.1f);
    EXPECT_LT(Brightness(top), Brightness(low));
    // Beyond the far wall lies ground, hazy with distance but greener than the sky above it.
    for (const float x : {-10.0f, 0.0f, 10.0f}) {
        const Rgb meadow = Around(engine::Vec3(x, render::Backdrop::kGroundY, 75.0f), 3);
        EXPECT_GT(meadow.g, meadow.b + 0.03f) << meadow.r << ", " << meadow.g << ", " << meadow.b;
        EXPECT_GT(meadow.g, meadow.r + 0.03f);
    }
}

TEST_F(LooksScreenshotTest, PeopleWearTheirTeamsColoursAndStandInTheirShadows) {
    // The bodies: the leader (drawn larger, its back at chest height), the red shirt and a
    // neutral in grey.
    EXPECT_TRUE(ShadeOf(Around(engine::Vec3(0.0f, 1.8f, 0.0f)), kPlayerBlue, 0.15f))
        << "the player's leader in the team's blue";
    EXPECT_TRUE(ShadeOf(Around(engine::Vec3(-2.0f, 1.25f, -1.5f)), kRedVermillion, 0.15f))
        << "the red shirt";
    const Rgb neutral = Around(engine::Vec3(2.0f, 1.25f, -1.5f));
    EXPECT_LT(
        std::max({neutral.r, neutral.g, neutral.b}) - std::min({neutral.r, neutral.g, neutral.b}),
        0.12f)
        << "a neutral in grey: " << neutral.r << ", " << neutral.g << ", " << neutral.b;
    // Mid grey, between the dark trousers and white: a neutral reads as no one's, and the
    // team colours stand out against it.
    const float grey = (neutral.r + neutral.g + neutral.b) / 3.0f;
    EXPECT_GT(grey, 0.38f) << "a neutral's shirt is not dark";
    EXPECT_LT(grey, 0.55f) << "a neutral's shirt is mid grey, not light";
    // The ground beside each one's feet, toward the camera, is darker than open ground (the
    // leader's shadow is as much bigger as the leader).
    struct Feet {
        engine::Vec3 at;
        engine::Vec3 beside;
    };
    for (const Feet& f : {Feet{engine::Vec3(-2.0f, 0.0f, -1.5f), engine::Vec3(-0.22f, 0, -0.12f)},
                          Feet{engine::Vec3(2.0f, 0.0f, -1.5f), engine::Vec3(-0.22f, 0, -0.12f)},
                          Feet{engine::Vec3(0.0f), engine::Vec3(-0.3f, 0.0f, -0.17f)}}) {
        SCOPED_TRACE(f.at.x);
        const float shade = Brightness(Around(f.at + f.beside, 1));
        const float open = Brightness(Around(f.at + engine::Vec3(0.0f, 0.0f, -1.6f), 1));
        EXPECT_LT(shade, open * 0.75f) << shade << " against " << open;
    }
}

// Bad options stop `throng play` before any window opens, with a message naming the option.
TEST(PlayCommandTest, RefusesBadOptionsBeforeOpeningAWindow) {
    struct Case {
        const char* args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"--frames -1", "--frames must be a whole number from 0 to 5184000"},
        {"--screenshot x.png", "--screenshot saves the last of --frames N frames"},
        {"--frames 5 --screenshot /no/such/folder/x.png", "\"/no/such/folder\" does not exist"},
        {"--width 0", "--width must be a whole number from 1 to 16384"},
        {"--height 100000", "--height must be a whole number from 1 to 16384"},
        {"--scene no-such-scene.json", "no-such-scene.json"},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Output o =
            Shell("SDL_VIDEODRIVER=offscreen " + ShellQuoted(THRONG_BINARY) + " play " + c.args +
                  " --data-dir " + ShellQuoted(dir.Path().string()));
        EXPECT_EQ(o.code, 2) << o.text;
        EXPECT_NE(o.text.find(c.message), std::string::npos) << o.text;
        EXPECT_EQ(o.text.find("window 540 x 960"), std::string::npos) << o.text;
    }
}

}  // namespace
