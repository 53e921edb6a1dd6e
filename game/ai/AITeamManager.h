#pragma once
// A rival leader's team script: a team leader that, at creation, shows only the model of its own
// team colour, takes a random bot name from the text resource "botNames" at its first frame,
// and refreshes the count on its off-screen indicator whenever its member list changes.
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Ref.h"
#include "game/core/TeamMaster.h"

namespace game {

class AI_IndicatorManager;

class AITeamManager : public TeamMaster {
public:
    // The text resource the bot names are drawn from, and the separator between two names.
    static constexpr const char* kBotNamesResource = "text/botNames";
    static constexpr char kBotNameSeparator = ',';

    // The team leader's formation lookup, then the model choice, then the indicator lookup.
    void onCreate() override;
    // The team leader's asset claim and count label, then the bot name.
    void onBegin() override;

    // The team leader's versions, then the indicator's count refresh.
    int AddNewTeamMember(const engine::Ref<engine::Entity>& _newMemeber) override;
    void RemoveFromTeam(const engine::Ref<engine::Entity>& _member) override;
    // The index form is the team leader's own and leaves the indicator alone.
    using TeamMaster::RemoveFromTeam;

    // Fields after the team leader's, in declaration order; public for the loader.
    // The alternative models (child entities), one named after each team ("Red", ...).
    std::vector<engine::Ref<engine::Entity>> teamCharacters;
    // On the leader's entity or its nearest parent that has one.
    engine::Ref<AI_IndicatorManager> indicatorManager;

private:
    // Activates the models named exactly after the team, deactivates every other one.
    void ChooseModel();
    // myName = a random piece of the bot-name text; kept as it is when the text cannot be read.
    void SetRandomName();
    void NotifyIndicator();
};

}  // namespace game
