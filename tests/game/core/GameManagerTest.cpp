// The match script: its singleton rule, the shot-at list, the absorbed-character event, the
// level start, and the end of a level won or lost (once) in a level scene with the authored
// display.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/store/Prefs.h"
#include "engine/ui/RichLabel.h"
#include "game/core/GameManager.h"
#include "game/hud/UIManager.h"
#include "support/GameFixture.h"

using engine::AnalyticsEvent;
using engine::Entity;
using engine::LogLevel;
using game::GameManager;
using game::UIManager;
using Json = nlohmann::json;

namespace {

// These tests drive the match script in a small scene, either added bare to an entity or built by
// LoadLevel() from a JSON document with the authored canvas beside it. What a call did is read
// back from four places: the recorded analytics events, the store, the log and which entities are
// shown. LoadLevel() has to come before Match() or the panel checks, since both need live objects
// in the current scene. Waits are counted in frames, 60 to the second, so a panel's delay can be
// pinned to the exact frame.
constexpr int kFramesPerSecond = 60;

class GameManagerTest : public testing_support::GameFixture {
protected:
    // A level scene at build index `buildIndex` of a build of six scenes: the authored canvas
    // with its display script (unless `withDisplay` is false) and a match script; its onBegins
    // have run.
    void LoadLevel(int storedLevel, bool withDisplay = true, int buildIndex = 3) {
        eng().SetSceneFactory(
            [](engine::Engine& e, int index) {
                return std::make_unique<engine::Scene>(e, "scene " + std::to_string(index));
            },
            6);
        // Stored before the scene is built, because the match reads it at its start, in the
        // Frame() below: a stored 3 is sent as "3".
        eng().Store().SetInt("level", storedLevel);
        Json doc = {{"name", "Level"}, {"entities", Json::array()}};
        // The canvas brings the display script with it. Without this entry UIManager::instance
        // stays empty.
        if (withDisplay) {
            doc["entities"].push_back({{"template", "templates/canvas"}});
        }
        doc["entities"].push_back(
            {{"name", "Match"}, {"components", Json::array({{{"type", "GameManager"}}})}});
        engine::LoadError error;
        // ASSERT_TRUE can only stand in a function returning void, and a failure here ends
        // LoadLevel() alone, not the test that called it.
        ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "level.json", error))
            << error.Message();
        // The scene is built in place rather than loaded by its index, so it has to be told which
        // one it is. Continuing or retrying later is checked against this number.
        scene().SetBuildIndex(buildIndex);
        Frame();
    }
    // Returns a reference, so a gtest ASSERT cannot be used here. A wrong name is reported just
    // before the dereference, which makes an existing entity a precondition.
    Entity& Find(const std::string& name) {
        Entity* e = scene().FindEntity(name);
        EXPECT_NE(e, nullptr) << name;
        return *e;
    }
    bool Shown(const std::string& name) { return Find(name).ActiveInHierarchy(); }
    // Looks the instance up on each call, so it follows a change of scene. It needs a match script
    // to be present.
    GameManager& Match() { return *GameManager::Instance(); }
    // Returns a copy of the finish events logged so far, leaving out the start event that loading
    // a level sends. Call it again after a further Win() or Lose(), as an earlier copy does not
    // grow.
    std::vector<AnalyticsEvent> Finished() const {
        std::vector<AnalyticsEvent> out;
        for (const AnalyticsEvent& e : analyticsLog->events) {
            if (e.name == AnalyticsEvent::kGameFinished) {
                out.push_back(e);
            }
        }
        return out;
    }
    engine::Prefs& Store() { return eng().Store(); }
};

TEST_F(GameManagerTest, NewestMatchScriptWinsAndTheOlderLosesOnlyItsScript) {
    Entity& first = scene().CreateEntity("First");
    engine::Ref<GameManager> older = first.AddComponent<GameManager>();
    Entity& second = scene().CreateEntity("Second");
    engine::Ref<GameManager> newer = second.AddComponent<GameManager>();
    // The newer script takes over as soon as it is added, before a frame has run. The older one is
    // checked only after the frame that destroys it.
    EXPECT_EQ(GameManager::Instance(), newer);
    Frame();
    EXPECT_FALSE(older) << "the older script is destroyed";
    EXPECT_TRUE(first.Exists()) << "its entity stays";
    EXPECT_EQ(GameManager::Instance(), newer);
}

