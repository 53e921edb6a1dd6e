# The browser and node build with Debian's emscripten (the web preset; docs/web.md).
#
# Debian's header-only libraries live in /usr/include, which the web build may not search: that
# folder holds the host's C library headers, which would shadow emscripten's own. scripts/web
# links the libraries' folders into one include folder of their own (build/web-include) and the
# targets below, named like the packages' CMake targets, point there instead.
set(THRONG_WEB_INCLUDE "${PROJECT_SOURCE_DIR}/build/web-include" CACHE PATH
    "Folder with glm/, nlohmann/, fmt/, CLI/ and stb/ for the web build (made by scripts/web)")
foreach(header glm/glm.hpp nlohmann/json.hpp fmt/format-inl.h CLI/CLI.hpp stb/stb_truetype.h)
  if(NOT EXISTS "${THRONG_WEB_INCLUDE}/${header}")
    message(FATAL_ERROR "web build: ${THRONG_WEB_INCLUDE}/${header} is missing; "
                        "run scripts/web build, which makes that folder")
  endif()
endforeach()

# Imported targets: their include folder is a system one, so the libraries' own warnings stay
# out of ours.
foreach(lib glm::glm nlohmann_json::nlohmann_json fmt::fmt CLI11::CLI11)
  add_library(${lib} INTERFACE IMPORTED)
  set_target_properties(${lib} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${THRONG_WEB_INCLUDE}")
endforeach()
# Debian's libfmt is a compiled host library; the web build uses fmt as a header-only library.
set_property(TARGET fmt::fmt PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
set(THRONG_STB_INCLUDE_DIR "${THRONG_WEB_INCLUDE}")

# Standard headers that emscripten's libc++ 13 lacks or has under another name: web/compat holds
# small stand-ins, searched before the toolchain's own headers.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/web/compat)

# The engine reports bad data with exceptions: emscripten turns them off unless asked, at
# compile time and at link time alike.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# emcc's HTML minifier crashes on this toolchain; pages are shipped as written.
add_link_options(-sMINIFY_HTML=0)


# The coroutine names that web/compat/coroutine brings into std still live in std::experimental,
# which clang 14 reports at every co_await as deprecated; the machinery is the same one.
add_compile_options(-Wno-deprecated-experimental-coroutine)
