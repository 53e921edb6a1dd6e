#pragma once
// The live scoreboard: one row per team leader with its name and crowd size in its team's
// colour. Every updateDelay seconds it drops the rows of destroyed leaders, ranks the rest by
// armed members (largest first, ties in registration order), slides each row to the slot of its
// rank, hides rows without a slot and crowns the leading leader.
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Script.h"
#include "engine/routine/Routine.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/ScoreBoardElement.h"

namespace game {

class TeamMaster;

class ScoreboardManager : public engine::Script {
public:
    float updateDelay = 0.5f;
    // Slot i is where the row of rank i goes.
    std::vector<engine::Ref<engine::RectTransform>> alignmentDefault;
    // The rows in authored order.
    std::vector<ScoreBoardElement> scoreboardElements;
    // The leaders in registration order, taken at onBegin.
    std::vector<engine::Ref<TeamMaster>> teamMasters;

    // Binds the rows to the registered leaders and runs the first pass at once.
    void onBegin() override;

private:
    void SetScoreBoardElements();
    engine::Routine UpdateScoreBoardRoutine();
    void CheckTeamMasters();
    void RearrangedList();
    void MovePositionTween(engine::RectTransform& row, const engine::RectTransform& slot);
};

}  // namespace game
