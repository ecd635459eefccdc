/*
 * Exercises the reading of tone defaults, key ranges and loops from a timbre folder's JSON
 * sidecar. Tone rules are mostly tested by parsing a JSON string directly, while file limits and
 * zone overrides go through a real folder and applyZoneMapFromSidecar, which changes the zones in
 * place. The loop tests work on a ramp signal whose sample values reveal which source frame they
 * came from. Throughout, a refused value must leave the initial value or an earlier accepted one
 * standing, so many checks look for the unset markers.
 */
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::test;
using namespace belvarion::test::library;
using Library = VedizurTimbreLibrary;
using Defaults = Library::SidecarToneDefaults;

namespace
{
    // Skips the file entirely, so the size limit and the matching of zones to file names play no
    // part in tests that use this.
    Defaults defaultsOf (const juce::String& json)
    {
        return Library::readSidecarToneDefaults (juce::JSON::parse (json));
    }

    // NaN compares unequal to itself, so an unset float cannot be checked with EXPECT_EQ.
    bool isUnset (float v) { return std::isnan (v); }

    // A timbre folder with the given sidecar text and zones named after the files (which need not exist).
    struct SidecarFolder
    {
        // With an empty text no sidecar is written, which gives the case of a folder without one.
        // Files and zones are filled in the same order, so index i means the same sample in both
        // lists.
        explicit SidecarFolder (const juce::String& sidecar, juce::StringArray names = { "Grand-C3-V100-1.wav" })
        {
            folder = freshFolder ("sidecar");

            if (sidecar.isNotEmpty())
                writeText (folder.getChildFile ("belvarion-timbre.json"), sidecar);

            for (auto& n : names)
            {
                files.push_back (folder.getChildFile (n));
                zones.push_back (zone (60, 127, true, n));
            }
        }

        void apply() { Library::applyZoneMapFromSidecar (zones, files); }

        juce::File folder;
        std::vector<juce::File> files;
        Library::ZoneList zones;
    };
}

TEST (TimbreSidecar, WithoutAFileEveryZoneKeepsTheInitialRecord)
{
    SidecarFolder t ({});
    t.apply();

    // The unset marker depends on the field. Floats use NaN, the flags and choices use -1 because
    // 0 is a real value there, and octave uses INT_MAX because negative octaves are valid. Gain
    // and detune start at their neutral values, 1 and 0.
    const auto& d = t.zones[0]->toneDefaults;
    EXPECT_EQ (d.profileRevision, 0);
    EXPECT_EQ (d.globalGain, 1.0f);
    EXPECT_EQ (d.globalDetune, 0.0f);
    EXPECT_TRUE (isUnset (d.volumeLinear));
    EXPECT_TRUE (isUnset (d.attackSeconds));
    EXPECT_EQ (d.octave, INT_MAX);
    EXPECT_EQ (d.filterType, -1);
    EXPECT_EQ (d.ampEqEnabled, -1);
    EXPECT_EQ (t.zones[0]->keyLo, 0);
    EXPECT_EQ (t.zones[0]->keyHi, 127);
}

