/*
 * Runs the Nord readers over arbitrary bytes and range-checks whatever they accept, then pushes
 * the accepted result through the code that consumes it. The first broken rule ends a run with its
 * text. Input that a reader refuses is no failure and also gives the empty text, so the value
 * checks come after the reader has reported success. The entry points share no state, and each
 * call builds its own banks and streams.
 */
#include "tests/nord/formats/fuzz/NordFuzzTargets.h"

#include "nord/formats/NordSplit.h"
#include "nord/formats/NordStage4Program.h"
#include "nord/formats/NpnoBank.h"
#include "nord/formats/NsmpBank.h"

#include <cmath>

namespace belvarion::test::nordfuzz
{

namespace
{
    // Both ends are included. Arguments widen to 64 bits before comparing, and a field may serve
    // as the lower limit, which then proves the order of a pair as well.
    bool inRange (int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

    juce::String layerProblems (const nord::NordSynthLayerState& l)
    {
        if (! inRange (l.octaveShift, -6, 6) || ! inRange (l.pan, -60, 60) || ! inRange (l.oscFineTune, -50, 50)
            || ! inRange (l.oscPitch, -24, 24) || ! inRange (l.count59, 1, 12) || ! inRange (l.arpSteps, 2, 16)
            || ! inRange (l.vibratoDelay, 1, 30) || ! inRange (l.oscBank, 0, 4) || ! inRange (l.filterType, 0, 5))
            return "synth layer value out of range";

        // In-range fields can still convert to NaN or infinity, so the converted values are tested
        // separately.
        const auto p = l.toDspParams (120);

        // The braced list deduces a single element type, so a value added here must have the same
        // type as the others.
        for (const auto v : { p.oscControl, p.fineTune, p.modEnvAttack, p.modEnvDecay, p.ampDecay, p.filterCutoffHz,
                              p.vibratoDelay, p.vibratoRateHz, p.vibratoDepth, p.lfoRateHz, p.arpRateHz, p.level, p.pan })
            if (! std::isfinite (v))
                return "synth parameters not finite";

        return {};
    }
}

juce::String stage4Program (const uint8_t* data, size_t size)
{
    const auto p = nord::NordStage4Program::parseFromMemory (data, size, "fuzz.ns4p");

    // Tested before the parsed flag is read, so these limits must hold for refused input too. The
    // payload may end exactly at size.
    if (p.blockCount < 0 || p.blockCount > 24 || p.payloadEnd > size)
        return "block table counts out of range";

    if (! p.parsed)
        return {};

    if (! inRange (p.transpose, -6, 6) || ! inRange (p.masterClockBpm, 30, 285) || ! inRange (p.masterClockKbdSync, 0, 2)
        || ! inRange (p.globalFxSource, 0, 2))
        return "global value out of range";

    for (const auto& l : p.organ.layers)
        for (const auto d : l.drawbars)
            if (! inRange (d, 0, 8))
                return "drawbar out of range";

    for (const auto& l : p.piano.layers)
        if (! inRange (l.kbTouch, 0, 2) || ! inRange (l.voicing, 0, 5) || ! inRange (l.fx.ampType, 0, 9)
            || ! inRange (l.fx.eqTreble, -60, 60) || ! std::isfinite (l.toDspParams().gain))
            return "piano value out of range";

    for (const auto& l : p.synth.layers)
        if (const auto problem = layerProblems (l); problem.isNotEmpty())
            return problem;

    // Eleven zone numbers are tried, 0 and 10 included.
    for (int zone = 0; zone <= 10; ++zone)
    {
        const auto bounds = nord::computeNordZoneNoteBounds (p.split, zone);
        const auto low = nord::nordZoneLowNote (bounds), high = nord::nordZoneHighNote (bounds);

        // Only the high note may be -1, which admits an empty zone such as 0 to -1.
        if (! inRange (low, 0, 127) || ! inRange (high, -1, 127))
            return "zone bounds out of range";

        // Steps of 7 visit 19 notes, from 0 to 126.
        for (int note = 0; note < 128; note += 7)
        {
            const auto gain = nord::computeNordSplitNoteGain (p.split, zone, note);

            // The condition is negated as a whole so that NaN fails: with NaN both comparisons are
            // false, while testing for below 0 or above 1 would let it through.
            if (! (gain >= 0.0f && gain <= 1.0f))
                return "split gain out of range";
        }
    }

    // Storing an unchanged program gives its bytes back, the CRC aside.
    const std::vector<uint8_t> source (data, data + size);
    const auto stored = p.encodeEditsInto (source);

    // An empty result means the store was refused. That is accepted here and skips the round-trip
    // checks.
    if (! stored.empty())
    {
        // Equal length has to be settled first, because the loop below indexes both vectors up to
        // size.
        if (stored.size() != size)
            return "the writer changed the length";

        // Bytes 24 to 27 are exempt; 23 and 28 are still compared.
        for (size_t i = 0; i < size; ++i)
            if ((i < 24 || i >= 28) && stored[i] != source[i])
                return "an unchanged program was written differently at byte " + juce::String ((int) i);

        // An edit survives a round trip; a store that a field's block cannot hold is refused whole and names
        // one of the edited fields.
        auto edited = p;
        // The new tempo differs from the old one and stays within 30 to 285: 285 wraps to 30, and
        // 120 becomes 121.
        edited.masterClockBpm = p.masterClockBpm == 285 ? 30 : p.masterClockBpm + 1;
        // The mask keeps the cutoff in 7 bits, so 127 becomes 0 and 64 becomes 65.
        edited.synth.layers[1].filterCutoff = (p.synth.layers[1].filterCutoff + 1) & 127;
        juce::String unwritten;
        const auto written = edited.encodeEditsInto (source, &unwritten);

        if (written.empty())
        {
            // These texts must match the writer's field names letter for letter; renaming one
            // there breaks this check.
            if (unwritten != "global masterClockBpm" && unwritten != "synth B filterCutoff")
                return "a refused store named \"" + unwritten + "\" instead of an edited field";
        }
        else
        {
            // The written bytes are parsed afresh, so the comparison below sees what was stored
            // and not the edited copy in memory.
            const auto reread = nord::NordStage4Program::parseFromMemory (written.data(), written.size(), {});

            if (! reread.parsed)
                return "an edited program no longer reads";

            if (unwritten.isNotEmpty())
                return "a written program named an unwritten field";

            if (reread.masterClockBpm != edited.masterClockBpm || reread.synth.layers[1].filterCutoff != edited.synth.layers[1].filterCutoff)
                return "an edited field came back as something else";
        }
    }

    return {};
}

juce::String pianoFile (const uint8_t* data, size_t size)
{
    // The header summary is tested on its own, whether or not the full load below succeeds.
    const auto summary = nord::NpnoBank::inspectHeaderFromBytes (data, size, "fuzz.npno");

    if (summary.valid && summary.sizeCode > 4)
        return "summary size code out of range";

    nord::NpnoBank bank;

    if (! bank.loadFromMemory (data, size, "fuzz.npno", nullptr))
        return {};

    for (size_t z = 0; z < bank.zones.size(); ++z)
    {
        const auto& zone = bank.zones[z];

        // A zone's strokes may end exactly at the end of the list: with 10 strokes, first 8 and
        // count 2 pass, count 3 does not.
        if (! inRange (zone.rootKey, 0, 127) || zone.lowKey > zone.highKey || ! inRange (zone.lowKey, 0, 127)
            || zone.firstStroke < 0 || (size_t) (zone.firstStroke + zone.strokeCount) > bank.strokes.size())
            return "piano zone out of range";
    }

    for (const auto k : bank.keyZone)
        if (k < -1 || k >= (int) bank.zones.size())
            return "key zone out of range";

    int checked = 0;

    for (const auto& s : bank.strokes)
    {
        // The sum is made in 64 bits. In 32 bits, start 4294967290 plus length 10 would wrap to 4
        // and pass.
        if (s.loopLength != 0 && (uint64_t) s.loopStart + s.loopLength > s.totalFrames)
            return "a loop past the end of its stroke";

        // NaN fails the first comparison, but infinity passes it, hence the extra finite test.
        if (s.kind == 2 && s.totalFrames != 0 && s.blockCount != 0 && ! (s.releasePeak >= 1.0e-8f && std::isfinite (s.releasePeak)))
            return "release peak out of range";

        // Decoding is limited to the first 64 strokes to bound the run time. It continues instead
        // of breaking so that later strokes still get the checks above.
        if (++checked > 64)
            continue;

        nord::LpcBlockStream stream;

        if (stream.init (bank, s, s.loopLength != 0))
        {
            int32_t frame[2];

            for (int i = 0; i < 3000 && stream.nextFrameInt (frame); ++i)
                if (bank.channels == 1 && frame[0] != frame[1])
                    return "a mono stroke gave two different channels";
        }
    }

    for (int note = 0; note < 128; note += 11)
    {
        const auto zone = bank.findZoneIndexForNote (note);

        // Stricter than the key table above, where -1 is allowed: the lookup must give a real zone
        // for each note tried.
        if (zone < 0 || zone >= (int) bank.zones.size())
            return "no zone for a note of a loaded bank";

        // The selected strokes are ignored; the calls only exercise the lookups, with 1000 lying
        // well beyond the MIDI maximum of 127.
        for (const auto velocity : { 0, 64, 127, 1000 })
        {
            bank.selectAttackStroke (zone, velocity, velocity > 64);
            bank.selectSiblingStroke (zone, velocity, 1);
            bank.selectReleaseStroke (zone, velocity);
        }
    }

    bank.selectPedalNoiseStroke (64);
    return {};
}

juce::String sampleFile (const uint8_t* data, size_t size)
{
    // Loads once with the flag off into a separate bank, so nothing from this pass can reach the
    // bank checked below.
    nord::NsmpBank zonesOnly;
    zonesOnly.loadFromMemory (data, size, "fuzz.nsmp4", false, nullptr);

    nord::NsmpBank bank;

    if (! bank.loadFromMemory (data, size, "fuzz.nsmp4", true, nullptr))
        return {};

    // Each high limit is tested against its own low limit, which also proves their order. A sample
    // index of -1 is accepted.
    for (const auto& z : bank.zones)
        if (! inRange (z.keyLow, 0, 127) || ! inRange (z.keyHigh, z.keyLow, 127) || ! inRange (z.velLow, 0, 127)
            || ! inRange (z.velHigh, z.velLow, 127) || ! inRange (z.rootKey, 0, 127)
            || z.sampleIndex < -1 || z.sampleIndex >= (int) bank.samples.size())
            return "sample zone out of range";

    for (const auto& s : bank.samples)
    {
        // The loops below index the audio by numChannels and numFrames, so both must match the
        // buffer before any sample is read.
        if (! inRange (s.numChannels, 1, 2) || s.numFrames < 1 || s.audio.getNumSamples() != s.numFrames
            || s.audio.getNumChannels() != s.numChannels)
            return "decoded sample sizes disagree";

        if (s.loopLength != 0 && (s.loopStart < 0 || (int64_t) s.loopStart + s.loopLength > s.numFrames))
            return "a loop past the end of its sample";

        if (! inRange (s.markFrame, 0, s.numFrames) || ! std::isfinite (s.loopGain) || ! (s.sampleRate >= 8000.0))
            return "sample values out of range";

        for (int c = 0; c < s.numChannels; ++c)
            for (int i = 0; i < s.numFrames; ++i)
                if (! std::isfinite (s.audio.getSample (c, i)))
                    return "decoded audio not finite";

        for (const auto note : { 0, 60, 127 })
        {
            const auto g = bank.getRecordingGain (s, note);

            if (! (g >= 0.0f && g <= 16.0f))
                return "recording gain out of range";
        }
    }

    for (const auto& m : bank.unison.mixB)
        if (! std::isfinite (m))
            return "unison mix not finite";

    juce::AudioBuffer<float> out;

    // A refused render is accepted. Otherwise 8000.0 times 1.0 gives the 8000 samples expected.
    if (bank.renderContinuousPadBuffer (out, 8000.0, 1.0, 60))
    {
        if (out.getNumSamples() != 8000 || out.getNumChannels() != 2)
            return "pad buffer of the wrong size";

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (! std::isfinite (out.getSample (c, i)) || std::abs (out.getSample (c, i)) > 0.5001f)
                    return "pad buffer out of range";
    }

    return {};
}

juce::String sampleStream (const uint8_t* data, size_t size)
{
    // The same bytes are decoded six times, for three variants with one and two channels.
    for (int variant = 0; variant <= 2; ++variant)
    {
        for (int channels = 1; channels <= 2; ++channels)
        {
            const auto r = nord::NsmpBank::decodeBlockLpc (data, 0, size, channels, variant);

            if (r.ok && r.channel[0].empty())
                return "ok without values";

            // The end position may lie up to 4 past the size: for 100 bytes, 104 passes and 105
            // does not.
            if (r.ok && r.endPos > size + 4)
                return "decoding ended past the stream";

            // Not tied to ok, so values left by a failed decode must also stay within plus or
            // minus 67108864.
            for (int c = 0; c < 2; ++c)
                for (const auto v : r.channel[c])
                    if (v < -(1 << 26) || v > (1 << 26))
                        return "decoded value out of range";
        }
    }

    return {};
}

} // namespace belvarion::test::nordfuzz
