// The timbre sidecar "belvarion-timbre.json": per-file mapping overrides and explicit loops for the decoded
// zones, and the tone defaults the layer takes when the timbre is loaded. Every bad value is ignored on its own
// (never clamped unless said); the rest of the file still applies.

#include "engine/content/LibraryFiles.h"
#include "engine/content/TimbreZone.h"

#include <climits>

namespace
{
    using Defaults = VedizurTimbreLibrary::SidecarToneDefaults;
    using namespace VedizurLibraryFiles;

    // Null means that the value is not an object or lacks the key. A key that is present may still
    // hold any type, so callers check it. The pointer reaches into the object's own properties and
    // is valid only while those stay alive and unchanged.
    const juce::var* propertyOf (const juce::var& object, const char* key)
    {
        if (auto* o = object.getDynamicObject())
            return o->getProperties().getVarPointer (juce::Identifier (key));

        return nullptr;
    }

    // Writes to out only on success, and both bounds are inclusive. Callers can therefore use the
    // return value to tell a rejected number from a valid zero.
    bool readNumber (const juce::var& object, const char* key, double low, double high, double& out)
    {
        const auto* v = propertyOf (object, key);

        if (v == nullptr || ! isJsonNumber (*v))
            return false;

        const auto d = (double) *v;

        if (d < low || d > high)
            return false;

        out = d;
        return true;
    }

    // Reads into a local double first, so a rejected value leaves the field as it was. That
    // matters for the fallbacks in readNordProgram, which test whether a field is still unset.
    bool readFloat (const juce::var& object, const char* key, double low, double high, float& field)
    {
        double d;

        if (! readNumber (object, key, low, high, d))
            return false;

        field = (float) d;
        return true;
    }

    // Accepts real JSON booleans only; the number 1 or the text "true" leaves the field alone. The
    // result says whether a value was read, not what it was.
    bool readBool (const juce::var& object, const char* key, int32_t& field)
    {
        const auto* v = propertyOf (object, key);

        if (v == nullptr || ! v->isBool())
            return false;

        field = (bool) *v ? 1 : 0;
        return true;
    }

    // A missing key or one of another type counts as false, so a flag takes effect only when
    // written as a literal true.
    bool isTrue (const juce::var& object, const char* key)
    {
        const auto* v = propertyOf (object, key);
        return v != nullptr && v->isBool() && (bool) *v;
    }

    // The range is checked in 64 bits before narrowing; otherwise 4294967297 would wrap to 1 and
    // pass. The bounds given must themselves fit in 32 bits.
    bool readInteger (const juce::var& object, const char* key, juce::int64 low, juce::int64 high, int32_t& field)
    {
        const auto* v = propertyOf (object, key);

        if (v == nullptr || ! isJsonInteger (*v))
            return false;

        const auto i = (juce::int64) *v;

        if (i < low || i > high)
            return false;

        field = (int32_t) i;
        return true;
    }

    // Gives the same numbers that readTone accepts directly for "rotaryMode", and -1 for unknown
    // text, which the caller ignores.
    int rotaryModeFromText (const juce::String& text)
    {
        const auto t = text.trim().toLowerCase();
        return t == "slow" ? 0 : t == "stop" ? 1 : t == "fast" ? 2 : -1;
    }

    // Case and outer spaces do not matter, so " lp m " gives 2. The result goes straight into
    // filterType, so these numbers must agree with whatever reads that field; -1 means unknown.
    int filterTypeFromText (const juce::String& text)
    {
        const auto t = text.trim().toUpperCase();

        if (t == "LP12") return 0;
        if (t == "LP24") return 1;
        if (t == "LP M" || t == "LPM") return 2;
        if (t == "LP+HP" || t == "LPHP") return 3;
        if (t == "BP") return 4;
        if (t == "HP") return 5;
        return -1;
    }

    // Brings three spellings to one scale counted in thirds: true, 3 and "1:1" all give 3, and
    // "1/3" gives 1. The result -1 means that nothing usable was given.
    int keyTrackOf (const juce::var& v)
    {
        if (v.isBool())
            return (bool) v ? 3 : 0;

        // Integers are clamped here, unlike most values in the sidecar: 7 becomes 3 and -2 becomes
        // 0.
        if (isJsonInteger (v))
            return (int) juce::jlimit ((juce::int64) 0, (juce::int64) 3, (juce::int64) v);

        if (v.isString())
        {
            const auto t = v.toString();

            if (t.equalsIgnoreCase ("off")) return 0;
            if (t == "1/3") return 1;
            if (t == "2/3") return 2;
            if (t == "1:1" || t == "1/1") return 3;
        }

        return -1;
    }

