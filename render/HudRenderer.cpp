/*
 * Draws the 2D layer of a frame as one batch of triangles, from labels floating over the world up
 * to the pause veil. Init must have uploaded the font atlas first, or Draw returns without
 * drawing. Draw reads facts from the scene, updates the remembered hit points and the juice
 * effects with them, and only then lays out and paints through Painter. Solid shapes and letters
 * sample the same atlas, so the painting order alone decides what covers what. Rectangles already
 * taken are collected as Draw goes, so that later indicators keep off earlier ones.
 */
#include "render/HudRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/OffscreenIndicator.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichLabel.h"
#include "engine/ui/SimpleAnimation.h"
#include "render/Batch2D.h"
#include "render/CanvasLayout.h"
#include "render/HudFacts.h"
#include "render/HudLayout.h"
#include "render/IndicatorPlacement.h"
#include "render/RichText.h"

namespace render {
namespace {

using engine::Color;
using engine::Vec2;

constexpr float kPi = 3.14159265358979f;
// How long an Animator's "feedback_pop" pose takes to pop an image in (the display keeps image
// feedback up for 0.4 s).
constexpr float kAnimatorPopSeconds = 0.4f;
// Gap kept between an off-screen arrow and the window edge, canvas units.
constexpr float kIndicatorMargin = 16.0f;

// Where a widget's animation puts it: its rectangle and its children's scaled about a centre
// (pixel p goes to p * scale + offset) and their colours' alpha times `alpha`.
struct WidgetTransform {
    float scale = 1.0f;
    Vec2 offset{0.0f};
    float alpha = 1.0f;

    Vec2 Apply(const Vec2& p) const { return p * scale + offset; }
    // Mapping the two corners is enough because the scale is uniform and nothing rotates. Min
    // stays below max as long as the scale is positive, which holds for the effects below.
    PixelRect Apply(const PixelRect& r) const { return PixelRect{Apply(r.min), Apply(r.max)}; }
    // Then scales by `s` about `centre` (a point already transformed) and fades by `a`.
    WidgetTransform Then(const Vec2& centre, float s, float a) const {
        WidgetTransform t;
        t.scale = scale * s;
        // Follows from centre + (old(p) - centre) * s with the old transform written out. From the
        // identity with centre (100, 50) and s = 0.5 the offset is (50, 25): the centre maps to
        // itself and (120, 50) goes to (110, 50).
        t.offset = centre * (1.0f - s) + offset * s;
        t.alpha = alpha * a;
        return t;
    }
};

// What an animation does to a widget at one moment. The defaults are neutral when multiplied, so a
// widget without a running animation keeps its authored look.
struct Effect {
    float scale = 1.0f;
    float alpha = 1.0f;
};

// A pop: grows from small past its size, then settles.
Effect Pop(float phase) {
    // The phase is held to 0..1, so a pop asked for too late rests at its final scale of 1.
    const float p = std::clamp(phase, 0.0f, 1.0f);
    Effect e;
    if (p < 0.6f) {
        // A quarter sine from 0.3 up to 1.2 over the first 60% of the phase: p = 0.3 gives about
        // 0.94. Both branches give 1.2 at p = 0.6, so the size does not jump there.
        e.scale = 0.3f + 0.9f * std::sin(p / 0.6f * kPi * 0.5f);
    } else {
        // A straight fall from 1.2 to 1.0 over the remaining 40%: p = 0.8 gives 1.1.
        e.scale = 1.2f - 0.2f * (p - 0.6f) / 0.4f;
    }
    return e;
}

// The table of clip effects; an unknown clip leaves the widget as it is.
Effect ClipEffect(std::string_view clip, float phase) {
    if (clip == "feedback_pop" || clip == "pop") {
        return Pop(phase);
    }
    if (clip == "fade_in") {
        return Effect{1.0f, std::clamp(phase, 0.0f, 1.0f)};
    }
    if (clip == "fade_out" || clip == "fade") {
        return Effect{1.0f, 1.0f - std::clamp(phase, 0.0f, 1.0f)};
    }
    if (clip == "pulse") {
        // The phase is not clamped here: the sine repeats with each whole phase, so a looping clip
        // joins up smoothly. Phase 0.25 gives 1.08 and phase 0.75 gives 0.92.
        return Effect{1.0f + 0.08f * std::sin(phase * 2.0f * kPi), 1.0f};
    }
    return Effect{};
}

// Multiplies what a playing SimpleAnimation and an Animator's pose each contribute, so a widget
// carrying both shows both at once. An inactive component contributes nothing.
Effect WidgetEffect(const engine::Entity& e) {
    Effect effect;
    if (engine::Ref<engine::SimpleAnimation> anim = e.GetComponent<engine::SimpleAnimation>();
        anim && anim->IsActive() && anim->IsPlaying()) {
        const Effect clip = ClipEffect(anim->CurrentClip(), anim->Phase());
        effect.scale *= clip.scale;
        effect.alpha *= clip.alpha;
    }
    // The machine and its layer count are tested before the pose is read, because layer 0 is asked
    // for below.
    if (engine::Ref<engine::Animator> animator = e.GetComponent<engine::Animator>();
        animator && animator->IsActive() && animator->Machine() != nullptr &&
        animator->Machine()->LayerCount() > 0) {
        const std::string& pose = animator->Machine()->CurrentPose(0);
        if (pose == "feedback_pop" || pose == "pop") {
            const float t = animator->Machine()->TimeInState(0) / kAnimatorPopSeconds;
            // Once the pop time is over the scale is left alone. Pop ends at exactly 1, so the
            // switch does not show, however long the state lasts afterwards.
            if (t < 1.0f) {
                effect.scale *= Pop(t).scale;
            }
        }
    }
    return effect;
}

Color Mul(const Color& a, const Color& b) {
    // Works component by component, alpha included, so a tint's opacity also fades the sprite's
    // own colours.
    return a * b;
}

TextAlign ToAlign(engine::TextAlignment a) {
    switch (a) {
        case engine::TextAlignment::Left:
            return TextAlign::Left;
        case engine::TextAlignment::Right:
            return TextAlign::Right;
        // Any alignment other than Left and Right ends up centred.
        default:
            return TextAlign::Center;
    }
}

// Turns shapes and text into the batch's triangles, all with the atlas texture.
class Painter {
public:
    // White_ is a spot of the atlas that solid shapes sample, so the vertex colour comes through
    // unchanged and shapes can share a batch with letters. The painter only borrows the batch,
    // font and statistics, and all three must outlive it.
    Painter(Batch2D& batch, const Font& font, RenderStats& stats)
        : batch_(batch), font_(font), white_(font.WhiteUv()), stats_(stats) {}

    Vertex2D V(const Vec2& p, const Color& c) const { return V(p, white_, c); }
    Vertex2D V(const Vec2& p, const Vec2& uv, const Color& c) const {
        Vertex2D v;
        v.x = p.x;
        v.y = p.y;
        v.u = uv.x;
        v.v = uv.y;
        PackColor(c, v.rgba);
        return v;
    }
    // Zero or negative alpha counts as invisible. The shapes that test this add neither triangles
    // nor an instance to the statistics.
    static bool Visible(const Color& c) { return c.w > 0.0f; }

    void Rect(const PixelRect& r, const Color& c) {
        if (!Visible(c)) {
            return;
        }
        // The corners go round the rectangle: top left, top right, bottom right, bottom left.
        // Listing them in another order would fold the quad over itself.
        batch_.Quad(V(r.min, c), V(Vec2(r.max.x, r.min.y), c), V(r.max, c),
                    V(Vec2(r.min.x, r.max.y), c));
        ++stats_.instances;
    }

    static int Segments(float radius) {
        // One segment for every two pixels of radius, within limits: radius 40 gives 20 segments,
        // radius 10 is raised to 10, and radius 200 is held at 64.
        return std::clamp(static_cast<int>(radius * 0.5f), 10, 64);
    }

    // A convex polygon as a fan around `centre`.
    void Fan(const Vec2& centre, const std::vector<Vec2>& ring, const Color& c) {
        if (!Visible(c) || ring.size() < 2) {
            return;
        }
        for (size_t i = 0; i < ring.size(); ++i) {
            // The modulo joins the last point back to the first, so callers list each point once.
            // The centre must be able to see the whole outline, otherwise triangles spill outside
            // the shape.
            batch_.Triangle(V(centre, c), V(ring[i], c), V(ring[(i + 1) % ring.size()], c));
        }
        ++stats_.instances;
    }

    void Ellipse(const Vec2& centre, const Vec2& radii, const Color& c) {
        // The longer radius sets the segment count, so that a stretched ellipse stays smooth along
        // its long side.
        const int n = Segments(std::max(radii.x, radii.y));
        std::vector<Vec2> ring;
        ring.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
            ring.push_back(centre + Vec2(std::cos(a) * radii.x, std::sin(a) * radii.y));
        }
        Fan(centre, ring, c);
    }
    void Disc(const Vec2& centre, float r, const Color& c) { Ellipse(centre, Vec2(r), c); }

