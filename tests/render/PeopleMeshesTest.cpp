// The renderer's own shapes without GL: the people, their gear and the arena objects are closed,
// sane meshes with their parts where a player expects them, and the poses swing the limbs the
// way each animator state should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "render/CharacterPose.h"
#include "render/Meshes.h"
#include "render/PeopleMeshes.h"
#include "tests/render/MeshChecks.h"

using engine::Vec3;

namespace {

// Positions to a grid of 1e-4, so that the copies of a corner made for hard edges meet.
std::tuple<long, long, long> Key(const Vec3& p) {
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

// A closed surface: every edge of a triangle (by position) is walked once each way, by the
// triangle on either side of it. Triangles without area (at the poles) do not count.
bool Closed(const render::MeshData& m, std::string& why) {
    std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3 p[3] = {m.vertices[m.indices[i]].position, m.vertices[m.indices[i + 1]].position,
                           m.vertices[m.indices[i + 2]].position};
        if (glm::length(glm::cross(p[1] - p[0], p[2] - p[0])) < 1e-9f) {
            continue;
        }
        for (int e = 0; e < 3; ++e) {
            const auto a = Key(p[e]);
            const auto b = Key(p[(e + 1) % 3]);
            if (a != b) {
                ++edges[{a, b}];
            }
        }
    }
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second != count) {
            why = "an edge at (" + std::to_string(std::get<0>(edge.first) * 1e-4) + ", " +
                  std::to_string(std::get<1>(edge.first) * 1e-4) + ", " +
                  std::to_string(std::get<2>(edge.first) * 1e-4) + ") is open";
            return false;
        }
    }
    return true;
}

struct ShapeCase {
    const char* name;
    int id;
    bool closed;
};