TEST_F(GameManagerTest, ShotAtListKeepsOneEntryPerBulletUntilSurvivingHitsRemoveThem) {
    Entity& leader = scene().CreateEntity("Leader");
    Entity& other = scene().CreateEntity("Other");
    GameManager& match = *scene().CreateEntity("Match").AddComponent<GameManager>();
    // One entry per shot, so the leader is listed three times. Each removal takes one entry and
    // the leader counts as shot at until the third; the fourth removal finds nothing and returns
    // false.
    for (int i = 0; i < 3; ++i) {
        match.shootedTargets.emplace_back(&leader);
    }
    EXPECT_TRUE(match.RemoveShootedTarget(&leader));
    EXPECT_EQ(match.shootedTargets.size(), 2u);
    EXPECT_TRUE(match.IsShootedTarget(&leader));
    EXPECT_FALSE(match.RemoveShootedTarget(&other));
    EXPECT_TRUE(match.RemoveShootedTarget(&leader));
    EXPECT_TRUE(match.RemoveShootedTarget(&leader));
    EXPECT_FALSE(match.IsShootedTarget(&leader));
    EXPECT_FALSE(match.RemoveShootedTarget(&leader));
}

// Shots at characters who die before the bullet lands leave entries nobody takes out: the list
// drops them as it grows, and what is left keeps its entries and their order.
TEST_F(GameManagerTest, ShotAtListDropsTheGoneOnceTheyPileUp) {
    GameManager& match = *scene().CreateEntity("Match").AddComponent<GameManager>();
    Entity& survivor = scene().CreateEntity("Survivor");
    Entity& late = scene().CreateEntity("Late");
    match.shootedTargets.emplace_back(&survivor);
    for (int wave = 0; wave < 20; ++wave) {
        for (int i = 0; i < 100; ++i) {
            Entity& doomed = scene().CreateEntity("Doomed");
            match.shootedTargets.emplace_back(&doomed);
            match.PruneShootedTargets();
            // Destroyed after its shot was listed, and gone by the end of the wave's frame. Each
            // later wave therefore prunes a list that already holds entries of gone entities.
            scene().Destroy(doomed);
        }
        Frame();
    }
    match.shootedTargets.emplace_back(&late);
    match.PruneShootedTargets();
    // The list may keep some gone entries, as pruning need not clear them all at each call. The
    // bound only shows that it does not grow with the number of shots.
    EXPECT_LT(match.shootedTargets.size(), 600u) << "2002 shots, 2000 of them at the gone";
    std::vector<Entity*> live;
    for (const engine::Ref<Entity>& e : match.shootedTargets) {
        // Gone entries still in the list are passed over, so the comparison covers just the live
        // ones and their order.
        if (e) {
            live.push_back(e.Get());
        }
    }
    EXPECT_EQ(live, (std::vector<Entity*>{&survivor, &late}));
    EXPECT_TRUE(match.RemoveShootedTarget(&survivor));
    EXPECT_TRUE(match.IsShootedTarget(&late));
}

