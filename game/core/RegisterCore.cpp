// Registers the core scripts (match state, registries, teams and leaders, level flow) with the
// scene loader.
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/RichLabel.h"
#include "game/core/GameManager.h"
#include "game/core/HeadsUpText.h"
#include "game/core/PreloadLevel.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/core/Teams.h"
#include "game/crowd/CircleFormationManager.h"
#include "game/registry.h"

// The list of entities fired at reads, writes and copies as the plain list of its entries.
namespace engine {
// Reads and writes a ShotList through the codec of a plain vector, so its holes and its index
// never reach the data. The specialization stands before RegisterCoreTypes because C++ wants it
// declared ahead of any use that would instantiate the general template.
template <>
struct FieldCodec<game::ShotList> {
    static bool Read(const Json& j, game::ShotList& out, const ReadContext& c) {
        std::vector<game::ShotList::Entry> entries;
        // Parsed into a local list first, so that a failed read leaves `out` as it was.
        if (!FieldCodec<std::vector<game::ShotList::Entry>>::Read(j, entries, c)) {
            return false;
        }
        out = entries;
        return true;
    }
    // Entries() skips holes: four slots with one taken out are written as three entries.
    static Json Write(const game::ShotList& v, const WriteContext& w) {
        return FieldCodec<std::vector<game::ShotList::Entry>>::Write(v.Entries(), w);
    }
};
template <>
struct FieldCopy<game::ShotList> {
    // Carries over the entries alone, with `map` applied by the vector's copy. The index is keyed
    // by the targets' tokens, so it cannot be taken from the source list; the assignment builds it
    // from the copied references.
    static void Copy(const game::ShotList& from, game::ShotList& to, const CopyMap& map) {
        std::vector<game::ShotList::Entry> entries;
        FieldCopy<std::vector<game::ShotList::Entry>>::Copy(from.Entries(), entries, map);
        to = entries;
    }
};
}  // namespace engine

namespace game {

// The strings are the names that types and fields are registered under, each field tied to a
// member pointer. Renaming a C++ member therefore leaves its registered name alone, and the other
// way round.
void RegisterCoreTypes() {
    RegisterSharedEnums();
    engine::TypeRegistry& r = engine::TypeRegistry::Instance();
    r.Register<GameManager>("GameManager")
        .Field("bulletSpawnParent", &GameManager::bulletSpawnParent)
        .Field("shootedTargets", &GameManager::shootedTargets, engine::kRuntime)
        .Field("collectablesHealth", &GameManager::collectablesHealth, engine::kPositive)
        .Field("teamMastersHealth", &GameManager::teamMastersHealth, engine::kPositive);
    r.Register<PreloadLevel>("PreloadLevel");
    // Teams and leaders.
    r.Register<TeamMaster>("TeamMaster")
        .Field("crownObject", &TeamMaster::crownObject)
        .Field("currentState", &TeamMaster::currentState, engine::kRuntime)
        .Field("myName", &TeamMaster::myName)
        .Field("teamInfo", &TeamMaster::teamInfo)
        .Field("characterList", &TeamMaster::characterList, engine::kRuntime)
        .Field("formationManager", &TeamMaster::formationManager, engine::kRuntime)
        .Field("textManager", &TeamMaster::textManager, engine::kRuntime);
    r.Register<HeadsUpText>("HeadsUpText").Field("textMesh", &HeadsUpText::textMesh);
}

}  // namespace game
