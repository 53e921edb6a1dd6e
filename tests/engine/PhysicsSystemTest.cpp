// The physics components on entities: which pairs reach which scripts, when, and in what order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/RigidBody.h"
#include "support/EngineFixture.h"
#include "support/TestRng.h"

using engine::Entity;
using testing_support::Probe;

namespace {

using Lines = std::vector<std::string>;

class PhysicsSystemTest : public testing_support::EngineFixture {
protected:
    // An entity with a probe and a sphere; `body`: none, "kinematic" or "dynamic".
    Entity& Make(const std::string& name, engine::Vec3 at, float radius, bool trigger,
                 const std::string& body = "") {
        Entity& e = scene().CreateEntity(name);
        e.SetPosition(at);
        if (!body.empty()) {
            auto rb = e.AddComponent<engine::RigidBody>();
            rb->isKinematic = body == "kinematic";
        }
        auto s = e.AddComponent<engine::SphereCollider>();
        s->radius = radius;
        s->isTrigger = trigger;
        e.AddComponent<Probe>(journal, name);
        return e;
    }
    void Step() {
        // Three frames of 1/60 s hold at least one 0.02 s step.
        Frames(2);
    }
    Lines Touches() {
        Lines out;
        for (const std::string& l : journal.lines) {
            if (l.find("enter") != std::string::npos || l.find("exit") != std::string::npos ||
                l.find("contact") != std::string::npos) {
                out.push_back(l);
            }
        }
        journal.Clear();
        return out;
    }
};

TEST_F(PhysicsSystemTest, TriggerBodyAndTriggerTriggerPairsReachBothSidesStaticStaticNever) {
    Make("zone", {0, 0, 0}, 2.0f, true);                       // static trigger
    Make("walker", {1, 0, 0}, 0.5f, false, "kinematic");       // solid on a body
    Make("sensor", {0.5f, 0, 0.5f}, 0.5f, true, "kinematic");  // trigger on a body
    Make("post", {0, 0, -1}, 0.5f, false);                     // static solid: no pair with zone
    Step();
    EXPECT_EQ(Touches(),
              (Lines{"zone:enter walker", "walker:enter zone", "zone:enter sensor",
                     "sensor:enter zone", "walker:enter sensor", "sensor:enter walker"}));
    scene().FindEntity("walker")->SetPosition({10, 0, 0});
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:exit walker", "walker:exit zone", "walker:exit sensor",
                                "sensor:exit walker"}));
}

TEST_F(PhysicsSystemTest, LeavingTheWorldEndsOverlapsAtOnceWhileTheLeaverStillExists) {
    Make("zone", {0, 0, 0}, 2.0f, true);
    Entity& a = Make("a", {0, 0, 0}, 0.5f, false, "kinematic");
    Entity& b = Make("b", {0, 0, 0}, 0.5f, false, "kinematic");
    Step();
    Touches();

    // The exit is delivered inside SetActive, before it returns.
    a.SetActive(false);
    EXPECT_EQ(Touches(), (Lines{"zone:exit a"}));

    // Destruction: at the destroy pass, and the other side can still read the leaver.
    struct NameReader : engine::Script {
        std::string seen;
        void onVolumeExit(engine::Collider& other) override {
            seen = other.GetEntity().Name() + (other.GetEntity().Exists() ? " alive" : " gone");
        }
    };
    auto reader = scene().FindEntity("zone")->AddComponent<NameReader>();
    scene().Destroy(b);
    EXPECT_TRUE(Touches().empty());
    Frame();
    EXPECT_EQ(reader->seen, "b alive");
    EXPECT_EQ(Touches(), (Lines{"zone:exit b"}));
    // A reactivated collider enters again at the next step.
    a.SetActive(true);
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:enter a", "a:enter zone"}));
}

TEST_F(PhysicsSystemTest, NewCollidersAndRadiusChangesCountFromTheNextStep) {
    Entity& zone = Make("zone", {0, 0, 0}, 1.0f, true);
    Make("far", {3, 0, 0}, 0.5f, false, "kinematic");
    Step();
    EXPECT_TRUE(Touches().empty());
    zone.GetComponent<engine::SphereCollider>()->SetRadius(3.0f);
    EXPECT_TRUE(Touches().empty());
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:enter far", "far:enter zone"}));
    // Scale grows the world radius too.
    zone.GetComponent<engine::SphereCollider>()->SetRadius(1.0f);
    zone.SetLocalScale({1, 1, 3});
    Step();
    EXPECT_TRUE(Touches().empty()) << "radius 1 x largest scale 3 still reaches the mover";
    zone.SetLocalScale({1, 1, 2});
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:exit far", "far:exit zone"}));
}

