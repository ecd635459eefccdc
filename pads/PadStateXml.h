#pragma once

#include "files/BoundedXml.h"

namespace belvarion::pads
{

/** What a pad processor's saved state (the framework's binary XML form) may be when the bounded reader takes it:
    the state comes from the saved settings and from sessions. */
constexpr bounded::BoundedXmlLimits padStateXmlLimits { 4 * 1024 * 1024, 16, 65536, 262144, 4 * 1024 * 1024,
                                                        4 * 1024 * 1024 };

} // namespace belvarion::pads
