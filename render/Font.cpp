/*
 * Bakes a TrueType font into a single-channel bitmap at two pixel heights and lays styled text out
 * as textured rectangles. Loading checks the file's table directory, hands the bytes to
 * stb_truetype, packs the glyphs, and only then replaces what the font held. Layout decodes each
 * run into code points, maps them to baked glyphs, measures, breaks lines and finally places
 * quads. A single numbering of characters ties it together: the packed rectangles, glyph indices
 * and advances are all looked up by the index AtlasIndex gives. Layout returns an empty result
 * until a load has succeeded.
 */
#include "render/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/FileRead.h"
#include "engine/core/Quote.h"

// The implementations are compiled here, file-local, so no other user of stb in the program can
// clash with them.
#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace render {
namespace {

// Printable ASCII, then Latin-1's printable half.
constexpr int kAsciiFirst = 32;
constexpr int kAsciiCount = 95;
constexpr int kLatinFirst = 160;
constexpr int kLatinCount = 96;
// 95 + 96 = 191 slots per bake. Code points 127 to 159 are control codes and get no slot.
constexpr int kGlyphCount = kAsciiCount + kLatinCount;
// Rows at the bottom of the atlas kept opaque for plain shapes, under an empty band that keeps
// the glyphs' smaller mipmap levels from bleeding into them.
constexpr int kWhiteRows = 4;
constexpr int kWhiteGap = 16;
// Empty texels the packer leaves between neighbouring glyphs, so that filtering one does not pick
// up the next.
constexpr int kPadding = 2;
// Bold is drawn twice, this fraction of the pixel height apart, and advances that much more.
constexpr float kEmbolden = 1.0f / 24.0f;
// A point 10 pixels above the baseline moves 2 pixels to the right.
constexpr float kItalicSkew = 0.2f;
constexpr float kLineSpacing = 1.15f;

// Index of a code point in the baked set; -1 when it is not there.
int AtlasIndex(char32_t cp) {
    // 'A' (65) gives 33; U+00E9 (233) lies in the second range and gives 95 + 233 - 160 = 168.
    if (cp >= kAsciiFirst && cp < kAsciiFirst + kAsciiCount) {
        return static_cast<int>(cp) - kAsciiFirst;
    }
    if (cp >= kLatinFirst && cp < kLatinFirst + kLatinCount) {
        return kAsciiCount + static_cast<int>(cp) - kLatinFirst;
    }
    return -1;
}

}  // namespace

// What a loaded font keeps. `info` holds a pointer into `bytes`, so the buffer must stay alive and
// unresized for as long as `info` is used.
struct Font::Data {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    int ascent = 0;
    int descent = 0;
    // By bake first, then by atlas index: ASCII in slots 0 to 94, Latin-1 from 95.
    std::array<std::array<stbtt_packedchar, kGlyphCount>, kBakeSizes.size()> packed{};
    // stb_truetype's own glyph numbers, needed for metrics and kerning; 0 is the font's
    // missing-glyph shape.
    std::array<int, kGlyphCount> glyphIndex{};
    std::array<int, kGlyphCount> advance{};  // font units

    // Font units to pixels. The descent is normally negative, so the difference is the full
    // height: with ascent 1500 and descent -500, 40 pixels give 40 / 2000 = 0.02.
    float Scale(float px) const { return px / static_cast<float>(ascent - descent); }
    // Relies on kBakeSizes being in ascending order. 40 px needs at least 32 and takes the 36
    // bake; 50 px needs 40 and takes the 96 one; 200 px needs 160, which no bake reaches, and
    // falls back to the last.
    size_t BakeFor(float px) const {
        for (size_t b = 0; b < kBakeSizes.size(); ++b) {
            if (kBakeSizes[b] >= px * 0.8f) {
                return b;
            }
        }
        return kBakeSizes.size() - 1;
    }
};

