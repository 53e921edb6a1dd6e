#pragma once
// A material: a named run-wide asset (not a script) giving the colour that mesh renderers draw
// with. Materials outlive scenes and are shared: changing a material's colour recolours every
// renderer that uses it. Colour channels are 0..1; an alpha of 1 or more draws fully opaque.
#include <string>

#include "engine/core/Math.h"

namespace engine {

class Material {
public:
    Material() = default;
    Material(std::string name, const engine::Color& color) : name(std::move(name)), color(color) {}

    std::string name;
    engine::Color color{1.0f, 1.0f, 1.0f, 1.0f};

    const std::string& Name() const { return name; }
    engine::Color Color() const { return color; }
    void SetColor(const engine::Color& c) { color = c; }
};

}  // namespace engine
