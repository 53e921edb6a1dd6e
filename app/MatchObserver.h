#pragma once
// Watches the match of a headless run from outside the game: the teams whose leaders were
// registered during the level (kept after a leader is gone, then reported not alive), their
// crowds, the rival leaders' decision states, and the end-of-level panel once it shows.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Scene;
}

namespace game {
class TeamMaster;
}

namespace app {

// One team as the level stands.
struct TeamReport {
    std::string name;  // the leader's myName
    std::string team;  // the team asset's team ("Red", ..., "Player"); "" without an asset
    engine::Vec3 position{0.0f};
    int members = 0;    // armed members in the leader's list
    int followers = 0;  // recruited characters not yet armed
    bool alive = false;
    std::optional<std::string> aiState;  // a rival leader's decision state
};

// How a level ended: the panel that showed, or none within the time.
enum class LevelResult { Won, Lost, Timeout };
const char* LevelResultName(LevelResult result);

struct LevelReport {
    int level = 0;  // the number the level label shows: the stored "level" (default 1)
    std::string scene;
    int buildIndex = -1;
    LevelResult result = LevelResult::Timeout;
    double seconds = 0.0;
    std::vector<TeamReport> teams;
};

class MatchObserver {
public:
    // Forgets the teams of the previous level.
    void BeginLevel();
    // Notes every leader registered now; call after each frame.
    void Observe();
    // Every team seen in this level, in the order first seen, as it stands now in `scene`.
    std::vector<TeamReport> Teams(const engine::Scene& scene) const;

    // The panel of the scene's display that is showing: Won for the level-complete panel, Lost
    // for the level-failed one, none while neither shows (or without a display).
    static std::optional<LevelResult> PanelShown();

    // {"name", "team", "members", "followers", "alive"}, and with `detail` also the leader's
    // "position" and "aiState" (null for a leader without a decision loop).
    static nlohmann::ordered_json TeamJson(const TeamReport& team, bool detail);
    static nlohmann::ordered_json LevelJson(const LevelReport& level);

private:
    struct Seen {
        engine::Ref<game::TeamMaster> master;
        std::string name;
        std::string team;
        engine::Vec3 position{0.0f};
    };
    std::vector<Seen> seen_;
};

}  // namespace app
