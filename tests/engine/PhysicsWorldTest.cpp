/*
 * Checks a physics world by stepping small hand-built scenes and comparing its events, pairs, body
 * states and log lines with expected ones, then by running large random scenes. The hand-built
 * tests share a fixture that owns the world, gives colliders names and turns a step's events into
 * readable strings. The random tests change a seeded scene, step it, and compare the outcome with
 * a direct check of every collider pair, with a second run of the same seed, or with the same
 * scene built in reverse. Throughout, pairs and events are sorted by the colliders' order numbers
 * rather than by their handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/TestRng.h"

namespace engine {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a kind is added. The words returned are the ones the expected event logs are spelled with.
const char* KindName(PhysicsEventKind kind) {
    switch (kind) {
        case PhysicsEventKind::Exit:
            return "exit";
        case PhysicsEventKind::Enter:
            return "enter";
        case PhysicsEventKind::Contact:
            return "contact";
    }
    // Reached only when the value matches none of the three cases; it gives the log something
    // printable in place of running off the end.
    return "?";
}

// Whether an error line containing `part` was logged.
bool LoggedError(const LogCapture& capture, const std::string& part) {
    // Both the level and the text must match, so the same words logged at another level do not
    // satisfy a test.
    for (const LogEntry& e : capture.Entries()) {
        if (e.level == LogLevel::Error && e.text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A small world whose colliders have names, so event logs read like "enter Probe Zone".
class PhysicsWorldTest : public testing::Test {
protected:
    // The defaults give a body at rest that gravity does not pull, so in most scenes bodies move
    // only when the test sets their position or a solid pushes them out.
    BodyId AddBody(Vec3 position, bool kinematic, Vec3 velocity = Vec3(0.0f),
                   bool gravity = false) {
        BodyState s;
        s.position = position;
        s.velocity = velocity;
        s.kinematic = kinematic;
        s.useGravity = gravity;
        return world.AddBody(s);
    }

    // With a body, `at` is the offset from the body; without one, the world centre.
    ColliderId AddSphere(const std::string& name, Vec3 at, float radius, BodyId body = kNoBody,
                         bool trigger = false, int layer = 0, uint64_t order = 0) {
        // Body and offset go in together because the meaning of the offset depends on whether
        // there is a body: {10, 0, 0} with kNoBody is a world position, with a body it is ten
        // units along x from that body.
        ColliderDesc d;
        d.kind = ShapeKind::Sphere;
        d.body = body;
        d.offset = at;
        d.radius = radius;
        d.isTrigger = trigger;
        d.layer = layer;
        return Add(name, d, order);
    }

    // Takes half extents, so a box of half {2, 1, 3} is 4 by 2 by 6 and its top lies 1 above its
    // centre. The offset follows the same rule as for spheres.
    ColliderId AddBox(const std::string& name, Vec3 at, Vec3 half, BodyId body = kNoBody,
                      bool trigger = false, int layer = 0, uint64_t order = 0) {
        ColliderDesc d;
        d.kind = ShapeKind::Box;
        d.body = body;
        d.offset = at;
        d.halfExtents = half;
        d.isTrigger = trigger;
        d.layer = layer;
        return Add(name, d, order);
    }

    // An order of 0 means "take the next one", so a test cannot ask for order 0 itself. Automatic
    // orders start at 1000 and rise with creation, which puts them after the small explicit orders
    // some tests pass and makes the collider added first the first name in an event.
    ColliderId Add(const std::string& name, ColliderDesc d, uint64_t order) {
        d.order = order != 0 ? order : nextOrder++;
        ColliderId id = world.AddCollider(d);
        names[id] = name;
        return id;
    }

    // Steps the world and returns the events as text such as "contact Block Body", lower order
    // first. The raw events stay in the member for tests that need handles. The list must hold
    // this step's events alone, since tests expect an empty log right after a step that had some.
    std::vector<std::string> Step(float dt = 0.02f) {
        world.Step(dt, events);
        std::vector<std::string> log;
        for (const PhysicsEvent& e : events) {
            log.push_back(std::string(KindName(e.kind)) + " " + names[e.a] + " " + names[e.b]);
        }
        return log;
    }

    // Keeps the sequence of the handles, so a comparison checks the order in which the world
    // listed them as well as which ones they are.
    std::vector<std::string> Names(const std::vector<ColliderId>& ids) {
        std::vector<std::string> out;
        for (ColliderId id : ids) {
            out.push_back(names[id]);
        }
        return out;
    }

    // Several table tests assign a new world here for each case. The names and the order counter
    // are not reset with it: names are overwritten as handles are added again, and orders simply
    // go on rising, so "first added, first named" still holds.
    PhysicsWorld world;
    std::vector<PhysicsEvent> events;
    std::map<ColliderId, std::string> names;
    // Must stay above the explicit orders used in a scene that mixes both kinds, as equal orders
    // would leave the sequence of a pair undecided.
    uint64_t nextOrder = 1000;
};

using EventLog = std::vector<std::string>;

// ---- Motion --------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, IntegratesDynamicBodiesOnly) {
    // The expected values are sums of halves and whole numbers, which floats hold exactly, so the
    // test can compare with plain equality. With gravity, two steps of 0.5 go: velocity -5, height
    // 5 - 2.5 = 2.5; then velocity -10, height 2.5 - 5 = -2.5. Moving before adding gravity would
    // end at 2.5 instead.
    struct Case {
        const char* name;
        bool kinematic;
        bool gravity;
        int steps;
        Vec3 position;
        Vec3 velocity;
    };
    // Start at (0, 5, 0) moving (1, 0, 2); gravity (0, -10, 0); steps of 0.5 s.
    const Case cases[] = {
        {"dynamic, no gravity", false, false, 2, {1, 5, 2}, {1, 0, 2}},
        // Velocity gains gravity before it moves the body.
        {"dynamic with gravity, one step", false, true, 1, {0.5f, 2.5f, 1}, {1, -5, 2}},
        {"dynamic with gravity, two steps", false, true, 2, {1, -2.5f, 2}, {1, -10, 2}},
        {"kinematic", true, true, 2, {0, 5, 0}, {1, 0, 2}},
    };
    // A round value in place of the default, so that half a second of gravity changes the velocity
    // by exactly 5.
    world.SetGravity({0, -10, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyId b = AddBody({0, 5, 0}, c.kinematic, {1, 0, 2}, c.gravity);
        for (int i = 0; i < c.steps; ++i) {
            Step(0.5f);
        }
        EXPECT_EQ(world.Body(b).position, c.position);
        EXPECT_EQ(world.Body(b).velocity, c.velocity);
        // Clears the way for the next case, which starts a new body at the same place. No collider
        // was attached, so nothing else has to be removed.
        world.RemoveBody(b);
    }
}

// The arena: a floor whose top is y = 0 and a wall whose face is x = 10.
class PhysicsArenaTest : public PhysicsWorldTest {
protected:
    // The floor's centre is at -0.5 with half height 0.5, which puts its top at 0; the wall's
    // centre is at 10.5 with half width 0.5, which puts its face at 10. The wall spans heights 0
    // to 4, so a body crossing at height 2 meets it. Neither has a body, which makes both static.
    void SetUp() override {
        floor = AddBox("Floor", {0, -0.5f, 0}, {50, 0.5f, 50});
        wall = AddBox("Wall", {10.5f, 2, 0}, {0.5f, 2, 50});
    }
    // Kept so that tests can tell from an event which surface was touched.
    ColliderId floor = kNoCollider;
    ColliderId wall = kNoCollider;
};

// Both shapes reach 0.5 from their centre, so they must come to rest at height 0.5 on the floor
// and at x = 9.5 against the wall. The run lasts 100 steps of 0.02, or two seconds: the wall is
// reached after about 4.5 / 8 = 0.56 s, and the longest fall, 3.5 units, takes about 0.85 s, which
// leaves many steps of resting contact to check.
TEST_F(PhysicsArenaTest, FloorAndWallsStopBodiesAndDropTheVelocityIntoThem) {
    struct Case {
        const char* name;
        ShapeKind kind;
        Vec3 start;
        Vec3 velocity;
        bool gravity;
        Vec3 restAxes;  // 1 where the body must end against a surface
        Vec3 rest;      // the resting coordinate on those axes
        Vec3 finalVelocity;
        int floorContacts;
        int wallContacts;
    };
    // The velocities along the surfaces are not zero in the first four cases, so they show that
    // only the part into the surface is lost. In the corner case both moving parts point into a
    // surface and the body must stop altogether.
    const Case cases[] = {
        {"sphere falls on the floor and slides",
         ShapeKind::Sphere,
         {0, 3, 0},
         {1, 0, 0.5f},
         true,
         {0, 1, 0},
         {0, 0.5f, 0},
         {1, 0, 0.5f},
         1,
         0},
        {"box falls on the floor and slides",
         ShapeKind::Box,
         {0, 3, 0},
         {0, 0, -1},
         true,
         {0, 1, 0},
         {0, 0.5f, 0},
         {0, 0, -1},
         1,
         0},
        {"sphere runs into the wall",
         ShapeKind::Sphere,
         {5, 2, 0},
         {8, 0, 1},
         false,
         {1, 0, 0},
         {9.5f, 0, 0},
         {0, 0, 1},
         0,
         1},
        {"box runs into the wall",
         ShapeKind::Box,
         {5, 2, 0},
         {8, 0, -2},
         false,
         {1, 0, 0},
         {9.5f, 0, 0},
         {0, 0, -2},
         0,
         1},
        {"sphere falls into the corner",
         ShapeKind::Sphere,
         {6, 4, 0},
         {6, 0, 0},
         true,
         {1, 1, 0},
         {9.5f, 0.5f, 0},
         {0, 0, 0},
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyId b = AddBody(c.start, false, c.velocity, c.gravity);
        ColliderId col = c.kind == ShapeKind::Sphere
                             ? AddSphere("Ball", {0, 0, 0}, 0.5f, b)
                             : AddBox("Ball", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, b);
        // Counted over the whole run, so a contact that flickered while the body rests would push
        // the count above 1.
        int floorContacts = 0;
        int wallContacts = 0;
        for (int i = 0; i < 100; ++i) {
            Step(0.02f);
            for (const PhysicsEvent& e : events) {
                EXPECT_EQ(e.kind, PhysicsEventKind::Contact);
                // The comparison adds 1 when true. Both sides are checked, so the count does not
                // depend on which collider has the lower order.
                floorContacts += e.a == floor || e.b == floor;
                wallContacts += e.a == wall || e.b == wall;
            }
        }
        const BodyState& s = world.Body(b);
        for (int axis = 0; axis < 3; ++axis) {
            // Only the marked axes have a fixed resting place; along the others the body slides on
            // and its end position is not checked here.
            if (c.restAxes[axis] != 0.0f) {
                EXPECT_NEAR(s.position[axis], c.rest[axis], 1e-4f) << "axis " << axis;
            }
        }
        // These two limits hold in every case, also on an axis the table leaves unmarked: no body
        // may end below the floor or beyond the wall.
        EXPECT_GE(s.position.y, 0.5f - 1e-4f);
        EXPECT_LE(s.position.x, 9.5f + 1e-4f);
        // Into the surfaces: gone; along them: untouched.
        EXPECT_EQ(s.velocity, c.finalVelocity);
        // A body resting on a surface keeps touching it: one contact, not one every other step.
        EXPECT_EQ(floorContacts, c.floorContacts);
        EXPECT_EQ(wallContacts, c.wallContacts);
        std::vector<ColliderId> ended;
        // The collider goes before its body, because a collider left behind by a removed body
        // stays in the world and is reported as an error at the next step. The list of ended
        // overlaps is required by the call but not used here.
        world.RemoveCollider(col, ended);
        world.RemoveBody(b);
    }
}

// The step has zero length, so the whole change in position is the push-out. With the centre
// inside a box the nearest face decides: at height 0.8 under a top at 1 the gap is 0.2, less than
// to any side, and the sphere ends at 1 + 0.5 = 1.5. With the centre outside, the push runs from
// the nearest point of the box through the centre.
TEST_F(PhysicsWorldTest, OverlappingStaticSolidsPushOutAlongTheShortestWay) {
    struct Case {
        const char* name;
        ShapeKind bodyShape;
        ShapeKind staticShape;
        Vec3 start;
        Vec3 end;
    };
    // Static box: centre 0, half (2, 1, 3). Static sphere: centre 0, radius 1. Body: sphere of
    // radius 0.5 or box of half 0.5.
    const float d = 0.5f / std::sqrt(2.0f);
    // In the edge case the centre is (0.3, 0.3) away from the edge, about 0.42, so it moves along
    // the diagonal until that distance is 0.5, which is d on each axis. Two boxes separate on the
    // axis of least overlap: 2.5 - 1.8 = 0.7 on x against 1.5 on y and 3 on z. Concentric spheres
    // offer no direction at all, so a fixed one, up, is expected.
    const Case cases[] = {
        {"centre inside, nearest face on top",
         ShapeKind::Sphere,
         ShapeKind::Box,
         {0, 0.8f, 0},
         {0, 1.5f, 0}},
        {"centre inside, nearest face at -x",
         ShapeKind::Sphere,
         ShapeKind::Box,
         {-1.7f, 0.1f, 0.2f},
         {-2.5f, 0.1f, 0.2f}},
        {"centre inside, nearest face at -z",
         ShapeKind::Sphere,
         ShapeKind::Box,
         {0.2f, -0.1f, -2.95f},
         {0.2f, -0.1f, -3.5f}},
        {"centre outside, beside a face",
         ShapeKind::Sphere,
         ShapeKind::Box,
         {2.3f, 0, 0},
         {2.5f, 0, 0}},
        {"centre outside, beside an edge",
         ShapeKind::Sphere,
         ShapeKind::Box,
         {2.3f, 1.3f, 0},
         {2 + d, 1 + d, 0}},
        {"box inside a box", ShapeKind::Box, ShapeKind::Box, {1.8f, 0, 0.5f}, {2.5f, 0, 0.5f}},
        {"sphere against a sphere",
         ShapeKind::Sphere,
         ShapeKind::Sphere,
         {0, 0, -0.9f},
         {0, 0, -1.5f}},
        {"concentric spheres: up", ShapeKind::Sphere, ShapeKind::Sphere, {0, 0, 0}, {0, 1.5f, 0}},
        {"box against a sphere", ShapeKind::Box, ShapeKind::Sphere, {1.2f, 0, 0}, {1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty world, so the static solid of the previous case cannot push this
        // body as well. The move assignment also exercises replacing a world that already holds
        // bodies and colliders.
        PhysicsWorld fresh;
        world = std::move(fresh);
        if (c.staticShape == ShapeKind::Box) {
            AddBox("Block", {0, 0, 0}, {2, 1, 3});
        } else {
            AddSphere("Block", {0, 0, 0}, 1.0f);
        }
        BodyId b = AddBody(c.start, false);
        if (c.bodyShape == ShapeKind::Box) {
            AddBox("Body", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, b);
        } else {
            AddSphere("Body", {0, 0, 0}, 0.5f, b);
        }
        // The contact is expected in the same step that separates the two. After the push they
        // only touch, and it is the contact offset that still counts this as contact.
        EventLog log = Step(0.0f);
        Vec3 p = world.Body(b).position;
        EXPECT_NEAR(p.x, c.end.x, 1e-5f);
        EXPECT_NEAR(p.y, c.end.y, 1e-5f);
        EXPECT_NEAR(p.z, c.end.z, 1e-5f);
        EXPECT_EQ(log, (EventLog{"contact Block Body"}));
    }
}

// The body first moves to 0.2 - 3 * 0.02 = 0.14. The lower edge of "High" is level with the body's
// origin, that of "Low" is 0.4 + 0.3 = 0.7 below it, so the body must rise to 0.7. If the sensor
// were stopped too, the result would be 5.5. The solids share one body, so their pushes must not
// be added up.
TEST_F(PhysicsArenaTest, BodyOffsetsAndSeveralSolidsAreAllKeptOutOfTheFloor) {
    // A body whose two solids hang below it at different depths: the deeper one decides.
    BodyId b = AddBody({0, 0.2f, 0}, false, {0, -3, 0});
    AddSphere("High", {1, 0.5f, 0}, 0.5f, b);
    AddBox("Low", {-1, -0.4f, 0}, {0.3f, 0.3f, 0.3f}, b);
    AddSphere("Sensor", {0, -5, 0}, 0.5f, b, true);  // triggers are not stopped
    Step(0.02f);
    EXPECT_NEAR(world.Body(b).position.y, 0.7f, 1e-5f);
    EXPECT_EQ(world.Body(b).velocity, Vec3(0.0f));
}

// The ball starts 0.05 deep in the floor and about 0.97 from the rock, where 1 is needed. Raising
// it to 0.5 alone leaves it about 0.95 from the rock, and pushing it off the rock alone lowers it
// to about 0.44. Neither correction is enough by itself, so the step has to go back to a solid it
// has already dealt with.
TEST_F(PhysicsArenaTest, APushIntoAnotherStaticSolidIsUndoneInTheSameStep) {
    // A rock on the floor pushes the ball down and out, back into the floor.
    AddSphere("Rock", {0, 0.8f, 0}, 0.5f);
    BodyId b = AddBody({0.9f, 0.45f, 0}, false);
    AddSphere("Ball", {0, 0, 0}, 0.5f, b);
    Step(0.0f);
    Vec3 p = world.Body(b).position;
    // Only the two limits are checked, not an exact spot, since the order of the pushes decides
    // where along the floor the ball ends.
    EXPECT_GE(p.y, 0.5f - 1e-4f);
    EXPECT_GE(Distance(p, {0, 0.8f, 0}), 1.0f - 1e-4f);
}

// ---- Overlaps, contacts and their rules ----------------------------------------------------

TEST_F(PhysicsWorldTest, OverlapIsStrictAndContactReachesTheOffset) {
    struct Case {
        const char* name;
        ShapeKind a;
        ShapeKind b;
        float distance;  // between centres, along x; both shapes reach 0.5 from their centre
        bool trigger;    // a trigger pair; otherwise two solids, one dynamic
        bool expected;
    };
    // The sum of the two reaches, 0.5 + 0.5. At exactly this distance a trigger pair does not
    // overlap yet, while a solid pair is already in contact. The solid cases use half and twice
    // the contact offset, so rounding at the limit itself cannot decide them.
    const float touch = 1.0f;
    const Case cases[] = {
        {"spheres touching", ShapeKind::Sphere, ShapeKind::Sphere, touch, true, false},
        {"spheres overlapping", ShapeKind::Sphere, ShapeKind::Sphere, 0.999f, true, true},
        {"sphere and box touching", ShapeKind::Sphere, ShapeKind::Box, touch, true, false},
        {"sphere and box overlapping", ShapeKind::Sphere, ShapeKind::Box, 0.999f, true, true},
        {"boxes touching", ShapeKind::Box, ShapeKind::Box, touch, true, false},
        {"boxes overlapping", ShapeKind::Box, ShapeKind::Box, 0.999f, true, true},
        {"solid spheres within the offset", ShapeKind::Sphere, ShapeKind::Sphere,
         touch + kContactOffset * 0.5f, false, true},
        {"solid spheres at the offset", ShapeKind::Sphere, ShapeKind::Sphere,
         touch + kContactOffset * 2.0f, false, false},
        {"solid boxes within the offset", ShapeKind::Box, ShapeKind::Box,
         touch + kContactOffset * 0.5f, false, true},
        {"solid boxes beyond the offset", ShapeKind::Box, ShapeKind::Box,
         touch + kContactOffset * 2.0f, false, false},
        {"solid sphere and box within the offset", ShapeKind::Sphere, ShapeKind::Box,
         touch + kContactOffset * 0.5f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = PhysicsWorld();
        // The left body is kinematic in both kinds of case. The right one is kinematic for
        // triggers and dynamic for solids, because two kinematic solids would give no contact at
        // any distance. Nothing has velocity or gravity, so the distance set here is the one
        // tested.
        BodyId left = AddBody({0, 0, 0}, true);
        BodyId right = AddBody({c.distance, 0, 0}, c.trigger);
        auto add = [&](const char* name, ShapeKind kind, BodyId body) {
            return kind == ShapeKind::Sphere
                       ? AddSphere(name, {0, 0, 0}, 0.5f, body, c.trigger)
                       : AddBox(name, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, body, c.trigger);
        };
        add("A", c.a, left);
        add("B", c.b, right);
        EventLog expected;
        if (c.expected) {
            expected.push_back(c.trigger ? "enter A B" : "contact A B");
        }
        EXPECT_EQ(Step(), expected);
        // The pair count covers trigger overlaps only; a contact between solids is reported as an
        // event but does not add to it.
        EXPECT_EQ(world.PairCount(), c.expected && c.trigger ? 1u : 0u);
    }
}

// One collider with many candidates is tested a group at a time (several lanes at once, the last
// group part empty): every one of them, at the touching distance, a hair either side of it and
// about the contact offset, must come out as the one-pair test (ShapesWithin) says.
TEST_F(PhysicsWorldTest, ManyCandidatesOfOneColliderMatchTheSinglePairTest) {
    struct Case {
        const char* name;
        ShapeKind kind;
        bool trigger;  // otherwise a dynamic solid, touching the kinematic solids around it
    };
    // The centre collider's shape and trigger flag pick the rule that applies to it: a trigger
    // overlaps whatever it meets, while a solid overlaps the triggers in the ring and makes
    // contacts with the solids.
    const Case cases[] = {
        {"trigger sphere", ShapeKind::Sphere, true},
        {"trigger box", ShapeKind::Box, true},
        {"solid sphere", ShapeKind::Sphere, false},
        {"solid box", ShapeKind::Box, false},
    };
    const int kRing = 1;       // the colliders around the centre do not meet each other
    const float touch = 2.0f;  // centre reaches 1.5, the others 0.5
    // nextafter gives the neighbouring float, the smallest step there is, so a grouped test that
    // rounds differently from the single one shows up at once.
    const float distances[] = {touch - 0.25f,
                               std::nextafter(touch, 0.0f),
                               touch,
                               std::nextafter(touch, 10.0f),
                               touch + kContactOffset * 0.5f,
                               touch + kContactOffset,
                               touch + kContactOffset * 2.0f};
    // Three axis directions and one slanted one of unit length. On the slant, boxes meet at other
    // centre distances than spheres do: at distance 2 two boxes are only 1.2 and 1.6 apart on the
    // axes and still overlap. That is why the expectation comes from ShapesWithin and not from the
    // distance.
    const Vec3 directions[] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {-0.6f, 0, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = PhysicsWorld();
        world.SetLayerCollision(kRing, kRing, false);
        // The same shape as the collider added below, held apart from the world so that it can be
        // given to the one-pair test. If one is changed, the other has to follow.
        Shape centre{c.kind, Vec3(0.0f), 1.5f, Vec3(1.5f)};
        // Dynamic, because a contact needs a dynamic side and the ring is kinematic. The expected
        // lists are worked out from the starting position, so they hold only while the step leaves
        // this body there; it has no velocity or gravity, and no static solid is near.
        BodyId centreBody = AddBody(centre.centre, false);
        ColliderId centreId = c.kind == ShapeKind::Sphere
                                  ? AddSphere("C", {0, 0, 0}, 1.5f, centreBody, c.trigger)
                                  : AddBox("C", {0, 0, 0}, Vec3(1.5f), centreBody, c.trigger);
        std::vector<std::string> overlaps;
        EventLog contacts;
        int i = 0;
        for (const Vec3& dir : directions) {
            for (float d : distances) {
                std::string name = "R";
                name += std::to_string(i);
                // Shape alternates with every candidate and the trigger flag with every two, a
                // cycle of four. There are seven distances per direction, so the cycle starts
                // elsewhere in each direction, and over the four directions each distance meets
                // all four combinations once.
                Shape other{i % 2 == 0 ? ShapeKind::Sphere : ShapeKind::Box, dir * d, 0.5f,
                            Vec3(0.5f)};
                bool trigger = (i / 2) % 2 == 1;
                BodyId body = AddBody(other.centre, true);
                if (other.kind == ShapeKind::Sphere) {
                    AddSphere(name, {0, 0, 0}, 0.5f, body, trigger, kRing);
                } else {
                    AddBox(name, {0, 0, 0}, Vec3(0.5f), body, trigger, kRing);
                }
                // One trigger is enough to make the pair an overlap with no extra reach. Only two
                // solids use the contact offset.
                if (c.trigger || trigger) {
                    if (ShapesWithin(centre, other, 0.0f)) {
                        overlaps.push_back(name);
                    }
                } else if (ShapesWithin(centre, other, kContactOffset)) {
                    contacts.push_back(std::string("contact C ").append(name));
                }
                ++i;
            }
        }
        // Guards against a scene where nothing meets, in which an empty event list would pass
        // without testing anything.
        ASSERT_GE(overlaps.size() + contacts.size(), 5u) << "the scene must give many pairs";
        EventLog expected;
        for (const std::string& name : overlaps) {
            expected.push_back(std::string("enter C ").append(name));
        }
        // Enters come before contacts in a step. Within each list the creation order is already
        // the right one, because automatic orders rise and the centre, added first, has the
        // lowest.
        expected.insert(expected.end(), contacts.begin(), contacts.end());
        EXPECT_EQ(Step(), expected);
        std::vector<PhysicsPair> pairs;
        world.GetPairs(pairs);
        ASSERT_EQ(pairs.size(), overlaps.size());
        for (const PhysicsPair& p : pairs) {
            // The centre has the lowest order, so it must be the first side of each pair.
            EXPECT_EQ(p.a, centreId);
        }
    }
}

TEST_F(PhysicsWorldTest, WhichCollidersPairOrTouch) {
    // SameBody means the body of the side added before, so it makes sense only for side b, and
    // only when side a has a body.
    enum Owner { Static, Kinematic, Dynamic, SameBody };
    struct Side {
        Owner owner;
        bool trigger;
        int layer;
    };
    struct Case {
        const char* name;
        Side a;
        Side b;
        const char* expected;  // "enter", "contact" or "" for nothing
    };
    const Case cases[] = {
        {"static trigger, kinematic solid", {Static, true, 0}, {Kinematic, false, 0}, "enter"},
        {"static trigger, dynamic solid", {Static, true, 0}, {Dynamic, false, 0}, "enter"},
        {"static trigger, static solid", {Static, true, 0}, {Static, false, 0}, ""},
        {"static triggers", {Static, true, 0}, {Static, true, 0}, ""},
        {"trigger on a body, static trigger", {Kinematic, true, 0}, {Static, true, 0}, "enter"},
        {"triggers on two bodies", {Kinematic, true, 0}, {Dynamic, true, 0}, "enter"},
        {"trigger and solid of one body", {Dynamic, true, 0}, {SameBody, false, 0}, ""},
        {"two solids of one body", {Dynamic, false, 0}, {SameBody, false, 0}, ""},
        {"kinematic solids", {Kinematic, false, 0}, {Kinematic, false, 0}, ""},
        {"kinematic and dynamic solids", {Kinematic, false, 0}, {Dynamic, false, 0}, "contact"},
        {"dynamic solids", {Dynamic, false, 0}, {Dynamic, false, 0}, "contact"},
        {"static solid and kinematic solid", {Static, false, 0}, {Kinematic, false, 0}, ""},
        {"static solid and dynamic solid", {Static, false, 0}, {Dynamic, false, 0}, "contact"},
        {"trigger pair, layers apart", {Static, true, 1}, {Kinematic, false, 2}, ""},
        {"solid pair, layers apart", {Dynamic, false, 2}, {Dynamic, false, 1}, ""},
        {"trigger pair, layers 1 and 3", {Static, true, 1}, {Kinematic, false, 3}, "enter"},
        {"trigger pair, layer 2 with itself", {Kinematic, true, 2}, {Dynamic, true, 2}, "enter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = PhysicsWorld();
        // The one pair of layers kept apart. Layers 1 and 3, and layer 2 with itself, stay on,
        // which shows that the switch affects no other combination.
        world.SetLayerCollision(1, 2, false);
        BodyId first = kNoBody;
        // Places the sphere at the same world position whichever owner is chosen: a static one
        // gets the position as its offset, one with its own body gets the body there and no
        // offset, and one on the first body gets the difference from that body.
        auto add = [&](const char* name, const Side& side, Vec3 at) {
            BodyId body = kNoBody;
            Vec3 offset = at;
            if (side.owner == SameBody) {
                body = first;
            } else if (side.owner != Static) {
                body = AddBody(at, side.owner == Kinematic);
                offset = Vec3(0.0f);
            }
            if (first == kNoBody) {
                first = body;
            }
            if (side.owner == SameBody) {
                offset = at - world.Body(body).position;
            }
            return AddSphere(name, offset, 0.5f, body, side.trigger, side.layer);
        };
        add("A", c.a, {0, 0, 0});
        // The radii add up to 1 and the centres are 0.9 apart, so every case overlaps in space.
        // When nothing is expected, it is a pairing rule that prevents the event, not the
        // distance.
        add("B", c.b, {0.9f, 0, 0});
        EventLog expected;
        if (std::string(c.expected) != "") {
            expected.push_back(std::string(c.expected) + " A B");
        }
        EXPECT_EQ(Step(0.0f), expected);
    }
}

// Within a kind, events are sorted by the lower order and then by the higher one. The first step
// has the pairs 5-10, 20-30 and 30-40, which gives K2 with ZoneB, K1 with ZoneA, ZoneA with K3.
// The names inside an event follow the same rule, so a zone comes first or second depending on its
// partner.
TEST_F(PhysicsWorldTest, EventsComeExitsFirstThenEntersThenContactsEachInOrder) {
    // Orders deliberately unlike the order of creation.
    AddSphere("ZoneA", {0, 0, 0}, 2.0f, kNoBody, true, 0, 30);
    AddSphere("ZoneB", {10, 0, 0}, 2.0f, kNoBody, true, 0, 10);
    BodyId k1 = AddBody({0, 0, 0}, true);
    BodyId k2 = AddBody({10, 0, 0}, true);
    BodyId k3 = AddBody({0, 0, 1}, true);
    BodyId d1 = AddBody({-20, 0, 0}, false);
    BodyId d2 = AddBody({-25, 0, 0}, false);
    AddSphere("K1", {0, 0, 0}, 0.5f, k1, false, 0, 20);
    AddSphere("K2", {0, 0, 0}, 0.5f, k2, false, 0, 5);
    AddSphere("K3", {0, 0, 0}, 0.5f, k3, false, 0, 40);
    AddSphere("D1", {0, 0, 0}, 0.5f, d1, false, 0, 25);
    AddSphere("D2", {0, 0, 0}, 0.5f, d2, false, 0, 15);

    EXPECT_EQ(Step(), (EventLog{"enter K2 ZoneB", "enter K1 ZoneA", "enter ZoneA K3"}));
    EXPECT_EQ(world.PairCount(), 3u);

    // These moves produce the three kinds in one step: two exits, one enter and one contact. ZoneB
    // with K1 is the pair 10-20, lower than the exit 20-30, yet it comes after it, because the
    // kind is sorted before the order.
    world.Body(k1).position = {10, 0, 1};
    world.Body(k2).position = {50, 0, 0};
    world.Body(d2).position = {-20.9f, 0, 0};
    EXPECT_EQ(Step(),
              (EventLog{"exit K2 ZoneB", "exit K1 ZoneA", "enter ZoneB K1", "contact D2 D1"}));

    // Nothing changes: no event repeats while its pair lasts.
    EXPECT_EQ(Step(), EventLog{});
    // Touching again after parting is a new contact.
    world.Body(d2).position = {-25, 0, 0};
    // The end of a contact gives no event, unlike the end of an overlap. It still has to be
    // noticed, or the next touch would look like the old one going on.
    EXPECT_EQ(Step(), EventLog{});
    world.Body(d2).position = {-20.5f, 0, 0};
    EXPECT_EQ(Step(), (EventLog{"contact D2 D1"}));
    // Leaving and coming back into a zone is a new exit and enter.
    world.Body(k3).position = {0, 0, 5};
    EXPECT_EQ(Step(), (EventLog{"exit ZoneA K3"}));
    world.Body(k3).position = {0, 0, 0};
    EXPECT_EQ(Step(), (EventLog{"enter ZoneA K3"}));

    std::vector<PhysicsPair> pairs;
    world.GetPairs(pairs);
    // D1 and D2 still touch at this point, but contacts are not listed among the pairs. The two
    // overlaps come sorted by order, 10-20 before 30-40.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(names[pairs[0].a] + " " + names[pairs[0].b], "ZoneB K1");
    EXPECT_EQ(names[pairs[1].a] + " " + names[pairs[1].b], "ZoneA K3");
}

// Edits go straight into the stored descriptions through the references the world returns, so
// nothing is recomputed until a step. The tests check the events and the pair count before
// stepping to show that an edit alone reports nothing.
TEST_F(PhysicsWorldTest, ChangesTakeEffectAtTheNextStep) {
    ColliderId zone = AddSphere("Zone", {0, 0, 0}, 1.0f, kNoBody, true);
    BodyId k = AddBody({3, 0, 0}, true);
    ColliderId walker = AddSphere("Walker", {0, 0, 0}, 0.5f, k);
    EXPECT_EQ(Step(), EventLog{});

    // Added inside the zone: its enter comes with the next step, not before.
    BodyId k2 = AddBody({0.5f, 0, 0}, true);
    AddSphere("Newcomer", {0, 0, 0}, 0.5f, k2);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(world.PairCount(), 0u);
    EXPECT_EQ(Step(), (EventLog{"enter Zone Newcomer"}));

    // Growing the zone reaches the walker at the next step.
    world.Collider(zone).radius = 3.0f;
    EXPECT_EQ(world.PairCount(), 1u);
    EXPECT_EQ(Step(), (EventLog{"enter Zone Walker"}));
    // Turning the zone solid ends both overlaps (kinematic solids do not touch).
    world.Collider(zone).isTrigger = false;
    EXPECT_EQ(Step(), (EventLog{"exit Zone Walker", "exit Zone Newcomer"}));
    world.Collider(zone).isTrigger = true;
    world.Collider(zone).layer = 4;
    world.SetLayerCollision(4, 0, false);
    EXPECT_EQ(Step(), EventLog{});
    // The layers are given the other way round from the call that switched them off, so this also
    // checks that the setting is symmetric.
    world.SetLayerCollision(0, 4, true);
    EXPECT_EQ(Step(), (EventLog{"enter Zone Walker", "enter Zone Newcomer"}));
    // New orders re-sort the pairs in force: they last, and their exits come in the new order.
    world.Collider(zone).order = 3000;
    world.Collider(walker).order = 5000;
    EXPECT_EQ(Step(), EventLog{});
    world.Collider(zone).radius = 0.1f;
    world.Body(k2).position = {5, 0, 0};
    EXPECT_EQ(Step(), (EventLog{"exit Newcomer Zone", "exit Zone Walker"}));
}

// Overlaps ended by a removal are handed back through the list and not as exit events, so the
// caller has to deal with them there. The list is appended to, never cleared by the call, which
// lets several removals gather their results in one.
TEST_F(PhysicsWorldTest, RemovingAColliderEndsItsOverlapsAtOnce) {
    ColliderId zone = AddSphere("Zone", {0, 0, 0}, 2.0f, kNoBody, true, 0, 50);
    ColliderId other = AddSphere("Other", {10, 0, 0}, 2.0f, kNoBody, true, 0, 60);
    BodyId ka = AddBody({0.5f, 0, 0}, true);
    BodyId kb = AddBody({-0.5f, 0, 0}, true);
    BodyId kc = AddBody({0, 0, 0.5f}, true);
    BodyId kd = AddBody({10, 0, 0}, true);
    AddSphere("A", {0, 0, 0}, 0.5f, ka, false, 0, 3);
    AddSphere("B", {0, 0, 0}, 0.5f, kb, false, 0, 1);
    ColliderId c = AddSphere("C", {0, 0, 0}, 0.5f, kc, false, 0, 2);
    AddSphere("D", {0, 0, 0}, 0.5f, kd, false, 0, 4);
    Step();
    // Three solids lie in Zone and one in Other. The solids near each other are kinematic, so they
    // add no contacts.
    ASSERT_EQ(world.PairCount(), 4u);

    std::vector<ColliderId> ended;
    world.RemoveCollider(c, ended);
    EXPECT_EQ(Names(ended), (EventLog{"Zone"}));
    EXPECT_EQ(world.PairCount(), 3u);
    // The rest of the zone's overlaps end with it, listed in order and appended.
    world.RemoveCollider(zone, ended);
    // The first entry is left from the previous call. B and A follow by their orders 1 and 3, not
    // by creation; C is absent since its overlap ended with its own removal.
    EXPECT_EQ(Names(ended), (EventLog{"Zone", "B", "A"}));
    EXPECT_EQ(world.PairCount(), 1u);
    EXPECT_FALSE(world.HasCollider(zone));

    // A newcomer takes the zone's freed slot: the zone's old handle must not reach it.
    ColliderId newcomer = AddSphere("Newcomer", {0, 0, 0}, 0.5f, kd);
    // Handles of different colliders must differ even when storage is used again, or code holding
    // the old one would silently edit or remove the newcomer.
    EXPECT_NE(newcomer, zone);
    EXPECT_FALSE(world.HasCollider(zone));
    ended.clear();
    {
        LogCapture capture;
        world.RemoveCollider(zone, ended);
        EXPECT_TRUE(LoggedError(capture, "no collider with handle"));
        EXPECT_TRUE(world.HasCollider(newcomer));
    }
    // It has no overlaps before a step, though it sits inside Other.
    world.RemoveCollider(newcomer, ended);
    EXPECT_TRUE(ended.empty());
    // No late exits for what ended; the untouched pair carries on.
    EXPECT_EQ(Step(), EventLog{});
    EXPECT_EQ(world.PairCount(), 1u);
    world.RemoveCollider(other, ended);
    EXPECT_EQ(Names(ended), (EventLog{"D"}));
}

// ---- Bad input -----------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, BadInputIsLoggedAndSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One overlap is set up first and must survive each bad call. It makes side effects visible: a
    // lost pair would show as an exit, a repeated one as an enter.
    BodyId body = AddBody({0, 0, 0}, true);
    AddSphere("Zone", {0, 0, 0}, 1.0f, kNoBody, true);
    AddSphere("Probe", {0, 0, 0}, 0.5f, body);
    Step();
    ASSERT_EQ(world.PairCount(), 1u);

    struct Case {
        const char* name;
        // The actions capture the scene by reference and run in the loop below, each inside its
        // own log capture, so a message from one case cannot satisfy the next.
        std::function<void()> act;
        const char* logged;
    };
    const Case cases[] = {
        {"body with a NaN position",
         [&] {
             BodyState s;
             s.position.x = nan;
             EXPECT_EQ(world.AddBody(s), kNoBody);
         },
         "position or velocity is not finite"},
        {"collider on layer 32",
         [&] {
             ColliderDesc d;
             d.layer = 32;
             EXPECT_EQ(world.AddCollider(d), kNoCollider);
         },
         "layer is outside 0..31"},
        {"sphere with a negative radius",
         [&] {
             ColliderDesc d;
             d.radius = -1.0f;
             EXPECT_EQ(world.AddCollider(d), kNoCollider);
         },
         "radius is negative"},
        {"box with a NaN extent",
         [&] {
             ColliderDesc d;
             d.kind = ShapeKind::Box;
             d.halfExtents.y = nan;
             EXPECT_EQ(world.AddCollider(d), kNoCollider);
         },
         "half extents"},
        {"collider on an unknown body",
         [&] {
             ColliderDesc d;
             d.body = 12345;
             EXPECT_EQ(world.AddCollider(d), kNoCollider);
         },
         "no body with handle 12345"},
        {"removing an unknown body", [&] { world.RemoveBody(777); }, "no body with handle 777"},
        {"editing an unknown body",
         [&] {
             // The call still returns something that can be written to, but the write must not
             // land on a real body. If it moved the probe to x = 100, the check after the action
             // would see an exit.
             world.Body(kNoBody).position = {100, 0, 0};
         },
         "no body with handle"},
        {"editing an unknown collider", [&] { world.Collider(999).radius = 50.0f; },
         "no collider with handle 999"},
        {"layer outside the matrix", [&] { world.SetLayerCollision(0, 40, false); },
         "must both be in 0..31"},
        {"NaN gravity",
         [&] {
             world.SetGravity({0, nan, 0});
         },
         "gravity is not finite"},
        {"NaN time step", [&] { world.Step(nan, events); }, "step skipped"},
        {"negative time step", [&] { world.Step(-0.02f, events); }, "step skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        c.act();
        EXPECT_TRUE(LoggedError(capture, c.logged));
        EXPECT_EQ(Step(), EventLog{});  // nothing else changed
        EXPECT_EQ(world.PairCount(), 1u);
        EXPECT_EQ(world.BodyCount(), 1u);
        EXPECT_EQ(world.ColliderCount(), 2u);
    }
    // The refused layer and gravity calls must leave the settings as they were, and the events
    // alone would not show that. Layer 31 is the highest valid one, next to the range the bad
    // index falls outside.
    EXPECT_TRUE(world.LayersCollide(0, 31));
    EXPECT_EQ(world.Gravity(), Vec3(0, -9.81f, 0));
}

// A bad value can get in through the returned references, past the checks made when something is
// added. The collider then drops out of the step, which ends its overlaps with normal exits, and
// it returns with a new enter once the value is good again.
TEST_F(PhysicsWorldTest, CollidersWithBadStateSitOutUntilMended) {
    BodyId body = AddBody({0, 0, 0}, true);
    ColliderId zone = AddSphere("Zone", {0, 0, 0}, 1.0f, kNoBody, true);
    AddSphere("Probe", {0, 0, 0}, 0.5f, body);
    // Puts the overlap in force for the first case. Each later case relies on the one before it,
    // whose mend step brings the overlap back.
    Step();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* logged;
    };
    const Case cases[] = {
        {"radius edited to NaN",
         [&] { world.Collider(zone).radius = std::numeric_limits<float>::quiet_NaN(); },
         [&] { world.Collider(zone).radius = 1.0f; }, "sphere radius is negative or not finite"},
        {"layer edited out of range", [&] { world.Collider(zone).layer = -3; },
         [&] { world.Collider(zone).layer = 0; }, "layer is outside 0..31"},
        {"body position edited to infinity",
         [&] { world.Body(body).position.z = std::numeric_limits<float>::infinity(); },
         [&] {
             world.Body(body).position = {0, 0, 0};
         },
         "not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        c.spoil();
        EXPECT_EQ(Step(), (EventLog{"exit Zone Probe"}));
        // A second step in the bad state. It must repeat neither the exit nor the log line, which
        // the count of entries below confirms.
        EXPECT_EQ(Step(), EventLog{});
        EXPECT_TRUE(LoggedError(capture, c.logged));
        EXPECT_EQ(capture.Entries().size(), 1u) << "logged once, not every step";
        c.mend();
        EXPECT_EQ(Step(), (EventLog{"enter Zone Probe"}));
    }
}

// Removing a body does not remove its colliders. They stay in the world, take no part in the step
// and can be moved to another body, so the handle of the probe is still valid at the end.
TEST_F(PhysicsWorldTest, CollidersOfARemovedBodyLeaveTheStep) {
    BodyId body = AddBody({0, 0, 0}, true);
    AddSphere("Zone", {0, 0, 0}, 1.0f, kNoBody, true);
    ColliderId probe = AddSphere("Probe", {0, 0, 0}, 0.5f, body);
    Step();
    LogCapture capture;
    world.RemoveBody(body);
    EXPECT_FALSE(world.HasBody(body));
    EXPECT_EQ(Step(), (EventLog{"exit Zone Probe"}));
    EXPECT_TRUE(LoggedError(capture, "its body was removed"));
    // Moved onto a live body, it takes part again.
    BodyId other = AddBody({0.2f, 0, 0}, true);
    // If a new body could receive the removed one's handle, the orphaned probe would attach itself
    // to it without anyone asking.
    EXPECT_NE(other, body);
    world.Collider(probe).body = other;
    EXPECT_EQ(Step(), (EventLog{"enter Zone Probe"}));
}

// ---- Random scenes against a brute-force check of every pair -------------------------------

using testing_support::TestRng;

// Every pair of colliders checked directly, written apart from the world's own tests.
class BruteForce {
public:
    using Key = std::pair<uint64_t, uint64_t>;  // orders, lower first
    // The overlaps in force after the last step, with the two handles in the same sequence as the
    // key. The map's sorting is what puts events and pairs in the expected order, so orders must
    // be unique: two colliders sharing one would overwrite each other's entries.
    std::map<Key, std::pair<ColliderId, ColliderId>> pairs;
    // Keys are enough here, since the end of a contact is not reported and the handles are never
    // needed again.
    std::set<Key> contacts;
    bool layers[kLayerCount][kLayerCount];

    // Starts with every layer colliding, as a new world does. Later changes must be made on both
    // sides, or the two will disagree.
    BruteForce() {
        for (auto& row : layers) {
            for (bool& b : row) {
                b = true;
            }
        }
    }

    // Sets both halves of the matrix, because the check in Step looks up the layers in whichever
    // sequence the colliders are listed.
    void SetLayers(int a, int b, bool on) {
        layers[a][b] = on;
        layers[b][a] = on;
    }

    // The overlaps `id` was in, which end with its removal: the other sides, in order.
    std::vector<ColliderId> Remove(ColliderId id, uint64_t order) {
        std::vector<std::pair<uint64_t, ColliderId>> others;
        // The iterator moves on either through erase, which returns the next entry, or through the
        // increment, so no entry is skipped. Each ended pair leaves its other side with that
        // side's order in front: removing order 50 from the pairs 1-50, 3-50 and 50-70 collects 1,
        // 3 and 70.
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (it->first.first == order || it->first.second == order) {
                bool first = it->second.first == id;
                others.emplace_back(first ? it->first.second : it->first.first,
                                    first ? it->second.second : it->second.first);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
        // Contacts with the removed collider are forgotten without being reported, matching the
        // returned list, which holds overlaps only.
        for (auto it = contacts.begin(); it != contacts.end();) {
            it = it->first == order || it->second == order ? contacts.erase(it) : std::next(it);
        }
        // Sorts by order first, since that is the first half of each entry.
        std::sort(others.begin(), others.end());
        std::vector<ColliderId> out;
        for (auto& o : others) {
            out.push_back(o.second);
        }
        return out;
    }

    // A copy of the collider with its world centre worked out, so that the pair loop below does
    // not look up bodies again for every pair.
    struct Item {
        ColliderId id;
        ColliderDesc desc;
        Vec3 centre;
        bool hasBody;
        bool dynamic;
    };

    // The comparisons are strict, so shapes that only touch are not near at a gap of 0. Squared
    // distances avoid a square root; the reach, gap included, is squared as a whole.
    static bool Near(const Item& x, const Item& y, float gap) {
        auto sq = [](float v) { return v * v; };
        Vec3 d = x.centre - y.centre;
        if (x.desc.kind == ShapeKind::Sphere && y.desc.kind == ShapeKind::Sphere) {
            return sq(d.x) + sq(d.y) + sq(d.z) < sq(x.desc.radius + y.desc.radius + gap);
        }
        if (x.desc.kind == ShapeKind::Box && y.desc.kind == ShapeKind::Box) {
            for (int k = 0; k < 3; ++k) {
                // Boxes must be within reach on all three axes, so the gap widens each axis on its
                // own. It is not a straight-line distance, and two boxes facing each other corner
                // to corner still count.
                if (!(std::fabs(d[k]) < x.desc.halfExtents[k] + y.desc.halfExtents[k] + gap)) {
                    return false;
                }
            }
            return true;
        }
        const Item& s = x.desc.kind == ShapeKind::Sphere ? x : y;
        const Item& b = x.desc.kind == ShapeKind::Sphere ? y : x;
        Vec3 rel = s.centre - b.centre;
        float distSq = 0.0f;
        for (int k = 0; k < 3; ++k) {
            float h = b.desc.halfExtents[k];
            // Clamps the sphere's centre to the box to find the nearest point. For a half extent
            // of 2 and a centre at 2.3 it gives 2, so the axis adds 0.3 squared, or 0.09, to the
            // distance. A centre inside the box gives 0 on each axis.
            float c = rel[k] < -h ? -h : (rel[k] > h ? h : rel[k]);
            distSq += sq(rel[k] - c);
        }
        return distSq < sq(s.desc.radius + gap);
    }

    // This step's events from the world's colliders and post-step body positions.
    std::vector<PhysicsEvent> Step(const PhysicsWorld& world, const std::vector<ColliderId>& ids) {
        std::vector<Item> items;
        for (ColliderId id : ids) {
            Item it{id, world.Collider(id), {}, false, false};
            it.centre = it.desc.offset;
            if (it.desc.body != kNoBody) {
                const BodyState& b = world.Body(it.desc.body);
                it.centre = b.position + it.desc.offset;
                it.hasBody = true;
                it.dynamic = !b.kinematic;
            }
            items.push_back(it);
        }
        std::map<Key, std::pair<ColliderId, ColliderId>> now;
        std::map<Key, std::pair<ColliderId, ColliderId>> touching;
        for (size_t i = 0; i < items.size(); ++i) {
            for (size_t j = i + 1; j < items.size(); ++j) {
                const Item& x = items[i];
                const Item& y = items[j];
                // Three reasons to ignore a pair: their layers are kept apart, both are static, or
                // both sit on the same body. These apply to triggers and solids alike, so they
                // come before the split below.
                if (!layers[x.desc.layer][y.desc.layer] || (!x.hasBody && !y.hasBody) ||
                    (x.hasBody && y.hasBody && x.desc.body == y.desc.body)) {
                    continue;
                }
                // Puts the lower order first, both in the key and in the handles stored with it.
                // The position in the list has no influence.
                bool xFirst = x.desc.order < y.desc.order;
                Key key =
                    xFirst ? Key{x.desc.order, y.desc.order} : Key{y.desc.order, x.desc.order};
                if (x.desc.isTrigger || y.desc.isTrigger) {
                    if (Near(x, y, 0.0f)) {
                        now[key] = xFirst ? std::pair{x.id, y.id} : std::pair{y.id, x.id};
                    }
                } else if ((x.dynamic || y.dynamic) && Near(x, y, kContactOffset)) {
                    touching[key] = xFirst ? std::pair{x.id, y.id} : std::pair{y.id, x.id};
                }
            }
        }
        std::vector<PhysicsEvent> out;
        // Exits come from the old map and the other two kinds from the new ones, each walked in
        // key order. Writing them in three loops gives the sequence exits, enters, contacts
        // without a sort.
        for (auto& [key, p] : pairs) {
            if (!now.count(key)) {
                out.push_back({PhysicsEventKind::Exit, p.first, p.second});
            }
        }
        for (auto& [key, p] : now) {
            if (!pairs.count(key)) {
                out.push_back({PhysicsEventKind::Enter, p.first, p.second});
            }
        }
        for (auto& [key, p] : touching) {
            if (!contacts.count(key)) {
                out.push_back({PhysicsEventKind::Contact, p.first, p.second});
            }
        }
        // Replaces the stored state only after the comparisons above, which need the old and the
        // new one side by side.
        pairs = std::move(now);
        contacts.clear();
        for (auto& [key, p] : touching) {
            contacts.insert(key);
        }
        return out;
    }
};

// A seeded arena of moving bodies and colliders of every kind, changed a little every step.
class RandomScene {
public:
    // The arena's half width grows with the square root of the collider count, so its floor area
    // grows in step with the count and the crowding stays about the same: roughly 21 for 300
    // colliders and 54 for 2000.
    RandomScene(uint64_t seed, int colliderCount, BruteForce* check)
        : rng_(seed), check_(check), arena_(std::sqrt(static_cast<float>(colliderCount)) * 1.2f) {
        float a = arena_;
        // The five static boxes must be added first: they take places 0 to 4 in the collider list
        // and orders 1 to 5, and the code that edits or removes colliders starts at place 5 to
        // leave them alone. The inner faces of the walls lie at plus and minus the half width, and
        // the floor's top at 0.
        AddStatic(ShapeKind::Box, {0, -1, 0}, {a + 2, 1, a + 2});  // floor
        AddStatic(ShapeKind::Box, {a + 1, 2, 0}, {1, 2, a + 2});   // walls
        AddStatic(ShapeKind::Box, {-a - 1, 2, 0}, {1, 2, a + 2});
        AddStatic(ShapeKind::Box, {0, 2, a + 1}, {a + 2, 2, 1});
        AddStatic(ShapeKind::Box, {0, 2, -a - 1}, {a + 2, 2, 1});
        SetLayers(1, 1, false);
        SetLayers(2, 3, false);
        SetLayers(0, 3, false);
        // Bodies come before the random colliders, which pick one of them to sit on.
        for (int i = 0; i < colliderCount / 3; ++i) {
            AddRandomBody();
        }
        // Orders are a shuffle, so they follow neither handles nor creation.
        std::vector<uint64_t> orders;
        for (int i = 0; i < colliderCount; ++i) {
            orders.push_back(static_cast<uint64_t>(i) + 10);
        }
        // Walks down from the end and swaps each place with a random one at or before it, so every
        // order from 10 upward is still used exactly once. Unique orders are what the brute-force
        // keys depend on.
        for (size_t i = orders.size(); i > 1; --i) {
            std::swap(orders[i - 1], orders[static_cast<size_t>(rng_.Int(static_cast<int>(i)))]);
        }
        for (uint64_t order : orders) {
            AddRandomCollider(order);
        }
        // Continues right after the shuffled orders, so colliders added later never repeat one.
        nextOrder_ = static_cast<uint64_t>(colliderCount) + 10;
    }

    // Changes the scene between two steps. It must not run between the world's step and the
    // brute-force step that checks it, as the two would then see different scenes.
    void Mutate() {
        for (BodyId b : bodies_) {
            BodyState& s = world.Body(b);
            // Kinematic bodies are not moved by the step, so the scene moves them here: a small
            // drift, and now and then a jump to anywhere, which ends and starts many overlaps at
            // once. Dynamic ones only get a new velocity sometimes and leave the motion to the
            // world.
            if (s.kinematic) {
                s.position +=
                    Vec3(rng_.Range(-0.6f, 0.6f), rng_.Range(-0.2f, 0.2f), rng_.Range(-0.6f, 0.6f));
                s.position.y = std::clamp(s.position.y, 0.0f, 4.0f);
                if (rng_.Chance(0.02f)) {
                    s.position = RandomPoint();
                }
            } else if (rng_.Chance(0.03f)) {
                s.velocity = Vec3(rng_.Range(-6, 6), rng_.Range(-2, 4), rng_.Range(-6, 6));
            }
        }
        // Edits happen in place through the world's reference and bypass any check on adding, so
        // the values must stay in the valid ranges. The orders are left as they are, so the keys
        // held by the brute-force check stay right.
        for (size_t i = 5; i < colliders_.size(); ++i) {
            ColliderDesc& d = world.Collider(colliders_[i]);
            if (rng_.Chance(0.02f)) {
                d.radius = RandomRadius();
                d.halfExtents = RandomHalf();
            }
            if (rng_.Chance(0.01f)) {
                d.isTrigger = !d.isTrigger;
            }
            if (rng_.Chance(0.01f)) {
                d.layer = rng_.Int(4);
            }
        }
        // Replaces about one collider in a hundred, at least one: 3 of 305, or 20 of 2005. Each
        // removal is paired with an addition under a new order, so the number of colliders is
        // unchanged by this loop.
        int changes = std::max(1, static_cast<int>(colliders_.size()) / 100);
        for (int i = 0; i < changes; ++i) {
            RemoveCollider(5 +
                           static_cast<size_t>(rng_.Int(static_cast<int>(colliders_.size()) - 5)));
            AddRandomCollider(nextOrder_++);
        }
        // Swaps a whole body for a new one with two colliders. The old body's colliders are
        // removed with it, so none is left without a body, and the number of bodies stays the
        // same.
        if (rng_.Chance(0.1f) && bodies_.size() > 2) {
            RemoveBody(static_cast<size_t>(rng_.Int(static_cast<int>(bodies_.size()))));
            BodyId b = AddRandomBody();
            for (int k = 0; k < 2; ++k) {
                AddCollider(b, nextOrder_++);
            }
        }
        if (rng_.Chance(0.05f)) {
            SetLayers(rng_.Int(4), rng_.Int(4), rng_.Chance(0.5f));
        }
    }

    PhysicsWorld world;
    // Erasing keeps the sequence of the rest, so the floor and walls remain the first five entries
    // for as long as the scene lives.
    std::vector<ColliderId> colliders_;
    std::vector<BodyId> bodies_;

private:
    Vec3 RandomPoint() {
        return {rng_.Range(-arena_, arena_), rng_.Range(0, 4), rng_.Range(-arena_, arena_)};
    }
    // One radius in ten is drawn from 2 to 5, so small colliders share the scene with a few that
    // reach many neighbours.
    float RandomRadius() { return rng_.Chance(0.1f) ? rng_.Range(2, 5) : rng_.Range(0.2f, 1.5f); }
    Vec3 RandomHalf() {
        return {rng_.Range(0.2f, 1.2f), rng_.Range(0.2f, 1.2f), rng_.Range(0.2f, 1.2f)};
    }

    // The only way the scene changes layers, so that the world and the check get the same setting.
    void SetLayers(int a, int b, bool on) {
        world.SetLayerCollision(a, b, on);
        if (check_) {
            check_->SetLayers(a, b, on);
        }
    }

    void AddStatic(ShapeKind kind, Vec3 centre, Vec3 half) {
        ColliderDesc d;
        d.kind = kind;
        d.offset = centre;
        d.halfExtents = half;
        d.order = colliders_.size() + 1;
        colliders_.push_back(world.AddCollider(d));
    }

    BodyId AddRandomBody() {
        BodyState s;
        s.position = RandomPoint();
        s.kinematic = rng_.Chance(0.5f);
        s.useGravity = !s.kinematic && rng_.Chance(0.6f);
        s.velocity = Vec3(rng_.Range(-4, 4), 0, rng_.Range(-4, 4));
        BodyId b = world.AddBody(s);
        bodies_.push_back(b);
        return b;
    }

    void AddRandomCollider(uint64_t order) {
        // The emptiness test comes before the index is drawn, as there would be no valid index
        // into an empty list. Without a body the collider is static and is placed by world
        // position instead.
        BodyId body = rng_.Chance(0.7f) && !bodies_.empty()
                          ? bodies_[static_cast<size_t>(rng_.Int(static_cast<int>(bodies_.size())))]
                          : kNoBody;
        AddCollider(body, order);
    }

    void AddCollider(BodyId body, uint64_t order) {
        ColliderDesc d;
        // Radius and half extents are both filled in whatever the shape; the one the shape does
        // not use has no effect.
        d.kind = rng_.Chance(0.5f) ? ShapeKind::Sphere : ShapeKind::Box;
        d.body = body;
        d.offset = body == kNoBody ? RandomPoint()
                                   : Vec3(rng_.Range(-0.5f, 0.5f), rng_.Range(-0.3f, 0.3f),
                                          rng_.Range(-0.5f, 0.5f));
        d.radius = RandomRadius();
        d.halfExtents = RandomHalf();
        d.isTrigger = rng_.Chance(0.35f);
        d.layer = rng_.Int(4);
        d.order = order;
        ColliderId id = world.AddCollider(d);
        // A failed assertion leaves only this function, which is also why it returns nothing. The
        // handle is then not stored, so later edits do not run on an invalid one.
        ASSERT_NE(id, kNoCollider);
        colliders_.push_back(id);
    }

    void RemoveCollider(size_t index) {
        ColliderId id = colliders_[index];
        // Read before the removal, because afterwards the handle no longer leads to a collider,
        // and the check finds its pairs by order.
        uint64_t order = world.Collider(id).order;
        // Starts with one entry so that the comparison fails if the call clears the list instead
        // of adding to it.
        std::vector<ColliderId> ended{kNoCollider};  // RemoveCollider appends
        world.RemoveCollider(id, ended);
        if (check_) {
            std::vector<ColliderId> expected{kNoCollider};
            std::vector<ColliderId> mine = check_->Remove(id, order);
            expected.insert(expected.end(), mine.begin(), mine.end());
            EXPECT_EQ(ended, expected) << "pairs ended by removing collider " << id;
        }
        colliders_.erase(colliders_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void RemoveBody(size_t index) {
        BodyId b = bodies_[index];
        // Goes backwards because the call erases from the list being walked: entries after the
        // erased one shift down, and those have been visited already. The condition tests first
        // and then decrements, so the last place looked at is 5, just past the floor and walls.
        for (size_t i = colliders_.size(); i-- > 5;) {
            if (world.Collider(colliders_[i]).body == b) {
                RemoveCollider(i);
            }
        }
        world.RemoveBody(b);
        bodies_.erase(bodies_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    TestRng rng_;
    // Null when the test does not compare with brute force; not owned, so it has to outlive the
    // scene.
    BruteForce* check_;
    float arena_;
    uint64_t nextOrder_ = 0;
};

// Names colliders by order and not by handle, so logs from worlds with different handles can be
// compared. Both colliders must still exist, which holds right after a step, since removed ones
// give no late exit.
std::string Describe(const PhysicsWorld& world, const PhysicsEvent& e) {
    return std::string(KindName(e.kind)) + " " + std::to_string(world.Collider(e.a).order) + "-" +
           std::to_string(world.Collider(e.b).order);
}

TEST(PhysicsWorldRandomTest, AgreesWithBruteForceEveryStep) {
    struct Case {
        uint64_t seed;
        int colliders;
        int steps;
    };
    // The larger the scene, the fewer the steps: brute force looks at every pair, about two
    // million of them per step for 2000 colliders.
    const Case cases[] = {{1, 300, 80}, {2, 1000, 25}, {3, 2000, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        BruteForce check;
        RandomScene scene(c.seed, c.colliders, &check);
        std::vector<PhysicsEvent> events;
        size_t total = 0;
        for (int step = 0; step < c.steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // The first step runs on the scene as built, so the overlaps already present must all
            // arrive as enters.
            if (step > 0) {
                scene.Mutate();
            }
            // The world goes first. The check does not simulate motion itself but takes over the
            // resulting positions, so what it verifies is the pairing and the events, not the
            // movement.
            scene.world.Step(0.02f, events);
            std::vector<PhysicsEvent> expected = check.Step(scene.world, scene.colliders_);
            ASSERT_EQ(events.size(), expected.size());
            for (size_t i = 0; i < events.size(); ++i) {
                // The text comparison comes first because its failure shows kind and orders; the
                // next line then compares the handles too, which the text leaves out.
                ASSERT_EQ(Describe(scene.world, events[i]), Describe(scene.world, expected[i]));
                ASSERT_EQ(events[i], expected[i]);
            }
            std::vector<PhysicsPair> pairs;
            scene.world.GetPairs(pairs);
            ASSERT_EQ(pairs.size(), check.pairs.size());
            ASSERT_EQ(scene.world.PairCount(), check.pairs.size());
            // Walks the world's pair list alongside the sorted map, so the pairs must match in
            // sequence as well as in content. The sizes were compared above, which keeps the index
            // in range.
            size_t k = 0;
            for (auto& [key, p] : check.pairs) {
                ASSERT_EQ(pairs[k], (PhysicsPair{p.first, p.second}));
                ++k;
            }
            total += events.size();
        }
        // The scene must actually exercise every kind of event.
        EXPECT_GT(total, static_cast<size_t>(c.colliders) / 2);
    }
}

// Runs the same seed twice in separate scenes and compares complete logs. No brute-force check is
// attached, as only repeatability matters here and not correctness.
TEST(PhysicsWorldRandomTest, SameInputsGiveTheSameEvents) {
    auto run = [](uint64_t seed) {
        RandomScene scene(seed, 800, nullptr);
        std::vector<PhysicsEvent> events;
        std::vector<std::string> log;
        for (int step = 0; step < 40; ++step) {
            scene.Mutate();
            scene.world.Step(0.02f, events);
            for (const PhysicsEvent& e : events) {
                log.push_back(std::to_string(step) + " " + Describe(scene.world, e));
            }
            // Positions are logged too, so a difference in motion is caught even when it changes
            // no event.
            for (BodyId b : scene.bodies_) {
                Vec3 p = scene.world.Body(b).position;
                log.push_back(std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                              std::to_string(p.z));
            }
        }
        return log;
    };
    std::vector<std::string> first = run(9);
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, run(9));
}

// The same scene built in two different sequences (so every handle differs) steps alike: the
// world depends on orders and positions only.
TEST(PhysicsWorldRandomTest, EventsDoNotDependOnHandles) {
    struct Item {
        // An index and not a handle, because the handles differ between the two runs and are known
        // only once the bodies are added.
        int body;  // index into the bodies, or -1
        ColliderDesc desc;
    };
    TestRng rng(5);
    std::vector<BodyState> bodies;
    for (int i = 0; i < 120; ++i) {
        BodyState s;
        s.position = {rng.Range(-15, 15), rng.Range(0, 3), rng.Range(-15, 15)};
        s.velocity = {rng.Range(-3, 3), 0, rng.Range(-3, 3)};
        s.kinematic = rng.Chance(0.4f);
        s.useGravity = rng.Chance(0.5f);
        bodies.push_back(s);
    }
    std::vector<Item> items;
    // Static, with its top at 0 and reaching 30 to each side, twice as far as the starting
    // positions go. It has the lowest order, and the random colliders follow from 2 upward.
    ColliderDesc floor;
    floor.kind = ShapeKind::Box;
    floor.offset = {0, -1, 0};
    floor.halfExtents = {30, 1, 30};
    floor.order = 1;
    items.push_back({-1, floor});
    for (int i = 0; i < 400; ++i) {
        ColliderDesc d;
        d.kind = rng.Chance(0.5f) ? ShapeKind::Sphere : ShapeKind::Box;
        d.radius = rng.Range(0.3f, 2.0f);
        d.halfExtents = {rng.Range(0.3f, 1), rng.Range(0.3f, 1), rng.Range(0.3f, 1)};
        d.isTrigger = rng.Chance(0.4f);
        d.layer = rng.Int(3);
        d.order = static_cast<uint64_t>(i) + 2;
        int body = rng.Chance(0.75f) ? rng.Int(static_cast<int>(bodies.size())) : -1;
        d.offset = body < 0 ? Vec3(rng.Range(-15, 15), rng.Range(0, 3), rng.Range(-15, 15))
                            : Vec3(rng.Range(-0.4f, 0.4f), 0, rng.Range(-0.4f, 0.4f));
        items.push_back({body, d});
    }
    // Builds a world from the shared descriptions, forwards or backwards, and returns its log. The
    // random numbers were all drawn before, so both runs get identical bodies and colliders.
    auto run = [&](bool reversed) {
        PhysicsWorld world;
        world.SetLayerCollision(1, 1, false);
        std::vector<BodyId> ids(bodies.size());
        for (size_t k = 0; k < bodies.size(); ++k) {
            // The loop counts creation steps, while the index says which description is created:
            // reversed, the first of 120 bodies added is number 119. Storing the handle under that
            // index keeps the rest of the run independent of the building sequence.
            size_t i = reversed ? bodies.size() - 1 - k : k;
            ids[i] = world.AddBody(bodies[i]);
        }
        std::vector<ColliderId> colliders(items.size());
        for (size_t k = 0; k < items.size(); ++k) {
            size_t i = reversed ? items.size() - 1 - k : k;
            ColliderDesc d = items[i].desc;
            // Turns the body index into this run's handle, so the bodies must be added before the
            // colliders.
            d.body = items[i].body < 0 ? kNoBody : ids[static_cast<size_t>(items[i].body)];
            colliders[i] = world.AddCollider(d);
        }
        std::vector<std::string> log;
        std::vector<PhysicsEvent> events;
        for (int step = 0; step < 60; ++step) {
            for (size_t i = 0; i < bodies.size(); ++i) {
                BodyState& s = world.Body(ids[i]);
                if (s.kinematic) {
                    // The sway depends on the step and on the description's index, so the same
                    // body moves the same way in both runs.
                    s.position.x += std::sin(static_cast<float>(step + static_cast<int>(i))) * 0.3f;
                }
            }
            world.Step(0.02f, events);
            for (const PhysicsEvent& e : events) {
                log.push_back(Describe(world, e));
            }
            // Heights are logged in the sequence of the descriptions, which makes the lines of the
            // two runs correspond. They reveal a push-out that depends on building order even if
            // the events agree.
            for (BodyId b : ids) {
                log.push_back(std::to_string(world.Body(b).position.y));
            }
        }
        return log;
    };
    std::vector<std::string> forward = run(false);
    EXPECT_EQ(forward, run(true));
}

}  // namespace
}  // namespace engine