    void Ring(const Vec2& centre, float outer, float inner, const Color& c) {
        if (!Visible(c) || outer <= 0.0f) {
            return;
        }
        // The inner radius is kept within the outer one: 0 gives a full disc and a value equal to
        // the outer radius gives nothing to see. Outer is known to be positive here, which gives
        // the clamp a valid range.
        inner = std::clamp(inner, 0.0f, outer);
        const int n = Segments(outer);
        for (int i = 0; i < n; ++i) {
            const float a0 = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
            const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
            const Vec2 d0(std::cos(a0), std::sin(a0));
            const Vec2 d1(std::cos(a1), std::sin(a1));
            batch_.Quad(V(centre + d0 * inner, c), V(centre + d0 * outer, c),
                        V(centre + d1 * outer, c), V(centre + d1 * inner, c));
        }
        ++stats_.instances;
    }

    void RoundedRect(const PixelRect& r, float radius, const Color& c) {
        const Vec2 size = r.Size();
        // A radius beyond half the shorter side would make the corner centres cross. At exactly
        // half, the short ends become semicircles.
        radius = std::clamp(radius, 0.0f, std::min(size.x, size.y) * 0.5f);
        // A rounding smaller than a pixel would not show, so two triangles do the job of a whole
        // fan.
        if (radius < 1.0f) {
            Rect(r, c);
            return;
        }
        // Centres of the corner arcs, in the order the loop below walks its quarters: upper right,
        // lower right, lower left, upper left. The two orders must match, or the outline crosses
        // itself.
        const Vec2 corners[4] = {
            Vec2(r.max.x - radius, r.min.y + radius), Vec2(r.max.x - radius, r.max.y - radius),
            Vec2(r.min.x + radius, r.max.y - radius), Vec2(r.min.x + radius, r.min.y + radius)};
        // Steps per quarter circle, at least three: radius 100 gives 50 / 4 = 12, while radius 10
        // gives 10 / 4 = 2, raised to 3.
        const int n = std::max(Segments(radius) / 4, 3);
        std::vector<Vec2> ring;
        for (int k = 0; k < 4; ++k) {
            // Quarter k runs from angle -90° + 90°·k (y down: up-right corner first).
            for (int i = 0; i <= n; ++i) {
                // Both ends of each quarter are included. Quarter 0 ends at angle 0 on the upper
                // right corner and quarter 1 starts at angle 0 on the lower right one, so the
                // fan's edge between these two points is the straight right side.
                const float a = (-0.5f + 0.5f * static_cast<float>(k) +
                                 0.5f * static_cast<float>(i) / static_cast<float>(n)) *
                                kPi;
                ring.push_back(corners[k] + Vec2(std::cos(a), std::sin(a)) * radius);
            }
        }
        Fan(r.Centre(), ring, c);
    }

    // A five-pointed star, point up, inscribed in the rectangle.
    void Star(const PixelRect& r, float innerRatio, const Color& c) {
        // A five-pointed star reaches its full radius upward but only about 0.81 of it downward,
        // so it is lowered a little to look centred. In a square this leaves 4% of the height free
        // above the tip and about 5.5% below the feet.
        const Vec2 centre = r.Centre() + Vec2(0.0f, r.Size().y * 0.04f);
        const float outer = std::min(r.Size().x, r.Size().y) * 0.5f;
        std::vector<Vec2> ring;
        for (int i = 0; i < 10; ++i) {
            // Ten points 36° apart, starting straight up. Even ones are tips and odd ones are the
            // notches between them, at innerRatio of the tip radius.
            const float a = -kPi * 0.5f + kPi * static_cast<float>(i) / 5.0f;
            const float rad = (i % 2 == 0) ? outer : outer * innerRatio;
            ring.push_back(centre + Vec2(std::cos(a), std::sin(a)) * rad);
        }
        // Star polygons are not convex, but they are star-shaped about the centre: a fan works.
        Fan(centre, ring, c);
    }

    // An arrow filling a box of `half` half-extents, pointing along `dir` (pixels, y down).
    void Arrow(const Vec2& centre, const Vec2& half, const Vec2& dir, const Color& c) {
        if (!Visible(c)) {
            return;
        }
        // The direction is used as it comes and must have length 1, otherwise the arrow is
        // stretched. For (0, -1), straight up on screen, the right axis becomes (1, 0). Half.x is
        // measured across the direction and half.y along it, so a box that is not square turns
        // with the arrow.
        const Vec2 up = dir;
        const Vec2 right(-dir.y, dir.x);
        auto at = [&](float x, float y) {
            return centre + right * (x * half.x) + up * (y * half.y);
        };
        // Head: a triangle over the upper half; shaft: a bar under it.
        batch_.Triangle(V(at(0.0f, 1.0f), c), V(at(0.9f, 0.05f), c), V(at(-0.9f, 0.05f), c));
        // The shaft starts at the height where the head ends, 0.05, so the two meet without a gap
        // or an overlap that would show in a translucent colour.
        batch_.Quad(V(at(-0.35f, 0.05f), c), V(at(0.35f, 0.05f), c), V(at(0.35f, -0.9f), c),
                    V(at(-0.35f, -0.9f), c));
        ++stats_.instances;
    }

    void Text(const TextLayout& layout, const Vec2& shift = Vec2(0.0f), float alpha = 1.0f,
              const Color* override = nullptr) {
        for (const GlyphQuad& g : layout.glyphs) {
            // An override replaces the glyphs' own colours, which otherwise may differ from run to
            // run.
            Color c = override ? *override : g.color;
            // Alpha above 1 is cut before the fade is applied. Otherwise a colour with alpha 2
            // would still be fully opaque at half fade.
            c.w = std::min(c.w, 1.0f) * alpha;
            Glyph(g, shift, c);
        }
    }

    // The text over an outline of itself in a colour that stands out from the text's own, so
    // that it reads over any ground: dark around light text, light around dark text. Every
    // outline goes down before any letter, so no outline covers a neighbouring letter.
    void OutlinedText(const TextLayout& layout, float alpha = 1.0f,
                      const Color* override = nullptr) {
        if (layout.glyphs.empty()) {
            return;
        }
        // The average height of a line. The line count is raised to at least 1 so that the
        // division is always valid.
        const float height = layout.Size().y / static_cast<float>(std::max(layout.lines, 1));
        // The outline's width grows with the text within limits: a 40 pixel line gets 2.2 pixels,
        // a 10 pixel line is raised to 0.75, and a 100 pixel line is held at 4.
        const float d = std::clamp(height * 0.055f, 0.75f, 4.0f);
        for (const GlyphQuad& g : layout.glyphs) {
            Color c = override ? *override : g.color;
            const float a = std::min(c.w, 1.0f) * alpha;
            if (a <= 0.0f) {
                continue;
            }
            // Chosen glyph by glyph, so that light and dark runs in one text each get the outline
            // that suits them.
            const Color edge = OutlineFor(c, a);
            for (int k = 0; k < 8; ++k) {
                // Eight copies, 45° apart on a circle of radius d, together make up the outline.
                const float angle = static_cast<float>(k) * kPi * 0.25f;
                Glyph(g, Vec2(std::cos(angle), std::sin(angle)) * d, edge);
            }
        }
        Text(layout, Vec2(0.0f), alpha, override);
    }

    // Black around light colours, near-white around dark ones, at the text's own opacity.
    static Color OutlineFor(const Color& c, float alpha) {
        // The usual luminance weights, in which green counts most. Pure green scores 0.72 and gets
        // a black outline, while pure red scores 0.21 and gets a light one.
        const float luminance = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
        return luminance > 0.42f ? Color(0.0f, 0.0f, 0.0f, 0.85f * alpha)
                                 : Color(1.0f, 1.0f, 1.0f, 0.92f * alpha);
    }

    void Glyph(const GlyphQuad& g, const Vec2& shift, const Color& c) {
        if (!Visible(c)) {
            return;
        }
        // Bold glyphs are drawn a second time, moved right by the embolden amount, which thickens
        // their strokes.
        for (int pass = 0; pass < (g.embolden > 0.0f ? 2 : 1); ++pass) {
            const float dx = shift.x + (pass == 1 ? g.embolden : 0.0f);
            // The slant grows with the distance from the baseline. With skew 0.2 and the baseline
            // at 100, a top at 80 moves 4 pixels right and a bottom at 105 moves 1 pixel left, so
            // the baseline itself stays put. The vertical shift plays no part, since it moves box
            // and baseline alike.
            const float topSkew = g.skew * (g.baseline - g.min.y);
            const float bottomSkew = g.skew * (g.baseline - g.max.y);
            batch_.Quad(
                V(Vec2(g.min.x + dx + topSkew, g.min.y + shift.y), g.uvMin, c),
                V(Vec2(g.max.x + dx + topSkew, g.min.y + shift.y), Vec2(g.uvMax.x, g.uvMin.y), c),
                V(Vec2(g.max.x + dx + bottomSkew, g.max.y + shift.y), g.uvMax, c),
                V(Vec2(g.min.x + dx + bottomSkew, g.max.y + shift.y), Vec2(g.uvMin.x, g.uvMax.y),
                  c));
        }
        ++stats_.instances;
    }

