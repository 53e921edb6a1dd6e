#pragma once
// One row of the scoreboard: its rectangle (shown, hidden and moved), the leader it stands for
// and its label.
#include "engine/core/Ref.h"
#include "engine/ui/Label.h"
#include "engine/ui/RectTransform.h"
#include "game/core/TeamMaster.h"

namespace game {

struct ScoreBoardElement {
    engine::Ref<engine::RectTransform> scoreboardTransform;
    engine::Ref<TeamMaster> master;
    engine::Ref<engine::Label> textMesh;

    const engine::Ref<TeamMaster>& Master() const { return master; }
    void SetMaster(const engine::Ref<TeamMaster>& value) { master = value; }
    const engine::Ref<engine::RectTransform>& ScoreboardTransform() const {
        return scoreboardTransform;
    }
    const engine::Ref<engine::Label>& TextMesh() const { return textMesh; }
    void SetTextMesh(const engine::Ref<engine::Label>& value) { textMesh = value; }
};

}  // namespace game
