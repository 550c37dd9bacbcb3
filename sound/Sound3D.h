// A positional sound: a Sound whose buffer has a position and minimum and maximum distances,
// given in the game's axes. Values set while it has no buffer are kept and applied at restore.
#pragma once

#include "common/math/Vector3.h"
#include "sound/Sound.h"

class Sound3D : public Sound
{
public:
    explicit Sound3D(bool axisFlag = true);
    ~Sound3D() override;

    bool Load(const char* name, const char* folder, platform::AudioDevice* device, bool lazy,
              uint32_t flags) override;
    bool LoadFrom(const SoundBlock& block, platform::AudioDevice* device,
                  const platform::WaveFormat& format) override;
    bool Suspend(bool spill) override;
    bool Restore() override;
    bool Is3D() const override { return true; }

    bool SetMinDistance(float distance, bool immediate);
    bool SetMaxDistance(float distance, bool immediate);
    bool SetPosition(const Vector3& position, bool immediate);
    // The position, read back from the buffer when there is one.
    Vector3 GetPosition() const;
    float GetMinDistance() const { return mMinDistance; }
    float GetMaxDistance() const { return mMaxDistance; }

protected:
    uint32_t BufferCaps() const override;

private:
    void Apply3D();

    bool mbAxisFlag;
    Vector3 mReference;
    float mMinDistance = 500.0f;
    float mMaxDistance = 2000.0f;
    Vector3 mPosition{0.0f, 0.0f, 0.0f};
};
