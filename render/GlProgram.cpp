/*
 * Turns a vertex and a fragment source into one linked GL program and owns its handle. Build
 * compiles each stage through Compile, links the two and, when a step fails, puts the driver's log
 * into the caller's error. The handle is 0 whenever no linked program is held, and Release,
 * Uniform and the destructor rely on that. A GL context must be current while building and while
 * releasing a held program.
 */
#include "render/GlProgram.h"

#include <vector>

namespace render {
namespace {

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the closing NUL and is 0 without a log; at least one byte keeps the
    // buffer a valid empty string.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

GLuint Compile(GLenum stage, const char* source, const std::string& what, std::string& error) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        error = what + ": glCreateShader failed (no current GL context?)";
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = what + " does not compile: " + ShaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram::~GlProgram() {
    Release();
}

bool GlProgram::Build(const std::string& name, const char* vertexSource, const char* fragmentSource,
                      std::string& error) {
    // The earlier program goes first, so a failed rebuild leaves the object empty rather than
    // holding the old program.
    Release();
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, name + " vertex shader", error);
    if (vs == 0) {
        return false;
    }
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, name + " fragment shader", error);
    if (fs == 0) {
        glDeleteShader(vs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Both shaders are still attached, so this only marks them; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program_, static_cast<GLsizei>(text.size()), nullptr, text.data());
        error = name + " program does not link: " + std::string(text.data());
        Release();
        return false;
    }
    return true;
}

// Zeroing the handle makes a repeated call do nothing, so Build and the destructor can call this
// at any time.
void GlProgram::Release() {
    if (program_ != 0) {
        glDeleteProgram(program_);
        program_ = 0;
    }
}

GLint GlProgram::Uniform(const char* name) const {
    return program_ != 0 ? glGetUniformLocation(program_, name) : -1;
}

}  // namespace render
