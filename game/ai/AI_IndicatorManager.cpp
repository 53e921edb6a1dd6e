#include "game/ai/AI_IndicatorManager.h"

#include <string>

#include "engine/anim/Material.h"
#include "engine/core/Entity.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/routine/Delay.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/OffscreenIndicator.h"
#include "game/ai/AITeamManager.h"
#include "game/core/TeamInfoes.h"

namespace game {

void AI_IndicatorManager::onCreate() {
    indicatorTarget = GetComponent<engine::OffscreenIndicator>();
    aiTeamMaster = GetComponent<AITeamManager>();
}

void AI_IndicatorManager::onBegin() {
    // The action is bound to this script: it is dropped if the leader is gone by then.
    engine::Delay::Run(
        kInitializeDelay, [this]() { InitializePanel(); }, this);
}

void AI_IndicatorManager::InitializePanel() {
    const engine::IndicatorPanel* panel = indicatorTarget ? indicatorTarget->Panel() : nullptr;
    engine::Material* material = aiTeamMaster && aiTeamMaster->TeamInfo()
                                     ? aiTeamMaster->TeamInfo()->TeamMaterial()
                                     : nullptr;
    if (panel == nullptr) {
        engine::Log::Warning("AI_IndicatorManager on \"" + GetEntity().Path() +
                             "\" has no indicator panel to colour");
    } else if (material == nullptr) {
        engine::Log::Warning("AI_IndicatorManager on \"" + GetEntity().Path() +
                             "\" has no team material; the indicator keeps its colour");
    } else if (panel->offScreen) {
        const engine::Color teamColor = material->Color();
        // An alpha of 255 lies far above full scale; the user interface draws it opaque.
        const engine::Color c(teamColor.x, teamColor.y, teamColor.z, 255.0f);
        engine::Ref<engine::Image> image =
            panel->offScreen->GetComponentInChildren<engine::Image>();
        if (image) {
            image->SetColor(c);
        }
        engine::Ref<engine::Label> label =
            panel->offScreen->GetComponentInChildren<engine::Label>();
        if (label) {
            label->SetColor(c);
        }
        // The indicator copies its own colour onto the arrow and both labels whenever the arrow
        // differs from it; holding the team colour keeps it from painting them back.
        indicatorTarget->color = c;
    }
    PeopleCountChanged();
}

void AI_IndicatorManager::PeopleCountChanged() {
    if (!indicatorTarget || !aiTeamMaster) {
        return;
    }
    const engine::IndicatorPanel* panel = indicatorTarget->Panel();
    if (panel == nullptr || !panel->offScreenText) {
        return;
    }
    const int n = static_cast<int>(aiTeamMaster->CharacterList().size()) + 1;
    panel->offScreenText->SetText(std::to_string(n));
}

}  // namespace game
