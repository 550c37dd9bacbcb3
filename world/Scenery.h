// Things that stand in the world without moving by themselves: fountains, buildings, runes, plants,
// crystals, relics. An ambient loop while in play, a selection and a death sound, the fountain spray
// it may show and the gibs it may leave.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "sound/StandardCues.h"
#include "world/VObject.h"

class Buffer;

class Scenery : public VObject
{
public:
    static constexpr uint32_t kKindBit = 0x1000000;

    Scenery();
    Scenery(const Scenery& other);
    ~Scenery() override;

    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // Wraps by whole turns (2π itself stays), then stands the thing upright.
    void SetHeading(float heading) override;
    virtual void SpawnDeathEffect();
    virtual void SpawnSpray();

    uint32_t mReserved = 0;
    int32_t mSprayParameter = 0;
    int32_t mDeathEffect = 0;
    int32_t mSprayId = 0;
    SoundCueId mAmbientCue = 0;
    SoundCueId mSelectCue = 0;
    SoundCueId mDeathCue = 0;

protected:
    bool ReadRecord(std::istream& in);
    void WriteState(Buffer& out, bool savedGame) const;
    bool ReadState(Buffer& in, bool savedGame);
    void AcquireSounds();
};
