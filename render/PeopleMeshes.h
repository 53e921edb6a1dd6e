#pragma once
// The people of the arena, built in code as low-poly figures: a crowd character (head with hair,
// neck, torso, hips, two legs with boots, two arms with hands) and a leader (the same figure with
// a cape, a belt and shoulder pads, drawn at a bigger build), and what they wear and hold: the
// helmet, the rifle and the crown. Everything is one mesh per shape, so the whole crowd is one
// instanced draw per shape.
//
// A person stands with its feet at the origin, facing +Z, +X on its right, build 1 about 1.85
// tall (kPersonHeight). The body takes the instance's colour (the team's); trousers take a darker
// shade of it; skin, hair and boots keep their own colours. Each vertex of a leg or an arm names
// its part (FigurePart); the scene's vertex shader turns those parts about the hip and shoulder
// joints below by the angles of the instance's pose (render/CharacterPose.h).
#include <string>

#include "render/Meshes.h"

namespace render {

struct FigureJoint {
    float x, y, z;
};
// The right side's joints; the left ones mirror x.
constexpr FigureJoint kHipJoint{0.115f, 0.88f, 0.0f};
constexpr FigureJoint kShoulderJoint{0.31f, 1.40f, 0.0f};
// The right arm's fixed outward tilt (radians), away from the body.
constexpr float kRightArmRoll = 0.1f;
constexpr float kPersonHeight = 1.85f;  // the top of the head, build 1
// How much bigger a leader is drawn than a crowd character.
constexpr float kLeaderBuild = 1.4f;

// The joints and the right arm's tilt as GLSL constants, for the vertex shader.
std::string FigureJointsGlsl();

MeshData BuildPerson(bool leader);
// The crowd character again for figures seen small (a few dozen pixels tall): the same parts in
// the same places and colours, each a smooth block of eight corners, about a quarter of the
// vertices. Its helmet and rifle have far versions too.
MeshData BuildFarPerson();
MeshData BuildFarHelmet();
MeshData BuildFarRifle();
// The helmet on a build-1 person's head, in the person's frame.
MeshData BuildHelmet();
// A rifle filling the unit box (x, y, z in -0.5..0.5; the magazine hangs below), muzzle at +Z:
// drawn where the character's authored rifle box is.
MeshData BuildRifle();
// A crown of five points filling the unit cone (base of radius 0.5 at y = -0.5, tips at +0.5).
MeshData BuildCrown();

}  // namespace render
