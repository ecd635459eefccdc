// The audition of Nord files: a short fixed phrase rendered offline, on the audition player's worker thread,
// through instances built only for it. Nothing here touches a running layer or the program session; the only shared
// object is the library resolver, which locks itself.

#include "engine/state/VedizurProcessor.h"

#include "engine/content/NordSectionLoading.h"
#include "engine/realtime/TimbreAudition.h"
#include "files/RegularFiles.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/formats/NordFormat.h"
#include "nord/formats/NpnoBank.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"

#include <algorithm>
#include <cmath>

using belvarion::nord::NordFormatKind;
using belvarion::nord::NordLayerInstance;

namespace vedizur_nord_audition_detail
{
// The audition is rendered at this rate whatever the running engine uses; the caller learns it
// through the sampleRate reference.
constexpr double auditionRate = 48000.0;
// Instances are created for this block size, while renderNordAuditionPhrase steps by a literal
// 512. A longer step there would exceed what the instances were created for, so change both
// together.
constexpr int auditionBlock = 512;

static bool isSampleKind (NordFormatKind k) noexcept
{
    return k == NordFormatKind::SampleV2 || k == NordFormatKind::SampleV3 || k == NordFormatKind::SampleV4;
}

// The loaded flag alone is not enough: a piano also needs zones and strokes, and a sample bank
// needs zones. Both checks accept null and answer false.
static bool playablePiano (const belvarion::nord::NpnoBank* bank) noexcept
{
    return bank != nullptr && bank->loaded && ! bank->zones.empty() && ! bank->strokes.empty();
}

static bool playableSample (const belvarion::nord::NsmpBank* bank) noexcept
{
    return bank != nullptr && bank->loaded && ! bank->zones.empty();
}

/** The number after `key` at the start of the selector, or −1. */
static int selectorIndex (const juce::String& selector, const char* key)
{
    // The key matches in either case. With the key "PIANO=", "piano=1" gives 1, while "PIANO=" and
    // "PIANO=-1" give -1, because only digits are accepted after it.
    if (! selector.startsWithIgnoreCase (key))
        return -1;
    const auto digits = selector.substring ((int) std::strlen (key)).trim();
    return digits.containsOnly ("0123456789") && digits.isNotEmpty() ? digits.getIntValue() : -1;
}

static bool readWholeProgramCapped (const juce::File& file, juce::MemoryBlock& out)
{
    const auto size = file.getSize();
    // Empty and oversized files are refused before anything is read. The size is compared again
    // after the read, so a file that changed in between is refused too.
    if (size <= 0 || size > belvarion::nord::kMaxStage4FileBytes)
        return false;
    return belvarion::files::readRegularFile (file, belvarion::nord::kMaxStage4FileBytes, out) && (int64_t) out.getSize() == size;
}

/** A drawbar sketch of the program's active organ layers, mixed into (or making) the buffer. */
static bool renderOrganSketch (const belvarion::nord::NordStage4Program& program, bool mixUnderPhrase,
                               juce::AudioBuffer<float>& out, double rate, const std::function<bool()>& cancel)
{
    // Pitch ratios in drawbar order, which is not ascending: the second drawbar, 1.5, sounds above
    // the third, which is the played pitch.
    static constexpr double multiples[9] = { 0.5, 1.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0 };
    // A C major chord from middle C to the C above.
    static constexpr int notes[4] = { 60, 64, 67, 72 };

    double w[9] = {};
    for (int layer = 0; layer < 2; ++layer)
    {
        if (! program.isOrganLayerActive (layer))
            continue;
        const auto& organ = program.organ.layers[layer];
        // Level 100 and up counts as full weight, and a very low level is lifted to 0.15 so that
        // an active layer stays audible. At level 50 a drawbar at 8 adds 0.5. The weights of both
        // layers add up in one table.
        auto f = std::min (1.0, organ.level / 100.0);
        if (f < 0.15)
            f = 0.15;
        for (int k = 0; k < 9; ++k)
            w[k] += juce::jlimit (0, 8, (int) organ.drawbars[k]) / 8.0 * f;
    }

    double total = 0.0;
    for (auto x : w)
        total += x;

    double divisor = total;
    // If no drawbar is out, the first three are used at full instead. This also keeps the division
    // by the total below away from zero.
    if (total < 0.01)
    {
        std::fill (std::begin (w), std::end (w), 0.0);
        w[0] = w[1] = w[2] = 1.0;
        divisor = 3.0;
    }

    // 2.6 seconds, 124800 frames at 48000 Hz, the same length as the phrase. When mixing, the
    // buffer keeps its size and content.
    const int n = (int) (2.6 * rate);
    if (! mixUnderPhrase)
    {
        out.setSize (2, n);
        out.clear();
    }
    // Dividing by the sum of the weights keeps the loudness independent of how many drawbars are
    // out. Together with the 0.25 for four notes below, the peak cannot pass 0.45, or 0.22 under a
    // phrase.
    const double g = (mixUnderPhrase ? 0.22 : 0.45) / divisor;
    const int r = (int) (2.1 * rate);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    auto* left = out.getWritePointer (0);
    auto* right = out.getWritePointer (1);
    const int length = std::min (n, out.getNumSamples());

    for (int i = 0; i < length; ++i)
    {
        // Cancelling is checked once in 2048 samples. A cancelled sketch leaves the buffer partly
        // filled, and the false result tells the caller not to use it.
        if ((i % 2048) == 0 && cancel && cancel())
            return false;

        // A fade-in over 512 samples, about 11 ms, avoids a click at the start. From 2.1 seconds
        // the level falls in a straight line to zero at the end.
        double env = i < 512 ? i / 512.0 : 1.0;
        if (i > r)
            env *= std::max (0.0, 1.0 - (double) (i - r) / (double) (n - r));

        double sum = 0.0;
        for (auto note : notes)
        {
            // Equal temperament from A at 440 Hz: note 60 gives about 261.6 Hz.
            const double freq = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            // Drawbars at zero and partials close to half the sample rate are skipped, the latter
            // to avoid aliasing. At 48000 Hz the limit is 21600 Hz, and the highest partial here
            // is only about 4186 Hz.
            for (int k = 0; k < 9; ++k)
                if (w[k] > 0.001 && freq * multiples[k] < 0.45 * rate)
                    sum += std::sin (twoPi * freq * multiples[k] * i / rate) * w[k];
        }

        const double u = sum * g * 0.25 * env;
        // A 5.8 Hz tremolo moves each side between 0.70 and 1.0, with the right side a quarter
        // cycle apart from the left, which gives some stereo motion.
        left[i] += (float) (u * (0.85 + 0.15 * std::sin (twoPi * 5.8 * i / rate)));
        right[i] += (float) (u * (0.85 + 0.15 * std::cos (twoPi * 5.8 * i / rate)));
    }
    return true;
}

/** Full programs with nothing but organs silent in the stored scene try the other scene. */
static void chooseAuditionScene (belvarion::nord::NordStage4Program& program)
{
    const auto kind = (NordFormatKind) program.kind;
    if (kind != NordFormatKind::Stage4Program && kind != NordFormatKind::Stage4Live)
        return;

    // Both lambdas look at the program by reference, so calling them again after the scene change
    // gives the answer for the new scene.
    const auto anyOrgan = [&] { return program.isOrganLayerActive (0) || program.isOrganLayerActive (1); };
    const auto anyPianoOrSynth = [&]
    {
        return program.isPianoLayerActive (0) || program.isPianoLayerActive (1) || program.isSynthLayerActive (0)
               || program.isSynthLayerActive (1) || program.isSynthLayerActive (2);
    };

    if (anyOrgan() || anyPianoOrSynth())
        return;

    // The global effects belong to a scene, so they are applied again after each change of
    // activeScene. If the second scene is silent too, the program goes to scene 0.
    program.activeScene = 1;
    program.applyGlobalFxForActiveScene();
    if (! anyOrgan() && ! anyPianoOrSynth())
    {
        program.activeScene = 0;
        program.applyGlobalFxForActiveScene();
    }
}

static void prepareAuditionResolver (belvarion::nord::NordLibraryResolver& resolver, const juce::File& file)
{
    using belvarion::nord::NordPaths;
    // The file itself is indexed first, then the library folder inferred from its place, three
    // levels deep.
    if (file.existsAsFile())
    {
        resolver.indexSingleFile (file);
        const auto root = NordPaths::inferLibraryRoot (file);
        if (root.isDirectory())
            resolver.scanDirectory (root, 3);
    }
    // The general search folders are scanned only while the resolver knows no location at all, so
    // a filled index does not cost a scan on each audition.
    if (resolver.locationCount() == 0)
        for (const auto& folder : NordPaths::searchDirectories())
            resolver.scanDirectory (folder, 3);
}
} // namespace vedizur_nord_audition_detail

