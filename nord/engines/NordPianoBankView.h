#pragma once

#include "nord/formats/NpnoBank.h"

#include <algorithm>
#include <cstdint>

namespace belvarion::nord::pianobank
{

/** The piano engine's names for what it reads of a decoded piano bank: one place that says which stored table
    plays which role. Any thread (the bank is read-only). */

inline int bankType (const NpnoBank& b) noexcept { return b.typeCode; }
inline int formatVersion (const NpnoBank& b) noexcept { return b.summary.version; }
inline int subVersion (const NpnoBank& b) noexcept { return b.formatVersion; }
inline int keyTune (const NpnoBank& b, int key) noexcept { return b.keyTuneCents[(size_t) std::clamp (key, 0, 127)]; }
inline int keyLevel (const NpnoBank& b, int key) noexcept { return b.keyLevelOffset[(size_t) std::clamp (key, 0, 127)]; }
inline int globalLevel (const NpnoBank& b) noexcept { return b.globalLevelOffset; }
inline int releaseIndex (const NpnoBank& b, int key) noexcept { return b.keyReleaseMode[(size_t) std::clamp (key, 0, 127)]; }
inline int pedalMixPos (const NpnoBank& b, int key) noexcept { return std::min<int> (b.keyPedalMix[(size_t) std::clamp (key, 0, 127)], 100); }
inline int keyGain (const NpnoBank& b, int key) noexcept { return b.keyReleaseAttenuation[(size_t) std::clamp (key, 0, 127)]; }
inline int keyGainSoft (const NpnoBank& b, int key) noexcept { return b.velocityReleaseAttenuation[(size_t) std::clamp (key, 0, 121)]; }
inline int releaseMode (const NpnoBank& b, int which) noexcept { return which == 0 ? b.damperModeA : b.damperModeB; }
inline int softModeIndex (const NpnoBank& b) noexcept { return b.hasDamperModes ? 1 : 0; }

inline int strokeGainOffset (const NpnoStrokeDesc& s) noexcept { return s.attenuation; }
inline int strokeTune (const NpnoStrokeDesc& s) noexcept { return (int8_t) s.tuneCents; }
inline int strokeLevelOffset (const NpnoStrokeDesc& s) noexcept { return s.partnerLevel; }
inline float strokeEnergy (const NpnoStrokeDesc& s) noexcept { return s.releasePeak; }
inline bool strokeLoops (const NpnoStrokeDesc& s) noexcept { return s.loopLength != 0; }

/** The per-step decay factor (Q23) for a key this far below the stroke's root; out-of-range words are 1.0. */
inline double strokeKeyDecay (const NpnoStrokeDesc& s, int rootMinusKey) noexcept
{
    const auto word = s.distanceDecay[(size_t) (std::clamp (rootMinusKey, -2, 12) + 2)];
    return (word < 1u || word > 0x800000u) ? 1.0 : (double) word / 8388608.0;
}

} // namespace belvarion::nord::pianobank