// A collider that comes to count while it stands inside a volume gets the enter then, at the
// next step, whatever made it count; when it stops counting the pair ends with an exit.
TEST_F(PhysicsSystemTest, AColliderThatBecomesEligibleInsideAVolumeEntersIt) {
    engine::PhysicsLayers::SetCollision("EligibleZone", "EligibleWalker", false);
    struct Case {
        const char* name;
        std::function<void(Entity& zone, Entity& walker)> before;  // not eligible
        std::function<void(Entity& zone, Entity& walker)> after;   // eligible
    };
    const Case cases[] = {
        {"layers that meet",
         [](Entity& zone, Entity& walker) {
             zone.SetLayer("EligibleZone");
             walker.SetLayer("EligibleWalker");
         },
         [](Entity&, Entity& walker) { walker.SetLayer("Default"); }},
        {"a solid that becomes a trigger",
         [](Entity& zone, Entity&) {
             zone.GetComponent<engine::SphereCollider>()->isTrigger = false;
         },
         [](Entity& zone, Entity&) {
             zone.GetComponent<engine::SphereCollider>()->isTrigger = true;
         }},
        {"an entity activated", [](Entity&, Entity& walker) { walker.SetActive(false); },
         [](Entity&, Entity& walker) { walker.SetActive(true); }},
        {"a collider switched on",
         [](Entity&, Entity& walker) {
             walker.GetComponent<engine::SphereCollider>()->SetEnabled(false);
         },
         [](Entity&, Entity& walker) {
             walker.GetComponent<engine::SphereCollider>()->SetEnabled(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity& zone = Make("zone", {0, 0, 0}, 2.0f, true);
        Entity& walker = Make("walker", {1, 0, 0}, 0.5f, false, "kinematic");
        c.before(zone, walker);
        Step();
        EXPECT_TRUE(Touches().empty());
        c.after(zone, walker);
        EXPECT_TRUE(Touches().empty()) << "not before the next step";
        Step();
        EXPECT_EQ(Touches(), (Lines{"zone:enter walker", "walker:enter zone"}));
        c.before(zone, walker);
        Step();
        Lines ended = Touches();
        ASSERT_FALSE(ended.empty());
        EXPECT_EQ(ended[0], "zone:exit walker");
        scene().Destroy(zone);
        scene().Destroy(walker);
        Step();
        journal.Clear();
    }
    engine::PhysicsLayers::SetCollision("EligibleZone", "EligibleWalker", true);
}

// Switching a collider off ends its overlaps at once, as leaving the world does; switching it on
// again in the same breath has every volume it stands in delivered again at the next step, to
// both sides, even volumes it never left.
TEST_F(PhysicsSystemTest, AColliderSwitchedOffAndOnEntersTheVolumesItStandsInAgain) {
    Make("zone", {0, 0, 0}, 3.0f, true);
    Make("far", {20, 0, 0}, 1.0f, true);
    Entity& walker = Make("walker", {1, 0, 0}, 0.5f, true, "kinematic");
    Make("buddy", {1.5f, 0, 0}, 0.5f, false, "kinematic");
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:enter walker", "walker:enter zone", "zone:enter buddy",
                                "buddy:enter zone", "walker:enter buddy", "buddy:enter walker"}));
    auto collider = walker.GetComponent<engine::SphereCollider>();
    collider->SetEnabled(false);
    EXPECT_FALSE(collider->IsEnabled());
    EXPECT_EQ(Touches(), (Lines{"zone:exit walker", "buddy:exit walker"}))
        << "the other sides at once, as for a collider leaving the world";
    Step();
    EXPECT_TRUE(Touches().empty()) << "off stays off";
    collider->SetEnabled(true);
    collider->SetEnabled(false);
    collider->SetEnabled(true);
    EXPECT_TRUE(Touches().empty());
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:enter walker", "walker:enter zone", "walker:enter buddy",
                                "buddy:enter walker"}));
    Step();
    EXPECT_TRUE(Touches().empty()) << "one enter per overlap";

    // A collider switched on while its entity is inactive waits for the entity.
    walker.SetActive(false);
    EXPECT_EQ(Touches(), (Lines{"zone:exit walker", "buddy:exit walker"}));
    collider->SetEnabled(false);
    collider->SetEnabled(true);
    Step();
    EXPECT_TRUE(Touches().empty());
    EXPECT_FALSE(collider->InWorld());
    walker.SetActive(true);
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:enter walker", "walker:enter zone", "walker:enter buddy",
                                "buddy:enter walker"}));
    // And one switched off stays out when its entity is activated again.
    walker.SetActive(false);
    collider->SetEnabled(false);
    walker.SetActive(true);
    Touches();
    Step();
    EXPECT_TRUE(Touches().empty());
    EXPECT_FALSE(collider->InWorld());
}