//==============================================================================
void VedizurProcessor::requestNordAudition (const juce::File& file, const juce::String& subPath)
{
    auto* player = timbreAudition();
    if (player == nullptr)
        return;

    // A path that no longer exists stops the audition that is playing. A folder passes this test,
    // but is refused later by renderNordAuditionBuffer.
    if (! file.exists())
    {
        player->stop (true);
        return;
    }

    // The copied shared pointer keeps the resolver alive until the job has run. The lambda holds
    // copies of its inputs and does not capture the processor.
    std::shared_ptr<belvarion::nord::NordLibraryResolver> resolver = nordResolver;
    player->requestCustom ([file, subPath, resolver] (juce::AudioBuffer<float>& out, double& rate,
                                                       const std::function<bool()>& cancel)
                           { return renderNordAuditionBuffer (file, subPath, resolver, out, rate, cancel); });
}

bool VedizurProcessor::renderNordAuditionBuffer (const juce::File& file, const juce::String& subPath,
                                                 std::shared_ptr<belvarion::nord::NordLibraryResolver> resolver,
                                                 juce::AudioBuffer<float>& out, double& sampleRate,
                                                 const std::function<bool()>& cancel)
{
    namespace detail = vedizur_nord_audition_detail;

    if (! file.existsAsFile() || (cancel && cancel()))
        return false;

    sampleRate = detail::auditionRate;
    const auto kind = belvarion::nord::detectNordFormat (file);
    // The sub-path has the form "entry#selector": "folder/piano.x#SYNTH=1" names an entry in a
    // bundle and one layer in it. Without "#" the whole text is the entry path. Backslashes become
    // slashes.
    const auto entryPath = subPath.upToFirstOccurrenceOf ("#", false, false).replaceCharacter ('\\', '/');
    const auto selector = subPath.contains ("#") ? subPath.fromFirstOccurrenceOf ("#", false, false) : juce::String();

    std::vector<std::unique_ptr<NordLayerInstance>> instances;

    if (detail::isSampleKind (kind))
    {
        // With a resolver the bank comes through it; without one it is read here for this audition
        // only. A failed load leaves the bank null, which the check below refuses.
        std::shared_ptr<const belvarion::nord::NsmpBank> bank;
        if (resolver != nullptr)
            bank = resolver->loadSampleFromFile (file);
        else
        {
            auto fresh = std::make_shared<belvarion::nord::NsmpBank>();
            if (fresh->loadFromFile (file, true))
                bank = fresh;
        }
        if (! detail::playableSample (bank.get()))
            return false;

        auto instance = NordLayerInstance::createSynth (bank, belvarion::nord::NordSynthParams {}, sampleRate,
                                                        detail::auditionBlock, file.getFullPathName(), bank->name);
        if (instance == nullptr)
            return false;
        instances.push_back (std::move (instance));
        // With the piano and melody flags both false, a sample file plays the held chord.
        return renderNordAuditionPhrase (instances, false, false, false, out, sampleRate, cancel);
    }

    if (kind == NordFormatKind::PianoFile)
    {
        std::shared_ptr<const belvarion::nord::NpnoBank> bank;
        if (resolver != nullptr)
            bank = resolver->loadPianoFromFile (file);
        else
        {
            auto fresh = std::make_shared<belvarion::nord::NpnoBank>();
            if (fresh->loadFromFile (file))
                bank = fresh;
        }
        if (! detail::playablePiano (bank.get()))
            return false;

        auto instance = NordLayerInstance::createPiano (bank, belvarion::engine::nordsection::defaultPianoParams(),
                                                        sampleRate, detail::auditionBlock, file.getFullPathName(),
                                                        bank->name);
        if (instance == nullptr)
            return false;
        instances.push_back (std::move (instance));
        // The first flag selects the piano phrase, played with the sustain pedal down.
        return renderNordAuditionPhrase (instances, true, false, false, out, sampleRate, cancel);
    }

    if (kind == NordFormatKind::Bundle)
    {
        belvarion::nord::NordBundleArchive archive;
        if (! archive.openFromFile (file))
            return false;
        // Makes the bundle's contents known to the resolver, so that a program inside it can find
        // its pianos and samples there.
        if (resolver != nullptr)
            resolver->indexSingleFile (file);

        juce::MemoryBlock bytes;
        if (entryPath.isNotEmpty())
        {
            // A named entry is the only one tried; if it cannot be extracted, no other entry takes
            // its place.
            if (! archive.extractEntryByPath (entryPath, bytes))
                return false;
            return renderNordAuditionFromBytes (bytes.getData(), bytes.getSize(), entryPath, selector, file, resolver,
                                                out, sampleRate, cancel);
        }

        // Without a named entry, the first one that renders is the audition. Entries that cannot
        // be extracted or rendered are passed over, and no layer selector is handed on.
        for (const auto& entry : archive.entries)
        {
            const auto k = (int) entry.kind;
            if (k < 1 || k > 9)
                continue;
            if (cancel && cancel())
                return false;
            // The same block serves each entry, so the previous entry's bytes are cleared first.
            bytes.reset();
            if (archive.extractEntryBytes (entry.zipIndex, bytes)
                && renderNordAuditionFromBytes (bytes.getData(), bytes.getSize(), entry.path, {}, file, resolver, out,
                                                sampleRate, cancel))
                return true;
        }
        return false;
    }

    juce::MemoryBlock bytes;
    if (! detail::readWholeProgramCapped (file, bytes))
        return false;
    // The file name goes along because its extension is used for detecting the format from the
    // bytes.
    return renderNordAuditionFromBytes (bytes.getData(), bytes.getSize(), file.getFileName(), selector, file, resolver,
                                        out, sampleRate, cancel);
}

