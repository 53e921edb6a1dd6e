#include "game/core/TeamInfoes.h"

#include "engine/anim/Material.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/JsonParse.h"
#include "engine/scene/TypeRegistry.h"
#include "game/core/TeamMaster.h"
#include "game/registry.h"

namespace game {

void TeamInfoes::SetTeamManager(const engine::Ref<TeamMaster>& _manager) {
    // A claim by a leader that still exists stands; one by a destroyed leader counts as none.
    if (teamManager) {
        return;
    }
    teamManager = _manager;
}

void TeamInfoes::OnUnload() {
    teamManager = engine::Ref<TeamMaster>();
}

void RegisterGameAssetKinds(engine::AssetStore& assets) {
    engine::RegisterRecord<TeamInfoes>("TeamInfoes")
        .Field("team", &TeamInfoes::team)
        .Field("teamMaterial", &TeamInfoes::teamMaterial)
        .Field("teamColor", &TeamInfoes::teamColor);

    // teams/NAME.json: {"team": "Red", "teamMaterial": {"asset": "materials/Red"},
    //                   "teamColor": [r, g, b, a]}
    engine::AssetStore* store = &assets;
    assets.RegisterKind<TeamInfoes>(
        "teams", ".json",
        [store](const std::string& path, const std::string& content, std::string& err) {
            engine::Json j;
            if (!engine::ParseJson(content, j, err)) {
                return std::unique_ptr<TeamInfoes>();
            }
            if (!j.is_object()) {
                err =
                    "expected a JSON object {\"team\": ..., \"teamMaterial\": ..., "
                    "\"teamColor\": ...}";
                return std::unique_ptr<TeamInfoes>();
            }
            if (!j.contains("team")) {
                err = "/team: missing (the team this asset stands for)";
                return std::unique_ptr<TeamInfoes>();
            }
            auto info = std::make_unique<TeamInfoes>();
            info->SetName(path.substr(path.rfind('/') + 1));
            engine::LoadContext lc;
            lc.file = path;
            lc.assets = store;
            engine::ReadContext c{lc, "", nullptr};
            if (!engine::FieldCodec<TeamInfoes>::Read(j, *info, c)) {
                err = lc.errorPath + ": " + lc.errorReason;
                return std::unique_ptr<TeamInfoes>();
            }
            // The team colour is copied into the shared material here, once, when the asset is
            // loaded; the game itself only ever reads the material's colour.
            if (info->teamMaterial != nullptr && j.contains("teamColor")) {
                info->teamMaterial->SetColor(info->teamColor);
            }
            return info;
        },
        [](TeamInfoes& info) { info.OnUnload(); });
}

}  // namespace game
