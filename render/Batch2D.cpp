/*
 * Collects coloured, textured triangles in memory and draws them in one upload. After a successful
 * Init, a frame runs Begin, then SetTexture and Triangle or Quad in any mix, then Flush. Triangles
 * are drawn in the order they were queued, so later ones land on top. Blending and depth state are
 * not touched here, so the caller's settings apply.
 */
#include "render/Batch2D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace render {
namespace {

const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uViewport;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec2 ndc = vec2(aPosition.x / uViewport.x * 2.0 - 1.0, 1.0 - aPosition.y / uViewport.y * 2.0);
    gl_Position = vec4(ndc, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor.rgb, vColor.a * texture(uTexture, vUv).r);
}
)";

}  // namespace

// A channel that is NaN or infinite becomes 0, even positive infinity, so a broken alpha is
// transparent. Otherwise the value is rounded: 0.5 gives 127.5, stored as 128.
void PackColor(const engine::Color& color, uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) {
        const float c = std::isfinite(color[i]) ? std::clamp(color[i], 0.0f, 1.0f) : 0.0f;
        out[i] = static_cast<uint8_t>(std::lround(c * 255.0f));
    }
}

Batch2D::Batch2D() = default;

Batch2D::~Batch2D() {
    // Only a batch that made GL objects touches GL (its context is current while the renderer
    // lives).
    if (program_.Id() != 0) {
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
    }
}

bool Batch2D::Init(std::string& error) {
    if (program_.Id() != 0) {
        return true;
    }
    if (!program_.Build("HUD", kVertexShader, kFragmentShader, error)) {
        return false;
    }
    viewportLocation_ = program_.Uniform("uViewport");
    textureLocation_ = program_.Uniform("uTexture");

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // The buffer must be bound before the attribute pointers are set, because each pointer records
    // the buffer bound at that moment. The vertex array then keeps the whole layout for Flush.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex2D));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex2D, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex2D, u)));
    glEnableVertexAttribArray(2);
    // Normalised bytes reach the shader as 0..1, so 255 arrives as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex2D, rgba)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void Batch2D::Begin(int widthPx, int heightPx) {
    vertices_.clear();
    segments_.clear();
    texture_ = 0;
    // At least 1, because the vertex shader divides by the viewport size.
    width_ = std::max(widthPx, 1);
    height_ = std::max(heightPx, 1);
}

void Batch2D::SetTexture(GLuint texture) {
    texture_ = texture;
}

void Batch2D::Triangle(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c) {
    // A segment opens only when a triangle arrives, so setting a texture and queuing nothing costs
    // no draw. Three triangles with textures A, B, A make three segments starting at vertices 0, 3
    // and 6; runs of the same texture are not merged across another one, which would change the
    // drawing order.
    if (segments_.empty() || segments_.back().texture != texture_) {
        segments_.push_back(Segment{texture_, vertices_.size(), 0});
    }
    vertices_.push_back(a);
    vertices_.push_back(b);
    vertices_.push_back(c);
    segments_.back().count += 3;
}

void Batch2D::Quad(const Vertex2D& a, const Vertex2D& b, const Vertex2D& c, const Vertex2D& d) {
    // Split along the diagonal a-c, so the corners must follow the outline; each quad queues six
    // vertices.
    Triangle(a, b, c);
    Triangle(a, c, d);
}

int Batch2D::Flush() {
    // Without a built program the queue is still dropped, so it cannot pile up over frames.
    if (program_.Id() == 0 || vertices_.empty()) {
        vertices_.clear();
        segments_.clear();
        return 0;
    }
    glUseProgram(program_.Id());
    glUniform2f(viewportLocation_, static_cast<float>(width_), static_cast<float>(height_));
    glUniform1i(textureLocation_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const size_t bytes = vertices_.size() * sizeof(Vertex2D);
    // A vertex takes 20 bytes: 6000 of them need 120000 and raise the capacity to 180000, while
    // 1000 of them settle at the 65536 minimum. The capacity does not shrink.
    if (bytes > capacity_) {
        // Grows by half again, so a busy frame does not change the buffer's size every frame.
        capacity_ = std::max(bytes + bytes / 2, size_t{64 * 1024});
    }
    // A fresh store each frame, so the upload does not wait for last frame's draw to finish.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
    int calls = 0;
    for (const Segment& s : segments_) {
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(s.first), static_cast<GLsizei>(s.count));
        ++calls;
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vertices_.clear();
    segments_.clear();
    return calls;
}

}  // namespace render