    // Plain text in one style centred at `centre`, outlined.
    TextLayout Say(const std::string& text, const Vec2& centre, float sizePx, const Color& c,
                   bool bold = true, float alpha = 1.0f) {
        TextRun run;
        run.text = text;
        run.color = c;
        run.size = sizePx;
        run.bold = bold;
        // The box is a single point, so the centred text spreads evenly around it. The scale is 1
        // because sizePx is already in pixels.
        TextLayout layout =
            font_.Layout({run}, 1.0f, TextBox{centre, centre, TextAlign::Center, false});
        OutlinedText(layout, alpha);
        return layout;
    }

    // A caption drawn on a procedural button, sized to its rectangle.
    void Caption(const PixelRect& r, const std::string& text, float heightShare, const Color& c) {
        TextRun run;
        run.text = text;
        run.color = c;
        // The letter size depends on the button's height alone: a 100 pixel high button with a
        // share of 0.45 gets 45 pixel letters.
        run.size = r.Size().y * heightShare;
        run.bold = true;
        TextBox box{r.min, r.max, TextAlign::Center, false};
        OutlinedText(font_.Layout({run}, 1.0f, box));
    }

    // The sprite named `name` over `r`, its colours times `tint`. The sprites are drawn as
    // shapes; an unknown name is a rounded rectangle in the tint.
    void Sprite(const std::string& name, const PixelRect& r, const Color& tint,
                const Vec2& direction = Vec2(0.0f, -1.0f)) {
        const Vec2 size = r.Size();
        // The shorter side is the unit for most measurements below, so round and pictorial sprites
        // keep their proportions in a rectangle that is not square.
        const float m = std::min(size.x, size.y);
        if (name.empty()) {
            Rect(r, tint);
        } else if (name == "star_default" || name == "star_yellow") {
            const bool lit = name == "star_yellow";
            const Color edge = lit ? Color(0.85f, 0.45f, 0.0f, 1.0f) : Color(0.2f, 0.2f, 0.25f, 1);
            const Color fill = lit ? Color(1.0f, 0.86f, 0.1f, 1.0f) : Color(0.5f, 0.5f, 0.56f, 1);
            // The star is painted twice, the edge colour at full size and the fill inset by a
            // tenth on each side, which leaves a rim.
            Star(r, 0.45f, Mul(edge, tint));
            const Vec2 inset(m * 0.1f);
            Star(PixelRect{r.min + inset, r.max - inset}, 0.45f, Mul(fill, tint));
        } else if (name == engine::OffscreenIndicator::kArrowSprite) {
            // This is the one sprite that uses the direction. It should be a unit vector, as Arrow
            // does not normalise it.
            Arrow(r.Centre(), size * 0.5f, direction, tint);
        } else if (name == "feedback_thumbs_up") {
            const Vec2 c = r.Centre();
            Disc(c, m * 0.5f, Mul(Color(0.15f, 0.55f, 1.0f, 1.0f), tint));
            const Color hand = Mul(Color(1.0f, 0.9f, 0.75f, 1.0f), tint);
            // Three rounded bars on the disc make the hand. Their offsets are fractions of m from
            // the centre, with negative y upward.
            RoundedRect(PixelRect{c + Vec2(-0.22f, -0.02f) * m, c + Vec2(0.2f, 0.28f) * m},
                        m * 0.07f, hand);
            RoundedRect(PixelRect{c + Vec2(-0.12f, -0.3f) * m, c + Vec2(0.02f, 0.0f) * m},
                        m * 0.07f, hand);
            RoundedRect(PixelRect{c + Vec2(-0.34f, 0.0f) * m, c + Vec2(-0.24f, 0.28f) * m},
                        m * 0.03f, hand);
        } else if (name == "feedback_fire") {
            const Vec2 c = r.Centre();
            const Color outer = Mul(Color(1.0f, 0.35f, 0.05f, 1.0f), tint);
            const Color inner = Mul(Color(1.0f, 0.85f, 0.2f, 1.0f), tint);
            // The orange flame goes down first and the yellow one, at 55% of its size, over it.
            // Each is a disc with a triangle standing on its widest line, so the outline runs from
            // the round base to the point.
            for (int layer = 0; layer < 2; ++layer) {
                const float k = layer == 0 ? 1.0f : 0.55f;
                const Vec2 base = c + Vec2(0.0f, size.y * 0.18f);
                const float radius = m * 0.32f * k;
                Disc(base, radius, layer == 0 ? outer : inner);
                batch_.Triangle(
                    V(base + Vec2(-radius, 0.0f), layer == 0 ? outer : inner),
                    V(base + Vec2(radius, 0.0f), layer == 0 ? outer : inner),
                    V(base - Vec2(0.0f, size.y * 0.62f * k), layer == 0 ? outer : inner));
            }
        } else if (name == "feedback_star") {
            Star(r, 0.42f, Mul(Color(1.0f, 0.5f, 0.0f, 1.0f), tint));
            const Vec2 inset(m * 0.08f);
            Star(PixelRect{r.min + inset, r.max - inset}, 0.42f,
                 Mul(Color(1.0f, 0.9f, 0.2f, 1.0f), tint));
        } else if (name == "button_continue" || name == "button_retry" || name == "button_close" ||
                   name == "button_play") {
            const bool go = name == "button_continue" || name == "button_play";
            // Green for the buttons that go forward, orange for retry, and slate for the remaining
            // one, close. The caption below is chosen from the same names, so a new button name
            // has to be added to both choices and to the condition above.
            const Color fill = go                       ? Color(0.2f, 0.75f, 0.3f, 1.0f)
                               : name == "button_retry" ? Color(0.95f, 0.55f, 0.1f, 1.0f)
                                                        : Color(0.35f, 0.4f, 0.55f, 1.0f);
            const char* caption = name == "button_continue" ? "Continue"
                                  : name == "button_play"   ? "Play"
                                  : name == "button_retry"  ? "Retry"
                                                            : "Close";
            RoundedRect(r, m * 0.3f, Mul(fill, tint));
            // The caption takes only the tint's alpha, so it fades with the button but stays white
            // under a coloured tint.
            Caption(r, caption, 0.45f, Color(1.0f, 1.0f, 1.0f, tint.w));
        } else if (name.rfind("tutorial_", 0) == 0) {
            // The search from position 0 can match only at the start, so the condition is a prefix
            // test. A name with this prefix but no picture of its own still gets the pale backing.
            TutorialPicture(name, r, tint);
        } else if (name == "button_help") {
            Disc(r.Centre(), m * 0.5f, Mul(Color(0.2f, 0.45f, 0.9f, 1.0f), tint));
            Caption(r, "?", 0.6f, Color(1.0f, 1.0f, 1.0f, tint.w));
        } else {
            RoundedRect(r, m * 0.2f, tint);
        }
    }

    // A little person seen from the front: body and head, in `c`.
    void Figure(const Vec2& feet, float height, const Color& c) {
        // The height is shared out so that body and head just touch: the body covers the lower
        // 68%, and the head is centred at 84% with a radius of 16%, reaching from 68% to 100%. The
        // feet point is the bottom middle of the figure, which grows upward from it.
        const float w = height * 0.42f;
        RoundedRect(PixelRect{feet + Vec2(-w * 0.5f, -height * 0.68f), feet + Vec2(w * 0.5f, 0.0f)},
                    w * 0.35f, c);
        Disc(feet + Vec2(0.0f, -height * 0.84f), height * 0.16f, c);
    }

    // A house: square walls under a roof.
    void House(const PixelRect& r, const Color& c) {
        const Vec2 size = r.Size();
        // The walls start at 45% of the height and the roof ends at 50%, so they overlap and no
        // seam shows. The walls are 18% narrower on each side, which makes the eaves stick out.
        Rect(PixelRect{r.min + Vec2(size.x * 0.18f, size.y * 0.45f),
                       r.max - Vec2(size.x * 0.18f, 0.0f)},
             c);
        batch_.Triangle(V(Vec2(r.min.x, r.min.y + size.y * 0.5f), c),
                        V(Vec2(r.Centre().x, r.min.y), c),
                        V(Vec2(r.max.x, r.min.y + size.y * 0.5f), c));
        ++stats_.instances;
    }