TEST (TimbreSidecar, OnlyAnObjectOfAtMostOneMebibyteCounts)
{
    // Revision 7 acts as the marker in these cases: 7 means the file was read, 0 means it was
    // refused as a whole.
    const auto valid = juce::String ("{\"tone\": {\"profileRevision\": 7}}");

    {
        SidecarFolder t ("[{\"tone\": {\"profileRevision\": 7}}]");
        t.apply();
        EXPECT_EQ (t.zones[0]->toneDefaults.profileRevision, 0) << "array root";
    }
    {
        // Trailing spaces are legal JSON, so the size is the only thing that differs from the case
        // one byte longer. The text has 32 characters and is padded with 1048544 spaces.
        SidecarFolder t (valid + juce::String::repeatedString (" ", 1048576 - valid.length()));
        // Confirms that the text reached the disk byte for byte; otherwise the boundary check
        // would test some other size.
        ASSERT_EQ (t.folder.getChildFile ("belvarion-timbre.json").getSize(), 1048576);
        t.apply();
        EXPECT_EQ (t.zones[0]->toneDefaults.profileRevision, 7) << "exactly 1 MiB";
    }
    {
        SidecarFolder t (valid + juce::String::repeatedString (" ", 1048577 - valid.length()));
        t.apply();
        EXPECT_EQ (t.zones[0]->toneDefaults.profileRevision, 0) << "one byte over";
    }
    {
        SidecarFolder t ("{\"tone\": {\"profileRevision\": 7},");
        t.apply();
        EXPECT_EQ (t.zones[0]->toneDefaults.profileRevision, 0) << "unparseable";
    }
    {
        // Nesting that would exhaust the parser's stack, and an integer too long for it, are refused unread.
        SidecarFolder deep ("{\"x\": " + juce::String::repeatedString ("[", 100000) + "}");
        deep.apply();
        EXPECT_EQ (deep.zones[0]->toneDefaults.profileRevision, 0);

        // The tone block is valid by itself, so a result of 0 shows that the 30-digit number
        // rejects the whole file and not just its own key.
        SidecarFolder huge ("{\"tone\": {\"profileRevision\": 7}, \"n\": 123456789012345678901234567890}");
        huge.apply();
        EXPECT_EQ (huge.zones[0]->toneDefaults.profileRevision, 0);
    }
    {
        // An object without any known key still gives every zone the (initial) record.
        SidecarFolder t ("{}", { "a.wav", "b.wav" });
        // A value no reader would produce is planted first, so that 1.0 afterwards proves the
        // record was overwritten and not merely left alone.
        t.zones[1]->toneDefaults.globalGain = 9.0f;
        t.apply();
        EXPECT_EQ (t.zones[1]->toneDefaults.globalGain, 1.0f);
    }
}

TEST (TimbreSidecar, GlobalGainAndDetune)
{
    // Out-of-range values fall back to neutral and are not clamped: a gain of 20 gives 1, not 16.
    // The appliedToPcm flag cancels the value, as the samples already contain it, but only as a
    // real boolean; the text "true" does not count.
    const struct { const char* json; float gain; float detune; } cases[] = {
        { "{\"globalGain\": {\"linear\": 0.5}}", 0.5f, 0.0f },
        { "{\"globalGain\": {\"linear\": 0.5, \"appliedToPcm\": true}}", 1.0f, 0.0f },
        { "{\"globalGain\": {\"linear\": 0.5, \"appliedToPcm\": \"true\"}}", 0.5f, 0.0f },
        { "{\"globalGain\": {\"linear\": 20}}", 1.0f, 0.0f },
        { "{\"globalGain\": {\"linear\": -1}}", 1.0f, 0.0f },
        { "{\"globalGain\": {\"linear\": 16}}", 16.0f, 0.0f },
        { "{\"globalGain\": 0.5}", 1.0f, 0.0f },
        { "{\"globalDetune\": {\"cents\": -1200}}", 1.0f, -1200.0f },
        { "{\"globalDetune\": {\"cents\": 1201}}", 1.0f, 0.0f },
        { "{\"globalDetune\": {\"cents\": 25, \"appliedToPcm\": true}}", 1.0f, 0.0f },
    };

    for (auto& c : cases)
    {
        const auto d = defaultsOf (c.json);
        EXPECT_EQ (d.globalGain, c.gain) << c.json;
        EXPECT_EQ (d.globalDetune, c.detune) << c.json;
    }
}