// Defined here, as is the destructor, because the unique_ptr needs Data to be a complete type and
// the header only declares it.
Font::Font() = default;
Font::~Font() = default;

bool Font::Load(const std::filesystem::path& file, std::string& error) {
    std::string text;
    std::string why;
    if (!engine::ReadRegularFile(file, engine::kFontFileLimit, text, why)) {
        error = "font " + engine::Quote(file.string(), 256) + ": " + why;
        return false;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return LoadFromMemory(std::move(bytes), file.string(), error);
}

// Everything is built in the local `data` and `atlas` and moved into the members at the very end,
// so any early return leaves the previous font untouched.
bool Font::LoadFromMemory(std::vector<uint8_t> bytes, const std::string& name, std::string& error) {
    auto data = std::make_unique<Data>();
    // Must come before stbtt_InitFont, which keeps the buffer's address. Moving the unique_ptr
    // later does not move the Data it owns, so that address stays good.
    data->bytes = std::move(bytes);
    // stb_truetype trusts the tables it reads; check the header and the table directory fit in
    // the file before handing it over.
    const size_t n = data->bytes.size();
    const uint8_t* b = data->bytes.data();
    if (n < 12) {
        error = "font " + engine::Quote(name, 256) + " is too short to be a TrueType file";
        return false;
    }
    // The header is 12 bytes with a big-endian table count at bytes 4 and 5, followed by 16-byte
    // records: 17 tables need 12 + 17 * 16 = 284 bytes.
    const size_t tables = (static_cast<size_t>(b[4]) << 8) | b[5];
    if (12 + tables * 16 > n) {
        error = "font " + engine::Quote(name, 256) + " has a truncated table directory";
        return false;
    }
    for (size_t t = 0; t < tables; ++t) {
        const uint8_t* rec = b + 12 + t * 16;
        // The top byte is widened before its shift; as a plain int, a byte of 128 or more shifted
        // by 24 would reach the sign bit.
        const size_t offset =
            (static_cast<size_t>(rec[8]) << 24) | (rec[9] << 16) | (rec[10] << 8) | rec[11];
        const size_t length =
            (static_cast<size_t>(rec[12]) << 24) | (rec[13] << 16) | (rec[14] << 8) | rec[15];
        // Compared by subtraction so that offset + length cannot overflow. With n = 1000, offset
        // 900 and length 200, 200 > 100 rejects the table.
        if (offset > n || length > n - offset) {
            error = "font " + engine::Quote(name, 256) + " has a table past the end of the file";
            return false;
        }
    }
    // The first font must start at byte 0, because that is where the directory was checked above.
    // A collection, whose fonts start further in, is refused here.
    if (stbtt_GetFontOffsetForIndex(b, 0) != 0 || !stbtt_InitFont(&data->info, b, 0)) {
        error =
            "font " + engine::Quote(name, 256) + " is not a TrueType font stb_truetype can read";
        return false;
    }
    int lineGap = 0;
    stbtt_GetFontVMetrics(&data->info, &data->ascent, &data->descent, &lineGap);
    // Scale divides by this difference, so it has to be positive.
    if (data->ascent - data->descent <= 0) {
        error = "font " + engine::Quote(name, 256) + " has no vertical extent";
        return false;
    }
    for (int i = 0; i < kGlyphCount; ++i) {
        // The inverse of AtlasIndex: i = 95 gives 160.
        const int cp = i < kAsciiCount ? kAsciiFirst + i : kLatinFirst + (i - kAsciiCount);
        data->glyphIndex[static_cast<size_t>(i)] = stbtt_FindGlyphIndex(&data->info, cp);
        int advance = 0;
        int bearing = 0;
        stbtt_GetGlyphHMetrics(&data->info, data->glyphIndex[static_cast<size_t>(i)], &advance,
                               &bearing);
        data->advance[static_cast<size_t>(i)] = advance;
    }

    // 1024 - 4 - 16 = 1004 rows are open to the packer, which keeps it out of the gap and the
    // opaque rows.
    const int packHeight = kAtlasHeight - kWhiteRows - kWhiteGap;
    std::vector<uint8_t> atlas(static_cast<size_t>(kAtlasWidth) * kAtlasHeight, 0);
    stbtt_pack_context pack;
    if (!stbtt_PackBegin(&pack, atlas.data(), kAtlasWidth, packHeight, kAtlasWidth, kPadding,
                         nullptr)) {
        error = "font " + engine::Quote(name, 256) + ": cannot start packing the atlas";
        return false;
    }
    bool packed = true;
    // Both bakes go through one packing context, so they share the atlas without overlapping. The
    // loop stops at the first bake that does not fit.
    for (size_t s = 0; s < kBakeSizes.size() && packed; ++s) {
        stbtt_pack_range ranges[2] = {};
        // A positive font_size means ascent-to-descent height to stb_truetype, the same measure
        // Scale uses, so baked shapes and computed advances agree.
        ranges[0].font_size = kBakeSizes[s];
        ranges[0].first_unicode_codepoint_in_range = kAsciiFirst;
        ranges[0].num_chars = kAsciiCount;
        ranges[0].chardata_for_range = data->packed[s].data();
        ranges[1].font_size = kBakeSizes[s];
        ranges[1].first_unicode_codepoint_in_range = kLatinFirst;
        ranges[1].num_chars = kLatinCount;
        // The Latin-1 half starts right after the ASCII one, as AtlasIndex expects.
        ranges[1].chardata_for_range = data->packed[s].data() + kAsciiCount;
        packed = stbtt_PackFontRanges(&pack, data->bytes.data(), 0, ranges, 2) != 0;
    }
    // Frees the packer's working memory, so it runs before the failure check and covers both
    // outcomes.
    stbtt_PackEnd(&pack);
    if (!packed) {
        error = "font " + engine::Quote(name, 256) + ": its glyphs do not fit the atlas";
        return false;
    }
    const int whiteTop = kAtlasHeight - kWhiteRows;
    std::fill(atlas.begin() + static_cast<std::ptrdiff_t>(whiteTop) * kAtlasWidth, atlas.end(),
              uint8_t{255});

    data_ = std::move(data);
    atlas_ = std::move(atlas);
    // The middle of the opaque band: (1020 + 2) / 1024 down. Two opaque rows lie on either side,
    // so a filtered sample still reads full.
    whiteUv_ = engine::Vec2(0.5f, (static_cast<float>(whiteTop) + kWhiteRows * 0.5f) /
                                      static_cast<float>(kAtlasHeight));
    return true;
}

std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    // Each code point uses up at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        // The lead byte's high bits tell how many continuation bytes follow, and its low bits
        // start the value. C3 A9 starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A continuation byte with no lead before it, or a byte from F8 up, which starts no
            // sequence.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // False when the text ends inside the sequence, which also keeps the loop below from
        // reading past the end.
        bool ok = i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (d & 0x3F);
            }
        }
        // Overlong forms and surrogates are malformed too.
        static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is refused. Only one byte
        // is skipped, and the 80 left over then gives a second U+FFFD.
        if (!ok || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

namespace {

// One character to lay out. `run` points into the caller's vector, so an Item must not outlive the
// Layout call.
struct Item {
    char32_t cp = 0;
    int index = -1;  // atlas index; -1 for line breaks
    const TextRun* run = nullptr;
    float px = 0.0f;
};

// A half-open range of items. The newline or space that ended the line belongs to no line.
struct Line {
    size_t begin = 0;
    size_t end = 0;
    float width = 0.0f;
    float px = 0.0f;
};

}  // namespace

TextLayout Font::Layout(const std::vector<TextRun>& runs, float pixelsPerUnit,
                        const TextBox& box) const {
    TextLayout out;
    if (!data_) {
        return out;
    }
    const Data& d = *data_;
    const int question = AtlasIndex(U'?');
    std::vector<Item> items;
    float firstPx = 0.0f;
    for (const TextRun& run : runs) {
        const float px = run.size * pixelsPerUnit;
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // sizes.
        if (!(px > 0.0f) || !std::isfinite(px)) {
            continue;
        }
        // Set even by a run with no text, so an empty label still lays out as one empty line of
        // that height.
        if (firstPx == 0.0f) {
            firstPx = px;
        }
        for (char32_t cp : DecodeUtf8(run.text)) {
            if (cp == U'\r') {
                continue;
            }
            // A tab is as wide as one space and can be wrapped at like one.
            if (cp == U'\t') {
                cp = U' ';
            }
            Item item{cp, -1, &run, px};
            if (cp != U'\n') {
                item.index = AtlasIndex(cp);
                if (item.index < 0) {
                    item.index = question;
                }
            }
            items.push_back(item);
        }
    }
    if (firstPx == 0.0f) {
        return out;
    }

    // Each item's advance and its kerning with the item before it, and running sums of both, so
    // a stretch of the text measures in constant time.
    const size_t n = items.size();
    std::vector<float> advance(n, 0.0f);
    std::vector<float> kern(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        if (it.index < 0) {
            continue;
        }
        const float scale = d.Scale(it.px);
        advance[i] = static_cast<float>(d.advance[static_cast<size_t>(it.index)]) * scale;
        // At 48 pixels a bold glyph advances 2 pixels more, room for its second drawing.
        if (it.run->bold) {
            advance[i] += it.px * kEmbolden;
        }
        // Nothing is kerned across a line break. Across two runs the pair is scaled by the later
        // item's size.
        if (i > 0 && items[i - 1].index >= 0) {
            kern[i] = static_cast<float>(stbtt_GetGlyphKernAdvance(
                          &d.info, d.glyphIndex[static_cast<size_t>(items[i - 1].index)],
                          d.glyphIndex[static_cast<size_t>(it.index)])) *
                      scale;
        }
    }
    std::vector<float> advanceSum(n + 1, 0.0f);
    std::vector<float> kernSum(n + 1, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        advanceSum[i + 1] = advanceSum[i] + advance[i];
        kernSum[i + 1] = kernSum[i] + kern[i];
    }
    // The width of items [a, b): the kerning into the first one belongs to the previous line.
    auto measure = [&](size_t a, size_t b) {
        // Besides empty ranges, this covers a equal to the item count, where a + 1 would index
        // past the sums.
        if (b <= a) {
            return 0.0f;
        }
        return advanceSum[b] - advanceSum[a] + kernSum[b] - kernSum[a + 1];
    };

    // Lines: hard breaks at '\n', and with wrapping a break at the last space that keeps the line
    // inside the box.
    const float maxWidth = box.max.x - box.min.x;
    std::vector<Line> lines;
    size_t start = 0;
    size_t lastSpace = SIZE_MAX;
    // A line is as tall as its largest item. An empty one keeps 0 here and gets its height further
    // down.
    auto close = [&](size_t begin, size_t end) {
        Line line{begin, end, measure(begin, end), 0.0f};
        for (size_t i = begin; i < end; ++i) {
            line.px = std::max(line.px, items[i].px);
        }
        lines.push_back(line);
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].cp == U'\n') {
            close(start, i);
            start = i + 1;
            lastSpace = SIZE_MAX;
            continue;
        }
        if (box.wrap && i > start && measure(start, i + 1) > maxWidth) {
            // A single word wider than the box stays whole and overflows it.
            if (lastSpace != SIZE_MAX && lastSpace > start) {
                close(start, lastSpace);
                // The space broken at is dropped, so the next line starts with the word after it.
                start = lastSpace + 1;
            }
            lastSpace = SIZE_MAX;
            for (size_t k = start; k < i; ++k) {
                if (items[k].cp == U' ') {
                    lastSpace = k;
                }
            }
        }
        if (items[i].cp == U' ') {
            lastSpace = i;
        }
    }
    // Runs even with no items left, so text ending in a newline gets a last empty line.
    close(start, items.size());

    float blockHeight = 0.0f;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (lines[l].px == 0.0f) {
            // Empty lines take the height of the line above, or of the first usable run. Going
            // forwards lets several in a row inherit it.
            lines[l].px = l > 0 ? lines[l - 1].px : firstPx;
        }
        // Spacing counts between lines but not after the last: three 40-pixel lines take 46 + 46 +
        // 40 = 132.
        blockHeight += l + 1 < lines.size() ? lines[l].px * kLineSpacing : lines[l].px;
    }
    const float centreY = (box.min.y + box.max.y) * 0.5f;
    float top = centreY - blockHeight * 0.5f;
    out.min = engine::Vec2(std::numeric_limits<float>::max(), top);
    out.max = engine::Vec2(std::numeric_limits<float>::lowest(), top + blockHeight);
    out.lines = static_cast<int>(lines.size());
    for (const Line& line : lines) {
        float x = box.min.x;
        if (box.align == TextAlign::Center) {
            // A line wider than the box sticks out equally on both sides: width 120 in a box from
            // 0 to 100 starts at -10.
            x = (box.min.x + box.max.x - line.width) * 0.5f;
        } else if (box.align == TextAlign::Right) {
            x = box.max.x - line.width;
        }
        out.min.x = std::min(out.min.x, x);
        out.max.x = std::max(out.max.x, x + line.width);
        // One baseline per line, set by its tallest size, so smaller runs sit on it too.
        const float baseline = top + static_cast<float>(d.ascent) * d.Scale(line.px);
        float pen = x;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Item& it = items[i];
            // The first item's kerning is left out, as it was when the line was measured;
            // otherwise alignment would be off by it.
            if (i > line.begin) {
                pen += kern[i];
            }
            if (it.cp != U' ') {
                const size_t bake = d.BakeFor(it.px);
                const stbtt_packedchar& pc = d.packed[bake][static_cast<size_t>(it.index)];
                // 48 pixels drawn from the 96 bake halves the baked offsets.
                const float k = it.px / kBakeSizes[bake];
                GlyphQuad q;
                q.min = engine::Vec2(pen + pc.xoff * k, baseline + pc.yoff * k);
                q.max = engine::Vec2(pen + pc.xoff2 * k, baseline + pc.yoff2 * k);
                q.uvMin = engine::Vec2(static_cast<float>(pc.x0) / kAtlasWidth,
                                       static_cast<float>(pc.y0) / kAtlasHeight);
                q.uvMax = engine::Vec2(static_cast<float>(pc.x1) / kAtlasWidth,
                                       static_cast<float>(pc.y1) / kAtlasHeight);
                q.color = it.run->color;
                q.baseline = baseline;
                q.skew = it.run->italic ? kItalicSkew : 0.0f;
                q.embolden = it.run->bold ? it.px * kEmbolden : 0.0f;
                if (q.max.x > q.min.x && q.max.y > q.min.y) {
                    out.glyphs.push_back(q);
                }
            }
            pen += advance[i];
        }
        top += line.px * kLineSpacing;
    }
    if (out.min.x > out.max.x) {
        out.min.x = out.max.x = (box.min.x + box.max.x) * 0.5f;
    }
    return out;
}

float Font::Measure(std::string_view utf8, float pixelHeight) const {
    TextRun run;
    run.text = std::string(utf8);
    run.size = pixelHeight;
    // One unit per pixel and no wrapping, so only newlines break the text and the box's zero size
    // does not matter.
    return Layout({run}, 1.0f, TextBox{}).Size().x;
}

}  // namespace render