    // The help panel's pictures: one small scene for each step of a level.
    void TutorialPicture(const std::string& name, const PixelRect& r, const Color& tint) {
        const Vec2 size = r.Size();
        const float m = std::min(size.x, size.y);
        const Vec2 c = r.Centre();
        // The tint is multiplied into the palette once here, so that a fading panel takes its
        // whole picture with it.
        const Color blue = Mul(Color(0.0f, 0.447f, 0.698f, 1.0f), tint);
        const Color grey = Mul(Color(0.85f, 0.85f, 0.82f, 1.0f), tint);
        const Color orange = Mul(Color(0.835f, 0.369f, 0.0f, 1.0f), tint);
        const Color white = Mul(Color(1.0f), tint);
        // A faint backing, drawn before the picture is chosen.
        RoundedRect(r, m * 0.18f, Mul(Color(1.0f, 1.0f, 1.0f, 0.12f), tint));
        if (name == "tutorial_gather") {
            // Grey people walk into the blue leader's ring.
            Ring(c + Vec2(m * 0.12f, m * 0.22f), m * 0.3f, m * 0.24f, blue);
            Figure(c + Vec2(m * 0.12f, m * 0.25f), m * 0.5f, blue);
            Figure(c + Vec2(-m * 0.3f, m * 0.05f), m * 0.3f, grey);
            Figure(c + Vec2(-m * 0.36f, m * 0.36f), m * 0.3f, grey);
            // The direction is normalised because Arrow uses its length as a scale. The arrow is
            // painted after the figures and so lies on top of them.
            Arrow(c + Vec2(-m * 0.12f, m * 0.12f), Vec2(m * 0.08f),
                  glm::normalize(Vec2(1.0f, 0.2f)), white);
        } else if (name == "tutorial_arm") {
            // A follower comes home and leaves armed, in the team's colour.
            House(PixelRect{c + Vec2(-m * 0.42f, -m * 0.3f), c + Vec2(m * 0.05f, m * 0.2f)}, blue);
            Figure(c + Vec2(m * 0.28f, m * 0.38f), m * 0.5f, blue);
            Rect(PixelRect{c + Vec2(m * 0.34f, m * 0.1f), c + Vec2(m * 0.46f, m * 0.15f)},
                 Mul(Color(0.1f, 0.1f, 0.1f, 1.0f), tint));
        } else if (name == "tutorial_gate") {
            // A gate with its factor.
            const Color gate = Mul(Color(0.2f, 0.8f, 0.35f, 1.0f), tint);
            Rect(PixelRect{c + Vec2(-m * 0.4f, -m * 0.35f), c + Vec2(-m * 0.3f, m * 0.4f)}, gate);
            Rect(PixelRect{c + Vec2(m * 0.3f, -m * 0.35f), c + Vec2(m * 0.4f, m * 0.4f)}, gate);
            Rect(PixelRect{c + Vec2(-m * 0.4f, -m * 0.4f), c + Vec2(m * 0.4f, -m * 0.28f)}, gate);
            // The caption's rectangle lies between the posts and under the beam, so the factor
            // stands in the opening.
            Caption(PixelRect{c + Vec2(-m * 0.3f, -m * 0.25f), c + Vec2(m * 0.3f, m * 0.3f)}, "x2",
                    0.7f, white);
        } else if (name == "tutorial_fight") {
            // Blue fires at orange.
            Figure(c + Vec2(-m * 0.28f, m * 0.38f), m * 0.55f, blue);
            Figure(c + Vec2(m * 0.28f, m * 0.38f), m * 0.55f, orange);
            for (int i = 0; i < 3; ++i) {
                Disc(c + Vec2(-m * 0.12f + m * 0.12f * static_cast<float>(i), -m * 0.05f),
                     m * 0.04f, Mul(Color(1.0f, 0.85f, 0.2f, 1.0f), tint));
            }
        } else if (name == "tutorial_leader") {
            // The leader and its hit points.
            Figure(c + Vec2(0.0f, m * 0.42f), m * 0.55f, blue);
            for (int i = 0; i < 3; ++i) {
                // The three pips sit at -0.26, 0 and 0.26 of the picture's shorter side, centred
                // above the figure.
                const Vec2 p = c + Vec2(m * (-0.26f + 0.26f * static_cast<float>(i)), -m * 0.32f);
                Disc(p, m * 0.1f, Mul(Color(1.0f, 0.25f, 0.3f, 1.0f), tint));
            }
        }
    }

private:
    // Borrowed from the renderer for the length of one Draw.
    Batch2D& batch_;
    const Font& font_;
    Vec2 white_;
    RenderStats& stats_;
};

}  // namespace

HudRenderer::HudRenderer() : batch_(std::make_unique<Batch2D>()) {}

HudRenderer::~HudRenderer() {
    // A texture name of 0 means no atlas was ever uploaded. Otherwise the GL context that owns the
    // texture must still be current when the renderer is destroyed.
    if (atlasTexture_ != 0) {
        GLuint t = atlasTexture_;
        glDeleteTextures(1, &t);
    }
}

bool HudRenderer::Init(const std::filesystem::path& fontFile, std::string& error) {
    // Init may be called again: a loaded font and an uploaded atlas are kept, and only the missing
    // steps are repeated. The font comes first because the upload below reads its atlas.
    if (!font_.Loaded() && !font_.Load(fontFile, error)) {
        return false;
    }
    if (!batch_->Init(error)) {
        return false;
    }
    if (atlasTexture_ == 0) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // The atlas holds one byte per pixel with no padding between rows. GL's default of
        // four-byte rows would skew the picture whenever the width is not a multiple of four.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasWidth, Font::kAtlasHeight, 0, GL_RED,
                     GL_UNSIGNED_BYTE, font_.Atlas().data());
        // The minifying filter below reads mipmaps, and without them the texture would be
        // incomplete. They also keep small, distant labels from shimmering.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The name is stored only when GL reports no error. On failure atlasTexture_ stays 0, so
        // Draw keeps returning early and a later Init can try the upload again.
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &t);
            error = "cannot upload the HUD font atlas";
            return false;
        }
        atlasTexture_ = t;
    }
    return true;
}

namespace {

struct WorldLabel {
    float depth = 0.0f;
    Vec2 pixel{0.0f};
    float pixelsPerUnit = 0.0f;
    std::vector<TextRun> runs;
};

// The label or rich label of an entity as styled runs, its authored size, colour and alignment.
bool LabelRuns(const engine::Entity& e, float alpha, std::vector<TextRun>& runs, TextAlign& align) {
    // A plain label wins over a rich one on the same entity. When neither is active the function
    // returns false and leaves runs and align as they were. Callers pass an empty vector, since
    // this branch appends while the rich one replaces.
    if (engine::Ref<engine::Label> label = e.GetComponent<engine::Label>();
        label && label->IsActive()) {
        TextRun run;
        run.text = label->Text();
        run.color = label->Color();
        run.color.w = std::min(run.color.w, 1.0f) * alpha;
        // A size of zero or less means none was authored, and the default is used.
        run.size = label->FontSize() > 0.0f ? label->FontSize() : engine::Label::kDefaultFontSize;
        runs.push_back(run);
        align = ToAlign(label->Alignment());
        return true;
    }
    if (engine::Ref<engine::RichLabel> rich = e.GetComponent<engine::RichLabel>();
        rich && rich->IsActive()) {
        TextRun base;
        // The base run carries the label's own style into the parser, with the fade already in its
        // alpha. The callers therefore do not fade the text a second time.
        base.color = rich->Color();
        base.color.w = std::min(base.color.w, 1.0f) * alpha;
        base.size = rich->FontSize() > 0.0f ? rich->FontSize() : engine::Label::kDefaultFontSize;
        runs = ParseRichText(rich->Text(), base);
        align = ToAlign(rich->Alignment());
        return true;
    }
    return false;
}

// What the canvas pass adds to the authored widgets: a chip in its team's colour at the left of
// each scoreboard row's label, which tells rows apart even when two rivals share a name.
struct CanvasExtras {
    // Keyed by the row's entity and filled afresh in each Draw. The pointers are only compared and
    // never followed.
    std::unordered_map<const engine::Entity*, Color> rowChips;
};

// Draws one canvas entity and its subtree, in the order of CanvasDrawOrder: panel, image, label,
// then the children; a widget's animation carries over to its children.
void DrawCanvasEntity(Painter& painter, const Font& font, engine::Entity& e,
                      const CanvasMapping& mapping, const WidgetTransform& parent,
                      const CanvasExtras& extras);

}  // namespace

