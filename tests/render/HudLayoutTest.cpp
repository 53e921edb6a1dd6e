// The HUD's geometry without a GL context: the canvas fitted into windows of several shapes, taps
// on the project's canvas, off-screen indicators at the window edge, and text measured and laid
// out with the project's font.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/RichLabel.h"
#include "render/CanvasLayout.h"
#include "render/Font.h"
#include "render/HudLayout.h"
#include "render/IndicatorPlacement.h"
#include "render/RichText.h"
#include "support/GameFixture.h"

using engine::Vec2;
using render::CanvasMapping;
using render::MapCanvas;

namespace {

// Feeds plain numbers and small scenes to the HUD's layout functions and compares the rectangles,
// points and text runs that come back. Canvas points have y up and are measured against this 1080
// × 1920 reference; MapCanvas turns them into window pixels with y down, and most canvas checks
// pass through it. Indicators go from a clip-space point to a place on the window's edge, and are
// then moved off the buttons and off each other. The text tests share one loaded font.
const Vec2 kReference(1080.0f, 1920.0f);

std::filesystem::path FontFile() {
    return std::filesystem::path(THRONG_DEFAULT_ASSETS) / "fonts" / "DejaVuSans.ttf";
}

// --- Canvas mapping --------------------------------------------------------------------------

struct MappingCase {
    const char* name;
    int width;
    int height;
    float scale;
    Vec2 offset;
};

// The scale is the smaller of width / 1080 and height / 1920, and the spare room is split evenly.
// For 1920 × 1080 that is min(1.78, 0.5625) = 0.5625; the canvas is then 607.5 pixels wide,
// leaving (1920 - 607.5) / 2 = 656.25 on each side.
TEST(CanvasMappingTest, FitsTheReferenceScreenCentredWithOneScale) {
    const MappingCase cases[] = {
        {"portrait window", 540, 960, 0.5f, Vec2(0.0f, 0.0f)},
        {"taller phone", 1080, 2400, 1.0f, Vec2(0.0f, 240.0f)},
        {"landscape", 1920, 1080, 0.5625f, Vec2(656.25f, 0.0f)},
        {"high-DPI drawable", 2160, 3840, 2.0f, Vec2(0.0f, 0.0f)},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CanvasMapping m = MapCanvas(kReference, c.width, c.height);
        EXPECT_FLOAT_EQ(m.scale, c.scale);
        EXPECT_NEAR(m.offset.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(m.offset.y, c.offset.y, 1e-3f);
        // Canvas y is up, pixel y down: the canvas's bottom-left corner is the lowest pixel row.
        const Vec2 bottomLeft = m.ToPixels(Vec2(0.0f, 0.0f));
        // In the taller phone the canvas runs from pixel row 240 down to 240 + 1920 = 2160, with
        // equal bars above and below.
        EXPECT_NEAR(bottomLeft.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(bottomLeft.y, c.offset.y + 1920.0f * c.scale, 1e-3f);
        const Vec2 topRight = m.ToPixels(kReference);
        EXPECT_NEAR(topRight.x, c.offset.x + 1080.0f * c.scale, 1e-3f);
        EXPECT_NEAR(topRight.y, c.offset.y, 1e-3f);
        // Taps go back through the same transform.
        const Vec2 p(123.0f, 1456.0f);
        // A point away from the centre and the corners, so a flipped or swapped axis could not
        // cancel out.
        const Vec2 back = m.ToCanvas(m.ToPixels(p));
        EXPECT_NEAR(back.x, p.x, 1e-2f);
        EXPECT_NEAR(back.y, p.y, 1e-2f);
        // A canvas rectangle keeps its aspect on screen.
        const render::PixelRect r = m.ToPixels(engine::UiRect{Vec2(100, 200), Vec2(300, 300)});
        EXPECT_NEAR(r.Size().x, 200.0f * c.scale, 1e-3f);
        EXPECT_NEAR(r.Size().y, 100.0f * c.scale, 1e-3f);
        // Flipping y swaps which canvas edge is the top, so the mapping has to exchange min and
        // max; otherwise the rectangle would come out upside down with a negative height.
        EXPECT_LT(r.min.y, r.max.y);
    }
}

// Zero and negative windows, a zero reference width and a NaN one must all fall back to a scale of
// 1, which ToCanvas can divide by. NaN fails every ordered comparison, so a check for "width <= 0"
// alone would let it through.
TEST(CanvasMappingTest, AnEmptyWindowOrBadReferenceMapsWithoutDividingByZero) {
    for (const auto& [ref, w, h] :
         {std::tuple{kReference, 0, 0}, std::tuple{kReference, -5, 100},
          std::tuple{Vec2(0.0f, 1920.0f), 540, 960}, std::tuple{Vec2(NAN, 1920.0f), 540, 960}}) {
        const CanvasMapping m = MapCanvas(ref, w, h);
        EXPECT_FLOAT_EQ(m.scale, 1.0f);
        const Vec2 back = m.ToCanvas(Vec2(10.0f, 10.0f));
        EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y));
    }
}

// --- Taps on the project's canvas --------------------------------------------------------------

class CanvasButtonTest : public testing_support::GameFixture {
protected:
    // The setup is done here and not in a constructor because a fatal ASSERT returns from its
    // function, which a constructor does not allow.
    void SetUp() override {
        nlohmann::json doc = {{"entities", {{{"template", "templates/canvas"}}}}};
        engine::LoadError error;
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "hud.json", error))
            << error.Message();
        Frame();
    }
    engine::Entity& Find(const std::string& name) {
        engine::Entity* e = scene().FindEntity(name);
        EXPECT_NE(e, nullptr) << name;
        return *e;
    }
    // Where a canvas point is drawn in a window of that size.
    static Vec2 Pixel(Vec2 canvas, int w, int h) {
        // Tests name points in canvas units and convert them here, so one point serves windows of
        // any shape.
        return MapCanvas(kReference, w, h).ToPixels(canvas);
    }
};

