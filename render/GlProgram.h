#pragma once
// A linked GLSL ES program made from a vertex and a fragment shader's sources, with the
// compiler's or the linker's log in the error when either fails.
#include <GLES3/gl3.h>

#include <string>

namespace render {

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles and links; `name` says which program in the error. Needs a current GL context.
    bool Build(const std::string& name, const char* vertexSource, const char* fragmentSource,
               std::string& error);
    void Release();

    GLuint Id() const { return program_; }
    // -1 (which GL ignores) for a uniform the program lacks or the compiler dropped.
    GLint Uniform(const char* name) const;

private:
    GLuint program_ = 0;
};

}  // namespace render