TEST (TimbreSidecar, ToneValuesAreTakenOnlyWithinTheirBounds)
{
    // Several values sit exactly on an accepted limit, such as -12 and 12 dB or octave -4, so
    // narrowing a range by accident fails here.
    const auto d = defaultsOf (R"({"tone": {"profileRevision": 4, "volumeLinear": 0.8, "attackSeconds": 0.2,
        "releaseSeconds": 3, "lowCut": 0.1, "highCut": 0.9, "eqLowDb": -12, "eqMidDb": 2.5, "eqHighDb": 12,
        "compressor": 0.3, "delay": 0.4, "reverbSend": 0.5, "rotaryAmount": 0.6, "octave": -4, "autoEq": true,
        "rotaryMode": "FAST"}})");

    EXPECT_EQ (d.profileRevision, 4);
    EXPECT_FLOAT_EQ (d.volumeLinear, 0.8f);
    EXPECT_FLOAT_EQ (d.attackSeconds, 0.2f);
    EXPECT_FLOAT_EQ (d.releaseSeconds, 3.0f);
    EXPECT_FLOAT_EQ (d.lowCut, 0.1f);
    EXPECT_FLOAT_EQ (d.highCut, 0.9f);
    EXPECT_FLOAT_EQ (d.eqLowDb, -12.0f);
    EXPECT_FLOAT_EQ (d.eqMidDb, 2.5f);
    EXPECT_FLOAT_EQ (d.eqHighDb, 12.0f);
    EXPECT_FLOAT_EQ (d.compressor, 0.3f);
    EXPECT_FLOAT_EQ (d.delay, 0.4f);
    EXPECT_FLOAT_EQ (d.reverbSend, 0.5f);
    EXPECT_FLOAT_EQ (d.rotaryAmount, 0.6f);
    EXPECT_EQ (d.octave, -4);
    EXPECT_EQ (d.autoEq, 1);
    EXPECT_EQ (d.rotaryMode, 2);

    // Types are as strict as ranges. Octave 2.0 is refused although it is a whole number, because
    // JSON with a decimal point parses as a double. Rotary names ignore case and outer spaces, but
    // the numeric forms shown are refused.
    const struct { const char* tone; int revision; bool volumeSet; int rotaryMode; int octave; int autoEq; } cases[] = {
        { R"({"profileRevision": 2.5})", 0, false, -1, INT_MAX, -1 },
        { R"({"profileRevision": 0})", 0, false, -1, INT_MAX, -1 },
        { R"({"profileRevision": 1000001})", 0, false, -1, INT_MAX, -1 },
        { R"({"profileRevision": "5"})", 0, false, -1, INT_MAX, -1 },
        { R"({"volumeLinear": 2})", 0, false, -1, INT_MAX, -1 },
        { R"({"volumeLinear": 1.5})", 0, true, -1, INT_MAX, -1 },
        { R"({"rotaryMode": " slow "})", 0, false, 0, INT_MAX, -1 },
        { R"({"rotaryMode": "Stop"})", 0, false, 1, INT_MAX, -1 },
        { R"({"rotaryMode": 3})", 0, false, -1, INT_MAX, -1 },
        { R"({"rotaryMode": 1.0})", 0, false, -1, INT_MAX, -1 },
        { R"({"octave": 5})", 0, false, -1, INT_MAX, -1 },
        { R"({"octave": 2.0})", 0, false, -1, INT_MAX, -1 },
        { R"({"autoEq": "true"})", 0, false, -1, INT_MAX, -1 },
        { R"({"autoEq": false})", 0, false, -1, INT_MAX, 0 },
    };

    for (auto& c : cases)
    {
        // All five fields are checked for each row, so a row also proves that its key did not
        // disturb the others.
        const auto t = defaultsOf (juce::String ("{\"tone\": ") + c.tone + "}");
        EXPECT_EQ (t.profileRevision, c.revision) << c.tone;
        EXPECT_EQ (! isUnset (t.volumeLinear), c.volumeSet) << c.tone;
        EXPECT_EQ (t.rotaryMode, c.rotaryMode) << c.tone;
        EXPECT_EQ (t.octave, c.octave) << c.tone;
        EXPECT_EQ (t.autoEq, c.autoEq) << c.tone;
    }
}