    // A value flagged "appliedToPcm" is skipped, so that a gain or detune already present in the
    // samples is not applied a second time.
    void readGlobals (const juce::var& root, Defaults& d)
    {
        if (const auto* gain = propertyOf (root, "globalGain"); gain != nullptr && gain->isObject())
            if (! isTrue (*gain, "appliedToPcm"))
                readFloat (*gain, "linear", 0.0, 16.0, d.globalGain);

        if (const auto* detune = propertyOf (root, "globalDetune"); detune != nullptr && detune->isObject())
            if (! isTrue (*detune, "appliedToPcm"))
                readFloat (*detune, "cents", -1200.0, 1200.0, d.globalDetune);
    }

    // Each field stands alone. An "attackSeconds" of 2.5 is dropped, not cut to 2.0, and the
    // others are still read; if the attack is then still unset, readNordProgram may fill it from
    // "ampAttackMs".
    void readTone (const juce::var& tone, Defaults& d)
    {
        readInteger (tone, "profileRevision", 1, 1000000, d.profileRevision);
        readFloat (tone, "volumeLinear", 0.0, 1.5, d.volumeLinear);
        readFloat (tone, "attackSeconds", 0.001, 2.0, d.attackSeconds);
        readFloat (tone, "releaseSeconds", 0.05, 12.0, d.releaseSeconds);
        readFloat (tone, "lowCut", 0.0, 1.0, d.lowCut);
        readFloat (tone, "highCut", 0.0, 1.0, d.highCut);
        readFloat (tone, "eqLowDb", -12.0, 12.0, d.eqLowDb);
        readFloat (tone, "eqMidDb", -12.0, 12.0, d.eqMidDb);
        readFloat (tone, "eqHighDb", -12.0, 12.0, d.eqHighDb);
        readFloat (tone, "compressor", 0.0, 1.0, d.compressor);
        readFloat (tone, "delay", 0.0, 1.0, d.delay);
        readFloat (tone, "reverbSend", 0.0, 1.0, d.reverbSend);
        readFloat (tone, "rotaryAmount", 0.0, 1.0, d.rotaryAmount);
        readInteger (tone, "octave", -4, 4, d.octave);
        readBool (tone, "autoEq", d.autoEq);

        // Takes either the number 0 to 2 or its name, so 2 and "fast" store the same mode.
        if (const auto* mode = propertyOf (tone, "rotaryMode"))
        {
            if (isJsonInteger (*mode))
            {
                const auto i = (juce::int64) *mode;

                if (i >= 0 && i <= 2)
                    d.rotaryMode = (int32_t) i;
            }
            else if (mode->isString())
            {
                const auto m = rotaryModeFromText (mode->toString());

                if (m >= 0)
                    d.rotaryMode = m;
            }
        }
    }

