#pragma once

// One manual's busbar in the tonewheel organ. The wheels are shared by every key: a key whose contacts rest closed
// only adds its drawbar levels (and its crosstalk share) to the weights of the wheels it touches, so all such keys
// together cost one weighted sum over the 96 wheels per sample, however many are held. The weights are built again
// only when the set of resting keys, the manual's drawbar levels or the crosstalk level change; keys whose contacts
// are still moving (pressed or released a moment ago) are listed apart and mixed one by one by the engine.
// Audio-thread object without locks, owned by the engine.

#include "organ/tonewheel/KeyContacts.h"
#include "organ/tonewheel/TonewheelGenerator.h"

#include <cstdint>

namespace solmeaorgan
{

class TonewheelBusbar
{
public:
    /** Forgets the weights: the next sample builds them again. */
    void invalidate() noexcept { valid = false; }

    /** True while the weights still describe these resting keys, drawbar levels and crosstalk level. */
    bool matches (std::uint32_t keyingRevision, std::uint64_t activeCount, const float* drawbars,
                  float crosstalkLevel) const noexcept;

    /** Weights from the manual's sounding notes (`notes`, `count`) that rest settled; the others become the moving
        list. `foldback` gives each note's wheel per drawbar. */
    void rebuild (const MultiContactKeying& keying, const std::uint8_t* notes, std::uint64_t count, const float* drawbars,
                  const std::uint8_t (*foldback)[9], float crosstalkLevel) noexcept;

    /** The resting keys' share of this sample. */
    float settledSample (const TonewheelBank& bank) const noexcept { return settledCount > 0 ? bank.weightedSum (weights) : 0.0f; }

    int movingCount() const noexcept { return movingNotes; }
    int movingNote (int index) const noexcept { return moving[index]; }
    /** A moving note left the manual: dropped from the list (the last one takes its place). */
    void removeMovingAt (int index) noexcept
    {
        moving[index] = moving[--movingNotes];
        --cachedCount;
    }

private:
    alignas (32) float weights[TonewheelBank::numWheels] {};
    std::uint8_t moving[128] {};
    int movingNotes = 0;
    int settledCount = 0;
    float cachedDrawbars[9] {};
    float cachedCrosstalk = 0.0f;
    std::uint64_t cachedCount = 0;
    std::uint32_t cachedRevision = 0;
    bool valid = false;
};

} // namespace solmeaorgan