TEST_F(PhysicsSystemTest, DeliveryOrderFollowsCreationOrderOnEveryRun) {
    auto run = [this] {
        engine::Scene& s = engine_.NewScene("order");
        (void)s;
        journal.Clear();
        for (int i = 0; i < 6; ++i) {
            Make("z" + std::to_string(i), {static_cast<float>(i % 2), 0, 0}, 1.5f, true);
        }
        for (int i = 0; i < 6; ++i) {
            Make("m" + std::to_string(i), {0.5f, 0, static_cast<float>(i % 3) * 0.2f}, 0.3f, false,
                 "kinematic");
        }
        Step();
        return Touches();
    };
    Lines first = run();
    ASSERT_EQ(first.size(), 2u * 36u) << "every zone meets every mover";
    EXPECT_EQ(first[0], "z0:enter m0");
    EXPECT_EQ(first[1], "m0:enter z0");
    EXPECT_EQ(first[2], "z0:enter m1");
    EXPECT_EQ(run(), first);
}

TEST_F(PhysicsSystemTest, FloorStopsAFallingBodyAndColliderOfAChildBelongsToTheBody) {
    Entity& floor = scene().CreateEntity("floor");
    floor.SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::BoxCollider>()->size = {100, 1, 100};
    Entity& ball = scene().CreateEntity("ball");
    ball.SetPosition({0, 3, 0});
    auto rb = ball.AddComponent<engine::RigidBody>();
    rb->useGravity = true;
    ball.AddComponent<engine::SphereCollider>()->radius = 0.5f;
    Entity& aura = scene().CreateEntity("aura", &ball);
    auto auraCollider = aura.AddComponent<engine::SphereCollider>();
    auraCollider->isTrigger = true;
    auraCollider->radius = 2.0f;
    Frames(180);
    EXPECT_NEAR(ball.Position().y, 0.5f, 0.05f) << "resting on the floor";
    EXPECT_NEAR(rb->velocity.y, 0.0f, 0.3f);
    EXPECT_EQ(auraCollider->AttachedBody(), rb) << "a child's collider belongs to the body above";
}

TEST_F(PhysicsSystemTest, EveryBodyStartsEachStepFromItsEntityWithOrWithoutColliders) {
    // Two dynamic bodies gliding along x, one without any collider; both are carried off by
    // code between steps, and both go on from where they were put.
    struct Case {
        const char* name;
        bool withCollider;
    };
    const Case cases[] = {{"bare", false}, {"ball", true}};
    std::vector<engine::Ref<engine::RigidBody>> bodies;
    for (const Case& c : cases) {
        Entity& e = scene().CreateEntity(c.name);
        engine::Ref<engine::RigidBody> rb = e.AddComponent<engine::RigidBody>();
        rb->velocity = {1, 0, 0};
        if (c.withCollider) {
            e.AddComponent<engine::SphereCollider>()->radius = 0.5f;
        }
        bodies.push_back(rb);
    }
    Frames(3);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Entity& e = bodies[i]->GetEntity();
        EXPECT_GT(e.Position().x, 0.0f);
        e.SetPosition({10, 0, 5});
    }
    Frames(3);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const engine::Vec3 p = bodies[i]->GetEntity().Position();
        EXPECT_GT(p.x, 10.0f);
        EXPECT_LT(p.x, 10.2f);
        EXPECT_EQ(p.z, 5.0f);
    }
}