    // Returns whether a filter or amp EQ value (not one of the four fallbacks) was read.
    bool readNordProgram (const juce::var& np, Defaults& d)
    {
        bool filterOrEq = false;

        // A recognised type also switches the filter on. An unknown one changes nothing and does
        // not count as a value read.
        if (const auto* type = propertyOf (np, "filterType"); type != nullptr && type->isString())
        {
            const auto t = filterTypeFromText (type->toString());

            if (t >= 0)
            {
                d.filterType = t;
                d.filterEnabled = 1;
                filterOrEq = true;
            }
        }

        // Must follow the type, so that an explicit false wins: "LP24" with "filterEnabled" false
        // stores type 1 with the filter off. The |= is deliberate throughout, because || would
        // skip the remaining reads once one had succeeded.
        filterOrEq |= readBool (np, "filterEnabled", d.filterEnabled);
        filterOrEq |= readFloat (np, "filterCutoffHz", 13.97, 32000.0, d.filterCutoffHz);

        double v;

        if (readNumber (np, "filterResonance", 0.0, 10.0, v))
        {
            // Two scales are accepted: anything above 1 is taken as 0 to 10 and divided, so 7.5
            // and 0.75 both give 0.75, while 1 stays 1.
            d.filterResonance = (float) (v > 1.0 ? v / 10.0 : v);
            filterOrEq = true;
        }

        if (const auto* track = propertyOf (np, "filterKeyTrack"))
        {
            const auto t = keyTrackOf (*track);

            if (t >= 0)
            {
                d.filterKeyTrack = t;
                filterOrEq = true;
            }
        }

        if (readNumber (np, "filterDrive", 0.0, 3.0, v))
        {
            // Fractions round to the nearest step, halves upwards: 1.5 gives 2. The range check
            // above keeps the result within 0 to 3.
            d.filterDrive = (int32_t) std::lround (v);
            filterOrEq = true;
        }

        // "bright" is preferred when it is a boolean; if it is missing or of another type,
        // "filterBright" is read instead.
        const auto* bright = propertyOf (np, "bright");
        filterOrEq |= (bright != nullptr && bright->isBool()) ? readBool (np, "bright", d.filterBright)
                                                              : readBool (np, "filterBright", d.filterBright);
        filterOrEq |= readBool (np, "filterVelocity", d.filterVelocity);

        // The key is chosen by type alone. A numeric "filterEnvAmount" outside the range is
        // rejected without trying "filterEnvelopeAmount".
        const auto* envAmount = propertyOf (np, "filterEnvAmount");
        const auto* envKey = (envAmount != nullptr && isJsonNumber (*envAmount)) ? "filterEnvAmount" : "filterEnvelopeAmount";

        if (readNumber (np, envKey, -10.0, 10.0, v))
        {
            // The size decides the scale and the sign is kept: -5 becomes -0.5, while -0.5 stays
            // as it is.
            d.filterEnvAmount = (float) (std::abs (v) > 1.0 ? v / 10.0 : v);
            filterOrEq = true;
        }

        if (readNumber (np, "filterAttackMs", 0.0, 45000.0, v))
        {
            // Milliseconds become seconds with a floor, so 250 gives 0.25 and 0 gives 0.0005
            // rather than an attack of zero length.
            d.filterAttackSeconds = (float) juce::jmax (0.0005, v / 1000.0);
            filterOrEq = true;
        }

        filterOrEq |= readFloat (np, "filterDecaySeconds", 0.001, 45.0, d.filterDecaySeconds);
        filterOrEq |= readFloat (np, "filterReleaseSeconds", 0.003, 45.0, d.filterReleaseSeconds);

        // One valid band is enough to switch the amp EQ on and to count as a value read.
        const auto band = [&] (const char* key, double low, double high, float& field)
        {
            if (readFloat (np, key, low, high, field))
            {
                d.ampEqEnabled = 1;
                filterOrEq = true;
            }
        };

        band ("eqBassDb", -15.0, 15.0, d.ampEqBassDb);
        band ("eqMidDb", -15.0, 15.0, d.ampEqMidDb);
        band ("eqMidHz", 200.0, 8000.0, d.ampEqMidHz);
        band ("eqTrebleDb", -15.0, 15.0, d.ampEqTrebleDb);
        // Read after the bands so that an explicit false overrides the switch they set; the band
        // values are still kept.
        filterOrEq |= readBool (np, "ampEqEnabled", d.ampEqEnabled);

        // Fallbacks for values "tone" left unset.
        if (! Defaults::isSet (d.attackSeconds) && readNumber (np, "ampAttackMs", 0.0, 2000.0, v))
            d.attackSeconds = (float) juce::jmax (0.001, v / 1000.0);

        // These fallbacks leave filterOrEq alone, so a program that supplies nothing else does not
        // raise the profile revision.
        if (! Defaults::isSet (d.releaseSeconds))
            readFloat (np, "ampReleaseSeconds", 0.05, 12.0, d.releaseSeconds);

        // This scale is plainly 0 to 10, so 1 becomes 0.1, unlike the resonance above, where 1
        // stays 1.
        if (! Defaults::isSet (d.compressor) && readNumber (np, "compressorAmount", 0.0, 10.0, v))
            d.compressor = (float) (v / 10.0);

        if (! Defaults::isSet (d.reverbSend) && readNumber (np, "reverbAmount", 0.0, 10.0, v))
            d.reverbSend = (float) (v / 10.0);

        return filterOrEq;
    }