namespace {

const Color kFrontShade(0.02f, 0.03f, 0.08f, 0.62f);
const Color kFrontPanel(0.09f, 0.11f, 0.2f, 0.96f);
const Color kFrontButton(0.2f, 0.45f, 0.95f, 1.0f);
const Color kFrontButtonOff(0.32f, 0.34f, 0.4f, 1.0f);
const Color kFrontDanger(0.86f, 0.24f, 0.24f, 1.0f);
const Color kGold(1.0f, 0.85f, 0.25f, 1.0f);

// A cog: a disc with teeth round it and a hole, filling a square button.
void DrawGear(Painter& painter, const PixelRect& r) {
    const Vec2 c = r.Centre();
    // The width alone sets the cog's size, so the rectangle should be square. With a side of 100
    // the disc's radius is 30 and the teeth reach about 38, inside the half side of 50.
    const float side = r.Size().x;
    painter.RoundedRect(r, side * 0.25f, Color(0.05f, 0.06f, 0.12f, 0.7f));
    const Color white(1.0f, 1.0f, 1.0f, 0.95f);
    const float outer = side * 0.3f;
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * kPi * 0.25f;
        const Vec2 d(std::cos(a), std::sin(a));
        const Vec2 t(-d.y, d.x);
        // A tooth starts at 80% of the disc's radius, under the ring drawn afterwards, so that no
        // gap opens between tooth and disc.
        const Vec2 base = c + d * (outer * 0.8f);
        const Vec2 tip = c + d * (outer * 1.28f);
        const float half = side * 0.055f;
        painter.Fan((base + tip) * 0.5f,
                    {base + t * half, tip + t * half, tip - t * half, base - t * half}, white);
    }
    painter.Ring(c, outer, outer * 0.42f, white);
}

// Confetti `t` seconds after the win: pieces of five colours fall from above the window's top,
// swaying and turning, fading out over the burst's last third.
void DrawConfetti(Painter& painter, float t, int count, float w, float h) {
    static const Color kColours[] = {{1.0f, 0.3f, 0.35f, 1.0f},
                                     {1.0f, 0.85f, 0.2f, 1.0f},
                                     {0.3f, 0.8f, 1.0f, 1.0f},
                                     {0.45f, 0.95f, 0.4f, 1.0f},
                                     {0.85f, 0.45f, 1.0f, 1.0f}};
    const float life = Juice::kConfettiSeconds;
    // Stays at 1 until two thirds of the life have passed, then falls to 0: at 80% of it the value
    // is 0.6.
    const float fade = std::clamp(3.0f * (1.0f - t / life), 0.0f, 1.0f);
    const float piece = std::max(w, h) * 0.012f;
    // The same seed is used on each frame, so a piece gets the same start, speed and spin every
    // time and only t moves it. No state has to be kept between frames.
    uint32_t state = 0x9e3779b9u;
    auto unit = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, and a
        // float holds 24 bits exactly. The multiplication above wraps around, which is well
        // defined for an unsigned type.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        // The five draws for a piece come before the test that may skip it. If a waiting piece
        // skipped its draws, the pieces after it would change their paths the moment it began to
        // fall.
        const float x0 = unit() * w;
        const float delay = unit() * 0.4f;
        const float speed = h * (0.45f + 0.5f * unit());
        const float sway = piece * (1.5f + 2.0f * unit());
        const float spin = 4.0f + 8.0f * unit();
        Color c = kColours[i % 5];
        c.w = fade;
        const float age = t - delay;
        if (age < 0.0f) {
            continue;
        }
        // A piece starts two piece sizes above the window's top and falls between 0.45 and 0.95 of
        // the window's height per second. The index shifts the sway, so neighbours do not swing in
        // step.
        const Vec2 at(x0 + sway * std::sin(age * 5.0f + static_cast<float>(i)),
                      -piece * 2.0f + speed * age);
        const float a = age * spin;
        // Two perpendicular half axes, both turned by the same angle. The second is 45% as long,
        // which makes the piece an oblong.
        const Vec2 u(std::cos(a) * piece, std::sin(a) * piece);
        const Vec2 v(-std::sin(a) * piece * 0.45f, std::cos(a) * piece * 0.45f);
        painter.Fan(at, {at - u - v, at + u - v, at + u + v, at - u + v}, c);
    }
}

void DrawFront(Painter& painter, const FrontState& front, int widthPx, int heightPx) {
    const float w = static_cast<float>(widthPx);
    const float h = static_cast<float>(heightPx);
    const FrontMapping m = FrontMapping::For(widthPx, heightPx);
    const float s = m.scale;
    // The buttons depend on the screen and the window size, so they are worked out anew for each
    // frame. With no screen open they are what shows over the playing level.
    const std::vector<FrontButton> buttons = FrontButtons(front, widthPx, heightPx);
    if (front.screen != FrontScreen::None) {
        // With no screen open the level stays unshaded and only the buttons are drawn.
        painter.Rect(PixelRect{Vec2(0.0f), Vec2(w, h)}, kFrontShade);
    }
    if (front.screen == FrontScreen::Title) {
        painter.Say("Throng", m.ToPixels(Vec2(540.0f, 560.0f)), 230.0f * s, kGold);
        painter.Say("Level " + std::to_string(front.level), m.ToPixels(Vec2(540.0f, 780.0f)),
                    84.0f * s, Color(1.0f));
        // This rectangle is only what the player sees. The Play button that comes with the others
        // is skipped in the loop below, because its area is the whole window.
        const PixelRect play = m.ToPixels(PixelRect{Vec2(170.0f, 1300.0f), Vec2(910.0f, 1500.0f)});
        painter.RoundedRect(play, 100.0f * s, kFrontButton);
        painter.Caption(play, "Tap to play", 0.42f, Color(1.0f));
    }
    if (front.screen == FrontScreen::Settings || front.screen == FrontScreen::ConfirmReset) {
        const PixelRect panel = FrontPanelRect(front.screen, widthPx, heightPx);
        painter.RoundedRect(panel, 48.0f * s, kFrontPanel);
        const char* heading =
            front.screen == FrontScreen::Settings ? "Settings" : "Reset progress?";
        const float headingY = front.screen == FrontScreen::Settings ? 530.0f : 820.0f;
        painter.Say(heading, m.ToPixels(Vec2(540.0f, headingY)), 90.0f * s, Color(1.0f));
        if (front.screen == FrontScreen::ConfirmReset) {
            painter.Say("Your levels start again from level 1", m.ToPixels(Vec2(540.0f, 910.0f)),
                        40.0f * s, Color(0.85f, 0.88f, 1.0f, 1.0f), false);
        }
    }
    // The buttons come after the panel, which would otherwise cover them.
    for (const FrontButton& b : buttons) {
        switch (b.action) {
            case FrontAction::OpenSettings:
                DrawGear(painter, b.rect);
                break;
            case FrontAction::Play:
                break;  // the whole window; its caption is drawn above
            default: {
                // Only the three toggles can be off; for any other action this is false. Danger is
                // tested first when the colour is chosen.
                const bool off = (b.action == FrontAction::ToggleSound && !front.soundOn) ||
                                 (b.action == FrontAction::ToggleMusic && !front.musicOn) ||
                                 (b.action == FrontAction::ToggleVibration && !front.vibrationOn);
                const bool danger =
                    b.action == FrontAction::AskReset || b.action == FrontAction::ConfirmReset;
                painter.RoundedRect(b.rect, 36.0f * s,
                                    danger ? kFrontDanger
                                    : off  ? kFrontButtonOff
                                           : kFrontButton);
                painter.Caption(b.rect, b.text, 0.4f, Color(1.0f));
                break;
            }
        }
    }
}

// How long the goal shows at a level's start, and how long a hit flashes, in game seconds.
constexpr float kGoalSeconds = 4.0f;
constexpr float kHitFlashSeconds = 0.45f;

const Color kPipFull(1.0f, 0.27f, 0.3f, 1.0f);
const Color kPipEmpty(0.15f, 0.15f, 0.18f, 0.7f);
const Color kPausedShade(0.0f, 0.0f, 0.05f, 0.6f);
// The home marker's size, canvas units.
constexpr float kHomeMarkerSize = 84.0f;

// One world-space label as it will be drawn: its layout, and the extras a leader's count label
// carries beside it (the followers' "+N" to its right, the hit points under it).
struct PlacedWorldLabel {
    // Clip-space w, the distance in front of the camera. It orders the labels twice: nearest first
    // for stacking, farthest first for painting.
    float depth = 0.0f;
    int priority = 0;  // lower settles first: the player's count, other counts, then the rest
    TextLayout layout;
    // Points into the facts that Draw holds, so a placed label must not outlive them. Null for a
    // label that is not a leader's count.
    const LeaderFacts* leader = nullptr;
    TextLayout followers;
    // Zero means that no pips are drawn.
    float pipSize = 0.0f;
    Vec2 pipsCentre{0.0f};
    // Covers the label together with its followers and pips, so that the group is stacked and
    // moved as one.
    PixelRect box;
};

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    return PixelRect{glm::min(a.min, b.min), glm::max(a.max, b.max)};
}

