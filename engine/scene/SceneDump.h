#pragma once
// Writes a running scene out as one JSON document in the scene format (docs/scene-format.md,
// "Dumps"): the entity tree in scene order, each entity with a unique id, its header and every
// registered script with its registered fields; references are written as those ids.
#include "engine/scene/TypeRegistry.h"

namespace engine {

class Scene;

// Options of a dump; the defaults are what `throng run --dump` writes.
struct SceneDumpOptions {
    // Also the state of the running game: fields registered with kRuntime, each entity's
    // "worldPosition", and unregistered scripts by their C++ type name. Without it the dump is
    // a scene file the loader reads back.
    bool includeRuntime = true;
};

// The whole scene as one JSON document in the scene format ({"name": ..., "entities": [...]}).
// The same scene state gives the same document (and the same bytes from dump()).
Json DumpScene(const Scene& scene, const SceneDumpOptions& options = {});

}  // namespace engine
