#pragma once
// The answer of a ring searched for a free slot: whether one was found, and its index.

namespace game {

class EmptyPositionInfo {
public:
    EmptyPositionInfo(bool _isEmpty, int _positionIndex)
        : isEmpty(_isEmpty), positionIndex(_positionIndex) {}

    bool IsEmpty() const { return isEmpty; }
    int PositionIndex() const { return positionIndex; }

private:
    bool isEmpty;
    int positionIndex;
};

}  // namespace game
