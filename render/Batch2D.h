#pragma once
// The HUD's vertex batch: every triangle of a frame's 2D pass (rectangles, shapes, glyphs) goes
// into one growing vertex array, and Flush draws it with one call per run of one texture, so the
// number of draw calls does not grow with the number of labels or shapes. Positions are window
// pixels (origin top left); each vertex samples the single-channel texture as coverage and
// multiplies it with its colour. OpenGL ES 3.0 (a vertex array object and one buffer, refilled
// each frame).
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "render/GlProgram.h"

namespace render {

struct Vertex2D {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    uint8_t rgba[4] = {255, 255, 255, 255};
};

// A colour with each channel clamped to 0..1 (so an alpha of 1 or more is opaque), as bytes.
void PackColor(const engine::Color& color, uint8_t out[4]);

class Batch2D {
public:
    Batch2D();
    ~Batch2D();
    Batch2D(const Batch2D&) = delete;
    Batch2D& operator=(const Batch2D&) = delete;

    // Compiles the shader and makes the buffers; the GL context must be current.
    bool Init(std::string& error);
    bool Ready() const { return program_.Id() != 0; }

    // Starts a frame for a target of that size; drops whatever was queued.
    void Begin(int widthPx, int heightPx);
    // The texture for the triangles that follow; a change starts a new draw.
    void SetTexture(GLuint texture);
    void Triangle(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c);
    // a, b, c, d around the quad.
    void Quad(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c, const Vertex2D& d);
    // Uploads and draws everything queued; returns the draw calls made.
    int Flush();

    size_t VertexCount() const { return vertices_.size(); }

private:
    struct Segment {
        GLuint texture = 0;
        size_t first = 0;
        size_t count = 0;
    };

    std::vector<Vertex2D> vertices_;
    std::vector<Segment> segments_;
    GLuint texture_ = 0;
    GlProgram program_;
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    GLint viewportLocation_ = -1;
    GLint textureLocation_ = -1;
    size_t capacity_ = 0;
    int width_ = 1;
    int height_ = 1;
};

}  // namespace render
