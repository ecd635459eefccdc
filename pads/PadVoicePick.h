#pragma once

// Which voice a new note takes in the pads' fixed voice arrays. Audio thread; no allocation.

#include <array>
#include <cstddef>

namespace belvarion::pads
{

/** The first inactive voice; with none free, the first voice whose `rank` is lowest (the one to steal). The caller
    tells the two apart by the returned voice's `active` flag. */
template <typename Voice, std::size_t numVoices, typename Rank>
Voice& freeVoiceOrLowest (std::array<Voice, numVoices>& voices, Rank rank) noexcept
{
    static_assert (numVoices > 0);

    for (auto& v : voices)
        if (! v.active)
            return v;

    Voice* chosen = &voices[0];

    for (auto& v : voices)
        if (rank (v) < rank (*chosen))
            chosen = &v;

    return *chosen;
}

} // namespace belvarion::pads