TEST_F(GameManagerTest, ShotAtEntriesOfGoneEntitiesAreSkippedForLiveOnesAndMatchNoTarget) {
    GameManager& match = *scene().CreateEntity("Match").AddComponent<GameManager>();
    Entity& leader = scene().CreateEntity("Leader");
    Entity& other = scene().CreateEntity("Other");
    Entity& fallen = scene().CreateEntity("Fallen");
    // Taken while the entity is alive, so that the test can confirm it is really gone before
    // relying on it.
    const engine::Ref<Entity> gone(&fallen);
    // The list starts as Fallen, Other, Leader, Fallen, Leader. Once Fallen is destroyed, its two
    // entries at positions 0 and 3 read as gone.
    for (Entity* e : {&fallen, &other, &leader, &fallen, &leader}) {
        match.shootedTargets.emplace_back(e);
    }
    scene().Destroy(fallen);
    Frame();
    ASSERT_FALSE(gone);
    // Reads the list anew at each call, through the reference to the match, and writes an empty
    // entry as "gone" so that positions can be compared too.
    auto names = [&match] {
        std::vector<std::string> out;
        for (const engine::Ref<Entity>& e : match.shootedTargets) {
            out.push_back(e ? e->Name() : "gone");
        }
        return out;
    };
    // A live target passes the entries of gone entities and of others.
    EXPECT_TRUE(match.RemoveShootedTarget(&leader));
    // Of the two Leader entries the one at position 2 went; the one at the end stays.
    EXPECT_EQ(names(), (std::vector<std::string>{"gone", "Other", "gone", "Leader"}));
    // No target is equal to the first entry that is gone.
    EXPECT_TRUE(match.IsShootedTarget(nullptr));
    // A null target takes out one gone entry per call, the front one first. Two calls use up both,
    // and the third returns false without touching the live entries.
    EXPECT_TRUE(match.RemoveShootedTarget(nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"Other", "gone", "Leader"}));
    EXPECT_TRUE(match.RemoveShootedTarget(nullptr));
    EXPECT_FALSE(match.RemoveShootedTarget(nullptr));
    EXPECT_EQ(names(), (std::vector<std::string>{"Other", "Leader"}));
    EXPECT_TRUE(match.RemoveShootedTarget(&leader));
    EXPECT_FALSE(match.IsShootedTarget(&leader));
    EXPECT_EQ(names(), (std::vector<std::string>{"Other"}));
}

// A listener of the absorbed-character event that may take another listener out while called.
class TeamedListener : public engine::Script {
public:
    // Records the call first, then removes the other listener, so the removal happens while the
    // raise is still going on. It is repeated on each later call, when the other is already out.
    void OnTeamed(Entity* people) {
        heard.push_back(people);
        if (removeOther) {
            match->onPeopleTeamed.Remove(removeOther, &TeamedListener::OnTeamed);
        }
    }
    // Read only when removeOther is set, so a listener that just records can leave both pointers
    // null.
    GameManager* match = nullptr;
    TeamedListener* removeOther = nullptr;
    std::vector<Entity*> heard;
};

TEST_F(GameManagerTest, PeopleTeamedRaisesToTheListenersPresentWhenTheRaiseBegan) {
    GameManager& match = *scene().CreateEntity("Match").AddComponent<GameManager>();
    Entity& people = scene().CreateEntity("People");
    match.PeopleTeamed(&people);  // no listener: nothing happens

    TeamedListener& a = *scene().CreateEntity("A").AddComponent<TeamedListener>();
    TeamedListener& b = *scene().CreateEntity("B").AddComponent<TeamedListener>();
    a.match = &match;
    a.removeOther = &b;
    // Added ahead of b, so that b's removal comes while b is still waiting for its call. Were b
    // called first, its entry in heard would prove nothing about removal during a raise.
    match.onPeopleTeamed.Add(&a, &TeamedListener::OnTeamed);
    match.onPeopleTeamed.Add(&b, &TeamedListener::OnTeamed);
    match.PeopleTeamed(&people);
    EXPECT_EQ(a.heard, std::vector<Entity*>{&people});
    EXPECT_EQ(b.heard, std::vector<Entity*>{&people}) << "removed during the raise, still called";
    match.PeopleTeamed(&people);
    EXPECT_EQ(a.heard.size(), 2u);
    EXPECT_EQ(b.heard.size(), 1u);
}

TEST_F(GameManagerTest, LevelStartSendsGameStartedWithTheStoredLevel) {
    LoadLevel(3);
    ASSERT_EQ(analyticsLog->events.size(), 1u);
    EXPECT_EQ(analyticsLog->events[0].name, AnalyticsEvent::kGameStarted);
    EXPECT_EQ(analyticsLog->events[0].level, "3");
}

TEST_F(GameManagerTest, LevelStartWithoutAStoredLevelSendsZero) {
    // Built by hand because LoadLevel() would write a level to the store, and this test needs the
    // key to be absent.
    Json doc = {{"entities", Json::array({{{"components", {{{"type", "GameManager"}}}}}})}};
    engine::LoadError error;
    ASSERT_TRUE(engine::SceneLoader::BuildScene(scene(), doc, "level.json", error));
    Frame();
    ASSERT_EQ(analyticsLog->events.size(), 1u);
    EXPECT_EQ(analyticsLog->events[0].level, "0");
}

