#pragma once

namespace belvarion::nord
{

/** Stage 4 programs store an analog oscillator as a (category, wave) pair in an older numbering of the analog
    categories; the engine and the editors use the current one. Both conversions work in place and never fail. */

/** Older numbering to current. Categories 0 and those above 7 are left unchanged. */
void nordAnalogLegacyToCanonical (int& category, int& wave) noexcept;

/** Current numbering to older. Returns false, leaving both numbers unchanged, when the pair has no older form
    (category 1, category 5 with wave 0 or below, any category above 7). */
bool nordAnalogCanonicalToLegacy (int& category, int& wave) noexcept;

} // namespace belvarion::nord
