// What the desktop window decides before it shows: multisampling only on a GPU, since a software
// rasteriser pays for every sample on the CPU.
#include <gtest/gtest.h>

#include "render/Window.h"

namespace {

struct RendererCase {
    const char* renderer;  // as GL_RENDERER reads
    bool software;
};

TEST(WindowTest, SoftwareRasterisersAreToldApartFromGpus) {
    const RendererCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
        {"Mali-G78", false},
        {"Adreno (TM) 650", false},
        {"AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const RendererCase& c : cases) {
        EXPECT_EQ(render::Window::IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
    }
}

}  // namespace