PixelRect BoxOf(const TextLayout& l) {
    return PixelRect{l.min, l.max};
}

// A leader's hit points as a row of pips under its count: full ones red, lost ones dark. A hit
// (`flash` from 1 down to 0) whitens and swells them.
void DrawPips(Painter& painter, const LeaderFacts& leader, const Vec2& centre, float size,
              float flash) {
    const float step = size * 1.5f;
    const float grow = 1.0f + 0.35f * flash;
    for (int i = 0; i < leader.maxHealth; ++i) {
        // Slots are counted from the middle of the row: three pips sit at -1, 0 and 1, four at
        // -1.5, -0.5, 0.5 and 1.5. The row thus stays centred for any maximum, and a maximum of
        // zero draws nothing.
        const float slot = static_cast<float>(i) - static_cast<float>(leader.maxHealth - 1) * 0.5f;
        const Vec2 p = centre + Vec2(slot * step, 0.0f);
        // At the peak of a flash the colour goes 80% of the way to white, which leaves enough of
        // its own to tell full pips from lost ones.
        const Color fill =
            glm::mix(i < leader.health ? kPipFull : kPipEmpty, Color(1.0f), flash * 0.8f);
        // A larger dark disc under the pip leaves a rim that sets it off from the ground.
        painter.Disc(p, size * 0.62f * grow, Color(0.0f, 0.0f, 0.0f, 0.8f));
        painter.Disc(p, size * 0.48f * grow, fill);
    }
}

void ShiftLayout(TextLayout& l, const Vec2& by) {
    for (GlyphQuad& g : l.glyphs) {
        g.min += by;
        g.max += by;
        // The baseline has to move with the box. Glyph works out the slant from the distance
        // between them, so leaving it behind would push slanted letters sideways.
        g.baseline += by.y;
    }
    l.min += by;
    l.max += by;
}

}  // namespace