    // Applies one entry of "zones" to the zone with the same file name. The file and key range are
    // required; root, velocity and loop are optional, and a bad one is skipped without undoing
    // what was already set.
    void applyZoneElement (const juce::var& element, VedizurTimbreLibrary::ZoneList& zones,
                           const std::vector<juce::File>& files)
    {
        if (! element.isObject())
            return;

        const auto* fileValue = propertyOf (element, "file");
        const auto* lo = propertyOf (element, "keyLo");
        const auto* hi = propertyOf (element, "keyHi");

        if (fileValue == nullptr || ! fileValue->isString() || lo == nullptr || hi == nullptr)
            return;

        const auto fileName = fileValue->toString().trim();
        const auto keyLo = toIntLikeJson (*lo);
        const auto keyHi = toIntLikeJson (*hi);

        // Requires 0 <= keyLo <= keyHi <= 127, the MIDI note range. A reversed range such as 60 to
        // 48 rejects the whole entry, before any zone is touched.
        if (fileName.isEmpty() || keyLo < 0 || keyLo > keyHi || keyHi > 127)
            return;

        VedizurTimbreLibrary::Zone* zone = nullptr;

        // Only the first zone with this name, ignoring case, is changed. The list may hold null
        // pointers, hence the test.
        for (auto& z : zones)
        {
            if (z != nullptr && z->fileName.equalsIgnoreCase (fileName))
            {
                zone = z.get();
                break;
            }
        }

        if (zone == nullptr)
            return;

        zone->keyLo = keyLo;
        zone->keyHi = keyHi;

        if (const auto* root = propertyOf (element, "root"))
        {
            const auto r = toIntLikeJson (*root);

            // A root outside 0 to 127 leaves both rootNote and rootFromName as they were.
            if (r >= 0 && r <= 127)
            {
                zone->rootNote = r;
                zone->rootFromName = true;
            }
        }

        const auto* velLo = propertyOf (element, "velLo");
        const auto* velHi = propertyOf (element, "velHi");

        // Velocity limits count only as a pair; one without the other leaves the zone's range
        // unchanged.
        if (velLo != nullptr && velHi != nullptr)
        {
            const auto vl = toIntLikeJson (*velLo);
            const auto vh = toIntLikeJson (*velHi);

            if (vl >= 0 && vl <= vh && vh <= 127)
            {
                zone->velLo = vl;
                zone->velHi = vh;
            }
        }

        const auto* loop = propertyOf (element, "sourceLoop");

        // An explicit loop needs both flags set to a literal true; otherwise the key, root and
        // velocity changes made above still stand.
        if (loop == nullptr || ! loop->isObject() || ! isTrue (*loop, "playback") || ! isTrue (*loop, "sourceLoops"))
            return;

        int32_t start = 0, end = 0;

        // The limits only make sure that both values fit in 32 bits; negative or reversed frames
        // pass on to prepareExplicitSourceLoop. Both are read into locals, so half a loop never
        // reaches the zone.
        if (! readInteger (*loop, "startFrame", INT_MIN, INT_MAX, start) || ! readInteger (*loop, "endFrame", INT_MIN, INT_MAX, end))
            return;

        // The loop call needs the file itself, so it is found again by name. If none matches, the
        // zone keeps its new ranges and no loop is prepared.
        for (auto& f : files)
        {
            if (f.getFileName().equalsIgnoreCase (fileName))
            {
                VedizurTimbreLibrary::prepareExplicitSourceLoop (*zone, f, start, end);
                return;
            }
        }
    }
}

VedizurTimbreLibrary::SidecarToneDefaults VedizurTimbreLibrary::readSidecarToneDefaults (const juce::var& root)
{
    SidecarToneDefaults d;

    if (! root.isObject())
        return d;

    // The order matters: "tone" is read before "nord_program", whose fallbacks fill only what is
    // still unset. Each section may be missing or of the wrong type without affecting the others.
    readGlobals (root, d);

    if (const auto* tone = propertyOf (root, "tone"); tone != nullptr && tone->isObject())
        readTone (*tone, d);

    if (const auto* np = propertyOf (root, "nord_program"); np != nullptr && np->isObject())
        if (readNordProgram (*np, d))
            d.profileRevision = juce::jmax (d.profileRevision, (int32_t) 3);

    return d;
}

void VedizurTimbreLibrary::applyZoneMapFromSidecar (ZoneList& zones, const std::vector<juce::File>& files)
{
    // Besides saving work, this guards files.front() below, which must not be called on an empty
    // vector.
    if (zones.empty() || files.empty())
        return;

    juce::var root;

    // One sidecar, found beside the first file, serves the whole list. If it cannot be read or its
    // root is not an object, the zones stay exactly as they were.
    if (! readJsonFile (files.front().getSiblingFile (sidecarFileName), maximumSidecarBytes, root) || ! root.isObject())
        return;

    const auto defaults = readSidecarToneDefaults (root);

    // Each zone gets the same defaults, even one that "zones" does not mention.
    for (auto& z : zones)
        if (z != nullptr)
            z->toneDefaults = defaults;

    // Entries are applied in file order, so when two name the same file, the later one overrides
    // the fields it supplies.
    if (const auto* map = propertyOf (root, "zones"); map != nullptr && map->isArray())
        for (auto& element : *map->getArray())
            applyZoneElement (element, zones, files);
}
