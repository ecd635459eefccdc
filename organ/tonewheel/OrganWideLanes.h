#pragma once

// Whether the tonewheel organ's wide lanes can run: AVX2, checked once at run time. The wide code (the amplifier
// curve's tangent, the wheel bank's rotation) lives in OrganWideLanes.cpp, built for AVX2 without contracted
// multiply-adds, and gives the same bits as the baseline code it stands in for. Any thread.

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
 #define BELVARION_ORGAN_WIDE 1
#else
 #define BELVARION_ORGAN_WIDE 0
#endif

namespace solmeaorgan::dsp
{
bool wideLanesAvailable() noexcept;
} // namespace solmeaorgan::dsp