TEST_F(GameManagerTest, WinningLevelThreeHidesAtOnceRaisesTheLevelAndShowsThePanelLater) {
    LoadLevel(3);
    // Opened first, so that finding the tutorial hidden after Win() shows that Win() closed it.
    UIManager::instance->OpenTutorialPanel();
    ASSERT_TRUE(Shown("TutorialPanel"));
    Match().Win();

    for (const char* name : {"TutorialPanel", "LevelLabel", "Joystick", "Scoreboard"}) {
        EXPECT_FALSE(Shown(name)) << name << " is hidden in the same call";
    }
    EXPECT_EQ(Store().GetInt("level"), 4);
    // The default of -1 tells a missing key apart from one that was written.
    EXPECT_EQ(Store().GetInt("Tutorial", -1), 1);
    std::vector<AnalyticsEvent> finished = Finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].levelComplete);
    EXPECT_EQ(finished[0].score, 0.0f);
    EXPECT_EQ(finished[0].level, "4") << "the event carries the raised level";
    EXPECT_TRUE(finished[0].properties.empty());

    // After 59 of the 60 frames the panel must still be hidden. The next frame completes 1.0 s and
    // shows it.
    Frames(kFramesPerSecond - 1);
    EXPECT_FALSE(Shown("LevelCompletePanel")) << "not before 1.0 s";
    Frame();
    EXPECT_TRUE(Shown("LevelCompletePanel"));
    EXPECT_FALSE(Shown("LevelFailedPanel"));

    UIManager::instance->OnTapToContinue();
    EXPECT_EQ(hapticsLog->count, 1);
    Frame();
    EXPECT_EQ(eng().ActiveSceneIndex(), 4);
}

TEST_F(GameManagerTest, LosingLevelThreeShowsANegativeWordHidesAtOnceAndKeepsTheLevel) {
    LoadLevel(3);
    Match().Lose();

    Entity& word = Find("FeedbackText");
    EXPECT_TRUE(word.ActiveInHierarchy());
    engine::RichLabel& label = *word.GetComponent<engine::RichLabel>();
    EXPECT_EQ(label.Color(), UIManager::kYellow);
    // Any of the three words may be drawn, so the test accepts each of them.
    const std::vector<std::string> negative{"OOPS!", "Big Loss!", "Bad Move!"};
    EXPECT_NE(std::find(negative.begin(), negative.end(), label.Text()), negative.end())
        << label.Text();
    for (const char* name : {"TutorialPanel", "LevelLabel", "Joystick", "Scoreboard"}) {
        EXPECT_FALSE(Shown(name)) << name;
    }
    std::vector<AnalyticsEvent> finished = Finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].levelComplete);
    EXPECT_EQ(finished[0].score, 0.0f);
    EXPECT_EQ(finished[0].level, "3");
    EXPECT_EQ(Store().GetInt("level"), 3);
    // A loss writes no key at all, which a read with a default of 0 could not tell from a stored
    // 0.
    EXPECT_FALSE(Store().HasKey("Tutorial"));

    Frames(kFramesPerSecond - 1);
    EXPECT_FALSE(Shown("LevelFailedPanel"));
    Frame();
    EXPECT_TRUE(Shown("LevelFailedPanel"));
    EXPECT_FALSE(Shown("LevelCompletePanel"));
    EXPECT_FALSE(word.ActiveInHierarchy()) << "the word shows for 1.0 s";

    // The retry is logged at Error level, which is expected here. It vibrates once, and the next
    // frame ends in the same scene with the stored level unchanged.
    UIManager::instance->OnTapToRetry();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "retry"));
    EXPECT_EQ(hapticsLog->count, 1);
    Frame();
    EXPECT_EQ(eng().ActiveSceneIndex(), 3);
    EXPECT_EQ(Store().GetInt("level"), 3);
}

TEST_F(GameManagerTest, TutorialIsWrittenOnlyWhenAbsent) {
    LoadLevel(1);
    Match().Win();
    EXPECT_EQ(Store().GetInt("Tutorial", -1), 1);

    // The store belongs to the engine and not to the scene, so its values carry over into the new
    // one.
    eng().NewScene("next");
    // A value Win() does not write itself: had it written the key again, the check would read 1.
    Store().SetInt("Tutorial", 7);
    LoadLevel(2);
    Match().Win();
    EXPECT_EQ(Store().GetInt("Tutorial"), 7) << "a later completion leaves it alone";
    EXPECT_EQ(Store().GetInt("level"), 3);
}