TEST (TimbreSidecar, NordProgramFilterAndAmpEq)
{
    // Builds a root object with an optional tone block ahead of the nord_program block, so that
    // tests can set the two sources against each other.
    const auto np = [] (const juce::String& body, const juce::String& tone = {})
    {
        return defaultsOf ("{" + (tone.isNotEmpty() ? "\"tone\": " + tone + ", " : juce::String())
                           + "\"nord_program\": " + body + "}");
    };

    // A recognised filter type is enough to switch the filter on and to lift the revision to 3,
    // without any explicit flag.
    auto d = np (R"({"filterType": "lp m"})");
    EXPECT_EQ (d.filterType, 2);
    EXPECT_EQ (d.filterEnabled, 1);
    EXPECT_EQ (d.profileRevision, 3);

    // An explicit filterEnabled wins over the implied switching on.
    d = np (R"({"filterType": " LP+HP ", "filterEnabled": false})");
    EXPECT_EQ (d.filterType, 3);
    EXPECT_EQ (d.filterEnabled, 0);

    // An unknown type counts as absent: it neither enables the filter nor lifts the revision.
    d = np (R"({"filterType": "notch"})");
    EXPECT_EQ (d.filterType, -1);
    EXPECT_EQ (d.filterEnabled, -1);
    EXPECT_EQ (d.profileRevision, 0);

    // Values up to 1 are taken as they are and larger ones as tenths, so 7 becomes 0.7 while 1
    // stays full scale and does not become 0.1.
    for (auto [text, expected] : { std::pair<const char*, float> { "7", 0.7f }, { "1", 1.0f }, { "0.5", 0.5f } })
        EXPECT_FLOAT_EQ (np (juce::String ("{\"filterResonance\": ") + text + "}").filterResonance, expected) << text;

    // The same scaling applies to the magnitude of negative amounts: -5 becomes -0.5.
    EXPECT_FLOAT_EQ (np (R"({"filterEnvAmount": -5})").filterEnvAmount, -0.5f);
    EXPECT_FLOAT_EQ (np (R"({"filterEnvelopeAmount": 0.25})").filterEnvAmount, 0.25f);
    // The second key is consulted only when the first is not a number. Here 20 is a number but out
    // of range, so the result stays unset even though the second key holds a usable 5.
    EXPECT_TRUE (isUnset (np (R"({"filterEnvAmount": 20, "filterEnvelopeAmount": 5})").filterEnvAmount));
    EXPECT_FLOAT_EQ (np (R"({"filterEnvAmount": "x", "filterEnvelopeAmount": 5})").filterEnvAmount, 0.5f);

    // Booleans map to the two ends, and whole numbers are clamped to 0..3, so 7 gives 3 and -2
    // gives 0. Fractions such as 2.5 are refused, and the texts are not trimmed: " 1/3" with its
    // leading space fails, unlike a padded filter type.
    const struct { const char* value; int track; } tracks[] = {
        { "true", 3 }, { "false", 0 }, { "7", 3 }, { "-2", 0 }, { "\"2/3\"", 2 }, { "\"OFF\"", 0 }, { "\"1:1\"", 3 },
        { "\"1/1\"", 3 }, { "\"1/3\"", 1 }, { "\"1/2\"", -1 }, { "2.5", -1 }, { "\" 1/3\"", -1 },
    };

    for (auto& t : tracks)
        EXPECT_EQ (np (juce::String ("{\"filterKeyTrack\": ") + t.value + "}").filterKeyTrack, t.track) << t.value;

    // Drive is rounded to the nearest step, so 2.5 gives 3 and 1.49 gives 1, but 3.5 is refused
    // and not lowered to 3.
    EXPECT_EQ (np (R"({"filterDrive": 2.5})").filterDrive, 3);
    EXPECT_EQ (np (R"({"filterDrive": 1.49})").filterDrive, 1);
    EXPECT_EQ (np (R"({"filterDrive": 3.5})").filterDrive, -1);
    // A boolean "bright" takes precedence over filterBright; any other type, like the text "yes",
    // lets the second key decide.
    EXPECT_EQ (np (R"({"bright": true, "filterBright": false})").filterBright, 1);
    EXPECT_EQ (np (R"({"bright": "yes", "filterBright": false})").filterBright, 0);
    // Zero milliseconds is raised to a floor of half a millisecond, whereas a decay of 46 seconds
    // is dropped and not shortened.
    EXPECT_FLOAT_EQ (np (R"({"filterAttackMs": 0})").filterAttackSeconds, 0.0005f);
    EXPECT_FLOAT_EQ (np (R"({"filterAttackMs": 250})").filterAttackSeconds, 0.25f);
    EXPECT_TRUE (isUnset (np (R"({"filterDecaySeconds": 46})").filterDecaySeconds));
    EXPECT_FLOAT_EQ (np (R"({"filterReleaseSeconds": 0.003})").filterReleaseSeconds, 0.003f);

    // A single accepted band enables the amp EQ and lifts the revision, as a filter value does.
    d = np (R"({"eqBassDb": 3})");
    EXPECT_EQ (d.ampEqEnabled, 1);
    EXPECT_FLOAT_EQ (d.ampEqBassDb, 3.0f);
    EXPECT_GE (d.profileRevision, 3);

    // An out-of-range band is dropped alone, and the explicit flag again beats the implied
    // enabling.
    d = np (R"({"eqMidHz": 199, "eqTrebleDb": -15, "ampEqEnabled": false})");
    EXPECT_TRUE (isUnset (d.ampEqMidHz));
    EXPECT_FLOAT_EQ (d.ampEqTrebleDb, -15.0f);
    EXPECT_EQ (d.ampEqEnabled, 0);

    // The fallbacks fill only what "tone" left unset, and do not raise the revision.
    d = np (R"({"ampAttackMs": 0, "ampReleaseSeconds": 2, "compressorAmount": 5, "reverbAmount": 10})");
    // The amp attack has its own floor of 1 ms, twice that of the filter attack. Compressor and
    // reverb use the tenths scaling, so 5 gives 0.5 and 10 gives 1.
    EXPECT_FLOAT_EQ (d.attackSeconds, 0.001f);
    EXPECT_FLOAT_EQ (d.releaseSeconds, 2.0f);
    EXPECT_FLOAT_EQ (d.compressor, 0.5f);
    EXPECT_FLOAT_EQ (d.reverbSend, 1.0f);
    EXPECT_EQ (d.profileRevision, 0);

    d = np (R"({"ampAttackMs": 500, "compressorAmount": 5})", R"({"attackSeconds": 0.2, "compressor": 0.1})");
    EXPECT_FLOAT_EQ (d.attackSeconds, 0.2f);
    EXPECT_FLOAT_EQ (d.compressor, 0.1f);

    // A higher own revision stays; a filter value lifts a lower one to 3.
    EXPECT_EQ (np (R"({"filterCutoffHz": 500})", R"({"profileRevision": 9})").profileRevision, 9);
    EXPECT_EQ (np (R"({"filterCutoffHz": 500})", R"({"profileRevision": 2})").profileRevision, 3);
    // Only an accepted filter value lifts the revision; 13.9 Hz is refused, so the revision
    // remains 0.
    EXPECT_EQ (np (R"({"filterCutoffHz": 13.9})").profileRevision, 0);
}

