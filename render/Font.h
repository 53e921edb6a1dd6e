#pragma once
// A TrueType font baked into one single-channel atlas, and text laid out with it, with no GL: the
// HUD pass uploads Atlas() once as a texture and turns Layout()'s glyph quads into vertices. The
// atlas holds printable ASCII and Latin-1 at two pixel sizes (a small one for counts and rows,
// a large one for titles), each glyph scaled from the nearer bake; its last rows are opaque, so
// plain shapes drawn with WhiteUv() share the texture, and the draw call, with the text.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace render {

// A piece of text in one style. `size` is in the label's font-size units (canvas units for the
// canvas; Layout's `pixelsPerUnit` turns them into pixels).
struct TextRun {
    std::string text;  // UTF-8
    engine::Color color{1.0f};
    float size = 48.0f;
    bool bold = false;
    bool italic = false;
};

enum class TextAlign { Left, Center, Right };

// Where a text goes: a box in pixels (origin top left) it is aligned in horizontally and centred
// in vertically, and whether lines wrap at spaces to the box's width.
struct TextBox {
    engine::Vec2 min{0.0f};
    engine::Vec2 max{0.0f};
    TextAlign align = TextAlign::Center;
    bool wrap = false;
};

// One glyph to draw: a rectangle of the atlas onto a rectangle of pixels.
struct GlyphQuad {
    engine::Vec2 min{0.0f};  // pixels, top left
    engine::Vec2 max{0.0f};
    engine::Vec2 uvMin{0.0f};
    engine::Vec2 uvMax{0.0f};
    engine::Color color{1.0f};
    float baseline = 0.0f;  // the line's baseline, pixels
    float skew = 0.0f;      // italic: x shift per pixel above the baseline
    float embolden = 0.0f;  // bold: drawn a second time this many pixels to the right
};

struct TextLayout {
    std::vector<GlyphQuad> glyphs;
    engine::Vec2 min{0.0f};  // the laid-out lines' box, pixels
    engine::Vec2 max{0.0f};
    int lines = 0;

    engine::Vec2 Size() const { return max - min; }
};

class Font {
public:
    static constexpr int kAtlasWidth = 1024;
    static constexpr int kAtlasHeight = 1024;
    // Pixel heights baked; a glyph is drawn from the smallest bake at least 80% of its size (the
    // largest one past that).
    static constexpr std::array<float, 2> kBakeSizes{36.0f, 96.0f};

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads and bakes the font. A missing, unreadable or broken file fails with `error` saying
    // what was wrong, and the font stays as it was.
    bool Load(const std::filesystem::path& file, std::string& error);
    bool LoadFromMemory(std::vector<uint8_t> bytes, const std::string& name, std::string& error);
    bool Loaded() const { return data_ != nullptr; }

    // One byte per texel, kAtlasWidth × kAtlasHeight, row 0 at the top.
    const std::vector<uint8_t>& Atlas() const { return atlas_; }
    // Texture coordinates of an opaque texel.
    engine::Vec2 WhiteUv() const { return whiteUv_; }

    // Lays the runs out in `box`; sizes times `pixelsPerUnit` are pixel heights (ascent to
    // descent). Empty when the font is not loaded. Characters the atlas lacks draw as '?'.
    TextLayout Layout(const std::vector<TextRun>& runs, float pixelsPerUnit,
                      const TextBox& box) const;
    // The width in pixels of plain text at a pixel height (the widest line of several).
    float Measure(std::string_view utf8, float pixelHeight) const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
    std::vector<uint8_t> atlas_;
    engine::Vec2 whiteUv_{0.0f};
};

// The code points of UTF-8 text. A malformed sequence gives U+FFFD for its first byte and goes on.
std::vector<char32_t> DecodeUtf8(std::string_view utf8);

}  // namespace render