bool VedizurProcessor::renderNordAuditionFromBytes (const void* data, size_t size, const juce::String& name,
                                                    const juce::String& selector, const juce::File& file,
                                                    std::shared_ptr<belvarion::nord::NordLibraryResolver> resolver,
                                                    juce::AudioBuffer<float>& out, double& sampleRate,
                                                    const std::function<bool()>& cancel)
{
    namespace detail = vedizur_nord_audition_detail;
    using namespace belvarion::nord;

    // Data of 15 bytes or less is refused before any parser sees it.
    if (data == nullptr || size <= 15 || (cancel && cancel()))
        return false;

    sampleRate = detail::auditionRate;
    // The extension keeps its dot: "a.b.xyz" gives ".xyz", and a name without a dot gives an empty
    // text.
    const auto extension = name.contains (".") ? name.fromLastOccurrenceOf (".", true, false) : juce::String();
    const auto kind = detectNordFormatFromBytes (data, size, extension);

    std::vector<std::unique_ptr<NordLayerInstance>> instances;

    if (kind == NordFormatKind::PianoFile)
    {
        // Banks from memory are built here and not taken from the resolver, even when there is
        // one.
        auto bank = std::make_shared<NpnoBank>();
        if (! bank->loadFromMemory (data, size, name) || ! detail::playablePiano (bank.get()))
            return false;
        auto instance = NordLayerInstance::createPiano (bank, belvarion::engine::nordsection::defaultPianoParams(),
                                                        sampleRate, detail::auditionBlock, name, bank->name);
        if (instance == nullptr)
            return false;
        instances.push_back (std::move (instance));
        return renderNordAuditionPhrase (instances, true, false, false, out, sampleRate, cancel);
    }

    if (detail::isSampleKind (kind))
    {
        auto bank = std::make_shared<NsmpBank>();
        if (! bank->loadFromMemory (data, size, name, true) || ! detail::playableSample (bank.get()))
            return false;
        auto instance = NordLayerInstance::createSynth (bank, NordSynthParams {}, sampleRate, detail::auditionBlock, name,
                                                        bank->name);
        if (instance == nullptr)
            return false;
        instances.push_back (std::move (instance));
        return renderNordAuditionPhrase (instances, false, false, false, out, sampleRate, cancel);
    }

    // Whatever is neither a piano nor a sample is tried as a program, and the parsed flag decides
    // whether it was one.
    auto program = NordStage4Program::parseFromMemory (data, size, name);
    if (! program.parsed || (cancel && cancel()))
        return false;

    // Must come before the layer loops, which ask which layers are active in the chosen scene.
    detail::chooseAuditionScene (program);
    if (resolver != nullptr)
        detail::prepareAuditionResolver (*resolver, file);

    // A selector picks one layer, counted from 0, even if it is inactive in the scene: "SYNTH=1"
    // renders only the second synth layer. It also turns off split routing and the organ sketch. A
    // number that matches no layer leaves nothing to render, and the result is false.
    const int pianoPick = detail::selectorIndex (selector, "PIANO=");
    const int synthPick = detail::selectorIndex (selector, "SYNTH=");
    const bool allLayers = pianoPick < 0 && synthPick < 0;
    const bool splitRouting = allLayers && program.split.on;
    const int tempo = program.masterClockBpm;

    // allSynthsMono starts true and is cleared by the first rendered synth with voice mode 0; it
    // counts only together with anySynth.
    bool morphSweep = false, anyPiano = false, anySynth = false, allSynthsMono = true;

    // A piano needs the resolver. If its bank cannot be found or loaded the layer is left out,
    // unlike a synth layer, which has a substitute.
    for (int p = 0; p < 2 && resolver != nullptr; ++p)
    {
        if (allLayers ? ! program.isPianoLayerActive (p) : p != pianoPick)
            continue;
        const auto& layer = program.piano.layers[p];
        const auto location = resolver->resolvePianoByHash (layer.pianoHash, layer.category);
        if (! location)
            continue;
        auto bank = resolver->loadPianoBank (*location);
        if (bank == nullptr)
            continue;
        auto instance = NordLayerInstance::createPiano (bank, layer.toDspParams(), sampleRate, detail::auditionBlock, {},
                                                        bank->name);
        if (instance == nullptr)
            continue;
        instance->configureMorphs (layer.levelMorph, {}, {}, {});
        if (splitRouting)
            instance->configureSplitRouting (program.split, layer.kbZone);
        if (layer.levelMorph.wheel != 0)
            morphSweep = true;
        instances.push_back (std::move (instance));
        anyPiano = true;
    }

    for (int s = 0; s < 3; ++s)
    {
        if (allLayers ? ! program.isSynthLayerActive (s) : s != synthPick)
            continue;
        const auto& layer = program.synth.layers[s];
        auto params = layer.toDspParams (tempo);

        // Stays null for an oscillator layer and for a sample that cannot be resolved; only the
        // second case is replaced below.
        std::shared_ptr<const NsmpBank> bank;
        if (! layer.useOscillator && resolver != nullptr)
            if (const auto location = resolver->resolveSampleByHash (layer.sampleHash, layer.sampleId))
                bank = resolver->loadSampleBank (*location);

        if (! layer.useOscillator && ! detail::playableSample (bank.get()))
        {
            // A sample the library lacks is heard on the analog oscillator rather than not at all.
            bank = nullptr;
            params.oscBank = NordSynthOscBank::analogBank;
            params.oscCategory = 0;
            params.oscWave = 3;
        }

        auto instance = NordLayerInstance::createSynth (bank, params, sampleRate, detail::auditionBlock, {}, program.name);
        if (instance == nullptr)
            continue;
        instance->configureMorphs (layer.levelMorph, layer.filterCutoffMorph, layer.oscControlMorph, layer.panMorph);
        instance->configureSynthExtraMorphs (layer, tempo);
        if (splitRouting)
            instance->configureSplitRouting (program.split, layer.kbZone);
        // One layer with a morph is enough to start the controller sweep, and the phrase then
        // sends it to each instance.
        if (instance->hasAnyMorph())
            morphSweep = true;
        if (layer.voiceMode == 0)
            allSynthsMono = false;
        instances.push_back (std::move (instance));
        anySynth = true;
    }

    bool result = false;
    // Pianos alone get the piano phrase, and synths that are all mono get the melody. Other
    // mixtures, such as a piano with a synth, get the held chord.
    if (! instances.empty())
        result = renderNordAuditionPhrase (instances, anyPiano && ! anySynth, ! anyPiano && anySynth && allSynthsMono,
                                           morphSweep, out, sampleRate, cancel);

    // The sketch runs after the phrase because it adds to that buffer. The phrase's result tells
    // it whether there is one: if false, it sets up a buffer of its own, so a program with only
    // organs is heard too. Its result then replaces the phrase's.
    if (allLayers && (program.isOrganLayerActive (0) || program.isOrganLayerActive (1)) && ! (cancel && cancel()))
        result = detail::renderOrganSketch (program, result, out, sampleRate, cancel);

    return result;
}