TEST_F(PhysicsSystemTest, AColliderFollowsItsBodyAndStandsStillOnceTheBodyIsGone) {
    // A trigger on a child of a kinematic ship, and a buoy (a trigger on a body) to meet it.
    Entity& ship = scene().CreateEntity("ship");
    ship.AddComponent<engine::RigidBody>()->isKinematic = true;
    Entity& radar = scene().CreateEntity("radar", &ship);
    radar.SetLocalPosition({0, 0, 2});
    auto sphere = radar.AddComponent<engine::SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = 0.5f;
    radar.AddComponent<Probe>(journal, "radar");
    Make("buoy", {10, 0, 2}, 0.5f, true, "kinematic");
    Step();
    ASSERT_EQ(sphere->AttachedBody(), ship.GetComponent<engine::RigidBody>());
    EXPECT_TRUE(Touches().empty());

    // The ship carries the radar to the buoy, and away again.
    ship.SetPosition({10, 0, 0});
    Step();
    EXPECT_EQ(Touches(), (Lines{"radar:enter buoy", "buoy:enter radar"}));
    ship.SetPosition({0, 0, 0});
    Step();
    EXPECT_EQ(Touches(), (Lines{"radar:exit buoy", "buoy:exit radar"}));

    // The radar leaves the ship's subtree still counting the ship as its body; then the ship
    // goes. The radar stays where it was, now static, and is found by the buoy when moved.
    radar.SetParent(nullptr);
    scene().Destroy(ship);
    Step();
    EXPECT_TRUE(Touches().empty());
    EXPECT_FALSE(sphere->AttachedBody());
    scene().FindEntity("buoy")->SetPosition({0, 0, 2});
    Step();
    EXPECT_EQ(Touches(), (Lines{"radar:enter buoy", "buoy:enter radar"}));
}

}  // namespace

