#pragma once

// A small playable piano bank for the piano engine and layer-instance tests, built with the shared file builder:
// two zones (root 60 for keys 0..63, root 72 for keys 64..127), each with soft and loud attack strokes in both
// pedal variants and one release stroke; zone 60 also carries the pedal noise. Pedal-up strokes are sines of 3000,
// pedal-down ones of 1500, so a meter tells the variants apart.

#include "nord/formats/NpnoBank.h"
#include "tests/support/NordFiles.h"

#include <memory>

namespace belvarion::test::pianofixture
{

struct PianoBankOptions
{
    uint8_t typeCode = 5;                 // acoustic grand
    uint16_t containerVersion = 2000;     // format generation 5
    uint16_t formatVersion = 1124;
    uint16_t channels = 1;
    uint8_t damperModeA = 0;              // release mode, normal: 0 exponential, 2 curved, 255 undamped, else linear
    uint8_t damperModeB = 0;              // release mode, soft
    bool hasDamperModes = false;
    uint8_t keyReleaseIndex = 30;         // every key's release index
    uint8_t pedalMix = 50;                // every key's pedal-down mix position
    bool pedalDownStrokes = true;
    bool releaseStrokes = true;
    bool pedalNoise = true;
    int attackFrames = 12000;             // loops over its second half
    double cyclesPerFrame = 0.01;
};

inline nordfiles::PianoStroke pianoTestStroke (uint8_t kind, uint8_t level, int frames, double amplitude,
                                               double cycles, bool loop, uint8_t channels)
{
    nordfiles::PianoStroke s;
    s.kindByte = kind;
    s.rawLevel = level;
    s.partnerLevel = level;
    s.width = 12;
    s.order = 1;
    s.frames[0] = nordfiles::testSignal ((size_t) frames, cycles, amplitude);

    if (channels == 2)
        s.frames[1] = nordfiles::testSignal ((size_t) frames, cycles, amplitude * 0.5);

    s.loopDecayRaw = 0x800000;   // also the decay word of keys two above the root: no decay

    if (loop)
    {
        s.loopStart = (uint32_t) frames / 2;
        s.loopLength = (uint32_t) frames / 2;
    }

    return s;
}

inline nordfiles::Bytes pianoTestFile (const PianoBankOptions& o)
{
    nordfiles::PianoSpec spec;
    spec.typeCode = o.typeCode;
    spec.containerVersion = o.containerVersion;
    spec.formatVersion = o.formatVersion;
    spec.channels = o.channels;

    for (int n = 0; n < 128; ++n)
    {
        spec.keyMap[n] = (int8_t) (n < 64 ? 60 : 72);
        spec.pedalMix[n] = o.pedalMix;
    }

    for (int root : { 60, 72 })
    {
        uint16_t count = 0;
        spec.strokes.push_back (pianoTestStroke (0, 40, o.attackFrames, 3000.0, o.cyclesPerFrame, true, (uint8_t) o.channels));
        spec.strokes.push_back (pianoTestStroke (0, 120, o.attackFrames, 3000.0, o.cyclesPerFrame, true, (uint8_t) o.channels));
        count += 2;

        if (o.pedalDownStrokes)
        {
            spec.strokes.push_back (pianoTestStroke (1, 40, o.attackFrames, 1500.0, o.cyclesPerFrame, true, (uint8_t) o.channels));
            spec.strokes.push_back (pianoTestStroke (1, 120, o.attackFrames, 1500.0, o.cyclesPerFrame, true, (uint8_t) o.channels));
            count += 2;
        }

        if (o.releaseStrokes)
        {
            spec.strokes.push_back (pianoTestStroke (2, 60, 3000, 800.0, 0.02, false, (uint8_t) o.channels));
            ++count;
        }

        if (o.pedalNoise && root == 60)
        {
            spec.strokes.push_back (pianoTestStroke (3, 60, 3000, 500.0, 0.005, false, (uint8_t) o.channels));
            ++count;
        }

        spec.strokesPerKey[root] = count;
    }

    auto file = nordfiles::pianoFile (spec);
    const size_t c = spec.chunkAt;
    file[c + 139] = o.damperModeB;
    file[c + 1180] = o.damperModeA;
    file[c + 1040] = o.hasDamperModes ? 1 : 0;

    for (size_t k = 0; k < 128; ++k)
        file[c + 524 + k] = o.keyReleaseIndex;

    nordfiles::sealCrc (file);
    return file;
}

inline std::shared_ptr<const nord::NpnoBank> pianoTestBank (const PianoBankOptions& o = {})
{
    const auto file = pianoTestFile (o);
    auto bank = std::make_shared<nord::NpnoBank>();

    if (! bank->loadFromMemory (file.data(), file.size(), "Test Grand.npno"))
        return nullptr;

    return bank;
}

} // namespace belvarion::test::pianofixture