bool VedizurProcessor::renderNordAuditionPhrase (std::vector<std::unique_ptr<NordLayerInstance>>& instances,
                                                 bool pianoPhrase, bool melody, bool morphSweep,
                                                 juce::AudioBuffer<float>& out, double sampleRate,
                                                 const std::function<bool()>& cancel)
{
    if (instances.empty())
        return false;

    const int n = (int) (2.6 * sampleRate);
    out.setSize (2, n);
    out.clear();

    // The pedal goes down before the first note, so the notes of the piano phrase ring on
    // together.
    if (pianoPhrase)
        for (auto& i : instances)
            i->setSustain (true);

    // Marks are compared with block starts, so an event falls on the first block at or after its
    // time: 0.14 seconds is sample 6720 and sounds at 7168.
    const auto mark = [sampleRate] (double seconds) { return (int) (seconds * sampleRate); };
    const int pianoMarks[3] = { mark (0.14), mark (0.28), mark (0.42) };
    static constexpr int pianoNotes[3] = { 67, 74, 76 };
    static constexpr float pianoVelocities[3] = { 0.78f, 0.82f, 0.85f };
    static constexpr int melodyNotes[3] = { 60, 67, 64 };

    // These flags and the melody index make each event happen once, although its time test stays
    // true in the blocks that follow.
    bool pianoPlayed[3] = {}, allOff = false, pedalUp = false;
    int melodyIndex = -1;

    for (int start = 0; start < n; start += 512)
    {
        if (cancel && cancel())
            return false;

        // The last block is shorter: 124800 frames leave 384 after 243 full blocks.
        const int count = std::min (512, n - start);

        if (morphSweep)
        {
            // The sweep holds 0 until 0.08 seconds, rises in a straight line and stays at 115 from
            // 1.25 seconds; at 0.314 seconds the value is about 23.
            const double t = start / sampleRate;
            const int value = t <= 0.08 ? 0 : t >= 1.25 ? 115 : (int) std::lround ((t - 0.08) / 1.17 * 115.0);
            for (auto& i : instances)
            {
                // Wheel and pedal get the same value, so morphs assigned to either are heard. This
                // is done before the notes of the block start.
                i->setModWheel (value);
                i->setControlPedal (value);
            }
        }

        if (pianoPhrase)
        {
            if (start == 0)
                for (auto& i : instances)
                    i->noteOn (60, 0.8f, 60);
            // Adds 67, 74 and 76 one after another to the 60 from the first block, each a little
            // louder than the last.
            for (int k = 0; k < 3; ++k)
                if (! pianoPlayed[k] && start >= pianoMarks[k])
                {
                    pianoPlayed[k] = true;
                    for (auto& i : instances)
                        i->noteOn (pianoNotes[k], pianoVelocities[k], pianoNotes[k]);
                }
        }
        else if (melody)
        {
            // Three notes of 0.65 seconds, the last held until the release at 2.0 seconds; no new
            // note may start from then on.
            const int index = start < mark (0.65) ? 0 : start < mark (1.3) ? 1 : 2;
            if (start < mark (2.0) && index != melodyIndex)
            {
                for (auto& i : instances)
                {
                    // The new note starts before the old one is released, so the two overlap and a
                    // mono sound can play them legato.
                    i->noteOn (melodyNotes[index], 0.84f, melodyNotes[index]);
                    if (melodyIndex >= 0)
                        i->noteOff (melodyNotes[melodyIndex]);
                }
                melodyIndex = index;
            }
        }
        else if (start == 0)
        {
            for (auto& i : instances)
                for (int note : { 48, 55, 62, 64 })
                    i->noteOn (note, 0.82f, note);
        }

        // Releasing at 2.0 seconds leaves about 0.6 seconds of the buffer for the tail.
        if (! allOff && start >= mark (2.0))
        {
            allOff = true;
            for (auto& i : instances)
                i->allNotesOff();
        }

        // The pedal is lifted a quarter of a second after the keys, so the piano strings ring on
        // before they are damped.
        if (pianoPhrase && ! pedalUp && start >= mark (2.25))
        {
            pedalUp = true;
            for (auto& i : instances)
                i->setSustain (false);
        }

        auto* left = out.getWritePointer (0, start);
        auto* right = out.getWritePointer (1, start);
        // The instances add to the same stretch of the buffer, which is why it was cleared at the
        // start.
        for (auto& i : instances)
            i->renderAdd (left, right, count);
    }
    return true;
}