// A pair of end calls made in one level. The first decides the event, the stored level and the
// panel; the second may only leave a log line.
struct EndCase {
    const char* calls;  // the two calls, in order
    bool won;           // what the first call did
};

TEST_F(GameManagerTest, LevelEndsOnceAndLaterWinsOrLossesAreIgnored) {
    const std::vector<EndCase> cases = {
        {"Win Win", true}, {"Win Lose", true}, {"Lose Win", false}, {"Lose Lose", false}};
    for (const EndCase& c : cases) {
        eng().NewScene("next");
        analyticsLog->events.clear();
        // Without this, "Lose Win" would find the "Win ignored" line that "Win Win" had already
        // logged.
        log.Clear();
        Store().DeleteKey("Tutorial");
        LoadLevel(3);
        std::string calls = c.calls;
        // For "Win Lose" the space is at 3, so the text from 4 on gives "Lose". The same word then
        // picks the call and completes the expected log message.
        std::string second = calls.substr(calls.find(' ') + 1);
        c.won ? Match().Win() : Match().Lose();
        second == "Win" ? Match().Win() : Match().Lose();

        std::vector<AnalyticsEvent> finished = Finished();
        ASSERT_EQ(finished.size(), 1u) << c.calls;
        EXPECT_EQ(finished[0].levelComplete, c.won) << c.calls;
        EXPECT_EQ(Store().GetInt("level"), c.won ? 4 : 3) << c.calls << ": raised at most once";
        EXPECT_TRUE(Match().LevelEnded());
        EXPECT_TRUE(log.Contains(LogLevel::Info, "level already ended; " + second + " ignored"))
            << c.calls;
        // Twice the panel's wait, so a second sequence started by the ignored call would have
        // shown its panel by now.
        RunFor(2.0f);
        EXPECT_EQ(Shown("LevelCompletePanel"), c.won) << c.calls;
        EXPECT_EQ(Shown("LevelFailedPanel"), !c.won) << c.calls;
    }
}

TEST_F(GameManagerTest, WithoutADisplayWinAndLoseOnlySendTheirEvents) {
    LoadLevel(3, /*withDisplay=*/false);
    ASSERT_FALSE(UIManager::instance);
    Match().Win();
    std::vector<AnalyticsEvent> finished = Finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].levelComplete);
    EXPECT_EQ(finished[0].level, "3") << "no sequence ran, so nothing raised the level";
    EXPECT_EQ(Store().GetInt("level"), 3);
    EXPECT_FALSE(Store().HasKey("Tutorial"));

    eng().NewScene("next");
    // Drops the events of the win above, so that the single finish event counted next is the loss.
    analyticsLog->events.clear();
    LoadLevel(3, /*withDisplay=*/false);
    Match().Lose();
    finished = Finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].levelComplete);
    EXPECT_EQ(finished[0].level, "3");
}

TEST_F(GameManagerTest, PanelIsNotShownWhenTheMatchGoesBeforeTheWaitEnds) {
    LoadLevel(3);
    Match().Win();
    // The wait for the panel runs on the match and ends with it. The display is still there, so
    // the panel can be looked up and found hidden.
    scene().Destroy(Match().GetEntity());
    RunFor(1.5f);
    EXPECT_FALSE(Shown("LevelCompletePanel"));
    EXPECT_EQ(Store().GetInt("level"), 4) << "the raise ran inside Win()";
}

TEST_F(GameManagerTest, SequenceRunByTheMatchSurvivesTheDisplaysEntityGoing) {
    // The panel belongs to the display; with the display gone the sequence ends quietly.
    LoadLevel(3);
    Match().Lose();
    // Held as a reference from before the destruction, because Find() needs an entity that still
    // exists.
    engine::Ref<Entity> panel(&Find("LevelFailedPanel"));
    scene().Destroy(UIManager::instance->GetEntity());
    Frame();
    ASSERT_FALSE(UIManager::instance);
    // Runs past the end of the 1.0 s wait, so the sequence resumes with its panel already gone.
    // The single finish event shows that nothing was sent twice.
    RunFor(1.5f);
    EXPECT_FALSE(panel) << "gone with the display";
    EXPECT_EQ(Finished().size(), 1u);
}

}  // namespace
