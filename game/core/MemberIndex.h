#pragma once
// A team's members as an attacker's "which of them is nearest to me" sees them, kept from one
// question to the next, so that an answer given once can be given again without a search while
// it provably still holds.
//
// Every Refresh compares the list and the members' positions with those of the last one:
//  - an entry added, or a living member taken out of the list (or the list reordered), starts a
//    new layout: every answer given before is void;
//  - members that moved only add the farthest move to the drift, the sum of those farthest
//    moves: no member has moved farther since an answer than the drift has grown since.
// A search remembers the few members nearest to the asker (the known ones) and how far the next
// one was. Every member not known may since have come nearer by what the members (drift) and
// the one asking (its own move) may have moved; the known ones are measured again where the last
// Refresh found them. While the nearest of the known ones, picked as the plain scan picks (the
// smallest distance, the earliest entry among equals), is still strictly nearer than any other
// member can be, the plain scan of the list, whatever the list order, picks it: the answer is
// given without a search, even when it is another known member than the last time. Members that
// died only drop out of the running; a known member still alive but no longer at its place in
// the list (entries before it have left) makes a search. A margin covers the rounding of the
// distances.
#include <cstdint>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/core/NearestMemberGrid.h"

namespace game {

class MemberIndex;

// One attacker's last answer from one team's index: the few members that were nearest to it
// at its last search, and how far the next one was.
class NearestAnswer {
public:
    // The member it named last, or none.
    const engine::Ref<engine::Entity>& Member() const { return member_; }
    void Forget() {
        member_.Reset();
        knownCount_ = 0;
    }

private:
    friend class MemberIndex;
    static constexpr int kKnown = NearestMemberGrid::kFew - 1;
    // A member among the nearest at the search, and its place in the list then.
    struct Known {
        engine::Liveness token;
        int listIndex = -1;
    };
    engine::Ref<engine::Entity> member_;
    Known known_[kKnown];
    int knownCount_ = 0;
    // The distance of the nearest member after the known ones at the search; infinity when
    // every live member was known.
    float beyond_ = 0.0f;
    uint64_t layout_ = 0;
    double drift_ = 0.0;
    engine::Vec3 from_{0.0f};
};

class MemberIndex {
public:
    // Takes the list as it stands now (see the top of the file).
    void Refresh(const std::vector<engine::Ref<engine::Entity>>& members);

    // List indexes of the last search's nearest member and runner-up.
    struct Hints {
        int nearest = -1;
        int runnerUp = -1;
    };

    // The member of the list given to the last Refresh nearest to `from`, as the plain scan of
    // that list picks it (the first live entry at the smallest engine::Distance), or none when
    // the list has no live member. `answer` is the asker's last answer from this index: reused
    // when it still holds, otherwise replaced by the new one. `hint` only speeds the search up
    // (say the last search's, for a neighbouring asker); it becomes the search's, or stays as it
    // was for an answer reused.
    engine::Ref<engine::Entity> Nearest(const engine::Vec3& from, NearestAnswer& answer,
                                        Hints& hint);

    // How many answers were searched for and how many were reused, since the index was made.
    uint64_t Searched() const { return searched_; }
    uint64_t Reused() const { return reused_; }
    // Of the answers reused, how many named another member than the asker's last answer.
    uint64_t ReusedAnother() const { return reusedAnother_; }

private:
    static uint64_t NewLayout();
    // The entry (in refs_) of the member nearest to `from` when the answer's known members
    // provably still hold it, else -1.
    int Recall(const NearestAnswer& answer, const engine::Vec3& from) const;

    // The live members at the last Refresh, in list order, and where they stood.
    std::vector<engine::Ref<engine::Entity>> refs_;
    std::vector<NearestMemberGrid::Member> points_;
    // The same while a Refresh compares the new list with them.
    std::vector<engine::Ref<engine::Entity>> newRefs_;
    std::vector<NearestMemberGrid::Member> newPoints_;
    size_t listSize_ = 0;
    std::vector<int> entryOf_;  // per list index, its place in refs_ (-1: dead)
    NearestMemberGrid grid_;
    bool gridStale_ = true;
    // Layouts are numbered across all indexes, so an answer from another team's index (or from
    // one gone since) never holds here.
    uint64_t layout_ = NewLayout();
    double drift_ = 0.0;
    uint64_t searched_ = 0;
    uint64_t reused_ = 0;
    uint64_t reusedAnother_ = 0;
};

}  // namespace game
