/*
 * Takes a snapshot of the match for the HUD by walking the scene's scripts. GatherHudFacts first
 * reads the panels and gates, then builds one entry per active leader, and only then visits the
 * followers, because each follower is counted on a leader entry that must already exist. The
 * leader pass also finds the player's team, which the search for the home tower needs. The
 * snapshot holds plain pointers to label entities that it does not own, so it should be used while
 * those entities live.
 */
#include "render/HudFacts.h"

#include <algorithm>

#include "engine/anim/Material.h"
#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/ui/RichLabel.h"
#include "game/arena/Multiplier.h"
#include "game/arena/Tower.h"
#include "game/core/GameManager.h"
#include "game/core/HeadsUpText.h"
#include "game/core/ISoldier.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterStateController.h"
#include "game/hud/HelpPanel.h"
#include "game/hud/ScoreboardManager.h"
#include "game/hud/UIManager.h"
#include "game/player/PlayerManager.h"

namespace render {
namespace {

// White stands for no team. The team's material, when it has one, wins over teamColor, and alpha
// is forced to 1 so the HUD gets an opaque colour either way.
engine::Color TeamColor(const game::TeamInfoes* team) {
    if (team == nullptr) {
        return engine::Color(1.0f);
    }
    engine::Color c = team->TeamMaterial() ? team->TeamMaterial()->Color() : team->teamColor;
    c.w = 1.0f;
    return c;
}

bool Shows(const engine::Ref<engine::Entity>& e) {
    return e && e->ActiveInHierarchy();
}

// Text of nothing but whitespace gives an empty string. For " Ann\n" the first kept index is 1 and
// the last is 3, so 3 - 1 + 1 = 3 characters are copied.
std::string Trimmed(const std::string& s) {
    const char* space = " \t\r\n";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

// The result points into `leaders`, so it holds only until that vector changes or goes away; null
// means no active leader is the player.
const LeaderFacts* HudFacts::Player() const {
    for (const LeaderFacts& l : leaders) {
        if (l.player) {
            return &l;
        }
    }
    return nullptr;
}

// A leader without an ISoldier component keeps health 0 from GatherHudFacts and is therefore left
// out here as well.
std::vector<std::string> HudFacts::RivalNames() const {
    std::vector<std::string> names;
    for (const LeaderFacts& l : leaders) {
        if (!l.player && l.health > 0) {
            if (std::string name = Trimmed(l.name); !name.empty()) {
                names.push_back(std::move(name));
            }
        }
    }
    return names;
}

std::string GoalText(const std::vector<std::string>& rivalNames) {
    if (rivalNames.empty()) {
        return "Defeat your rivals";
    }
    std::string text = "Defeat " + rivalNames.front();
    for (size_t i = 1; i < rivalNames.size(); ++i) {
        // Only the last name gets " and ": with three names, i = 1 adds ", B" and i = 2 adds " and
        // C".
        text += (i + 1 == rivalNames.size() ? " and " : ", ") + rivalNames[i];
    }
    return text;
}

HudFacts GatherHudFacts(const engine::Scene& scene) {
    HudFacts facts;
    const engine::Ref<game::UIManager>& ui = game::UIManager::instance;
    if (ui) {
        facts.level = ui->GetEntity().InstanceId();
        facts.wonPanelShown = Shows(ui->levelCompletePanel);
        // Either outcome counts as an end panel, so wonPanelShown is what tells a win from a loss.
        facts.endPanelShown = facts.wonPanelShown || Shows(ui->levelFailedPanel);
    }
    for (const engine::Ref<game::Multiplier>& gate : scene.FindObjectsOfType<game::Multiplier>()) {
        if (gate && gate->GetEntity().ActiveInHierarchy()) {
            facts.gates.push_back(GateFacts{gate->GetEntity().InstanceId(),
                                            gate->GetEntity().Position(), gate->IsTaken()});
        }
    }
    facts.helpOpen = game::HelpPanelOpen();
    const engine::Ref<game::GameManager>& match = game::GameManager::Instance();
    const int startHealth = match ? match->teamMastersHealth : 0;
    facts.levelEnded = match && match->LevelEnded();

    const game::TeamInfoes* playerTeam = nullptr;
    for (const engine::Ref<game::TeamMaster>& master :
         game::Utility::GetMasters(engine::Ref<game::TeamMaster>())) {
        if (!master || !master->GetEntity().ActiveInHierarchy()) {
            continue;
        }
        LeaderFacts l;
        const engine::Entity& e = master->GetEntity();
        l.id = e.InstanceId();
        l.position = e.Position();
        l.color = TeamColor(master->TeamInfo());
        l.name = master->myName;
        l.player = static_cast<bool>(master->GetComponent<game::PlayerManager>());
        if (engine::Ref<game::ISoldier> soldier = master->GetComponent<game::ISoldier>()) {
            l.health = soldier->MyHealth();
        }
        // Never below the current health, so a health bar's fraction stays at 1 or less: a start
        // of 3 with 5 hit points now gives 5. Without a match the start is 0 and the current
        // health is used.
        l.maxHealth = std::max(startHealth, l.health);
        for (const engine::Ref<engine::Entity>& member : master->CharacterList()) {
            // Empty references in the list are skipped, so this can be smaller than the list's
            // size.
            l.members += member ? 1 : 0;
        }
        if (const engine::Ref<game::HeadsUpText>& text = master->TextManager();
            text && text->textMesh) {
            l.countLabel = &text->textMesh->GetEntity();
        }
        if (l.player) {
            playerTeam = master->TeamInfo();
        }
        facts.leaders.push_back(std::move(l));
    }

    for (const engine::Ref<game::CharacterStateController>& c :
         scene.FindObjectsOfType<game::CharacterStateController>()) {
        if (!c->IsFollower() || !c->GetEntity().ActiveInHierarchy()) {
            continue;
        }
        facts.followers.push_back(
            FollowerFacts{c->GetEntity().Position(), TeamColor(c->TeamInfo())});
        // A follower with no team or no master is still listed, in its team's colour or white, but
        // raises no leader's count.
        const game::TeamMaster* master =
            c->TeamInfo() != nullptr ? c->TeamInfo()->TeamManager().Get() : nullptr;
        for (LeaderFacts& l : facts.leaders) {
            if (master != nullptr && l.id == master->GetEntity().InstanceId()) {
                ++l.followers;
            }
        }
    }

    for (const engine::Ref<game::ScoreboardManager>& board :
         scene.FindObjectsOfType<game::ScoreboardManager>()) {
        for (const game::ScoreBoardElement& row : board->scoreboardElements) {
            if (row.textMesh && row.master) {
                facts.scoreboardRows.emplace_back(&row.textMesh->GetEntity(),
                                                  TeamColor(row.master->TeamInfo()));
            }
        }
    }

    if (playerTeam != nullptr) {
        for (const engine::Ref<game::Tower>& tower : scene.FindObjectsOfType<game::Tower>()) {
            // The first active tower of the player's team becomes the home and ends the search;
            // without one, `home` stays unset.
            if (tower->TeamInfo() == playerTeam && tower->GetEntity().ActiveInHierarchy()) {
                facts.home = tower->GetEntity().Position();
                if (auto volume = tower->GetComponent<engine::SphereCollider>()) {
                    facts.homeRadius = volume->WorldRadius();
                }
                facts.homeColor = TeamColor(playerTeam);
                break;
            }
        }
    }
    return facts;
}

}  // namespace render