TEST(PeopleMeshes, EveryShapeIsSaneAndTheSolidOnesAreClosed) {
    const ShapeCase cases[] = {
        {"person", render::kPersonShape, true},
        {"leader", render::kLeaderShape, true},
        {"helmet", render::kHelmetShape, true},
        {"rifle", render::kRifleShape, true},
        {"crown", render::kCrownShape, true},
        {"pad", render::kPadShape, true},
        {"gate frame", render::kGateFrameShape, true},
        {"gate panel", render::kGatePanelShape, true},
        {"far person", render::kPersonFarShape, true},
        {"far helmet", render::kHelmetFarShape, true},
        {"far rifle", render::kRifleFarShape, true},
        {"wall", render::kWallShape, true},
        {"shadow", render::kShadowShape, false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const render::MeshData m = render::BuildShape(c.id);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        ASSERT_LE(m.vertices.size(), 65536u) << "16-bit indices";
        for (const render::MeshVertex& v : m.vertices) {
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
            EXPECT_TRUE(v.paint.w >= 0.0f && v.paint.w <= 1.0f);
            const int part = static_cast<int>(v.part);
            EXPECT_EQ(static_cast<float>(part), v.part);
            EXPECT_TRUE(part >= render::kRigidPart && part <= render::kRightArmPart);
        }
        render_testing::ExpectTrianglesFaceOut(m);
        std::string why;
        if (c.closed) {
            EXPECT_TRUE(Closed(m, why)) << why;
        }
    }
    // The shadow is seen from above only.
    for (const render::MeshVertex& v : render::BuildShape(render::kShadowShape).vertices) {
        EXPECT_NEAR(v.normal.y, 1.0f, 1e-6f);
    }
}

// The extent of the vertices that pass `keep`.
struct Extent {
    Vec3 lo{1e9f};
    Vec3 hi{-1e9f};
    int count = 0;
};
template <typename Keep>
Extent ExtentOf(const render::MeshData& m, Keep keep) {
    Extent e;
    for (const render::MeshVertex& v : m.vertices) {
        if (keep(v)) {
            e.lo = glm::min(e.lo, v.position);
            e.hi = glm::max(e.hi, v.position);
            ++e.count;
        }
    }
    return e;
}

TEST(PeopleMeshes, APersonStandsOnItsFeetWithItsPartsInPlace) {
    const std::pair<const char*, render::MeshData> people[] = {
        {"crowd character", render::BuildPerson(false)},
        {"leader", render::BuildPerson(true)},
        {"far crowd character", render::BuildFarPerson()},
    };
    for (const auto& [name, m] : people) {
        SCOPED_TRACE(name);
        const Extent all = ExtentOf(m, [](const render::MeshVertex&) { return true; });
        EXPECT_NEAR(all.lo.y, 0.0f, 1e-5f) << "the soles on the ground";
        EXPECT_NEAR(all.hi.y, render::kPersonHeight, 0.02f) << "the top of the head";
        EXPECT_LT(all.hi.x - all.lo.x, 0.9f) << "as wide as a person, not a crowd circle";

        auto part = [&](int p) {
            return ExtentOf(
                m, [p](const render::MeshVertex& v) { return static_cast<int>(v.part) == p; });
        };
        const Extent leftLeg = part(render::kLeftLegPart);
        const Extent rightLeg = part(render::kRightLegPart);
        const Extent leftArm = part(render::kLeftArmPart);
        const Extent rightArm = part(render::kRightArmPart);
        for (const Extent& e : {leftLeg, rightLeg, leftArm, rightArm}) {
            EXPECT_GT(e.count, 0);
        }
        // Legs from the ground up to the hips, on either side; arms from the shoulders down
        // to the hips, outside the legs.
        EXPECT_NEAR(leftLeg.lo.y, 0.0f, 1e-5f);
        EXPECT_LT(leftLeg.hi.y, render::kShoulderJoint.y - 0.3f);
        EXPECT_LT(leftLeg.hi.x, 0.0f);
        EXPECT_GT(rightLeg.lo.x, 0.0f);
        EXPECT_LT(leftArm.hi.x, -leftLeg.hi.x - 0.05f);
        EXPECT_GT(rightArm.lo.x, rightLeg.lo.x + 0.05f);
        EXPECT_GT(rightArm.lo.y, render::kHipJoint.y - 0.2f);
        EXPECT_GT(rightArm.hi.y, render::kShoulderJoint.y);

        // The head (skin of its own colour, the highest of it) above the shoulders, and the
        // body in the team's colour between the hips and the shoulders.
        const Extent skin = ExtentOf(m, [](const render::MeshVertex& v) {
            return v.paint.w == 0.0f && v.paint.x > 0.9f &&
                   static_cast<int>(v.part) == render::kRigidPart;
        });
        EXPECT_GT(skin.hi.y, render::kShoulderJoint.y + 0.3f);
        const Extent team = ExtentOf(m, [](const render::MeshVertex& v) {
            return v.paint == glm::vec4(1.0f) && static_cast<int>(v.part) == render::kRigidPart;
        });
        EXPECT_GT(team.count, 0);
        EXPECT_GT(team.lo.y, render::kHipJoint.y - 0.2f);
        EXPECT_LT(team.hi.y, skin.hi.y - 0.2f);
    }
    // A leader wears a cape behind its back that a crowd character does not.
    const Extent member =
        ExtentOf(render::BuildPerson(false), [](const render::MeshVertex&) { return true; });
    const Extent leader =
        ExtentOf(render::BuildPerson(true), [](const render::MeshVertex&) { return true; });
    EXPECT_LT(leader.lo.z, member.lo.z - 0.03f);
}

TEST(PeopleMeshes, TheFarShapesCostLessThanHalfAndFillTheSameSpace) {
    const std::tuple<const char*, int, int> pairs[] = {
        {"person", render::kPersonShape, render::kPersonFarShape},
        {"helmet", render::kHelmetShape, render::kHelmetFarShape},
        {"rifle", render::kRifleShape, render::kRifleFarShape},
    };
    for (const auto& [name, nearId, farId] : pairs) {
        SCOPED_TRACE(name);
        const render::MeshData nearMesh = render::BuildShape(nearId);
        const render::MeshData farMesh = render::BuildShape(farId);
        EXPECT_LT(farMesh.vertices.size() * 2, nearMesh.vertices.size());
        EXPECT_LT(farMesh.indices.size(), nearMesh.indices.size());
        const auto all = [](const render::MeshVertex&) { return true; };
        const Extent a = ExtentOf(nearMesh, all);
        const Extent b = ExtentOf(farMesh, all);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(b.lo[axis], a.lo[axis], 0.06f) << "axis " << axis;
            EXPECT_NEAR(b.hi[axis], a.hi[axis], 0.06f) << "axis " << axis;
        }
    }
}

