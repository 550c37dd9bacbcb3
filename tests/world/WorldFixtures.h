// Test things and helpers shared by the world's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "world/GameThing.h"

namespace worldtest
{
// A thing that notes every message it gets (into a shared journal when given one).
class RecordingThing : public GameThing
{
public:
    struct Entry
    {
        const RecordingThing* mThing;
        uint32_t mId;
        intptr_t mExtra;
    };

    explicit RecordingThing(std::vector<Entry>* journal = nullptr) : mJournal(journal) {}
    RecordingThing(const RecordingThing& other) : GameThing(other), mJournal(other.mJournal) {}

    GameThing* Clone() const override { return new RecordingThing(*this); }
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        mMessages.push_back(id);
        if (mJournal)
            mJournal->push_back({this, id, extra});
        return GameThing::HandleMessage(id, payload, extra);
    }

    bool Received(uint32_t id) const
    {
        for (uint32_t seen : mMessages)
        {
            if (seen == id)
                return true;
        }
        return false;
    }

    std::vector<uint32_t> mMessages;
    std::vector<Entry>* mJournal;
};

// A thing of id and position, with extra kind bits and a collision type.
inline GameThing* MakeThing(int32_t id, float x = 0.0f, float y = 0.0f, uint32_t kind = 0,
                            uint32_t collision = 0)
{
    GameThing* thing = new GameThing();
    thing->s.mId = id;
    thing->mKind |= kind;
    thing->s.mCollisionType = collision;
    thing->SetPosition(Vector3(x, y, 0.0f));
    return thing;
}

// Exactly the same three components.
inline testing::AssertionResult SameVector(const Vector3& a, const Vector3& b)
{
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b;
}

inline std::istringstream BinaryStream(const std::string& bytes)
{
    return std::istringstream(bytes, std::ios::binary);
}
}  // namespace worldtest