void HudRenderer::Draw(const engine::Scene& scene, const CameraView& camera, int widthPx,
                       int heightPx, const JoystickOverlay& joystick, bool paused) {
    // Reset before the early return, so a frame that draws nothing reports zeros and not the
    // counts of the frame before.
    stats_ = RenderStats{};
    if (atlasTexture_ == 0 || widthPx <= 0 || heightPx <= 0) {
        return;
    }
    batch_->Begin(widthPx, heightPx);
    batch_->SetTexture(atlasTexture_);
    Painter painter(*batch_, font_, stats_);
    const float w = static_cast<float>(widthPx);
    const float h = static_cast<float>(heightPx);
    const HudFacts facts = GatherHudFacts(scene);
    const float now = engine::Time::time();
    // Must come before anything that asks for levelStart_ or HitFlash, as it sets the start of a
    // new level and the moment of a hit. In the same way juice_ is updated before its scales and
    // bursts are read.
    Remember(facts, now);
    juice_.Update(facts, now);

    // World-space labels, under the canvas, stacked so that none covers another.
    std::vector<PlacedWorldLabel> world;
    auto addWorld = [&](const engine::Entity& e) {
        // Only labels standing in the world pass. Those with a RectTransform or under a canvas
        // belong to the canvas pass further down and would otherwise appear twice.
        if (!e.ActiveInHierarchy() || e.GetComponent<engine::RectTransform>() || UnderCanvas(e)) {
            return;
        }
        const glm::vec4 clip = camera.viewProjection * glm::vec4(e.Position(), 1.0f);
        // Points behind the camera or closer than the near plane are dropped. Past this test w is
        // positive, so the divisions below cannot divide by zero or mirror a point from behind
        // onto the screen.
        if (clip.w <= CameraView::kNear) {
            return;
        }
        std::vector<TextRun> runs;
        TextAlign align = TextAlign::Center;
        if (!LabelRuns(e, 1.0f, runs, align)) {
            return;
        }
        PlacedWorldLabel label;
        label.depth = clip.w;
        // Turns clip space into pixels with y down: x = 0, y = 0 lands in the window's middle, and
        // y = w lands on its top edge.
        const Vec2 pixel((clip.x / clip.w * 0.5f + 0.5f) * w, (0.5f - clip.y / clip.w * 0.5f) * h);
        // A leader's count pops when it changes.
        float pop = 1.0f;
        for (const LeaderFacts& l : facts.leaders) {
            if (l.countLabel == &e) {
                pop = juice_.CountScale(l.id, now);
            }
        }
        // The size in pixels shrinks with distance as the world does. With a vertical projection
        // term of 2, a window 1000 high and a depth of 10, one world unit covers 2 * 0.5 * 1000 /
        // 10 = 100 pixels. The pop only multiplies this, so the label's anchor does not move.
        const float pixelsPerUnit =
            pop * kWorldUnitsPerFontUnit * camera.projection[1][1] * 0.5f * h / clip.w;
        label.layout =
            font_.Layout(runs, pixelsPerUnit, TextBox{pixel, pixel, TextAlign::Center, false});
        label.box = BoxOf(label.layout);
        label.priority = 2;
        for (const LeaderFacts& l : facts.leaders) {
            if (l.countLabel == &e) {
                label.leader = &l;
                label.priority = l.player ? 0 : 1;
            }
        }
        // The extras are measured from the count's own text, so a count without glyphs gets none.
        if (label.leader != nullptr && !label.layout.glyphs.empty()) {
            const float textHeight = label.layout.Size().y;
            if (label.leader->followers > 0) {
                // The followers not yet armed, beside the count that leaves them out.
                TextRun run;
                run.text = "+" + std::to_string(label.leader->followers);
                run.color = label.leader->color;
                run.size = textHeight * 0.55f;
                run.bold = true;
                // With text 40 pixels high the followers' number is 22 pixels in size and stands
                // 4.8 pixels to the right of the count. It follows the count's pop, since both
                // come from the laid-out height.
                const Vec2 at(label.layout.max.x + textHeight * 0.12f,
                              label.layout.min.y + textHeight * 0.3f);
                label.followers =
                    font_.Layout({run}, 1.0f, TextBox{at, at, TextAlign::Left, false});
                label.box = Union(label.box, BoxOf(label.followers));
            }
            if (label.leader->maxHealth > 0) {
                // A fifth of the text height, but never under 4 pixels, so that distant leaders'
                // pips can still be counted.
                label.pipSize = std::max(4.0f, textHeight * 0.2f);
                const float rowWidth =
                    static_cast<float>(label.leader->maxHealth) * label.pipSize * 1.5f;
                // The row hangs below the text's lower edge and is centred on the label's anchor.
                // The 1.5 in the width matches the step between pips in DrawPips and has to change
                // with it.
                label.pipsCentre = Vec2(pixel.x, label.layout.max.y + label.pipSize * 0.9f);
                const Vec2 half(rowWidth * 0.5f, label.pipSize * 0.6f);
                label.box =
                    Union(label.box, PixelRect{label.pipsCentre - half, label.pipsCentre + half});
            }
        }
        // Tested once the box includes the extras, so a label stays while any part of the group is
        // in view. Labels wholly outside are dropped before stacking, where they would push
        // visible ones about.
        if (label.box.max.x < 0.0f || label.box.min.x > w || label.box.max.y < 0.0f ||
            label.box.min.y > h) {
            return;
        }
        world.push_back(std::move(label));
    };
    for (const engine::Ref<engine::RichLabel>& l : scene.FindObjectsOfType<engine::RichLabel>()) {
        addWorld(l->GetEntity());
    }
    for (const engine::Ref<engine::Label>& l : scene.FindObjectsOfType<engine::Label>()) {
        addWorld(l->GetEntity());
    }
    // StackUpward never moves its first box and raises later ones over earlier ones, so this order
    // decides who keeps their place: the player's count, then other counts, then the rest, nearer
    // ones first. The stable sort keeps equal labels in the order they were found, so they do not
    // swap through the sort itself.
    std::stable_sort(world.begin(), world.end(), [](const auto& a, const auto& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.depth < b.depth;
    });
    {
        std::vector<PixelRect> boxes;
        for (const PlacedWorldLabel& l : world) {
            boxes.push_back(l.box);
        }
        const std::vector<float> lift = StackUpward(boxes, 2.0f);
        for (size_t i = 0; i < world.size(); ++i) {
            // The lift is an upward distance and pixels count downward, hence the minus sign.
            // Layout, followers and pips take the same shift, so the group stays together.
            const Vec2 by(0.0f, -lift[i]);
            ShiftLayout(world[i].layout, by);
            ShiftLayout(world[i].followers, by);
            world[i].pipsCentre += by;
        }
    }
    // Farthest first, so that nearer labels draw over farther ones where they still touch.
    std::sort(world.begin(), world.end(),
              [](const auto& a, const auto& b) { return a.depth > b.depth; });
    // Under the title (and the settings opened from it) the arena shows bare.
    const bool title = front_ && BeforePlay(*front_);
    if (title) {
        // The list is emptied here, after the facts and effects have been updated, so these keep
        // running under the title.
        world.clear();
    }
    for (const PlacedWorldLabel& label : world) {
        painter.OutlinedText(label.layout);
        painter.OutlinedText(label.followers);
        if (label.leader != nullptr && label.pipSize > 0.0f) {
            DrawPips(painter, *label.leader, label.pipsCentre, label.pipSize,
                     HitFlash(label.leader->id, now));
        }
    }

    // The canvases, with a colour chip on each scoreboard row.
    const std::vector<engine::Canvas*> canvases = ActiveCanvases(scene);
    CanvasExtras extras;
    for (const auto& [row, colour] : facts.scoreboardRows) {
        extras.rowChips[row] = colour;
    }
    // An empty list stands in for the canvases while the title is up, so none of their widgets is
    // drawn.
    for (engine::Canvas* canvas : title ? std::vector<engine::Canvas*>{} : canvases) {
        const CanvasMapping mapping = MapCanvas(canvas, widthPx, heightPx);
        DrawCanvasEntity(painter, font_, canvas->GetEntity(), mapping, WidgetTransform{}, extras);
    }
    // Pieces that belong to no canvas, such as the goal banner and the pause text, borrow the
    // first canvas's mapping to scale with the rest. Without a canvas the mapping is asked for
    // with null.
    const CanvasMapping uiMapping =
        MapCanvas(canvases.empty() ? nullptr : canvases.front(), widthPx, heightPx);
    const float s = uiMapping.scale;

    // The goal at the level's start, once the help is out of the way; it pops in and fades.
    const bool playing = !facts.helpOpen && !facts.endPanelShown && !paused &&
                         (!front_ || front_->screen == FrontScreen::None);
    const bool goalShows = playing && !facts.levelEnded;
    std::vector<PixelRect> keepOut =
        PlayKeepOut(scene, front_ ? &*front_ : nullptr, widthPx, heightPx);
    const float sinceStart = now - levelStart_;
    // Level 0 shows no goal. The test for a negative time covers a clock that has gone back behind
    // the remembered start.
    if (goalShows && facts.level != 0 && sinceStart >= 0.0f && sinceStart < kGoalSeconds) {
        // Full until 0.6 seconds before the end, then down to 0: at 3.4 seconds it is still 1 and
        // at 3.7 it is 0.5.
        const float fade = std::clamp((kGoalSeconds - sinceStart) / 0.6f, 0.0f, 1.0f);
        const float pop = Pop(sinceStart / 0.4f).scale;
        const PixelRect banner =
            uiMapping.ToPixels(engine::UiRect{Vec2(100.0f, 560.0f), Vec2(980.0f, 800.0f)});
        const Vec2 c = banner.Centre();
        // The banner grows about its centre, and the text sizes and offsets below take the same
        // factor, so that the words stay inside while it pops.
        const Vec2 half = banner.Size() * 0.5f * pop;
        painter.RoundedRect(PixelRect{c - half, c + half}, 40.0f * s * pop,
                            Color(0.05f, 0.06f, 0.1f, 0.78f * fade));
        painter.Say(GoalText(facts.RivalNames()), c + Vec2(0.0f, -30.0f * s * pop), 76.0f * s * pop,
                    Color(1.0f, 0.92f, 0.3f, 1.0f), true, fade);
        painter.Say("Gather people, arm them at your base", c + Vec2(0.0f, 58.0f * s * pop),
                    40.0f * s * pop, Color(1.0f), false, fade);
        // The banner's full rectangle is kept clear, not the popping one, so the indicators do not
        // shift while it grows.
        keepOut.push_back(banner);
    }

    // Off-screen indicators at the window edge toward what they track, kept off the canvas's
    // furniture and off each other; none while a panel covers the level or the game is paused.
    if (playing) {
        for (const engine::Ref<engine::OffscreenIndicator>& ind :
             scene.FindObjectsOfType<engine::OffscreenIndicator>()) {
            const engine::IndicatorPanel* panel = ind->Panel();
            if (panel == nullptr || !panel->root || !panel->root->ActiveInHierarchy()) {
                continue;
            }
            const glm::vec4 clip =
                camera.viewProjection * glm::vec4(ind->Tracked().Position(), 1.0f);
            const bool partShown = panel->offScreen && panel->offScreen->ActiveInHierarchy();
            // The size used when the off-screen part has no RectTransform, in canvas units like an
            // authored size.
            Vec2 partSize(96.0f);
            if (partShown) {
                if (auto rect = panel->offScreen->GetComponent<engine::RectTransform>()) {
                    partSize = rect->WorldSize();
                }
            }
            const Vec2 halfPx = partShown ? partSize * s * 0.5f : Vec2(0.0f);
            std::vector<TextRun> textRuns;
            const bool hasText = panel->offScreenText && panel->offScreenText->IsActive() &&
                                 panel->offScreenText->GetEntity().ActiveInHierarchy();
            Vec2 textHalf(0.0f);
            if (hasText) {
                TextAlign align = TextAlign::Center;
                LabelRuns(panel->offScreenText->GetEntity(), 1.0f, textRuns, align);
                // Laid out once just to learn its size, since the place is not known yet. The same
                // runs are laid out again at the place found.
                textHalf = font_.Layout(textRuns, s, TextBox{}).Size() * 0.5f;
            }
            // The boxes placed here are added to keepOut, so indicators found earlier get first
            // choice of place. Without an arrow part a one-pixel half size stands in, so that the
            // text alone can still be placed.
            const std::optional<IndicatorLayout> placed =
                LayOutIndicator(clip, widthPx, heightPx, partShown ? halfPx : Vec2(1.0f), textHalf,
                                kIndicatorMargin * s, 4.0f * s, keepOut);
            // Nothing is drawn when the tracked point is on screen or when no free place was
            // found.
            if (!placed) {
                continue;
            }
            if (partShown) {
                const Vec2 at = placed->arrow;
                if (panel->arrow && panel->arrow->IsActive()) {
                    painter.Sprite(panel->arrow->Sprite(), PixelRect{at - halfPx, at + halfPx},
                                   panel->arrow->Color(), placed->direction);
                }
                if (panel->offScreenLabel && panel->offScreenLabel->IsActive() &&
                    panel->offScreenLabel->GetEntity().ActiveInHierarchy()) {
                    std::vector<TextRun> runs;
                    TextAlign align = TextAlign::Center;
                    LabelRuns(panel->offScreenLabel->GetEntity(), 1.0f, runs, align);
                    // This label is centred on the arrow itself, unlike offScreenText, which has
                    // its own place beside it.
                    painter.OutlinedText(
                        font_.Layout(runs, s, TextBox{at, at, TextAlign::Center, false}));
                }
            }
            if (hasText) {
                painter.OutlinedText(font_.Layout(
                    textRuns, s, TextBox{placed->text, placed->text, TextAlign::Center, false}));
            }
        }
        // Home: a marker in the player's colour toward the base while the base is off screen
        // (neither its centre nor a good part of its pad in view).
        auto inView = [&](const engine::Vec3& p) {
            const glm::vec4 clip = camera.viewProjection * glm::vec4(p, 1.0f);
            // PlaceIndicator gives a result only for a point outside the window. With no size and
            // no margin the limit is the window's edge itself.
            return !PlaceIndicator(clip, widthPx, heightPx, Vec2(0.0f), 0.0f).has_value();
        };
        bool homeInView = facts.home && inView(*facts.home);
        // Tries eight points on the ground, 45° apart, at 60% of the home radius, and stops at the
        // first one in view. A base whose centre is just past the edge thus gets no marker while
        // much of it still shows.
        for (int k = 0; facts.home && !homeInView && k < 8; ++k) {
            const float a = static_cast<float>(k) * kPi * 0.25f;
            homeInView = inView(*facts.home + engine::Vec3(std::cos(a), 0.0f, std::sin(a)) *
                                                  facts.homeRadius * 0.6f);
        }
        if (facts.home && !homeInView) {
            const glm::vec4 clip = camera.viewProjection * glm::vec4(*facts.home, 1.0f);
            const Vec2 half = Vec2(kHomeMarkerSize) * s * 0.5f;
            const float textSize = 36.0f * s;
            const Vec2 textHalf(font_.Measure("Home", textSize) * 0.5f, textSize * 0.5f);
            // Placed after the other indicators, so it gives way to them when space runs short. If
            // no place is left there is no marker in this frame.
            if (const std::optional<IndicatorLayout> placed =
                    LayOutIndicator(clip, widthPx, heightPx, half, textHalf, kIndicatorMargin * s,
                                    4.0f * s, keepOut)) {
                const Vec2 at = placed->arrow;
                painter.Disc(at, half.x, Color(1.0f, 1.0f, 1.0f, 0.9f));
                // The arrow's middle is at 0.78 of the disc's radius and it reaches 0.42 further,
                // so its tip stands at 1.2, outside the disc. The house painted next hides the
                // tail.
                painter.Arrow(at + placed->direction * half.x * 0.78f, half * 0.42f,
                              placed->direction, facts.homeColor);
                painter.House(PixelRect{at - half * 0.55f, at + half * 0.55f}, facts.homeColor);
                painter.Say("Home", placed->text, textSize, facts.homeColor);
            }
        }
    }

    // A hit on the player's leader reddens the window's edges for a moment.
    if (const LeaderFacts* player = facts.Player()) {
        const float flash = HitFlash(player->id, now);
        if (flash > 0.0f) {
            const float band = std::min(w, h) * 0.06f;
            const Color red(0.9f, 0.05f, 0.05f, 0.45f * flash);
            // The side bands run only between the top and bottom ones. Overlapping translucent
            // bands would make the corners darker.
            painter.Rect(PixelRect{Vec2(0.0f), Vec2(w, band)}, red);
            painter.Rect(PixelRect{Vec2(0.0f, h - band), Vec2(w, h)}, red);
            painter.Rect(PixelRect{Vec2(0.0f, band), Vec2(band, h - band)}, red);
            painter.Rect(PixelRect{Vec2(w - band, band), Vec2(w, h - band)}, red);
        }
    }

    // The floating joystick, over everything.
    if (joystick.visible && joystick.radius > 0.0f) {
        const float r = joystick.radius;
        painter.Disc(joystick.center, r, Color(1.0f, 1.0f, 1.0f, 0.12f));
        // The rim is 7% of the radius and at least 2 pixels wide: a radius of 100 gives 7 pixels.
        painter.Ring(joystick.center, r, r - std::max(2.0f, r * 0.07f),
                     Color(1.0f, 1.0f, 1.0f, 0.6f));
        painter.Disc(joystick.knob, r * 0.38f, Color(1.0f, 1.0f, 1.0f, 0.8f));
    }

    for (const CosmeticBurst& b : juice_.Bursts()) {
        // Only confetti is drawn here; other bursts in the list are passed over.
        if (b.confetti) {
            DrawConfetti(painter, now - b.start, b.count, w, h);
        }
    }
    if (front_) {
        // Painted after the canvases, joystick and confetti, so that an open screen and its shade
        // cover them.
        DrawFront(painter, *front_, widthPx, heightPx);
    }

    // The automatic pause says so, and how to go on.
    if (paused) {
        // The last thing painted, so the veil dims everything else, the front end included.
        painter.Rect(PixelRect{Vec2(0.0f), Vec2(w, h)}, kPausedShade);
        const Vec2 c = uiMapping.ToPixels(Vec2(540.0f, 1000.0f));
        painter.Say("Paused", c, 120.0f * s, Color(1.0f));
        painter.Say("Tap to resume", c + Vec2(0.0f, 130.0f * s), 56.0f * s, Color(1.0f));
    }

    glViewport(0, 0, widthPx, heightPx);
    // Order in the batch stands in for depth, and the depth values left by the world must not hide
    // the overlay.
    glDisable(GL_DEPTH_TEST);
    // The shapes are not all wound the same way: Rect's quads run clockwise on screen and the
    // flame's triangles do not. Culling would drop some of them.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Colour is blended by source alpha in the usual way, but alpha itself is added with a factor
    // of 1. Using the source alpha there too would square it and leave the target too transparent
    // under half-opaque shapes.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Counted before the flush, while the batch surely still holds its vertices.
    stats_.triangles = static_cast<int>(batch_->VertexCount() / 3);
    stats_.drawCalls = batch_->Flush();
    // Blending and depth writes are put back. The depth test and culling stay off, so a later pass
    // that needs them must turn them on itself.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void HudRenderer::Remember(const HudFacts& facts, float now) {
    // A new level restarts the goal's clock and forgets old hit points. Otherwise a leader with a
    // reused id and fewer points would flash as if it had been hit.
    if (facts.level != level_) {
        level_ = facts.level;
        levelStart_ = now;
        health_.clear();
    }
    for (const LeaderFacts& l : facts.leaders) {
        // Inserts only when the id is unknown. A leader seen for the first time starts with its
        // present points and a negative hit time, which means never hit.
        auto [it, fresh] = health_.try_emplace(l.id, Health{l.health, -1.0f});
        // Only a fall in points counts as a hit. A rise is just stored below, so that the next
        // fall is measured from the new value.
        if (!fresh && l.health < it->second.points) {
            it->second.hitAt = now;
        }
        it->second.points = l.health;
    }
}

