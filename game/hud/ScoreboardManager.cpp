/*
 * Ranks the teams on a repeating timer and moves their rows to match. onBegin collects the leaders
 * and binds one to each row, then starts a routine that alternates cleanup and ranking. Rows and
 * leaders are separate lists after binding, so each is cleaned on its own. Ranking reads every
 * row's leader without a null check and therefore depends on the cleanup just before it.
 */
#include "game/hud/ScoreboardManager.h"

#include <string>

#include "engine/anim/Material.h"
#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/routine/Tween.h"
#include "game/core/TeamInfoes.h"
#include "game/core/TeamMaster.h"
#include "game/core/Utility.h"

namespace game {

namespace {
// Needs a row with a living leader, which CheckTeamMasters ensures before each ranking.
int MemberCount(const ScoreBoardElement& row) {
    return static_cast<int>(row.master->CharacterList().size());
}
}  // namespace

void ScoreboardManager::onBegin() {
    teamMasters = Utility::GetMasters(engine::Ref<TeamMaster>());
    SetScoreBoardElements();
    StartRoutine(UpdateScoreBoardRoutine());
}

void ScoreboardManager::SetScoreBoardElements() {
    // The canvas holds a row for every team; rows left without a leader are dropped at the
    // first pass. A leader without a row is ranked but never shown: the scene lacks rows.
    if (scoreboardElements.size() < teamMasters.size()) {
        engine::Log::Warning("ScoreboardManager on '" + GetEntity().Name() +
                             "': " + std::to_string(scoreboardElements.size()) + " rows for " +
                             std::to_string(teamMasters.size()) + " leaders");
    }
    for (size_t k = 0; k < scoreboardElements.size() && k < teamMasters.size(); ++k) {
        ScoreBoardElement& row = scoreboardElements[k];
        // Bound before the label and material checks, so a row that can't be coloured still takes
        // part in the ranking.
        row.SetMaster(teamMasters[k]);
        const TeamInfoes* team = teamMasters[k]->TeamInfo();
        if (!row.textMesh || team == nullptr || team->TeamMaterial() == nullptr) {
            continue;
        }
        engine::Color color = team->TeamMaterial()->Color();
        color.w += 1.0f;
        row.textMesh->SetColor(color);
    }
}

engine::Routine ScoreboardManager::UpdateScoreBoardRoutine() {
    for (;;) {
        // Cleanup has to come first: RearrangedList would otherwise dereference the leader of a
        // row whose team is gone.
        CheckTeamMasters();
        RearrangedList();
        co_await engine::WaitForSeconds{updateDelay};
    }
}

void ScoreboardManager::CheckTeamMasters() {
    std::erase_if(teamMasters, [](const engine::Ref<TeamMaster>& m) { return !m; });
    std::erase_if(scoreboardElements, [](const ScoreBoardElement& row) {
        if (row.master) {
            return false;
        }
        if (row.scoreboardTransform) {
            // Hidden before it is dropped, because the board no longer reaches the row afterwards
            // and it would stay on screen.
            row.scoreboardTransform->GetEntity().SetActive(false);
        }
        return true;
    });
}

void ScoreboardManager::RearrangedList() {
    // With fewer than two leaders there is no ranking to make, so labels, positions and crowns are
    // left as they are.
    if (teamMasters.size() < 2) {
        return;
    }
    // Holds pointers into scoreboardElements, so that vector must not grow or shrink during this
    // pass. The authored row order stays unchanged.
    std::vector<const ScoreBoardElement*> ranked;
    ranked.reserve(scoreboardElements.size());
    for (const ScoreBoardElement& row : scoreboardElements) {
        const int count = MemberCount(row);
        auto at = ranked.begin();
        // Moves past rows with an equal or larger count, so ties keep their order. Rows A, B and C
        // with 5, 8 and 5 members come out as B, A, C.
        while (at != ranked.end() && !(MemberCount(**at) < count)) {
            ++at;
        }
        ranked.insert(at, &row);
    }
    for (size_t p = 0; p < ranked.size(); ++p) {
        const ScoreBoardElement& row = *ranked[p];
        row.master->Crown(false);
        if (row.textMesh) {
            // The label shows one more than the list's size, so 5 members read as 6.
            row.textMesh->SetText(row.master->myName + ": " + std::to_string(MemberCount(row) + 1));
        }
        if (!row.scoreboardTransform) {
            continue;
        }
        if (p < alignmentDefault.size()) {
            if (alignmentDefault[p]) {
                MovePositionTween(*row.scoreboardTransform, *alignmentDefault[p]);
            }
            row.scoreboardTransform->GetEntity().SetActive(true);
        } else {
            row.scoreboardTransform->GetEntity().SetActive(false);
        }
    }
    if (!ranked.empty()) {
        // Crowned after the loop has uncrowned each ranked leader, so one crown remains among
        // them.
        ranked[0]->master->Crown(true);
    }
}

void ScoreboardManager::MovePositionTween(engine::RectTransform& row,
                                          const engine::RectTransform& slot) {
    // Half the delay lets a slide end before the next pass: 0.25 s at the default 0.5 s.
    engine::Tween::MoveTo(row.GetEntity(), slot.WorldPosition(), updateDelay * 0.5f);
}

}  // namespace game
