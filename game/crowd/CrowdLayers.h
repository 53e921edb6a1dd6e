#pragma once
// The physics layers of crowd characters, and the layer pairs that never need to meet. Crowd
// characters are only ever recruited by leaders' volumes and colliders, gates and bases; they
// never react to each other, so pairing thousands of ring neighbours would be wasted work.
namespace game {

class CrowdLayers {
public:
    // Neutral characters and followers.
    static constexpr const char* kCrowd = "Crowd";
    // Armed members.
    static constexpr const char* kCollectedCharacters = "CollectedCharacters";

    // Keeps crowd characters from pairing with each other: Crowd with Crowd, Crowd with
    // CollectedCharacters, and CollectedCharacters with CollectedCharacters. Run-wide; a later
    // load of physics settings replaces it, so those settings must list the same pairs.
    static void Apply();
};

}  // namespace game
