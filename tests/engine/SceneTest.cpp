// Lifecycle, destruction, activation and lookups of the scene tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/scene/TypeRegistry.h"
#include "support/EngineFixture.h"
#include "support/Probe.h"
#include "support/TestRng.h"

using engine::Entity;
using engine::Ref;
using testing_support::Journal;
using testing_support::Probe;

namespace {

using Lines = std::vector<std::string>;

class SceneTest : public testing_support::EngineFixture {};
using SceneDeathTest = SceneTest;

// A script that makes a new entity with a probe from inside one of its hooks.
class Spawner : public engine::Script {
public:
    Spawner(Journal& j, bool inFrame) : journal(&j), inFrame(inFrame) {}
    void onFrame() override {
        if (inFrame && !done) {
            done = true;
            Entity& e = GetScene().CreateEntity("late");
            journal->Add("spawn");
            e.AddComponent<Probe>(*journal, "late", true);
            journal->Add("spawned");
        }
    }
    Journal* journal;
    bool inFrame;
    bool done = false;
};

TEST_F(SceneTest, LoadRunsCreateAndActivateEntityByEntityThenEveryBegin) {
    engine::Scene& s = scene();
    Entity& a = s.CreateEntityForBuild("A", nullptr);
    Entity& b = s.CreateEntityForBuild("B", &a);
    Entity& c = s.CreateEntityForBuild("C", nullptr);
    c.SetActive(false);
    a.AddComponent<Probe>(journal, "a1");
    a.AddComponent<Probe>(journal, "a2");
    b.AddComponent<Probe>(journal, "b1");
    c.AddComponent<Probe>(journal, "c1");
    EXPECT_TRUE(journal.lines.empty()) << "no hook may run before the build is finished";

    s.FinishBuild({&a, &b, &c});
    s.FlushBegins();
    EXPECT_EQ(journal.lines,
              (Lines{"a1:onCreate", "a1:onActivate", "a2:onCreate", "a2:onActivate", "b1:onCreate",
                     "b1:onActivate", "c1:onCreate", "a1:onBegin", "a2:onBegin", "b1:onBegin"}));

    // The inactive entity's script begins once it is activated, before its first frame hook.
    journal.Clear();
    c.SetActive(true);
    Frame();
    EXPECT_EQ(journal.lines, (Lines{"c1:onActivate", "c1:onBegin"}));
}

TEST_F(SceneTest, ScriptMadeDuringAFrameBeginsBeforeItsFirstStepOrFrameHook) {
    Entity& host = scene().CreateEntity("host");
    host.AddComponent<Spawner>(journal, true);
    Frame();  // 1/60 s: no physics step yet; the spawn happens in onFrame
    EXPECT_EQ(journal.lines, (Lines{"spawn", "late:onCreate", "late:onActivate", "spawned"}))
        << "no onFrame or onLateFrame for a script that has not begun";
    journal.Clear();
    Frame();  // 2/60 s: one physics step
    EXPECT_EQ(journal.lines,
              (Lines{"late:onBegin", "late:onPhysicsStep", "late:onFrame", "late:onLateFrame"}));
}

TEST_F(SceneTest, FrameHookOverridesRunEveryFrameBesideAScriptWithNone) {
    struct Plain : engine::Script {};
    struct Ticker : engine::Script {
        int frames = 0;
        int lates = 0;
        void onFrame() override { ++frames; }
        void onLateFrame() override { ++lates; }
    };
    Entity& e = scene().CreateEntity("e");
    auto plain = e.AddComponent<Plain>();
    auto ticker = e.AddComponent<Ticker>();
    Frames(10);
    EXPECT_EQ(ticker->frames, 10);
    EXPECT_EQ(ticker->lates, 10);
    EXPECT_TRUE(plain->IsActive());
}

// Counts every per-step hook; each override calls the base version first, as an override of
// an intermediate game class calls its parent's.
struct CallsTheBase : engine::Script {
    int steps = 0;
    int frames = 0;
    int lates = 0;
    void onPhysicsStep() override {
        Script::onPhysicsStep();
        ++steps;
    }
    void onFrame() override {
        Script::onFrame();
        ++frames;
    }
    void onLateFrame() override {
        Script::onLateFrame();
        ++lates;
    }
};
// Overrides nothing itself: its hooks are its parent's.
struct InheritsTheHooks : CallsTheBase {};

// Which hooks a script has is decided by its type when it is made; an override that calls the
// base version keeps its hook however often it runs, made through AddComponent or through the
// type registry (as the scene loader and templates make scripts) alike.
TEST_F(SceneTest, AnOverrideThatCallsTheBaseHookKeepsItsHook) {
    engine::TypeRegistry::Instance().Register<InheritsTheHooks>("InheritsTheHooks");
    const engine::TypeInfo* info = engine::TypeRegistry::Instance().Find("InheritsTheHooks");
    ASSERT_NE(info, nullptr);
    Entity& e = scene().CreateEntity("e");
    auto direct = e.AddComponent<CallsTheBase>();
    auto inherited = e.AddComponent<InheritsTheHooks>();
    auto registered =
        engine::RefCast<InheritsTheHooks>(Ref<engine::Script>(&e.AddScript(info->create())));
    ASSERT_TRUE(registered);
    Frames(30);  // half a second: 25 physics steps
    const std::vector<const CallsTheBase*> scripts = {direct.Get(), inherited.Get(),
                                                      registered.Get()};
    for (const CallsTheBase* s : scripts) {
        EXPECT_EQ(s->steps, 25);
        EXPECT_EQ(s->frames, 30);
        EXPECT_EQ(s->lates, 30);
    }
}

TEST_F(SceneTest, AScriptLacksExactlyTheHooksNoClassOfItsOverrides) {
    struct OnlyLate : engine::Script {
        void onLateFrame() override {}
    };
    using engine::Script;
    EXPECT_EQ(Script::HooksLackedBy<Script>(),
              Script::kSkipPhysicsStep | Script::kSkipFrame | Script::kSkipLateFrame);
    EXPECT_EQ(Script::HooksLackedBy<OnlyLate>(), Script::kSkipPhysicsStep | Script::kSkipFrame);
    EXPECT_EQ(Script::HooksLackedBy<InheritsTheHooks>(), 0u);
    auto made = Script::Make<OnlyLate>();
    EXPECT_TRUE(made->HooksDecided());
}

// Attaching a script that was not made by Script::Make is a programmer's error: its hooks are
// unknown. Debug builds stop at it.
TEST_F(SceneDeathTest, AttachingAScriptNotMadeByMakeStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are off in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Entity& e = scene().CreateEntity("e");
    EXPECT_DEATH(e.AddScript(std::make_unique<CallsTheBase>()), "made by Script::Make");
#endif
}

// The per-step passes keep a copy of each script's skipped hooks and the lists are closed up
// only once enough has gone: live scripts must still run in creation order, gone ones never, and
// new ones after a few destructions or after a close-up alike.
TEST_F(SceneTest, HooksKeepCreationOrderAcrossDestructionsAndCloseUps) {
    struct Plain : engine::Script {};
    struct Ticker : engine::Script {
        explicit Ticker(std::vector<int>& log, int id) : log(&log), id(id) {}
        void onFrame() override { log->push_back(id); }
        std::vector<int>* log;
        int id;
    };
    std::vector<int> log;
    std::vector<std::pair<int, Entity*>> live;
    int next = 0;
    auto add = [&] {
        Entity& e = scene().CreateEntity("t");
        // Scripts without the hook in between, unevenly, so that a close-up shifts tickers onto
        // places that held plain scripts.
        if (next % 3 == 0) {
            e.AddComponent<Plain>();
        }
        e.AddComponent<Ticker>(log, next);
        live.emplace_back(next++, &e);
    };
    auto expectOrder = [&](const char* when) {
        log.clear();
        Frame();
        std::vector<int> expected;
        for (const auto& t : live) {
            expected.push_back(t.first);
        }
        EXPECT_EQ(log, expected) << when;
        EXPECT_EQ(scene().EntityCount(), live.size()) << when;
    };
    for (int i = 0; i < 40; ++i) {
        add();
    }
    expectOrder("at the start");
    // One at a time (no close-up yet), with new ones in between.
    for (int round = 0; round < 3; ++round) {
        scene().Destroy(*live[static_cast<size_t>(3 + round)].second);
        live.erase(live.begin() + 3 + round);
        Frame();
        add();
        expectOrder("after a single destruction");
    }
    // Most of them at once: the lists close up.
    for (size_t i = 0; i < live.size(); i += 2) {
        scene().Destroy(*live[i].second);
    }
    std::vector<std::pair<int, Entity*>> kept;
    for (size_t i = 1; i < live.size(); i += 2) {
        kept.push_back(live[i]);
    }
    live = kept;
    Frame();
    add();
    add();
    expectOrder("after a close-up");
}

TEST_F(SceneTest, DestroyedEntityExistsUntilTheDestroyPassThenTestsAsNone) {
    Entity& parent = scene().CreateEntity("parent");
    Entity& child = scene().CreateEntity("child", &parent);
    parent.SetTag("Thing");
    parent.AddComponent<Probe>(journal, "p");
    child.AddComponent<Probe>(journal, "c");
    Frame();
    journal.Clear();

    std::vector<Ref<Entity>> list{Ref<Entity>(&parent), Ref<Entity>(&child)};
    scene().Destroy(parent);
    EXPECT_TRUE(list[0]) << "destruction waits for the destroy pass";
    EXPECT_EQ(scene().FindEntitiesWithTag("Thing").size(), 1u);
    EXPECT_EQ(scene().EntityCount(), 2u);
    EXPECT_TRUE(journal.lines.empty());

    scene().DestroyPass();
    EXPECT_FALSE(list[0]);
    EXPECT_FALSE(list[1]) << "children go with their parent";
    EXPECT_EQ(list.size(), 2u) << "the list keeps its entries";
    EXPECT_TRUE(list[0] == nullptr);
    EXPECT_TRUE(list[0] == list[1]) << "two destroyed references compare equal";
    EXPECT_TRUE(list[0].IsSet()) << "the stored value stays";
    EXPECT_TRUE(scene().FindEntitiesWithTag("Thing").empty());
    EXPECT_EQ(scene().EntityCount(), 0u);
    EXPECT_EQ(journal.lines,
              (Lines{"p:onDeactivate", "c:onDeactivate", "p:onRemoved", "c:onRemoved"}));
}

// References test their object's place in the run's table of objects, and a place (and the
// object's memory) goes to later objects: a reference to a gone object must stay none, and
// unequal to a reference to whatever took its place, however often places are handed on.
TEST_F(SceneTest, AReferenceStaysNoneWhenItsObjectsPlaceGoesToANewOne) {
    struct Counter : engine::Script {
        int frames = 0;
        void onFrame() override { ++frames; }
    };
    std::vector<Ref<Entity>> gone;
    std::vector<Ref<Counter>> goneScripts;
    for (int round = 0; round < 50; ++round) {
        Entity& e = scene().CreateEntity("short-lived");
        Ref<Counter> counter = e.AddComponent<Counter>();
        Ref<Entity> ref(&e);
        for (size_t i = 0; i < gone.size(); ++i) {
            ASSERT_FALSE(gone[i]) << "round " << round << ", entity of round " << i;
            ASSERT_FALSE(goneScripts[i]) << "round " << round << ", script of round " << i;
            ASSERT_FALSE(gone[i] == ref) << "round " << round << ", entity of round " << i;
        }
        Frame();
        ASSERT_EQ(counter->frames, 1);
        scene().Destroy(e);
        scene().DestroyPass();
        gone.push_back(ref);
        goneScripts.push_back(counter);
    }
    // The memory of the gone was handed on: a gone reference's address may hold a live entity.
    Entity& last = scene().CreateEntity("kept");
    EXPECT_TRUE(Ref<Entity>(&last));
    for (const Ref<Entity>& r : gone) {
        EXPECT_FALSE(r);
        EXPECT_TRUE(r == nullptr);
    }
}

TEST_F(SceneTest, DelayedDestructionCountsGameSeconds) {
    Entity& e = scene().CreateEntity("e");
    Ref<Entity> ref(&e);
    scene().Destroy(e, 0.5f);
    Frames(29);  // 29/60 s
    EXPECT_TRUE(ref);
    Frames(1);  // 0.5 s
    EXPECT_FALSE(ref);
}

TEST_F(SceneTest, DestroyingOneScriptLeavesTheEntity) {
    Entity& e = scene().CreateEntity("e");
    Ref<Probe> a = e.AddComponent<Probe>(journal, "a");
    Ref<Probe> b = e.AddComponent<Probe>(journal, "b");
    Frame();
    journal.Clear();
    scene().Destroy(*a);
    Frame();
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(e.GetComponent<Probe>(), b);
    EXPECT_EQ(journal.lines, (Lines{"a:onDeactivate", "a:onRemoved"}));
}

TEST_F(SceneTest, DeactivationReachesDescendantsAndActivationComesBack) {
    Entity& root = scene().CreateEntity("root");
    Entity& mid = scene().CreateEntity("mid", &root);
    Entity& leaf = scene().CreateEntity("leaf", &mid);
    root.AddComponent<Probe>(journal, "r");
    leaf.AddComponent<Probe>(journal, "l");
    mid.SetActive(false);
    EXPECT_FALSE(leaf.ActiveInHierarchy());
    EXPECT_TRUE(leaf.ActiveSelf());
    EXPECT_EQ(journal.lines.back(), "l:onDeactivate");
    journal.Clear();
    root.SetActive(false);
    EXPECT_EQ(journal.lines, (Lines{"r:onDeactivate"})) << "leaf was already off";
    journal.Clear();
    root.SetActive(true);
    mid.SetActive(true);
    EXPECT_EQ(journal.lines, (Lines{"r:onActivate", "l:onActivate"}));
}

struct Marker : engine::Script {
    explicit Marker(int v = 0) : value(v) {}
    int value;
};
struct OtherMarker : Marker {
    using Marker::Marker;
};

TEST_F(SceneTest, LookupsFollowTheirOrders) {
    Entity& root = scene().CreateEntity("root");
    Entity& a = scene().CreateEntity("a", &root);
    Entity& a1 = scene().CreateEntity("a1", &a);
    Entity& b = scene().CreateEntity("b", &root);
    a1.AddComponent<Marker>(1);
    b.AddComponent<Marker>(2);
    EXPECT_EQ(root.GetComponentInChildren<Marker>()->value, 1) << "depth-first pre-order";
    a.SetActive(false);
    EXPECT_EQ(root.GetComponentInChildren<Marker>()->value, 2) << "inactive subtrees skipped";
    EXPECT_EQ(root.GetComponentInChildren<Marker>(true)->value, 1);
    EXPECT_EQ(a1.GetComponentInParent<Marker>()->value, 1);
    root.AddComponent<OtherMarker>(7);
    EXPECT_EQ(a1.GetComponentInParent<Marker>()->value, 1) << "own entity first";
    EXPECT_EQ(b.GetComponentInParent<OtherMarker>()->value, 7);
    EXPECT_EQ(root.GetComponentInChildren<Marker>()->value, 7) << "the entity itself first";
    EXPECT_EQ(root.FindChild("a/a1"), &a1);
    EXPECT_EQ(root.FindChild("a/zz"), nullptr);
    // First active one in creation order (root's OtherMarker came last).
    EXPECT_EQ(scene().FindObjectOfType<Marker>()->value, 2);
    EXPECT_EQ(scene().FindObjectOfType<OtherMarker>()->value, 7);
}

// An entity remembers its last few answers: they must follow scripts added and removed, and
// forget a destroyed entity.
TEST_F(SceneTest, RememberedLookupsFollowAddedAndRemovedScripts) {
    struct Plain : engine::Script {};
    struct Extra : engine::Script {};
    Entity& e = scene().CreateEntity("e");
    Ref<Marker> first = e.AddComponent<Marker>(1);
    EXPECT_FALSE(e.GetComponent<OtherMarker>());
    EXPECT_EQ(e.GetComponent<Marker>()->value, 1);
    e.AddComponent<OtherMarker>(2);
    ASSERT_TRUE(e.GetComponent<OtherMarker>()) << "an answer of none is forgotten on an add";
    EXPECT_EQ(e.GetComponent<OtherMarker>()->value, 2);
    EXPECT_EQ(e.GetComponent<Marker>()->value, 1) << "still the first in attach order";
    // More types than are remembered, then the first ones again.
    EXPECT_FALSE(e.GetComponent<Plain>());
    EXPECT_FALSE(e.GetComponent<Extra>());
    EXPECT_TRUE(e.GetComponent<engine::Script>());
    EXPECT_EQ(e.GetComponent<Marker>()->value, 1);
    EXPECT_EQ(e.GetComponent<OtherMarker>()->value, 2);
    scene().Destroy(*first);
    Frame();
    EXPECT_EQ(e.GetComponent<Marker>()->value, 2) << "the removed script is forgotten";
    Ref<Entity> ref(&e);
    scene().Destroy(e);
    EXPECT_EQ(e.GetComponent<Marker>()->value, 2) << "exists until the destroy pass";
    Frame();
    EXPECT_FALSE(ref);
}

TEST_F(SceneTest, InactiveScriptsMissTheirHooksUntilActiveAgain) {
    struct Ticker : engine::Script {
        int frames = 0;
        int steps = 0;
        void onFrame() override { ++frames; }
        void onPhysicsStep() override { ++steps; }
    };
    Entity& root = scene().CreateEntity("root");
    Entity& leaf = scene().CreateEntity("leaf", &root);
    Ref<Ticker> ticker = leaf.AddComponent<Ticker>();
    Frames(2);
    EXPECT_EQ(ticker->frames, 2);
    root.SetActive(false);
    Ref<Ticker> late = leaf.AddComponent<Ticker>();
    Frames(30);
    EXPECT_EQ(ticker->frames, 2);
    EXPECT_EQ(late->frames, 0) << "added while inactive: not begun";
    int steps = ticker->steps;
    root.SetActive(true);
    Frames(3);
    EXPECT_EQ(ticker->frames, 5);
    EXPECT_EQ(late->frames, 3);
    EXPECT_GT(ticker->steps, steps);
    EXPECT_EQ(late->steps, ticker->steps - steps);
}

TEST_F(SceneTest, TagIndexKeepsCreationOrderAndActiveEntitiesOnly) {
    Entity& x = scene().CreateEntity("x");
    Entity& y = scene().CreateEntity("y");
    Entity& z = scene().CreateEntity("z");
    z.SetTag("T");
    x.SetTag("T");
    y.SetTag("T");
    std::vector<Entity*> found = scene().FindEntitiesWithTag("T");
    EXPECT_EQ(found, (std::vector<Entity*>{&x, &y, &z}));
    y.SetActive(false);
    EXPECT_EQ(scene().FindEntitiesWithTag("T"), (std::vector<Entity*>{&x, &z}));
    x.SetTag("U");
    EXPECT_EQ(scene().FindEntitiesWithTag("T"), (std::vector<Entity*>{&z}));
    EXPECT_EQ(scene().FindEntitiesWithTag("U"), (std::vector<Entity*>{&x}));
    // Back and forth, destroyed in between, and the lists closed up by a pile of destructions:
    // still each live entity once, in creation order.
    x.SetTag("T");
    x.SetTag("U");
    x.SetTag("T");
    y.SetActive(true);
    scene().Destroy(y);
    Frame();
    EXPECT_EQ(scene().FindEntitiesWithTag("T"), (std::vector<Entity*>{&x, &z}));
    for (int i = 0; i < 40; ++i) {
        scene().Destroy(scene().CreateEntity("gone"));
    }
    Frame();
    z.SetTag("U");
    EXPECT_EQ(scene().FindEntitiesWithTag("T"), (std::vector<Entity*>{&x}));
    EXPECT_EQ(scene().FindEntitiesWithTag("U"), (std::vector<Entity*>{&z}));
    EXPECT_EQ(scene().FindEntitiesWithTag("Untagged").size(), 0u);
}

TEST_F(SceneTest, ParentingKeepsWorldValuesWhenAsked) {
    Entity& p = scene().CreateEntity("p");
    p.SetPosition({10, 0, 0});
    p.SetRotation(engine::Euler(0, 90, 0));
    p.SetLocalScale({2, 2, 2});
    Entity& c = scene().CreateEntity("c");
    c.SetPosition({10, 0, 5});
    c.SetParent(&p, true);
    EXPECT_NEAR(c.Position().x, 10.0f, 1e-5);
    EXPECT_NEAR(c.Position().z, 5.0f, 1e-5);
    EXPECT_NEAR(c.WorldScale().x, 1.0f, 1e-6);
    // Moving the parent carries the child along.
    p.SetPosition({0, 0, 0});
    EXPECT_NEAR(c.Position().x, 0.0f, 1e-5);
    EXPECT_NEAR(c.Position().z, 5.0f, 1e-5);
    // Yaw 90 turns forward into +X.
    EXPECT_NEAR(p.Forward().x, 1.0f, 1e-6);
    EXPECT_NEAR(engine::Yaw(p.Rotation()), 90.0f, 1e-4);
}

// Systems that copy world transforms every step skip the entities that did not move since
// their last copy: any change on the way up to the root counts, writes of the same values and
// changes elsewhere do not.
TEST_F(SceneTest, AnEntityCountsAsMovedAfterAChangeOfItselfOrAnAncestorOnly) {
    struct Tree {
        Entity& root;
        Entity& mid;
        Entity& leaf;
        Entity& other;
    };
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        bool midMoved;
        bool leafMoved;
    };
    const Case cases[] = {
        {"the root's local position",
         [](Tree& t) {
             t.root.SetLocalPosition({1, 2, 3});
         },
         true, true},
        {"the root's rotation", [](Tree& t) { t.root.SetRotation(engine::Euler(0, 30, 0)); }, true,
         true},
        {"the middle one's local scale",
         [](Tree& t) {
             t.mid.SetLocalScale({2, 2, 2});
         },
         true, true},
        {"the leaf's world position",
         [](Tree& t) {
             t.leaf.SetPosition({5, 0, 5});
         },
         false, true},
        {"the leaf's local rotation",
         [](Tree& t) { t.leaf.SetLocalRotation(engine::Euler(10, 0, 0)); }, false, true},
        {"the leaf under another parent, local values kept",
         [](Tree& t) { t.leaf.SetParent(&t.other, false); }, false, true},
        {"the leaf made a root, world values kept", [](Tree& t) { t.leaf.SetParent(nullptr); },
         false, true},
        {"another tree's root",
         [](Tree& t) {
             t.other.SetPosition({9, 9, 9});
         },
         false, false},
        {"the same values written again",
         [](Tree& t) {
             t.root.SetPosition(t.root.Position());
             t.root.SetRotation(t.root.Rotation());
             t.mid.SetLocalScale(t.mid.LocalScale());
             t.leaf.SetLocalPosition(t.leaf.LocalPosition());
             t.leaf.SetLocalRotation(t.leaf.LocalRotation());
         },
         false, false},
        {"the middle one switched off and on",
         [](Tree& t) {
             t.mid.SetActive(false);
             t.mid.SetActive(true);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t beforeMade = Entity::TransformClock();
        Entity& root = scene().CreateEntity("root");
        root.SetPosition({4, 0, -2});
        root.SetRotation(engine::Euler(0, 45, 0));
        Entity& mid = scene().CreateEntity("mid", &root);
        mid.SetLocalPosition({0, 1, 2});
        Entity& leaf = scene().CreateEntity("leaf", &mid);
        leaf.SetLocalPosition({1, 0, 0});
        Entity& other = scene().CreateEntity("other");
        EXPECT_TRUE(other.TransformChangedSince(beforeMade)) << "a new entity has moved";
        Tree tree{root, mid, leaf, other};
        const uint64_t tick = Entity::TransformClock();
        const engine::Vec3 leafAt = leaf.Position();
        c.change(tree);
        EXPECT_EQ(mid.TransformChangedSince(tick), c.midMoved);
        EXPECT_EQ(leaf.TransformChangedSince(tick), c.leafMoved);
        if (!c.leafMoved) {
            EXPECT_EQ(leaf.Position(), leafAt);
        }
        for (Entity* e : {&root, &other}) {
            scene().Destroy(*e);
        }
        Frame();
    }
}

// The walks over the tree recurse once per level: no tree may grow deeper than the limit, by
// a new entity or by moving a subtree.
TEST_F(SceneTest, ParentingStopsAtTheDepthLimit) {
    const int limit = Entity::kMaxDepth;
    std::vector<Entity*> chain{&scene().CreateEntity("E0")};
    for (int i = 1; i < limit; ++i) {
        chain.push_back(&scene().CreateEntity("E" + std::to_string(i), chain.back()));
    }
    EXPECT_EQ(chain.back()->Depth(), limit);

    Entity& tooDeep = scene().CreateEntity("TooDeep", chain.back());
    EXPECT_EQ(tooDeep.Parent(), nullptr) << "a new entity below the deepest one stays a root";
    EXPECT_EQ(chain.back()->Children().size(), 0u);

    // A subtree of three levels fits under an entity at depth limit - 3, not one deeper.
    Entity& top = scene().CreateEntity("Top");
    Entity& middle = scene().CreateEntity("Middle", &top);
    scene().CreateEntity("Bottom", &middle);
    Entity* fits = chain[static_cast<size_t>(limit - 4)];
    top.SetParent(fits);
    EXPECT_EQ(top.Parent(), fits);
    top.SetParent(chain[static_cast<size_t>(limit - 3)]);
    EXPECT_EQ(top.Parent(), fits) << "left where it was";
    EXPECT_TRUE(log_.ContainsPart(engine::LogLevel::Error, "entities may nest at most 64 deep"))
        << "the refusal is logged";

    // The deep chain is destroyed like any other tree.
    Ref<Entity> root(chain.front());
    scene().Destroy(*chain.front());
    Frame();
    EXPECT_FALSE(root);
}

}  // namespace

// The lookups by type are served from lists the scene keeps per type: they must answer as a pass
// over every script in creation order would, as scripts come and go, switch on and off, and when
// a type is first asked for half-way through.
struct Face {  // an interface, as game scripts have
    virtual ~Face() = default;
    virtual int Which() const = 0;
};
struct FacedMarker : Marker, Face {
    using Marker::Marker;
    int Which() const override { return value; }
};
struct Plain : engine::Script {};

TEST_F(SceneTest, LookupsByTypeAnswerAsAPassOverEveryScript) {
    testing_support::TestRng rng(17);
    struct Made {
        engine::Ref<engine::Script> script;
        int kind;  // 0 Marker, 1 OtherMarker, 2 FacedMarker, 3 a plain script
    };
    std::vector<Made> made;  // creation order
    std::vector<Ref<Entity>> entities;
    auto expected = [&](auto matches) {
        std::vector<const engine::Script*> out;
        for (const Made& m : made) {
            if (m.script && m.script->IsActive() && matches(m.kind)) {
                out.push_back(m.script.Get());
            }
        }
        return out;
    };
    auto asScripts = [](const auto& refs) {
        std::vector<const engine::Script*> out;
        for (const auto& r : refs) {
            out.push_back(dynamic_cast<const engine::Script*>(r.Get()));
        }
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int op = rng.Int(10);
        if (op < 5 || entities.empty()) {
            Entity& e = scene().CreateEntity("e");
            entities.emplace_back(&e);
            for (int k = rng.Int(3); k >= 0; --k) {
                const int kind = rng.Int(4);
                engine::Ref<engine::Script> s;
                switch (kind) {
                    case 0:
                        s = e.AddComponent<Marker>(round);
                        break;
                    case 1:
                        s = e.AddComponent<OtherMarker>(round);
                        break;
                    case 2:
                        s = e.AddComponent<FacedMarker>(round);
                        break;
                    default:
                        s = e.AddComponent<Plain>();
                        break;
                }
                made.push_back(Made{s, kind});
            }
        } else {
            const Ref<Entity> e =
                entities[static_cast<size_t>(rng.Int(static_cast<int>(entities.size())))];
            if (!e) {
                continue;
            }
            if (op < 7) {
                e->SetActive(!e->ActiveSelf());
            } else if (op < 9) {
                scene().Destroy(*e);
            } else if (!e->Scripts().empty()) {
                scene().Destroy(*e->Scripts()[static_cast<size_t>(
                    rng.Int(static_cast<int>(e->Scripts().size())))]);
            }
        }
        if (rng.Chance(0.3f)) {
            Frame();
        }
        EXPECT_EQ(asScripts(scene().FindObjectsOfType<Marker>()),
                  expected([](int k) { return k <= 2; }));
        EXPECT_EQ(asScripts(scene().FindObjectsOfType<OtherMarker>()),
                  expected([](int k) { return k == 1; }));
        if (round >= 150) {  // first asked for half-way
            EXPECT_EQ(asScripts(scene().FindObjectsOfType<Face>()),
                      expected([](int k) { return k == 2; }));
            const std::vector<const engine::Script*> faced = expected([](int k) { return k == 2; });
            engine::Ref<Face> first = scene().FindObjectOfType<Face>();
            EXPECT_EQ(first ? dynamic_cast<const engine::Script*>(first.Get()) : nullptr,
                      faced.empty() ? nullptr : faced.front());
        }
    }
}

// A parent's children as a plain list keeps them: appended when put under it, taken out where
// they stand when destroyed or moved to another parent. Two parents of hundreds, children made,
// destroyed (near the front, the back and the middle, as landing bullets are), moved across and
// back, with the destroy pass and the close-up of the scene's lists in between.
TEST_F(SceneTest, ChildrenKeepTheOrderOfAPlainListThroughRemovalsAnywhere) {
    testing_support::TestRng rng(23);
    Entity* parents[2] = {&scene().CreateEntity("a"), &scene().CreateEntity("b")};
    std::vector<Entity*> plain[2];
    auto pick = [&](int p) -> size_t {
        const int n = static_cast<int>(plain[p].size());
        switch (rng.Int(3)) {
            case 0:
                return static_cast<size_t>(rng.Int(std::min(n, 4)));  // the oldest
            case 1:
                return static_cast<size_t>(n - 1 - rng.Int(std::min(n, 4)));  // the newest
            default:
                return static_cast<size_t>(rng.Int(n));
        }
    };
    for (int round = 0; round < 4000; ++round) {
        const int p = rng.Int(2);
        const int op = rng.Int(10);
        if (op < 5 || plain[p].empty()) {
            plain[p].push_back(&scene().CreateEntity("c", parents[p]));
        } else {
            const size_t i = pick(p);
            Entity* c = plain[p][i];
            if (c->DestroyQueued()) {
                continue;
            }
            if (op < 8) {
                scene().Destroy(*c);  // listed until the destroy pass
            } else {
                plain[p].erase(plain[p].begin() + static_cast<std::ptrdiff_t>(i));
                c->SetParent(parents[1 - p]);
                plain[1 - p].push_back(c);
            }
        }
        if (rng.Chance(0.05f)) {
            for (std::vector<Entity*>& list : plain) {
                std::erase_if(list, [](const Entity* c) { return c->DestroyQueued(); });
            }
            Frame();
        }
        for (int q = 0; q < 2; ++q) {
            const std::span<Entity* const> listed = parents[q]->Children();
            ASSERT_EQ(std::vector<Entity*>(listed.begin(), listed.end()), plain[q])
                << "round " << round << ", parent " << q;
        }
    }
}

namespace {

// A scene emptied from inside a hook pass: the pass goes on over entries that are gone, calls
// none of them, and the scene closes its lists up later, so that what is made afterwards runs.
TEST_F(SceneTest, ASceneUnloadedDuringAPassCallsNothingGoneAndRunsWhatComesAfter) {
    struct Ticker : engine::Script {
        Ticker(std::vector<int>& log, int id, bool unloads) : log(&log), id(id), unloads(unloads) {}
        void onFrame() override {
            log->push_back(id);
            if (unloads) {
                GetScene().Unload();
            }
        }
        std::vector<int>* log;
        int id;
        bool unloads;
    };
    std::vector<int> log;
    for (int id = 0; id < 40; ++id) {
        scene().CreateEntity("t").AddComponent<Ticker>(log, id, id == 1);
    }
    Frame();
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
    EXPECT_EQ(scene().EntityCount(), 0u);
    log.clear();
    scene().CreateEntity("after").AddComponent<Ticker>(log, 100, false);
    Frames(2);
    EXPECT_EQ(log, (std::vector<int>{100, 100}));
}

}  // namespace

namespace {

// Hooks that run while an entity is destroyed may make entities under it, move one in from
// elsewhere, or move one of its children out. What is under it after the hooks goes with it;
// what was moved out goes too (its scripts were already told) and leaves its new parent's
// children. Nothing is left pointing at a freed entity: the test moves and reads every survivor
// after the memory of the dead has gone, which the sanitizer build watches.
TEST_F(SceneTest, WhatTheHooksOfADestructionPutUnderItGoesWithItAndNothingPointsAtTheDead) {
    enum class Act { MakeUnderChild, MoveInFromElsewhere, MoveChildOut, MakeUnderNewcomer };
    struct Case {
        Act act;
        bool onRemoved;  // else onDeactivate
        const char* what;
    };
    const Case cases[] = {
        {Act::MakeUnderChild, false, "made under a child in onDeactivate"},
        {Act::MakeUnderChild, true, "made under a child in onRemoved"},
        {Act::MoveInFromElsewhere, true, "a live entity moved under the dying one"},
        {Act::MoveChildOut, true, "a child moved out to a live root"},
        {Act::MakeUnderNewcomer, false, "a newcomer whose own hooks make another"},
    };
    struct Hooked : engine::Script {
        std::function<void()> deactivate;
        std::function<void()> removed;
        void onDeactivate() override {
            if (deactivate) {
                std::exchange(deactivate, nullptr)();
            }
        }
        void onRemoved() override {
            if (removed) {
                std::exchange(removed, nullptr)();
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene().Unload();
        Entity& dying = scene().CreateEntity("dying");
        Entity& child = scene().CreateEntity("child", &dying);
        Entity& outsider = scene().CreateEntity("outsider");
        Entity& home = scene().CreateEntity("home");
        Hooked& hook = *dying.AddComponent<Hooked>();
        Frame();
        std::vector<Ref<Entity>> gone{Ref<Entity>(&dying), Ref<Entity>(&child)};
        std::function<void()> act;
        switch (c.act) {
            case Act::MakeUnderChild:
                act = [&] { gone.emplace_back(&scene().CreateEntity("late", &child)); };
                break;
            case Act::MoveInFromElsewhere:
                act = [&] {
                    outsider.SetParent(&child);
                    gone.emplace_back(&outsider);
                };
                break;
            case Act::MoveChildOut:
                act = [&] { child.SetParent(&home); };
                break;
            case Act::MakeUnderNewcomer:
                act = [&] {
                    Entity& late = scene().CreateEntity("late", &child);
                    gone.emplace_back(&late);
                    late.AddComponent<Hooked>()->deactivate = [&, at = &late] {
                        gone.emplace_back(&scene().CreateEntity("later", at));
                    };
                };
                break;
        }
        (c.onRemoved ? hook.removed : hook.deactivate) = act;
        scene().Destroy(dying);
        // The destroy pass closes the lists of so small a scene up at once: the memory of the
        // destroyed entities goes.
        Frames(2);
        for (const Ref<Entity>& e : gone) {
            EXPECT_FALSE(e) << "went with the destroyed entity";
        }
        const size_t survivors = c.act == Act::MoveInFromElsewhere ? 1u : 2u;
        EXPECT_EQ(scene().EntityCount(), survivors);
        for (const char* name : {"outsider", "home", "late", "later"}) {
            if (Entity* x = scene().FindEntity(name)) {
                x->SetPosition(engine::Vec3(1.0f, 2.0f, 3.0f));
                EXPECT_EQ(x->Position(), engine::Vec3(1.0f, 2.0f, 3.0f)) << name;
                EXPECT_TRUE(x->Children().empty()) << name << " keeps no child that is gone";
            }
        }
    }
}

}  // namespace