TEST (TimbreSidecar, ZoneElementsOverrideRangesAndRoots)
{
    SidecarFolder t (R"({"zones": [
        {"file": "GRAND-C3-V100-1.WAV", "keyLo": 10, "keyHi": 20, "root": 15, "velLo": 5, "velHi": 50},
        {"file": " b.wav ", "keyLo": 30.9, "keyHi": "40 keys", "velLo": 60},
        {"file": "c.wav", "keyLo": 1, "root": 99, "sourceLoop": {"playback": true}},
        {"file": "c.wav", "keyLo": 50, "keyHi": 40},
        {"file": "c.wav", "keyLo": 0, "keyHi": 128},
        {"file": "missing.wav", "keyLo": 0, "keyHi": 1},
        {"file": 5, "keyLo": 0, "keyHi": 1},
        "not an object",
        {"file": "b.wav", "keyLo": 31, "keyHi": 41, "root": 128}
    ]})", { "Grand-C3-V100-1.wav", "b.wav", "c.wav" });

    // Cleared beforehand so the checks on this zone can show that a rejected element does not turn
    // the flag back on.
    t.zones[2]->rootFromName = false;
    t.apply();

    const auto& a = *t.zones[0];
    EXPECT_EQ (a.keyLo, 10);
    EXPECT_EQ (a.keyHi, 20);
    EXPECT_EQ (a.rootNote, 15);
    EXPECT_EQ (a.velLo, 5);
    EXPECT_EQ (a.velHi, 50);

    // Decimals truncate, texts give their leading integer; a lone velLo sets nothing; a later element wins, but
    // an out-of-range root is ignored.
    const auto& b = *t.zones[1];
    // The second element first gives 30 to 40, from 30.9 and "40 keys"; the last one then replaces
    // both with 31 and 41. Its root of 128 is above the MIDI range, so 60 stays while the range is
    // still taken.
    EXPECT_EQ (b.keyLo, 31);
    EXPECT_EQ (b.keyHi, 41);
    EXPECT_EQ (b.rootNote, 60);
    EXPECT_EQ (b.velLo, 0);
    EXPECT_EQ (b.velHi, 127);

    // Elements without keyHi or with bad bounds change nothing, not even the root.
    const auto& c = *t.zones[2];
    // Three elements name this file and all fail: one lacks keyHi, one has its bounds reversed,
    // and one ends at 128. None is clamped or partly applied, so root 99 is lost along with the
    // range.
    EXPECT_EQ (c.keyLo, 0);
    EXPECT_EQ (c.keyHi, 127);
    EXPECT_EQ (c.rootNote, 60);
    EXPECT_FALSE (c.rootFromName);
    EXPECT_FALSE (c.hasLoop);
}

