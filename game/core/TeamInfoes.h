#pragma once
// A team asset (assets/teams/NAME.json): which team it is, the material its recruited members
// wear, and the leader that has claimed it. Every member of a team holds the same asset, and the
// asset points back to its leader. Assets outlive scenes, so the claim may still name the
// destroyed leader of an earlier level; that claim counts as none.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/core/Teams.h"

namespace engine {
class AssetStore;
class Material;
}  // namespace engine

namespace game {

class TeamMaster;

class TeamInfoes {
public:
    Teams team = Teams::Red;
    engine::Material* teamMaterial = nullptr;
    // Copied into teamMaterial's colour when the asset is loaded; the game reads the material.
    engine::Color teamColor{1.0f, 1.0f, 1.0f, 1.0f};

    engine::Material* TeamMaterial() const { return teamMaterial; }
    const engine::Ref<TeamMaster>& TeamManager() const { return teamManager; }

    // Claims the asset for `_manager` unless a leader that still exists holds it already.
    void SetTeamManager(const engine::Ref<TeamMaster>& _manager);
    // The asset's own name, its file stem ("Red"): the tag of its team's armed members.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Asset unload: the claim ends with it.
    void OnUnload();

private:
    // Run time only, never stored with the asset.
    engine::Ref<TeamMaster> teamManager;
    std::string name_;
};

}  // namespace game