// The same canvas point lands on different pixels: (270, 630) in the 540 × 960 window, (960,
// 708.75) in the landscape one. Tap and drawing must use the same mapping for the button to be hit
// in both.
TEST_F(CanvasButtonTest, ContinueIsTappedWhereItIsDrawnOnlyWhileItsPanelShows) {
    // The continue button: 480 × 160 at (540, 960 - 300) in canvas units.
    const Vec2 centre(540.0f, 660.0f);
    struct Window {
        int w;
        int h;
    };
    for (const Window win : {Window{540, 960}, Window{1920, 1080}, Window{2160, 3840}}) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        // Hidden again in each round, since the round before leaves the panel showing.
        Find("LevelCompletePanel").SetActive(false);
        EXPECT_EQ(render::FindButtonAt(scene(), Pixel(centre, win.w, win.h), win.w, win.h), nullptr)
            << "a hidden panel's button takes no tap";

        Find("LevelCompletePanel").SetActive(true);
        engine::Button* hit =
            render::FindButtonAt(scene(), Pixel(centre, win.w, win.h), win.w, win.h);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->method, "OnTapToContinue");
        // Its corner is inside, a point just past its edge is not.
        EXPECT_NE(render::FindButtonAt(scene(), Pixel(centre + Vec2(239.0f, 79.0f), win.w, win.h),
                                       win.w, win.h),
                  nullptr);
        // 250 is ten canvas units past the right edge, which is still five pixels in the smallest
        // window.
        EXPECT_EQ(render::FindButtonAt(scene(), Pixel(centre + Vec2(250.0f, 0.0f), win.w, win.h),
                                       win.w, win.h),
                  nullptr);
    }
}

TEST_F(CanvasButtonTest, ATapSkipsButtonsThatTakeNoTapAndFindsTheHelpButton) {
    Find("LevelCompletePanel").SetActive(true);
    engine::Entity& button = Find("ContinueButton");
    // The panel still shows, so only the button's own flag can turn the tap away.
    button.GetComponent<engine::Button>()->SetInteractable(false);
    EXPECT_EQ(render::FindButtonAt(scene(), Pixel(Vec2(540, 660), 540, 960), 540, 960), nullptr);

    engine::Button* help =
        render::FindButtonAt(scene(), Pixel(Vec2(990.0f, 1830.0f), 540, 960), 540, 960);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->method, "OpenTutorialPanel");
}

// --- Off-screen indicators -----------------------------------------------------------------------

enum class Edge { None, Left, Right, Top, Bottom };

// Left and right are tried before top and bottom, so a point in a corner counts as left or right.
// No match within 0.01 pixel gives None, which makes a point floating inside the window fail its
// case.
Edge EdgeOf(const Vec2& p, int w, int h, float inset) {
    const float eps = 0.01f;
    if (std::fabs(p.x - inset) < eps)
        return Edge::Left;
    if (std::fabs(p.x - (static_cast<float>(w) - inset)) < eps)
        return Edge::Right;
    if (std::fabs(p.y - inset) < eps)
        return Edge::Top;
    if (std::fabs(p.y - (static_cast<float>(h) - inset)) < eps)
        return Edge::Bottom;
    return Edge::None;
}

