#pragma once

// The limits under which every map file, journal, marker and bundle passes the program's bounded XML reader
// (bounded/BoundedXml.h), whose names the MIDI side uses as its own.

#include "files/BoundedXml.h"

namespace BelvarionMidiMapping
{

using belvarion::bounded::BoundedXmlLimits;
using belvarion::bounded::hasStrictIntegerAttribute;
using belvarion::bounded::loadBoundedFileData;
using belvarion::bounded::loadBoundedXmlFile;
using belvarion::bounded::parseBoundedXmlData;
using belvarion::bounded::parseStrictInteger;
using belvarion::bounded::serializedXmlPayloadFitsSafetyLimits;
using belvarion::bounded::strictIntegerAttributeOr;
using belvarion::bounded::tagIs;
using belvarion::bounded::xmlBytesPassSafetyScan;
using belvarion::bounded::xmlTreePassesSafetyLimits;

constexpr int64_t mapFileMaxBytes = 8388608;

/** Every map file and last-good copy, every map text taken from a bundle and every map text before it is written. */
constexpr BoundedXmlLimits mapXmlLimits { mapFileMaxBytes, 32, 16384, 131072, 65536, mapFileMaxBytes };

/** The exported bundle. */
constexpr BoundedXmlLimits bundleXmlLimits { 16777216, 40, 32768, 196608, 65536, 16777216 };

} // namespace BelvarionMidiMapping
