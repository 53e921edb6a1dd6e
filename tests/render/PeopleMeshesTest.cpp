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

// The mesh with a person's limbs turned as the scene's vertex shader turns them (render/
// PeopleMeshes.h): about the hip and shoulder joints, out to the side and then forward, by the
// angles of CharacterPose::limbs.
render::MeshData Posed(const render::MeshData& rest, const glm::vec4& limbs) {
    render::MeshData m = rest;
    auto turn = [](float& a, float& b, float angle) {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float x = a * c - b * s;
        b = a * s + b * c;
        a = x;
    };
    for (render::MeshVertex& v : m.vertices) {
        const int part = static_cast<int>(v.part);
        if (part == render::kRigidPart) {
            continue;
        }
        const bool leg = part <= render::kRightLegPart;
        const bool left = part == render::kLeftLegPart || part == render::kLeftArmPart;
        const render::FigureJoint j = leg ? render::kHipJoint : render::kShoulderJoint;
        const Vec3 joint(left ? -j.x : j.x, j.y, j.z);
        const float pitch = leg ? (left ? limbs.x : -limbs.x) : (left ? limbs.z : limbs.y);
        const float roll = leg ? 0.0f : (left ? limbs.w : render::kRightArmRoll);
        Vec3 r = v.position - joint;
        turn(r.x, r.y, roll);
        turn(v.normal.x, v.normal.y, roll);
        turn(r.z, r.y, pitch);
        turn(v.normal.z, v.normal.y, pitch);
        v.position = joint + r;
    }
    return m;
}

// How many of a grid of parallel rays along `dir` meet the inside of the surface before its
// outside: each is a hole through which the eye would see into the figure (and the back faces
// being culled, through it). Faces left out inside other parts are never met first.
int HolesSeenAlong(const render::MeshData& m, const Vec3& dir) {
    constexpr int kGrid = 24;
    const Vec3 u = glm::normalize(std::abs(dir.y) > 0.9f ? glm::cross(dir, Vec3(1, 0, 0))
                                                         : glm::cross(dir, Vec3(0, 1, 0)));
    const Vec3 w = glm::cross(dir, u);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (const render::MeshVertex& v : m.vertices) {
        const float p[2] = {glm::dot(v.position, u), glm::dot(v.position, w)};
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    int holes = 0;
    for (int a = 0; a < kGrid; ++a) {
        for (int b = 0; b < kGrid; ++b) {
            const Vec3 origin = u * (lo[0] + (hi[0] - lo[0]) * (a + 0.5f) / kGrid) +
                                w * (lo[1] + (hi[1] - lo[1]) * (b + 0.5f) / kGrid) - dir * 10.0f;
            float nearest = 1e9f;
            bool inside = false;
            for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                const Vec3 p0 = m.vertices[m.indices[i]].position;
                const Vec3 e1 = m.vertices[m.indices[i + 1]].position - p0;
                const Vec3 e2 = m.vertices[m.indices[i + 2]].position - p0;
                const Vec3 q = glm::cross(dir, e2);
                const float det = glm::dot(e1, q);
                if (std::abs(det) < 1e-12f) {
                    continue;
                }
                const Vec3 s = origin - p0;
                const float bu = glm::dot(s, q) / det;
                const Vec3 r = glm::cross(s, e1);
                const float bv = glm::dot(dir, r) / det;
                const float t = glm::dot(e2, r) / det;
                if (bu < 0.0f || bv < 0.0f || bu + bv > 1.0f || t <= 0.0f) {
                    continue;
                }
                // A front face wins a tie with a back face at the same depth (touching parts).
                const bool back = glm::dot(glm::cross(e1, e2), dir) > 0.0f;
                if (t < nearest - 1e-5f || (t < nearest + 1e-5f && !back)) {
                    inside = t < nearest - 1e-5f ? back : inside && back;
                    nearest = std::min(nearest, t);
                }
            }
            holes += inside ? 1 : 0;
        }
    }
    return holes;
}

// Looks at the mesh from every side and from above (the game's cameras are never below the
// ground), and counts the holes seen.
int HolesSeenFromAboveAndAround(const render::MeshData& m) {
    int holes = 0;
    for (const float down : {0.0f, 35.0f, 70.0f}) {
        for (int azimuth = 0; azimuth < 360; azimuth += 45) {
            const float e = glm::radians(down);
            const float a = glm::radians(static_cast<float>(azimuth));
            holes += HolesSeenAlong(
                m, Vec3(std::cos(e) * std::sin(a), -std::sin(e), std::cos(e) * std::cos(a)));
        }
    }
    return holes;
}

enum class Surface {
    kOpen,    // flat: seen from one side, or both
    kClosed,  // a closed solid
    kWhole,   // not closed (ends inside other parts are left out), but no hole shows
};

struct ShapeCase {
    const char* name;
    int id;
    Surface surface;
};

TEST(PeopleMeshes, EveryShapeIsSaneAndTheSolidOnesAreClosed) {
    const ShapeCase cases[] = {
        {"person", render::kPersonShape, Surface::kWhole},
        {"leader", render::kLeaderShape, Surface::kWhole},
        {"helmet", render::kHelmetShape, Surface::kClosed},
        {"rifle", render::kRifleShape, Surface::kClosed},
        {"crown", render::kCrownShape, Surface::kClosed},
        {"pad", render::kPadShape, Surface::kClosed},
        {"gate frame", render::kGateFrameShape, Surface::kClosed},
        {"gate panel", render::kGatePanelShape, Surface::kClosed},
        {"far person", render::kPersonFarShape, Surface::kWhole},
        {"far helmet", render::kHelmetFarShape, Surface::kWhole},
        {"far rifle", render::kRifleFarShape, Surface::kClosed},
        {"wall", render::kWallShape, Surface::kClosed},
        {"shadow", render::kShadowShape, Surface::kOpen},
        {"follower ring", render::kFollowerRingShape, Surface::kOpen},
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
        if (c.surface == Surface::kClosed) {
            EXPECT_TRUE(Closed(m, why)) << why;
        }
        if (c.surface == Surface::kWhole) {
            EXPECT_EQ(HolesSeenFromAboveAndAround(m), 0);
        }
    }
    // The shadow and the follower's ring are seen from above only.
    for (const int id : {render::kShadowShape, render::kFollowerRingShape}) {
        for (const render::MeshVertex& v : render::BuildShape(id).vertices) {
            EXPECT_NEAR(v.normal.y, 1.0f, 1e-6f);
        }
    }
}

TEST(PeopleMeshes, NoHoleOpensWhereTheLimbsTurn) {
    // Ends left out inside the hips and the sleeves stay inside them at a full stride (43 degrees
    // each way), with the rifle held and with the arms thrown up in the fall.
    const glm::vec4 poses[] = {
        {0.75f, -0.75f, 0.75f, -0.1f},
        {-0.75f, 0.75f, -0.75f, -0.1f},
        render::PoseAt(render::PoseKind::Shoot, 1.0f, 0.0f, 0.0f, true).limbs,
        render::PoseAt(render::PoseKind::Dead, 1.0f, 0.0f, 5.0f).limbs,
    };
    for (const int id : {render::kPersonShape, render::kLeaderShape, render::kPersonFarShape}) {
        for (const glm::vec4& limbs : poses) {
            SCOPED_TRACE(testing::Message() << "shape " << id << " limbs " << limbs.x << " "
                                            << limbs.y << " " << limbs.z << " " << limbs.w);
            EXPECT_EQ(HolesSeenFromAboveAndAround(Posed(render::BuildShape(id), limbs)), 0);
        }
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
