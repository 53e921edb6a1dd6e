/*
 * Adds a model, a random name and member-count notices to TeamMaster. Each override runs the base
 * version first and then its own step: creation picks the model and finds the indicator, the start
 * draws the name, and a member added or removed is passed on to the indicator. A missing team
 * asset or name list is logged and changes nothing.
 */
#include "game/ai/AITeamManager.h"

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"
#include "engine/core/Random.h"
#include "game/ai/AI_IndicatorManager.h"
#include "game/core/TeamInfoes.h"
#include "game/core/Teams.h"

namespace game {

namespace {

// The pieces of a bot-name text split at every separator: nothing trimmed, empty pieces kept,
// so an empty text gives one empty name.
std::vector<std::string> SplitBotNames(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        // With ';' as separator, "A;;B" is cut at 1 and 2 into "A", "" and "B". The text after the
        // last separator is always added, so the result has at least one piece.
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

void AITeamManager::onCreate() {
    TeamMaster::onCreate();
    ChooseModel();
    indicatorManager = GetComponentInParent<AI_IndicatorManager>();
}

void AITeamManager::onBegin() {
    TeamMaster::onBegin();
    SetRandomName();
}

int AITeamManager::AddNewTeamMember(const engine::Ref<engine::Entity>& _newMemeber) {
    int index = TeamMaster::AddNewTeamMember(_newMemeber);
    NotifyIndicator();
    return index;
}

void AITeamManager::RemoveFromTeam(const engine::Ref<engine::Entity>& _member) {
    TeamMaster::RemoveFromTeam(_member);
    NotifyIndicator();
}

void AITeamManager::NotifyIndicator() {
    // Null until onCreate has looked it up, so a member added before then gives no notice.
    if (indicatorManager) {
        indicatorManager->PeopleCountChanged();
    }
}

void AITeamManager::ChooseModel() {
    if (teamInfo == nullptr) {
        // Without a team there is no colour to pick: the models stay as authored.
        engine::Log::Error("AITeamManager on \"" + GetEntity().Path() +
                           "\" has no team asset; its models are left as authored");
        return;
    }
    const std::string name = TeamsName(teamInfo->team);
    for (const engine::Ref<engine::Entity>& model : teamCharacters) {
        if (model) {
            // The match is by exact name; if no model carries the team's name, all of them end up
            // inactive.
            model->SetActive(model->Name() == name);
        }
    }
}

void AITeamManager::SetRandomName() {
    std::string error;
    const engine::TextAsset* names =
        engine::Engine::Current().Assets().Get<engine::TextAsset>(kBotNamesResource, error);
    if (names == nullptr) {
        engine::Log::Error("AITeamManager on " + engine::Quote(GetEntity().Path(), 256) +
                           " cannot load the bot names (" + kBotNamesResource + "): " + error +
                           "; keeping the name " + engine::Quote(myName));
        return;
    }
    std::vector<std::string> pieces = SplitBotNames(names->text, kBotNameSeparator);
    // The index is used unchecked, so this relies on Range leaving out its upper bound: three
    // pieces must give 0, 1 or 2.
    int index = engine::Random::Range(0, static_cast<int>(pieces.size()));
    myName = pieces[static_cast<size_t>(index)];
}

}  // namespace game