TEST(IndicatorPlacementTest, ClampsToTheEdgeOnTheTargetsSideAndHidesOnScreen) {
    constexpr int kW = 540;
    constexpr int kH = 960;
    const Vec2 half(24.0f);
    constexpr float kMargin = 8.0f;
    struct Case {
        const char* name;
        glm::vec4 clip;
        Edge edge;
    };
    // Clip x and y count as in view while they lie within ±w, edges included. For a point behind
    // the camera the division by w flips the sides: 0.3 / -2 = -0.15 would look on screen and to
    // the left, though the target is to the right, so the sign of x itself decides. Straight
    // behind there is no direction at all, and the bottom edge is the fixed choice.
    const Case cases[] = {
        {"in view", {0.2f, -0.5f, 0.5f, 1.0f}, Edge::None},
        {"at the very edge, still in view", {1.0f, 1.0f, 0.5f, 1.0f}, Edge::None},
        {"right", {3.0f, 0.0f, 0.5f, 1.0f}, Edge::Right},
        {"left and a bit up", {-4.0f, 0.5f, 0.5f, 1.0f}, Edge::Left},
        {"above", {0.3f, 2.0f, 0.5f, 1.0f}, Edge::Top},
        {"below", {-0.1f, -1.5f, 0.5f, 1.0f}, Edge::Bottom},
        {"up-left corner", {-2.0f, 2.0f, 0.5f, 1.0f}, Edge::Left},
        // Behind the camera it is off screen whatever it projects to, on its real side.
        {"behind, to the right", {0.3f, 0.0f, 0.5f, -2.0f}, Edge::Right},
        {"behind, to the left", {-0.3f, 0.05f, 0.5f, -2.0f}, Edge::Left},
        {"straight behind", {0.0f, 0.0f, 0.5f, -2.0f}, Edge::Bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto place = render::PlaceIndicator(c.clip, kW, kH, half, kMargin);
        // A target in view gets no indicator, so there is no position to examine.
        if (c.edge == Edge::None) {
            EXPECT_FALSE(place.has_value());
            continue;
        }
        ASSERT_TRUE(place.has_value());
        // 24 + 8 = 32, so the arrow's centre stays within x 32 to 508 and y 32 to 928. In the
        // "up-left corner" case the line from the centre goes 540 pixels left for 960 up; it meets
        // x = 32 first, at about y = 57, hence Left.
        const float inset = half.x + kMargin;
        EXPECT_EQ(EdgeOf(place->position, kW, kH, inset), c.edge)
            << place->position.x << ", " << place->position.y;
        // Inside the inset box, so the whole arrow shows.
        EXPECT_GE(place->position.x, inset - 0.01f);
        EXPECT_LE(place->position.x, kW - inset + 0.01f);
        EXPECT_GE(place->position.y, inset - 0.01f);
        EXPECT_LE(place->position.y, kH - inset + 0.01f);
        // The cross and dot products below take the direction to be of unit length.
        EXPECT_NEAR(glm::length(place->direction), 1.0f, 1e-4f);
        // On the line from the centre toward the target, which points the arrow.
        const Vec2 fromCentre = place->position - Vec2(kW / 2.0f, kH / 2.0f);
        // A cross product of zero means the two vectors are parallel. That would also hold for an
        // arrow pointing backwards, which the dot product after it rules out.
        EXPECT_NEAR(fromCentre.x * place->direction.y - fromCentre.y * place->direction.x, 0.0f,
                    1e-2f);
        EXPECT_GT(glm::dot(fromCentre, place->direction), 0.0f);
        // Only in front of the camera does dividing by w give the target's real pixel. The "right"
        // case puts it at x = (3 + 1) × 270 = 1080, well beyond the arrow at 508.
        if (c.clip.w > 0.0f) {
            const Vec2 target((c.clip.x / c.clip.w + 1.0f) * kW / 2.0f,
                              (1.0f - c.clip.y / c.clip.w) * kH / 2.0f);
            EXPECT_GT(glm::dot(target - place->position, place->direction), 0.0f);
        }
    }
}

TEST(IndicatorPlacementTest, TheTextSitsBesideTheArrowOnTheScreenSide) {
    const auto place =
        render::PlaceIndicator(glm::vec4(5.0f, 0.0f, 0.5f, 1.0f), 540, 960, Vec2(24.0f), 8.0f);
    ASSERT_TRUE(place.has_value());
    const Vec2 text = render::TextBesideArrow(*place, Vec2(24.0f), Vec2(30.0f, 16.0f), 4.0f);
    EXPECT_FLOAT_EQ(text.y, place->position.y);
    // The arrow is at x = 508. Going back toward the middle takes off half the arrow, half the
    // text and the gap: 508 - 24 - 30 - 4 = 450. An arrow on the right edge with its text on the
    // outer side would push the text out of the window.
    EXPECT_FLOAT_EQ(text.x, place->position.x - 24.0f - 30.0f - 4.0f);
}

// --- Keeping the HUD's pieces apart ------------------------------------------------------------

// The canvas of every level, in a phone-shaped window, with its furniture as it shows in play.
class HudKeepOutTest : public CanvasButtonTest {
protected:
    // An empty list overlaps nothing and gives false.
    static bool Overlaps(const render::PixelRect& a, const std::vector<render::PixelRect>& rects) {
        for (const render::PixelRect& r : rects) {
            if (render::Overlap(a, r)) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(HudKeepOutTest, TheCanvasFurnitureIsTheLabelTheHelpButtonAndTheScoreboard) {
    const std::vector<render::PixelRect> keepOut = render::CanvasKeepOut(scene(), 540, 960);
    // Overlap compares rectangles, so a canvas point is turned into a box half a pixel wide: (540,
    // 1800) becomes the box starting at pixel (270, 60).
    auto covered = [&](Vec2 canvas) {
        const Vec2 p = Pixel(canvas, 540, 960);
        return Overlaps(render::PixelRect{p, p + Vec2(0.5f)}, keepOut);
    };
    EXPECT_TRUE(covered(Vec2(540, 1800))) << "the level label";
    EXPECT_TRUE(covered(Vec2(990, 1830))) << "the help button";
    EXPECT_TRUE(covered(Vec2(190, 1560))) << "the scoreboard";
    EXPECT_FALSE(covered(Vec2(540, 960))) << "the middle of the screen is free";
    EXPECT_FALSE(covered(Vec2(540, 300))) << "the joystick's touch area is no furniture";
    // A panel over the whole level is not kept off but hides what lies under it.
    Find("LevelFailedPanel").SetActive(true);
    EXPECT_FALSE(covered(Vec2(540, 300)));
}

TEST_F(HudKeepOutTest, IndicatorsAllRoundTheScreenKeepOffThePanelsButtonsTheGearAndEachOther) {
    struct Window {
        int w;
        int h;
    };
    for (const Window win : {Window{540, 960}, Window{1080, 2400}, Window{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        // During play the front end's settings gear sits in a corner over the level.
        render::FrontState playing;
        playing.screen = render::FrontScreen::None;
        const std::vector<render::FrontButton> gear = render::FrontButtons(playing, win.w, win.h);
        // The loops below use gear.front(), so a missing gear has to end the test here.
        ASSERT_EQ(gear.size(), 1u);
        const std::vector<render::PixelRect> furniture =
            render::PlayKeepOut(scene(), &playing, win.w, win.h);
        // Play adds exactly one rectangle, the gear, to what the canvas alone keeps free.
        ASSERT_EQ(furniture.size(), render::CanvasKeepOut(scene(), win.w, win.h).size() + 1);
        const float s = MapCanvas(kReference, win.w, win.h).scale;
        // Sizes are given in canvas units and scaled like the canvas. At 540 × 960 the scale is
        // 0.5, so the arrow's half size is 24 pixels and the text's 20 × 10, with a margin of 8
        // and a gap of 2.
        const Vec2 arrowHalf(48.0f * s);
        const Vec2 textHalf(40.0f * s, 20.0f * s);
        const render::PixelRect window{Vec2(0.0f), Vec2(win.w, win.h)};
        // Every direction round the screen, in front of the camera and behind it.
        for (int degrees = 0; degrees < 360; degrees += 3) {
            for (const float w : {1.0f, -1.0f}) {
                SCOPED_TRACE(std::to_string(degrees) + (w > 0 ? " in front" : " behind"));
                const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
                // With a radius of 3 the larger of |x| and |y| is at least 3 × 0.707 = 2.12, above
                // |w| = 1. The target is therefore out of view at every angle and an indicator is
                // always due.
                const glm::vec4 clip(std::cos(a) * 3.0f, std::sin(a) * 3.0f, 0.5f, w);
                // A fresh copy for each direction. LayOutIndicator adds the box it placed to this
                // list, which is how the second call below knows about the first; reusing one list
                // would fill the window up with boxes from earlier angles.
                std::vector<render::PixelRect> keepOut = furniture;
                const auto placed = render::LayOutIndicator(clip, win.w, win.h, arrowHalf, textHalf,
                                                            16.0f * s, 4.0f * s, keepOut);
                ASSERT_TRUE(placed.has_value());
                // Compared with the furniture and not with keepOut, which by now also holds this
                // very box.
                EXPECT_FALSE(Overlaps(placed->box, furniture))
                    << placed->box.min.x << ", " << placed->box.min.y;
                EXPECT_FALSE(render::Overlap(placed->box, gear.front().rect)) << "the gear";
                EXPECT_GE(placed->box.min.x, window.min.x);
                EXPECT_GE(placed->box.min.y, window.min.y);
                EXPECT_LE(placed->box.max.x, window.max.x);
                EXPECT_LE(placed->box.max.y, window.max.y);
                // The arrow and its text both lie in the box that was kept clear.
                EXPECT_TRUE(placed->box.Contains(placed->arrow));
                EXPECT_TRUE(placed->box.Contains(placed->text));
                // A second indicator the same way keeps off the first.
                const auto second = render::LayOutIndicator(clip, win.w, win.h, arrowHalf, textHalf,
                                                            16.0f * s, 4.0f * s, keepOut);
                // A second indicator may find no room and be left out; if it is placed, it has to
                // obey the same rules.
                if (second) {
                    EXPECT_FALSE(render::Overlap(second->box, placed->box));
                    EXPECT_FALSE(Overlaps(second->box, furniture));
                }
            }
        }
    }
}

TEST(KeepClearTest, StaysPutWhenFreeMovesTheLeastOtherwiseAndGivesUpWhenThereIsNoRoom) {
    const render::PixelRect bounds{Vec2(0.0f), Vec2(100.0f, 100.0f)};
    const std::vector<render::PixelRect> wall = {{Vec2(0.0f, 0.0f), Vec2(60.0f, 30.0f)}};
    struct Case {
        const char* name;
        Vec2 centre;
        Vec2 half;
        std::vector<render::PixelRect> keepOut;
        std::optional<Vec2> expected;
    };
    // The gap is 2, so clearing a wall takes half the box plus 2. From (20, 25) going below gives
    // y = 30 + 5 + 2 = 37, a move of 12, against 47 to get beside the wall. From (58, 10) going
    // beside gives x = 60 + 5 + 2 = 67, a move of 9, against 27 downward. In the tall wall's case
    // the left and upper ways out end outside the bounds, which leaves x = 15 + 5 + 2 = 22.
    const Case cases[] = {
        {"free", Vec2(80, 80), Vec2(5), wall, Vec2(80, 80)},
        {"nearer below the wall than beside it", Vec2(20, 25), Vec2(5), wall, Vec2(20, 37)},
        {"nearer beside it", Vec2(58, 10), Vec2(5), wall, Vec2(67, 10)},
        {"a push out of the window is pulled back in: the way out is to the right",
         Vec2(5, 5),
         Vec2(5),
         {{Vec2(0, 0), Vec2(15, 100)}},
         Vec2(22, 5)},
        {"no room anywhere", Vec2(50, 50), Vec2(5), {{Vec2(-1, -1), Vec2(101, 101)}}, std::nullopt},
        {"larger than the window", Vec2(50, 50), Vec2(60), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Vec2> got =
            render::KeepClear(c.centre, c.half, c.keepOut, bounds, 2.0f);
        // Fatal on purpose: once both sides agree, a value in got means expected has one too and
        // can be read.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_NEAR(got->x, c.expected->x, 1e-3f);
            EXPECT_NEAR(got->y, c.expected->y, 1e-3f);
        }
    }
}

TEST(StackUpwardTest, OverlappingLabelsRiseAboveTheOnesSettledBeforeThem) {
    using R = render::PixelRect;
    struct Case {
        const char* name;
        std::vector<R> boxes;
        std::vector<float> shifts;
    };
    // Pixel y grows downward, and a raised box ends 2 above the one it clears. The second box must
    // end at 50 - 2 = 48, so it rises 65 - 48 = 17 and fills 38 to 48. The third first rises 14 to
    // clear the first box, then meets the second and must end at 38 - 2 = 36, a shift of 62 - 36 =
    // 26 in all.
    const Case cases[] = {
        {"apart", {R{Vec2(0, 50), Vec2(20, 60)}, R{Vec2(30, 50), Vec2(50, 60)}}, {0, 0}},
        {"the second rises over the first",
         {R{Vec2(0, 50), Vec2(20, 60)}, R{Vec2(10, 55), Vec2(30, 65)}},
         {0, 17}},
        {"a third rises over both",
         {R{Vec2(0, 50), Vec2(20, 60)}, R{Vec2(10, 55), Vec2(30, 65)},
          R{Vec2(5, 52), Vec2(25, 62)}},
         {0, 17, 26}},
        {"the first never moves, even when it is last on screen",
         {R{Vec2(0, 50), Vec2(20, 60)}, R{Vec2(0, 40), Vec2(20, 52)}},
         {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> shifts = render::StackUpward(c.boxes, 2.0f);
        ASSERT_EQ(shifts.size(), c.shifts.size());
        std::vector<R> placed;
        for (size_t i = 0; i < shifts.size(); ++i) {
            EXPECT_NEAR(shifts[i], c.shifts[i], 1e-3f) << "box " << i;
            R r = c.boxes[i];
            // Shifts are positive numbers meaning up, so they are subtracted from pixel y.
            r.min.y -= shifts[i];
            r.max.y -= shifts[i];
            // Compared with the boxes at their shifted places, since a box can clear another's old
            // place and still hit its new one.
            for (const R& other : placed) {
                EXPECT_FALSE(render::Overlap(r, other)) << "box " << i;
            }
            placed.push_back(r);
        }
    }
}

// --- Text ------------------------------------------------------------------------------------

class FontTest : public ::testing::Test {
protected:
    // The font is loaded once for the whole suite, and the tests only read from it. If loading
    // fails, the ASSERT marks the suite as failed.
    static void SetUpTestSuite() {
        font_ = new render::Font();
        std::string error;
        ASSERT_TRUE(font_->Load(FontFile(), error)) << error;
    }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    // Lays the text out as a single run, with everything but its size left at the run's defaults.
    static render::TextLayout Lay(const std::string& text, float size, render::TextBox box) {
        render::TextRun run;
        run.text = text;
        run.size = size;
        return font_->Layout({run}, 1.0f, box);
    }
    static render::Font* font_;
};

render::Font* FontTest::font_ = nullptr;

TEST_F(FontTest, MeasuresWithSizeKerningAndLatin1) {
    const render::Font& f = *font_;
    EXPECT_FLOAT_EQ(f.Measure("", 48.0f), 0.0f);
    const float small = f.Measure("Level 12", 32.0f);
    EXPECT_GT(small, 32.0f * 2.0f);
    // Twice the size should give twice the width. One percent is allowed because large and small
    // text may come from different baked glyph sizes.
    EXPECT_NEAR(f.Measure("Level 12", 64.0f), 2.0f * small, small * 0.01f);
    // The pair has to be narrower than its two letters by more than a pixel, so rounding alone
    // cannot pass for kerning.
    EXPECT_LT(f.Measure("AV", 48.0f), f.Measure("A", 48.0f) + f.Measure("V", 48.0f) - 1.0f)
        << "kerning pulls A and V together";
    EXPECT_GT(f.Measure("mmm", 48.0f), f.Measure("iii", 48.0f));
    // Latin-1 has its own glyphs; a character outside it draws as '?'.
    EXPECT_NE(f.Measure("\xC3\xA9", 48.0f), f.Measure("?", 48.0f));
    // The three bytes form one character, U+20AC, which lies above 0xFF. The width must equal a
    // single '?', not one for each byte.
    EXPECT_FLOAT_EQ(f.Measure("\xE2\x82\xAC", 48.0f), f.Measure("?", 48.0f));
    // The widest line of several.
    EXPECT_FLOAT_EQ(f.Measure("Wide line\nab", 48.0f), f.Measure("Wide line", 48.0f));
}

TEST_F(FontTest, TheAtlasKeepsAnOpaqueTexelForShapesApartFromEveryGlyph) {
    const render::Font& f = *font_;
    ASSERT_EQ(f.Atlas().size(),
              static_cast<size_t>(render::Font::kAtlasWidth) * render::Font::kAtlasHeight);
    const Vec2 white = f.WhiteUv();
    // Turns the texture coordinate back into a texel by dropping the fraction; the atlas is then
    // read row by row, one byte a texel.
    const auto x = static_cast<size_t>(white.x * render::Font::kAtlasWidth);
    const auto y = static_cast<size_t>(white.y * render::Font::kAtlasHeight);
    EXPECT_EQ(f.Atlas()[y * render::Font::kAtlasWidth + x], 255);
    // Every baked character at both bake sizes stays clear of it.
    std::string all;
    for (int c = 32; c < 127; ++c) {
        all += static_cast<char>(c);
    }
    // Characters from 160 up need two UTF-8 bytes, built here by hand: 0xE9 gives 0xC0 | 3 = 0xC3
    // and 0x80 | 0x29 = 0xA9. The range 127 to 159 holds control characters and is skipped.
    for (int c = 160; c < 256; ++c) {
        all += static_cast<char>(0xC0 | (c >> 6));
        all += static_cast<char>(0x80 | (c & 0x3F));
    }
    for (float size : {20.0f, 120.0f}) {
        const render::TextLayout l = Lay(all, size, render::TextBox{});
        // 95 + 96 = 191 characters go in. The bound is lower because blanks need not produce a
        // quad, yet high enough to catch a range that was not baked.
        ASSERT_GT(l.glyphs.size(), 150u);
        for (const render::GlyphQuad& g : l.glyphs) {
            // Each glyph must end more than 8 texel rows above the opaque texel, so filtering at a
            // glyph's edge cannot pick it up.
            EXPECT_LT(g.uvMax.y * render::Font::kAtlasHeight + 8.0f,
                      white.y * render::Font::kAtlasHeight);
        }
    }
}

TEST_F(FontTest, AlignsInTheBoxCentresVerticallyAndWrapsAtSpaces) {
    const render::TextBox base{Vec2(100.0f, 200.0f), Vec2(500.0f, 300.0f),
                               render::TextAlign::Center, false};
    const float width = font_->Measure("Score", 40.0f);
    struct Case {
        render::TextAlign align;
        float left;
    };
    // The box spans x 100 to 500, so its centre is 300 and centred text starts half its width
    // before that. Vertically it spans 200 to 300, which puts the middle of the line at 250 for
    // every alignment.
    for (const Case c : {Case{render::TextAlign::Left, 100.0f},
                         Case{render::TextAlign::Center, 300.0f - width / 2.0f},
                         Case{render::TextAlign::Right, 500.0f - width}}) {
        render::TextBox box = base;
        box.align = c.align;
        const render::TextLayout l = Lay("Score", 40.0f, box);
        EXPECT_NEAR(l.min.x, c.left, 0.01f);
        EXPECT_NEAR(l.Size().x, width, 0.01f);
        EXPECT_NEAR((l.min.y + l.max.y) / 2.0f, 250.0f, 0.01f);
        // A single line is as tall as the font size, whichever letters it holds, so labels do not
        // jump when their text changes.
        EXPECT_NEAR(l.Size().y, 40.0f, 0.01f);
        ASSERT_EQ(l.glyphs.size(), 5u);
        for (const render::GlyphQuad& g : l.glyphs) {
            // One pixel of slack, as a glyph's quad may reach slightly past the line.
            EXPECT_GE(g.min.y, l.min.y - 1.0f);
            EXPECT_LE(g.max.y, l.max.y + 1.0f);
        }
    }

    // The tutorial's sentence in its 820-wide box breaks into lines that each fit.
    const std::string sentence = "Drag to lead your crowd. Bring people home to arm them.";
    render::TextBox box{Vec2(0.0f), Vec2(820.0f, 400.0f), render::TextAlign::Center, true};
    const render::TextLayout wrapped = Lay(sentence, 44.0f, box);
    EXPECT_GE(wrapped.lines, 2);
    EXPECT_LE(wrapped.Size().x, 820.0f);
    EXPECT_GE(wrapped.min.x, 0.0f);
    EXPECT_NEAR((wrapped.min.y + wrapped.max.y) / 2.0f, 200.0f, 0.01f);
    // The same sentence and box without wrapping stay on one line, so the breaks above come from
    // the flag and not from the text.
    box.wrap = false;
    EXPECT_EQ(Lay(sentence, 44.0f, box).lines, 1);
    // A single word wider than the box stays whole.
    box.wrap = true;
    // No space to break at and only 50 pixels of room: the word sticks out of the box instead of
    // being split or dropped.
    box.max.x = 50.0f;
    EXPECT_EQ(Lay("Incredible!", 44.0f, box).lines, 1);
}

// One Font takes every bad input in turn, so each failed load must also leave it unloaded. The
// message has to contain the name passed in, which is the only way to tell which file was at
// fault.
TEST(FontLoadTest, MissingOrBrokenFontsFailWithAReason) {
    render::Font font;
    std::string error;
    EXPECT_FALSE(font.Load("/nonexistent/Nope.ttf", error));
    EXPECT_NE(error.find("Nope.ttf"), std::string::npos) << error;
    EXPECT_FALSE(font.Loaded());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // A font file opens with a 12-byte header whose bytes 4 and 5 hold the number of tables, high
    // byte first. The file ends right after the header, so reading the directory would run off the
    // buffer.
    std::vector<uint8_t> lying(12, 0);
    lying[5] = 40;  // 40 tables announced, none present
    // 28 bytes are the 12-byte header and one 16-byte table record. The record's offset field
    // starts at its byte 8, and 0x7F in the top byte makes the offset 0x7F000000.
    std::vector<uint8_t> pastEnd(28, 0);
    pastEnd[0] = 0;
    pastEnd[1] = 1;
    pastEnd[5] = 1;
    pastEnd[12 + 8] = 0x7F;  // a table offset far past the end
    const Case cases[] = {{"empty", {}},
                          {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
                          {"truncated directory", lying},
                          {"table past the end", pastEnd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Load and LoadFromMemory share this string, so it is emptied to keep an earlier message
        // from passing for this case's.
        error.clear();
        EXPECT_FALSE(font.LoadFromMemory(c.bytes, "bad.ttf", error));
        EXPECT_NE(error.find("bad.ttf"), std::string::npos) << error;
        EXPECT_FALSE(font.Loaded());
    }
}

TEST(Utf8Test, DecodesLatin1AndReplacesMalformedBytes) {
    EXPECT_EQ(render::DecodeUtf8("Caf\xC3\xA9"), (std::vector<char32_t>{'C', 'a', 'f', 0xE9}));
    // A lead byte with the text ending after it becomes one replacement character, and the decoder
    // must not read past the end to look for the rest.
    EXPECT_EQ(render::DecodeUtf8("a\xC3"), (std::vector<char32_t>{'a', 0xFFFD}));
    // The two bytes are replaced one by one, and decoding picks up again at the next good
    // character, so x survives.
    EXPECT_EQ(render::DecodeUtf8("\xC0\xAFx"), (std::vector<char32_t>{0xFFFD, 0xFFFD, 'x'}))
        << "an overlong form is malformed";
    EXPECT_EQ(render::DecodeUtf8("\xFF"), (std::vector<char32_t>{0xFFFD}));
}

TEST(RichTextTest, TagsStyleRunsAndTheTextJoinsUpToPlainText) {
    render::TextRun base;
    base.color = engine::Color(1.0f, 1.0f, 1.0f, 0.5f);
    base.size = 40.0f;
    const char* texts[] = {"plain",
                           "<b>Big</b> win",
                           "<color=#ff0000>red <size=80>huge</size></color> back",
                           "a < b and <unknown>tags</unknown>",
                           "<color=bad>x</color><size=-3>y</size></b>z",
                           "unclosed <b"};
    // PlainText and ParseRichText each decide what counts as a tag, and this holds them to the
    // same answer. Unknown tags, a lone '<', bad values, a closing tag with no opening one and an
    // unfinished tag are where they would most easily differ.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        engine::RichLabel label;
        label.text = text;
        std::string joined;
        for (const render::TextRun& r : render::ParseRichText(text, base)) {
            joined += r.text;
        }
        EXPECT_EQ(joined, label.PlainText());
    }

    // Tags nest: C takes size 80 but keeps the green of the tag around it, and after both closing
    // tags D is back to the base style. That makes four runs, one for each change of style.
    const auto runs =
        render::ParseRichText("<b>A</b><color=#00ff00>B<size=80>C</size></color>D", base);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_TRUE(runs[0].bold);
    EXPECT_FALSE(runs[1].bold);
    // The tag gives only red, green and blue, so the alpha of 0.5 comes from the base and a fading
    // label fades its coloured words too.
    EXPECT_EQ(runs[1].color, engine::Color(0.0f, 1.0f, 0.0f, 0.5f)) << "the label's alpha stays";
    EXPECT_FLOAT_EQ(runs[2].size, 80.0f);
    EXPECT_EQ(runs[2].color, runs[1].color);
    EXPECT_EQ(runs[3].color, base.color);
    EXPECT_FLOAT_EQ(runs[3].size, 40.0f);
    // A bad value keeps the style it had.
    const auto bad = render::ParseRichText("<color=#zz0000>x</color><size=big>y</size>", base);
    // The tags themselves are still removed from the text. The two runs stay separate even though
    // both end up with the base style.
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].color, base.color);
    EXPECT_FLOAT_EQ(bad[1].size, 40.0f);
}

}  // namespace
