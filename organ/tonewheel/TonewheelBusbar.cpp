#include "organ/tonewheel/TonewheelBusbar.h"

#include <algorithm>
#include <cstring>

namespace solmeaorgan
{

bool TonewheelBusbar::matches (std::uint32_t keyingRevision, std::uint64_t activeCount, const float* drawbars,
                               float crosstalkLevel) const noexcept
{
    // Compared as bits: a level that moved by one unit in the last place is a new level.
    return valid && keyingRevision == cachedRevision && activeCount == cachedCount
        && std::memcmp (&crosstalkLevel, &cachedCrosstalk, sizeof (float)) == 0
        && std::memcmp (drawbars, cachedDrawbars, sizeof (cachedDrawbars)) == 0;
}

void TonewheelBusbar::rebuild (const MultiContactKeying& keying, const std::uint8_t* notes, std::uint64_t count,
                               const float* drawbars, const std::uint8_t (*foldback)[9], float crosstalkLevel) noexcept
{
    std::fill (std::begin (weights), std::end (weights), 0.0f);
    movingNotes = 0;
    settledCount = 0;

    // A resting key's contacts all pass exactly 1, so its drawbar total is the same for every such key.
    float total = 0.0f;

    for (int d = 0; d < 9; ++d)
        if (drawbars[d] > 1.0e-6f)
            total += drawbars[d];

    const auto crosstalkShare = std::min (0.22f * total, 2.0f);

    for (std::uint64_t i = 0; i < count; ++i)
    {
        const int n = notes[i];

        if (! keying.isSettled (n))
        {
            moving[movingNotes++] = static_cast<std::uint8_t> (n);
            continue;
        }

        ++settledCount;
        const auto* wheels = foldback[n];

        for (int d = 0; d < 9; ++d)
            if (drawbars[d] > 1.0e-6f)
                weights[wheels[d]] += drawbars[d];

        // The neighbours of the key's 8' wheel bleeding in (see TonewheelCharacter::crosstalkSample).
        const auto k = crosstalkLevel * (0.44f * (static_cast<float> (n) / 127.0f) + 0.78f) * crosstalkShare;
        const int w = wheels[2];
        weights[w == 0 ? 1 : w - 1] += 0.47f * k;
        weights[w == 95 ? w - 1 : w + 1] -= 0.36f * k;
        weights[w >= 84 ? w - 12 : w + 12] += 0.17f * k;
    }

    std::memcpy (cachedDrawbars, drawbars, sizeof (cachedDrawbars));
    cachedCrosstalk = crosstalkLevel;
    cachedCount = count;
    cachedRevision = keying.settledRevision();
    valid = true;
}

} // namespace solmeaorgan