float HudRenderer::HitFlash(uint64_t leader, float now) const {
    auto it = health_.find(leader);
    // Unknown leaders and those never hit give no flash.
    if (it == health_.end() || it->second.hitAt < 0.0f) {
        return 0.0f;
    }
    const float t = now - it->second.hitAt;
    // Falls in a straight line from 1 to 0: 0.15 seconds after a hit it is about 0.67. A time
    // before the hit gives 0 as well.
    return t >= 0.0f && t < kHitFlashSeconds ? 1.0f - t / kHitFlashSeconds : 0.0f;
}

namespace {

void DrawCanvasEntity(Painter& painter, const Font& font, engine::Entity& e,
                      const CanvasMapping& mapping, const WidgetTransform& parent,
                      const CanvasExtras& extras) {
    // Returning here hides the whole subtree. That is why the entity's own flag is enough for
    // children: a hidden parent is never walked past.
    if (!e.ActiveSelf() || !e.Exists()) {
        return;
    }
    WidgetTransform transform = parent;
    if (engine::Ref<engine::RectTransform> rect = e.GetComponent<engine::RectTransform>()) {
        const PixelRect laid = mapping.ToPixels(rect->WorldRect());
        const Effect effect = WidgetEffect(e);
        // The centre is first moved by the parent's transform, so the widget scales about the
        // place where it appears now. Children get the combined result, while an entity without a
        // RectTransform passes its parent's transform on unchanged.
        transform = parent.Then(parent.Apply(laid.Centre()), effect.scale, effect.alpha);
        const PixelRect r = transform.Apply(laid);
        auto faded = [&](Color c) {
            // Alpha is cut to 1 first, so that a fade takes effect at once even for colours
            // authored above it.
            c.w = std::min(c.w, 1.0f) * transform.alpha;
            return c;
        };
        if (engine::Ref<engine::Panel> panel = e.GetComponent<engine::Panel>();
            panel && panel->IsActive()) {
            // The panel is drawn over ShownRect and not r, so that a scoreboard covers only its
            // visible rows. The scaling still happens about the full rectangle's centre.
            painter.Rect(transform.Apply(mapping.ToPixels(ShownRect(e, *rect))),
                         faded(panel->Color()));
        }
        if (engine::Ref<engine::Image> image = e.GetComponent<engine::Image>();
            image && image->IsActive()) {
            painter.Sprite(image->Sprite(), r, faded(image->Color()));
        }
        std::vector<TextRun> runs;
        TextAlign align = TextAlign::Center;
        // The fade is already put into the runs here, so OutlinedText below is called without one.
        if (LabelRuns(e, transform.alpha, runs, align)) {
            PixelRect box = r;
            if (auto chip = extras.rowChips.find(&e); chip != extras.rowChips.end()) {
                // In a row 50 pixels high the chip is 31 pixels wide and the text starts about 42
                // pixels from the left. The white square under it is 2 pixels larger on each side,
                // which leaves a rim.
                const float side = r.Size().y * 0.62f;
                const Vec2 at(r.min.x + side * 0.5f, r.Centre().y);
                painter.RoundedRect(
                    PixelRect{at - Vec2(side * 0.5f + 2.0f), at + Vec2(side * 0.5f + 2.0f)},
                    side * 0.3f, faded(Color(1.0f, 1.0f, 1.0f, 0.9f)));
                painter.RoundedRect(PixelRect{at - Vec2(side * 0.5f), at + Vec2(side * 0.5f)},
                                    side * 0.25f, faded(chip->second));
                box.min.x += side * 1.35f;
            }
            // The text's scale includes the animation's, so letters grow with their rectangle.
            painter.OutlinedText(font.Layout(runs, mapping.scale * transform.scale,
                                             TextBox{box.min, box.max, align, true}));
        }
    }
    // Children come after their parent's own parts and so lie over them; among siblings the later
    // one is on top.
    for (engine::Entity* child : e.Children()) {
        if (child != nullptr) {
            DrawCanvasEntity(painter, font, *child, mapping, transform, extras);
        }
    }
}

}  // namespace

engine::Button* HudRenderer::ButtonAt(const engine::Scene& scene, engine::Vec2 pixel, int widthPx,
                                      int heightPx) const {
    return FindButtonAt(scene, pixel, widthPx, heightPx);
}

}  // namespace render
