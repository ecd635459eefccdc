/*
 * Compile-time name and version; a static_assert elsewhere checks the version against the update
 * services' build code.
 */
#pragma once

namespace belvarion
{
inline constexpr const char* applicationName = "Belvarion";
inline constexpr const char* applicationVersion = "1.6.66";
}