// The sync leaves a collider's description alone while nothing it is made from changed. A tree
// of bodies and colliders is pushed about at random, every kind of change the sync reads
// (local and world transforms, parents, collider fields, layers, switches, bodies), and after
// every sync each description and body must be bit for bit what copying everything gives.
TEST_F(PhysicsSystemTest, TheWorldHoldsWhatACopyOfEverythingWouldGiveThroughRandomChanges) {
    testing_support::TestRng rng(7);
    std::vector<Entity*> entities;
    for (int i = 0; i < 14; ++i) {
        Entity* parent = i < 3 ? nullptr : entities[static_cast<size_t>(rng.Int(i))];
        Entity& e = scene().CreateEntity("e" + std::to_string(i), parent);
        e.SetLocalPosition({rng.Range(-3, 3), rng.Range(-1, 1), rng.Range(-3, 3)});
        if (i % 4 == 0) {
            auto rb = e.AddComponent<engine::RigidBody>();
            rb->isKinematic = i % 8 == 0;
            rb->velocity = {rng.Range(-1, 1), 0, rng.Range(-1, 1)};
        }
        if (i % 3 != 1) {
            auto s = e.AddComponent<engine::SphereCollider>();
            s->radius = rng.Range(0.2f, 1.0f);
            s->isTrigger = i % 2 == 0;
        }
        if (i % 3 != 2) {
            e.AddComponent<engine::BoxCollider>()->size = {1, 2, 1};
        }
        entities.push_back(&e);
    }
    const std::string layers[] = {"Default", "SyncA", "SyncB"};
    auto any = [&]() -> Entity& { return *entities[static_cast<size_t>(rng.Int(14))]; };
    auto colliderOf = [&](Entity& e) { return e.GetComponent<engine::Collider>(); };

    auto sameBits = [](const auto& a, const auto& b) {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    };
    engine::PhysicsSystem& physics = scene().Physics();
    engine::PhysicsWorld& world = physics.World();
    int written = 0;
    for (int step = 0; step < 3000; ++step) {
        for (int n = rng.Int(4); n > 0; --n) {
            Entity& e = any();
            const float v = rng.Range(-2, 2);
            switch (rng.Int(15)) {
                case 0:
                    e.SetLocalPosition({v, 0.5f * v, -v});
                    break;
                case 1:
                    e.SetLocalRotation(engine::Euler(0, 40 * v, 0));
                    break;
                case 2:
                    e.SetLocalScale({1 + 0.25f * v, 1, 1 - 0.2f * v});
                    break;
                case 3:
                    e.SetPosition({v, 0, 2 * v});
                    break;
                case 4:
                    e.SetRotation(engine::Euler(5 * v, 30 * v, 0));
                    break;
                case 5:
                    e.SetParent(rng.Chance(0.2f) ? nullptr : &any(), rng.Chance(0.5f));
                    break;
                case 6:
                    if (auto c = colliderOf(e))
                        c->center = {0, v, 0};
                    break;
                case 7:
                    if (auto s = e.GetComponent<engine::SphereCollider>())
                        s->SetRadius(1 + 0.4f * v);
                    if (auto b = e.GetComponent<engine::BoxCollider>())
                        b->size = {1, 1 + 0.4f * v, 1};
                    break;
                case 8:
                    if (auto c = colliderOf(e))
                        c->isTrigger = !c->isTrigger;
                    break;
                case 9:
                    e.SetLayer(layers[rng.Int(3)]);
                    break;
                case 10:
                    e.SetActive(!e.ActiveSelf());
                    break;
                case 11:
                    if (auto c = colliderOf(e))
                        c->SetEnabled(!c->IsEnabled());
                    break;
                case 12:
                    if (auto rb = e.GetComponent<engine::RigidBody>()) {
                        rb->isKinematic = !rb->isKinematic;
                        rb->velocity = {v, 0, 0};
                    }
                    break;
                case 13:
                    e.SetLocalPosition(e.LocalPosition());
                    break;
                default:
                    break;
            }
        }
        if (step % 3 == 0) {
            Frame();  // the world steps too: dynamic bodies move their entities
        } else {
            physics.SyncToWorld();
        }
        if (step % 3 == 0) {
            physics.SyncToWorld();
        }
        for (Entity* e : entities) {
            for (const auto& c : e->GetComponents<engine::Collider>()) {
                if (!c->InWorld()) {
                    continue;
                }
                SCOPED_TRACE("step " + std::to_string(step) + ", collider on " + e->Name());
                const engine::ColliderDesc& d = world.Collider(c->colliderId);
                engine::RigidBody* body = c->AttachedBody().Get();
                const engine::Vec3 centre = c->WorldCenter();
                EXPECT_EQ(d.body, body ? body->bodyId : engine::kNoBody);
                EXPECT_TRUE(
                    sameBits(d.offset, body ? centre - body->GetEntity().Position() : centre));
                EXPECT_EQ(d.isTrigger, c->isTrigger);
                const int layer = engine::PhysicsLayers::IndexOf(e->Layer());
                EXPECT_EQ(d.layer, layer < 0 ? 0 : layer);
                if (auto s = e->GetComponent<engine::SphereCollider>(); s.Get() == c.Get()) {
                    EXPECT_TRUE(sameBits(d.radius, s->WorldRadius()));
                } else {
                    EXPECT_TRUE(sameBits(d.halfExtents,
                                         static_cast<engine::BoxCollider&>(*c).WorldHalfExtents()));
                }
                ++written;
            }
            if (auto rb = e->GetComponent<engine::RigidBody>(); rb && rb->bodyId != ~0u) {
                const engine::BodyState& st = world.Body(rb->bodyId);
                EXPECT_TRUE(sameBits(st.position, e->Position()))
                    << e->Name() << " at step " << step;
                EXPECT_TRUE(sameBits(st.velocity, rb->velocity));
                EXPECT_EQ(st.kinematic, rb->isKinematic);
            }
        }
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_GT(written, 10000) << "most colliders stay in the world";
}

// A collider or body the world refuses (a negative radius, a position that is not a number)
// stays out of the world, logged; the rest of the scene goes on meeting as before.
TEST_F(PhysicsSystemTest, AColliderOrBodyTheWorldRefusesStaysOutAndTheRestGoesOn) {
    Make("zone", {0, 0, 0}, 2.0f, true);
    // Switched off while the radius is made bad, so that it meets the world with it.
    Entity& bad = scene().CreateEntity("bad");
    bad.SetActive(false);
    bad.AddComponent<engine::SphereCollider>()->radius = -1.0f;
    bad.AddComponent<Probe>(journal, "bad");
    bad.SetActive(true);
    Entity& lost = scene().CreateEntity("lost");
    lost.SetPosition({std::nanf(""), 0, 0});
    auto body = lost.AddComponent<engine::RigidBody>();
    Make("walker", {1, 0, 0}, 0.5f, false, "kinematic");
    EXPECT_TRUE(log_.ContainsPart(engine::LogLevel::Error, "collider not added"));
    EXPECT_TRUE(log_.ContainsPart(engine::LogLevel::Error, "body not added"));
    EXPECT_FALSE(bad.GetComponent<engine::SphereCollider>()->InWorld());
    EXPECT_EQ(body->bodyId, ~0u);
    EXPECT_EQ(scene().Physics().ColliderCount(), 2u);
    Step();
    EXPECT_EQ(Touches(), (Lines{"zone:enter walker", "walker:enter zone"}));
}