namespace
{
    // A mono WAV whose sample i is (i mod 1000) / 2000, so every frame's origin can be told apart.
    float ramp (int i) { return (float) (i % 1000) / 2000.0f; }

    // Builds a zone as if its first frames had been trimmed on loading: head sample i holds file
    // frame i + trimmed. The same offset goes into startFrame, which is what lets loop bounds
    // given in file frames be converted to zone positions.
    std::unique_ptr<Library::Zone> inMemoryZone (const juce::File& file, int frames, int trimmed = 0)
    {
        auto z = zone (60, 127, true, file.getFileName());
        z->head.setSize (1, frames);

        for (int i = 0; i < frames; ++i)
            z->head.setSample (0, i, ramp (i + trimmed));

        z->totalFrames = frames;
        z->source->file = file;
        z->source->startFrame = trimmed;
        z->source->length = frames;
        z->source->numChannels = 1;
        return z;
    }
}

TEST (TimbreSidecar, ExplicitLoopBoundsAndCrossfade)
{
    const auto file = freshFolder ("loop").getChildFile ("loop.wav");
    writeWav (file, 44100.0, 1, 4000, [] (int i, int) { return ramp (i); });

    {
        auto z = inMemoryZone (file, 4000);
        // Bounds are frames of the source file. 356 − 100 = 256 is still too short, and 257 is the
        // shortest length accepted. The refusals run first on the same zone, so hasLoop can be
        // checked before the successful call.
        EXPECT_FALSE (Library::prepareExplicitSourceLoop (*z, file, 100, 356)) << "a loop of 256 frames";
        EXPECT_FALSE (z->hasLoop);
        EXPECT_FALSE (Library::prepareExplicitSourceLoop (*z, file, -1, 900));
        EXPECT_FALSE (Library::prepareExplicitSourceLoop (*z, file.getSiblingFile ("none.wav"), 100, 900));
        EXPECT_FALSE (Library::prepareExplicitSourceLoop (*z, file, 1000, 3999)) << "end beyond length − 2";
        EXPECT_TRUE (Library::prepareExplicitSourceLoop (*z, file, 100, 357)) << "a loop of 257 frames";
    }
    {
        // fade = min(800 / 8, 1000, 88) = 88 at 44.1 kHz.
        auto z = inMemoryZone (file, 4000);
        // The crossfade is written into the head itself, so a copy is needed to compare against
        // the untouched samples.
        const auto original = z->head;
        ASSERT_TRUE (Library::prepareExplicitSourceLoop (*z, file, 1000, 1800));
        EXPECT_TRUE (z->hasLoop);
        EXPECT_EQ (z->loopStart, 1000);
        EXPECT_EQ (z->loopEnd, 1800);
        EXPECT_EQ (z->loopCrossfade, 88);

        const auto* x = z->head.getReadPointer (0);
        const auto* o = original.getReadPointer (0);
        // At the last fade frame the weight reaches 1, so only the audio from before the loop
        // start is left. Playback can then jump from 1799 to 1000 as if it had run on from 999.
        EXPECT_FLOAT_EQ (x[1799], o[999]) << "the last frame before the end equals the last before the start";
        // The frames from the loop end onwards repeat the loop start, so a read slightly past the
        // end meets the same audio as after the jump.
        EXPECT_FLOAT_EQ (x[1800], o[1000]);
        EXPECT_FLOAT_EQ (x[1801], o[1001]);
        EXPECT_FLOAT_EQ (x[1800 - 88 - 1], o[1800 - 88 - 1]) << "nothing before the fade changes";

        // Smoothstep weight, rising from 0 to 1 with a flat slope at both ends.
        const auto w = [] (float t) { return t * t * (3.0f - 2.0f * t); };
        const auto j = 43;
        // For j = 43 the position is 44/88 = 0.5 and the weight also 0.5, so frame 1755 is the
        // mean of the originals at 1755 and 955: (0.3775 + 0.4775) / 2 = 0.4275.
        EXPECT_NEAR (x[1800 - 88 + j], (1.0f - w (44.0f / 88.0f)) * o[1800 - 88 + j] + w (44.0f / 88.0f) * o[1000 - 88 + j], 1e-6f);
    }
    {
        // The loop starts 4 frames after the zone's audio begins (20 frames were trimmed): fade 4, no blend.
        auto z = inMemoryZone (file, 3980, 20);
        const auto original = z->head;
        // With 20 frames trimmed, file frames 24 and 824 become zone positions 4 and 804. Only 4
        // frames precede the loop start, which limits the fade to min(100, 4, 88) = 4.
        ASSERT_TRUE (Library::prepareExplicitSourceLoop (*z, file, 24, 824));
        EXPECT_EQ (z->loopStart, 4);
        EXPECT_EQ (z->loopEnd, 804);
        EXPECT_EQ (z->loopCrossfade, 4);
        // Frame 803 would be part of a fade, so its original value shows that none was mixed in.
        // The copy of the loop start at the end still takes place.
        EXPECT_FLOAT_EQ (z->head.getSample (0, 803), original.getSample (0, 803));
        EXPECT_FLOAT_EQ (z->head.getSample (0, 804), original.getSample (0, 4));
    }
    {
        // More than 30 seconds of audio would have to live in memory.
        auto z = inMemoryZone (file, 4000);
        // Only the frame count is raised, to one above 30 seconds at 44.1 kHz; the head keeps its
        // 4000 frames, as the refusal depends on the count.
        z->totalFrames = 30 * 44100 + 1;
        EXPECT_FALSE (Library::prepareExplicitSourceLoop (*z, file, 100, 900));
    }
}