TEST(PeopleMeshes, TheHelmetSitsOnTheHead) {
    const Extent helmet =
        ExtentOf(render::BuildHelmet(), [](const render::MeshVertex&) { return true; });
    EXPECT_GT(helmet.hi.y, render::kPersonHeight);
    EXPECT_LT(helmet.hi.y, render::kPersonHeight + 0.1f);
    EXPECT_GT(helmet.lo.y, render::kShoulderJoint.y + 0.1f);
    EXPECT_NEAR(helmet.lo.x, -helmet.hi.x, 1e-4f);
}

// The limbs over a second of a pose, sampled every 1/60 s.
struct Swing {
    glm::vec4 lo{1e9f};
    glm::vec4 hi{-1e9f};
    float armsAgainstLegs = 0.0f;  // the mean of (right arm × left leg): > 0 when they swing apart
};
Swing Sample(render::PoseKind kind, bool armed) {
    Swing s;
    for (int i = 0; i < 60; ++i) {
        const render::CharacterPose p =
            render::PoseAt(kind, 3.0f + static_cast<float>(i) / 60.0f, 0.4f, 5.0f, armed);
        s.lo = glm::min(s.lo, p.limbs);
        s.hi = glm::max(s.hi, p.limbs);
        s.armsAgainstLegs += p.limbs.y * p.limbs.x / 60.0f;
    }
    return s;
}

TEST(CharacterPoses, RunningSwingsTheLegsStandingKeepsThemStill) {
    struct Case {
        render::PoseKind kind;
        bool armed;
        bool legsSwing;
    };
    const Case cases[] = {
        {render::PoseKind::Neutral, false, false}, {render::PoseKind::Idle, false, false},
        {render::PoseKind::Idle, true, false},     {render::PoseKind::Shoot, true, false},
        {render::PoseKind::Run, false, true},      {render::PoseKind::Run, true, true},
        {render::PoseKind::RunShoot, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 2 + (c.armed ? 1 : 0));
        const Swing s = Sample(c.kind, c.armed);
        const float legs = s.hi.x - s.lo.x;
        if (c.legsSwing) {
            EXPECT_GT(legs, 1.2f) << "a stride of about 40 degrees each way";
        } else {
            EXPECT_LT(legs, 1e-6f);
        }
        if (c.armed) {
            // Both hands forward on the rifle, the left one across the body, and steady.
            EXPECT_GT(s.lo.y, 0.8f);
            EXPECT_GT(s.lo.z, 0.8f);
            EXPECT_GT(s.lo.w, 0.3f);
            EXPECT_LT(s.hi.y - s.lo.y, 1e-6f);
        }
    }
    // Unarmed, the arms swing against the legs: the right arm forward with the left leg.
    const Swing run = Sample(render::PoseKind::Run, false);
    EXPECT_GT(run.hi.y - run.lo.y, 0.8f);
    EXPECT_GT(run.armsAgainstLegs, 0.1f);
    // Shooting lifts the hands with the muzzle.
    EXPECT_GT(Sample(render::PoseKind::Shoot, true).lo.y,
              Sample(render::PoseKind::Idle, true).hi.y + 0.1f);
}

TEST(CharacterPoses, AFallingCharacterThrowsUpItsArms) {
    const render::CharacterPose start = render::PoseAt(render::PoseKind::Dead, 1.0f, 0.0f, 0.0f);
    const render::CharacterPose down = render::PoseAt(render::PoseKind::Dead, 1.0f, 0.0f, 2.0f);
    EXPECT_LT(std::abs(start.limbs.y), 0.1f);
    EXPECT_GT(down.limbs.y, 2.0f);
    EXPECT_GT(down.limbs.z, 2.0f);
}

}  // namespace
