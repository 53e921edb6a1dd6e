#pragma once
// The rival leader's off-screen indicator: 0.1 s after the leader's first frame it paints the
// indicator's arrow and arrow label in the team's colour (once; later colour changes of the team
// material do not reach it) and writes the team's count, which the leader refreshes at every
// member change.
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {
class OffscreenIndicator;
}  // namespace engine

namespace game {

class AITeamManager;

class AI_IndicatorManager : public engine::Script {
public:
    // The wait between the first frame and the panel's colouring.
    static constexpr float kInitializeDelay = 0.1f;

    // Finds the indicator and the leader script on the own entity.
    void onCreate() override;
    // Schedules the panel's colouring and first count.
    void onBegin() override;

    // Writes the leader's armed members plus the leader itself into the panel's off-screen
    // text; nothing while the indicator has no panel or the panel has no such label.
    void PeopleCountChanged();

    // Fields in declaration order; public for the loader.
    engine::Ref<engine::OffscreenIndicator> indicatorTarget;
    engine::Ref<AITeamManager> aiTeamMaster;

private:
    // Colours the first image and the first label of the panel's off-screen part, then writes
    // the count.
    void InitializePanel();
};

}  // namespace game