TEST (TimbreSidecar, LoopOfAStreamedZoneMovesItIntoMemory)
{
    const auto folder = freshFolder ("streamed");
    const auto file = folder.getChildFile ("Pad-C3-V100-1.wav");
    writeWav (file, 48000.0, 1, 6000, [] (int i, int) { return ramp (i); });

    // As decoded: 30 frames trimmed, a 1000-frame head, the rest streamed.
    auto z = inMemoryZone (file, 1000, 30);
    // These three settings turn the helper's fully loaded zone into a streamed one: 6000 file
    // frames less 30 trimmed leave 5970, of which the head holds 1000.
    z->sampleRate = 48000.0;
    z->totalFrames = 5970;
    z->streams = true;

    Library::ZoneList zones;
    zones.push_back (std::move (z));
    writeText (folder.getChildFile ("belvarion-timbre.json"), R"({"zones": [{"file": "pad-c3-v100-1.wav", "keyLo": 0,
        "keyHi": 127, "sourceLoop": {"playback": true, "sourceLoops": true, "startFrame": 2030, "endFrame": 5030}}]})");

    // The loop lies beyond the 1000-frame head, so it can be prepared only after the rest of the
    // zone has been read from the file. The sidecar spells the name in lower case, and the match
    // must still succeed.
    Library::applyZoneMapFromSidecar (zones, { file });

    const auto& looped = *zones[0];
    ASSERT_TRUE (looped.hasLoop);
    EXPECT_FALSE (looped.streams);
    EXPECT_EQ (looped.head.getNumSamples(), 5970);
    // File frames 2030 and 5030 less the 30 trimmed give 2000 and 5000.
    EXPECT_EQ (looped.loopStart, 2000);
    EXPECT_EQ (looped.loopEnd, 5000);
    EXPECT_EQ (looped.loopCrossfade, 96); // 2 ms at 48 kHz
    // Position 1500 lies outside the old head, so its value must come from the file. Ignoring the
    // trim would give 0.25 instead of 0.265, well outside the tolerance left for the WAV's
    // rounding.
    EXPECT_NEAR (looped.head.getSample (0, 1500), ramp (1530), 1e-3f) << "read from the file at the trimmed offset";
    EXPECT_NEAR (looped.head.getSample (0, 5000), looped.head.getSample (0, 2000), 1e-6f);
}
