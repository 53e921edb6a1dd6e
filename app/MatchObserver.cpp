/*
 * Keeps a roster of the team leaders met during a level and turns it into reports and JSON.
 * Observe copies each registered leader's name, team and position into seen_, so Teams can still
 * describe a leader that has gone; for one still present, Teams adds the current counts and state.
 * BeginLevel empties the roster and has to run before a level's first Observe, or the previous
 * level's teams stay in the reports. PanelShown and the JSON builders do not use the roster.
 */
#include "app/MatchObserver.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Entity.h"
#include "engine/core/Scene.h"
#include "game/combat/IDecisionLoop.h"
#include "game/core/ISoldier.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/core/Teams.h"
#include "game/core/Utility.h"
#include "game/crowd/CharacterStateController.h"
#include "game/hud/UIManager.h"

namespace app {

namespace {

// Widening to double before rounding keeps the JSON numbers short: 1.2345678f becomes 1.235, where
// the widened float alone would print a long binary tail.
double Rounded(float v) {
    return std::round(static_cast<double>(v) * 1000.0) / 1000.0;
}

bool Showing(const engine::Ref<engine::Entity>& panel) {
    return panel && panel->ActiveInHierarchy();
}

}  // namespace

const char* LevelResultName(LevelResult result) {
    switch (result) {
        case LevelResult::Won:
            return "won";
        case LevelResult::Lost:
            return "lost";
        case LevelResult::Timeout:
            return "timeout";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "timeout";
}

void MatchObserver::BeginLevel() {
    seen_.clear();
}

void MatchObserver::Observe() {
    for (const engine::Ref<game::TeamMaster>& master :
         game::Utility::GetMasters(engine::Ref<game::TeamMaster>())) {
        // Leaders are matched by reference, not by name, so two leaders with the same name keep
        // separate entries.
        auto known = std::find_if(seen_.begin(), seen_.end(),
                                  [&](const Seen& s) { return s.master == master; });
        if (known == seen_.end()) {
            seen_.push_back(Seen{master, {}, {}, {}});
            // push_back can reallocate the vector and invalidate iterators, so the new last
            // element is looked up afresh.
            known = std::prev(seen_.end());
        }
        // The name and the team may be settled after registration (a rival names itself at its
        // first frame), so they are read again while the leader lives.
        known->name = master->myName;
        known->team = master->TeamInfo() ? game::TeamsName(master->TeamInfo()->team) : "";
        // The last position stored here is what Teams reports once the leader is gone.
        known->position = master->GetEntity().Position();
    }
}

std::vector<TeamReport> MatchObserver::Teams(const engine::Scene& scene) const {
    // Followers: recruited characters of a team that still carry the neutral tag (arming
    // retags them), counted by team asset.
    std::map<const game::TeamInfoes*, int> followers;
    for (const engine::Ref<game::CharacterStateController>& c :
         scene.FindObjectsOfType<game::CharacterStateController>()) {
        if (c->IsFollower()) {
            ++followers[c->TeamInfo()];
        }
    }
    const std::vector<engine::Ref<game::TeamMaster>> registered =
        game::Utility::GetMasters(engine::Ref<game::TeamMaster>());

    std::vector<TeamReport> teams;
    for (const Seen& s : seen_) {
        TeamReport r;
        r.name = s.name;
        r.team = s.team;
        r.position = s.position;
        const game::TeamMaster* master = s.master.Get();
        // A leader counts as present only while its reference holds and it is still registered.
        // Otherwise the report keeps its defaults: no members, no followers, not alive and no
        // decision state.
        if (s.master &&
            std::find(registered.begin(), registered.end(), s.master) != registered.end()) {
            r.position = master->GetEntity().Position();
            for (const engine::Ref<engine::Entity>& member : master->CharacterList()) {
                // Empty references in the list are not counted: five entries with two empty ones
                // give 3.
                r.members += member ? 1 : 0;
            }
            if (master->TeamInfo() != nullptr) {
                auto f = followers.find(master->TeamInfo());
                r.followers = f == followers.end() ? 0 : f->second;
            }
            engine::Ref<game::ISoldier> soldier = master->GetComponent<game::ISoldier>();
            // A registered leader without a soldier component counts as alive.
            r.alive = !soldier || soldier->IsAlive();
            if (engine::Ref<game::IDecisionLoop> loop =
                    master->GetComponent<game::IDecisionLoop>()) {
                r.aiState = game::AIStateName(loop->DecisionState());
            }
        }
        teams.push_back(std::move(r));
    }
    return teams;
}

std::optional<LevelResult> MatchObserver::PanelShown() {
    const engine::Ref<game::UIManager>& ui = game::UIManager::instance;
    if (!ui) {
        return std::nullopt;
    }
    // The complete panel is tested first, so a level with both panels showing reports Won.
    if (Showing(ui->levelCompletePanel)) {
        return LevelResult::Won;
    }
    if (Showing(ui->levelFailedPanel)) {
        return LevelResult::Lost;
    }
    return std::nullopt;
}

nlohmann::ordered_json MatchObserver::TeamJson(const TeamReport& team, bool detail) {
    nlohmann::ordered_json j{{"name", team.name}, {"team", team.team}};
    if (detail) {
        j["position"] = {Rounded(team.position.x), Rounded(team.position.y),
                         Rounded(team.position.z)};
    }
    j["members"] = team.members;
    j["followers"] = team.followers;
    j["alive"] = team.alive;
    if (detail) {
        // Both branches are wrapped in the JSON type because a conditional expression needs one
        // common type.
        j["aiState"] =
            team.aiState ? nlohmann::ordered_json(*team.aiState) : nlohmann::ordered_json(nullptr);
    }
    return j;
}

nlohmann::ordered_json MatchObserver::LevelJson(const LevelReport& level) {
    nlohmann::ordered_json teams = nlohmann::ordered_json::array();
    for (const TeamReport& t : level.teams) {
        // Level reports use the short team form, without position and decision state.
        teams.push_back(TeamJson(t, false));
    }
    return {{"level", level.level},           {"scene", level.scene},
            {"buildIndex", level.buildIndex}, {"result", LevelResultName(level.result)},
            {"seconds", level.seconds},       {"teams", teams}};
}

}  // namespace app
