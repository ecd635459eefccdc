// Turning a timbre's files into zones. Only the first 0.75 s of a file is read at load time (after a near-silent
// lead-in is trimmed); the rest, up to 120 s, is described as the zone's disk source and streamed while a voice
// plays. A zone covers only the frames its file really gives (FramesPresent.h): a file cut short plays what it
// has, and one with nothing is no zone; either is said, with why, for the screen. Large timbres are read by up to
// four decoder threads, each with its own format manager and readers.

#include "engine/content/FramesPresent.h"
#include "engine/content/TimbreZone.h"
#include "files/RegularFiles.h"
#include "files/RiffChunks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

namespace
{
    using ZoneList = VedizurTimbreLibrary::ZoneList;

    constexpr double maximumPlayableSeconds = 120.0;
    constexpr double headSeconds = 0.75;
    constexpr double leadInSeconds = 0.12;
    constexpr double levelSeconds = 0.5;
    constexpr float audibleThreshold = 0.001f;
    constexpr int parallelFromFiles = 64;
    constexpr int maximumDecoderThreads = 4;

    bool raised (const std::atomic<bool>* flag) noexcept
    {
        return flag != nullptr && flag->load();
    }

    /** The root note and the top velocity a file's name gives, as the catalogue's parsers read it. */
    void rootAndVelocityFromName (const juce::String& stem, SampleZone& zone)
    {
        const auto info = VedizurTimbreLibrary::classifySampleName (stem);
        zone.rootNote = info.rootNote;
        zone.rootFromName = info.rootFromName;
        zone.velHi = juce::jlimit (1, 127, info.velocity);

        if (zone.rootNote < 0 || zone.rootNote > 127)
        {
            zone.rootNote = 60;
            zone.rootFromName = false;
        }
    }

    /** The first frame at or above the threshold in any channel within `frames` frames, or −1. */
    int firstAudibleFrame (const juce::AudioBuffer<float>& b, int frames) noexcept
    {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < b.getNumChannels(); ++c)
                if (std::abs (b.getSample (c, i)) >= audibleThreshold)
                    return i;

        return -1;
    }

    float onsetLevelDb (const juce::AudioBuffer<float>& b, double rate) noexcept
    {
        const int length = b.getNumSamples();
        const float* x = b.getReadPointer (0);
        int first = 0;

        while (first < length && std::abs (x[first]) < audibleThreshold)
            ++first;

        const int n = std::min (length - first, (int) std::floor (rate * levelSeconds));

        if (n <= 0)
            return -100.0f;

        double sum = 0.0;

        for (int i = first; i < first + n; ++i)
            sum += (double) x[i] * (double) x[i];

        const double rms = std::sqrt (sum / n);
        return rms > 1.0e-7 ? (float) (20.0 * std::log10 (rms)) : -100.0f;
    }

    /** Why a WAV file's reader could not be made, from its chunks after the form (`in` stands after it). */
    juce::String whyWavGaveNoReader (juce::InputStream& in)
    {
        namespace why = belvarion::engine::leftout;
        using belvarion::files::RiffWalk;
        const auto size = in.getTotalLength();
        auto reason = why::headerCutShort();

        // A bounded walk: a file of many chunks before its format is no sample anyway.
        belvarion::files::walkRiffChunks (in, 64, [&] (const belvarion::files::RiffChunk& chunk)
        {
            if (! chunk.is ("fmt "))
                return RiffWalk::next;

            if (chunk.length < 16 || chunk.body + 16 > size)
                return RiffWalk::stop;

            in.skipNextBytes (2);   // the encoding
            const auto channels = (int) (juce::uint16) in.readShort();
            const auto rate = (juce::uint32) in.readInt();

            reason = channels == 0 ? why::noChannels() : rate == 0 ? why::noSampleRate() : why::unreadableAudio();
            return RiffWalk::stop;
        });

        return reason;
    }

    /** Why the framework found no reader for the file, from its first bytes: a WAV file's header is walked up to its
        format chunk, whose channels and rate the reader needs; any other file is only told apart from no audio. */
    juce::String whyFileGaveNoReader (const juce::File& file)
    {
        namespace why = belvarion::engine::leftout;

        if (belvarion::files::kindOf (file) == belvarion::files::FileKind::missing)
            return belvarion::engine::loadfailure::missingFile();

        auto in = belvarion::files::openRegularFile (file);

        if (in == nullptr)
            return why::unreadableAudio();

        const auto size = in->getTotalLength();
        unsigned char form[12] {};

        if (size == 0)
            return why::emptyFile();

        const auto got = in->read (form, 12);
        const auto startsWith = [&] (const char* magic) { return got >= 4 && std::memcmp (form, magic, 4) == 0; };

        if (startsWith ("RIFF"))
            return got < 12 ? why::headerCutShort() : std::memcmp (form + 8, "WAVE", 4) != 0 ? why::notAudio() : whyWavGaveNoReader (*in);

        // The other formats the catalogue reads, told by their first bytes (an MP3 by its tag or first frame).
        const bool otherAudio = startsWith ("fLaC") || startsWith ("OggS") || startsWith ("FORM")
                                || (got >= 3 && std::memcmp (form, "ID3", 3) == 0) || (got >= 2 && form[0] == 0xff && (form[1] & 0xe0) == 0xe0);
        return otherAudio ? why::unreadableAudio() : why::notAudio();
    }

    void noteLeftOut (std::vector<belvarion::engine::LeftOutFile>* leftOut, const juce::File& file, const juce::String& reason,
                      juce::int64 present = 0, juce::int64 stated = 0)
    {
        if (leftOut != nullptr)
            leftOut->push_back ({ file.getFileName(), reason, present, stated });
    }

    /** One file as a zone, or none for a file without a reader or without frames; either, and a zone of fewer frames
        than its file states, is noted in `leftOut` (when given). */
    std::unique_ptr<SampleZone> decodeFile (juce::AudioFormatManager& formats, const juce::File& file,
                                            std::vector<belvarion::engine::LeftOutFile>* leftOut)
    {
        auto reader = belvarion::files::readerForRegularFile (formats, file);

        if (reader == nullptr)
        {
            noteLeftOut (leftOut, file, whyFileGaveNoReader (file));
            return nullptr;
        }

        if (reader->lengthInSamples <= 0)
        {
            noteLeftOut (leftOut, file, belvarion::engine::leftout::noAudio());
            return nullptr;
        }

        const double rate = reader->sampleRate > 0.0 && reader->sampleRate <= 384000.0 ? reader->sampleRate : 44100.0;
        const auto stated = std::min ((juce::int64) std::floor (rate * maximumPlayableSeconds), reader->lengthInSamples);

        // Only frames that really decode count: a header that claims more would otherwise give a zone that plays
        // the reader's silence padding, streamed from beyond the end of the file.
        const auto usable = belvarion::engine::framesPresent (file, *reader, stated);

        if (usable < stated)
        {
            if (usable <= 0)
            {
                juce::Logger::writeToLog ("BIBLIOTECA: falha segura ao carregar " + file.getFullPathName() + " (declara "
                                          + juce::String (reader->lengthInSamples) + " quadros mas nenhum pode ser lido)");
                noteLeftOut (leftOut, file, belvarion::engine::leftout::noFramesPresent (reader->lengthInSamples));
                return nullptr;
            }

            juce::Logger::writeToLog ("BIBLIOTECA: " + file.getFullPathName() + " declara "
                                      + juce::String (reader->lengthInSamples) + " quadros mas contem "
                                      + juce::String (usable) + "; usando os presentes");
            noteLeftOut (leftOut, file, {}, usable, reader->lengthInSamples);
            reader->lengthInSamples = usable;
        }

        auto zone = std::make_unique<SampleZone>();
        zone->fileName = file.getFileName();
        rootAndVelocityFromName (file.getFileNameWithoutExtension(), *zone);
        zone->sampleRate = rate;

        const int channels = reader->numChannels >= 2 ? 2 : 1;
        const int firstRead = (int) std::min ((juce::int64) std::floor (rate * headSeconds), usable);

        // The framework's buffer throws std::bad_alloc when its memory cannot be had.
        juce::AudioBuffer<float> buffer (channels, std::max (firstRead, 1));
        buffer.clear();
        reader->read (&buffer, 0, firstRead, 0, true, channels > 1);
        buffer.setSize (channels, firstRead, true, false, true);

        // A near-silent lead-in is trimmed when something audible follows within its first 0.12 s.
        const int leadIn = std::min ((int) std::floor (rate * leadInSeconds), buffer.getNumSamples());
        const int trim = std::min (std::max (0, firstAudibleFrame (buffer, leadIn)), std::max (0, buffer.getNumSamples() - 1));

        if (trim > 0)
        {
            const int kept = buffer.getNumSamples() - trim;

            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                std::memmove (x, x + trim, sizeof (float) * (size_t) kept);
            }

            buffer.setSize (channels, kept, true, false, true);
        }

        zone->levelDb = onsetLevelDb (buffer, rate);

        const int headFrames = std::min ((int) std::floor (rate * headSeconds), buffer.getNumSamples());
        zone->head.setSize (channels, std::max (headFrames, 1));
        zone->head.clear();

        for (int c = 0; c < channels; ++c)
            zone->head.copyFrom (c, 0, buffer, c, 0, headFrames);

        zone->totalFrames = (int) (usable - trim);
        zone->streams = zone->totalFrames > headFrames;
        zone->source->file = file;
        zone->source->numChannels = channels;
        zone->source->startFrame = trim;
        zone->source->length = zone->totalFrames;
        return zone;
    }
}

//==============================================================================
int VedizurTimbreLibrary::decoderThreadsFor (int processors, int files) noexcept
{
    int threads = processors / 2;

    if (threads < 2)
        threads = 1;

    threads = std::min ({ threads, std::max (files, 1), maximumDecoderThreads });
    return files < parallelFromFiles || threads < 2 ? 1 : threads;
}

VedizurTimbreLibrary::ZoneList VedizurTimbreLibrary::decodeZonesSerial (const std::vector<juce::File>& files,
                                                                        const std::atomic<bool>* shuttingDown,
                                                                        const std::atomic<bool>* cancel,
                                                                        std::vector<belvarion::engine::LeftOutFile>* leftOut)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ZoneList zones;

    for (const auto& file : files)
    {
        if (raised (shuttingDown) || raised (cancel))
            return {};

        if (auto zone = decodeFile (formats, file, leftOut))
            zones.push_back (std::move (zone));
    }

    if (raised (shuttingDown) || raised (cancel))
        return {};

    return zones;
}

VedizurTimbreLibrary::ZoneList VedizurTimbreLibrary::decodeZones (const std::vector<juce::File>& files,
                                                                  const std::atomic<bool>* shuttingDown,
                                                                  const std::atomic<bool>* cancel, int processors,
                                                                  std::vector<belvarion::engine::LeftOutFile>* leftOut)
{
    if (raised (shuttingDown) || raised (cancel))
        return {};

    const int cpus = processors > 0 ? processors : (int) std::thread::hardware_concurrency();
    const int threads = decoderThreadsFor (cpus, (int) files.size());
    ZoneList zones;

    if (threads < 2)
    {
        zones = decodeZonesSerial (files, shuttingDown, cancel, leftOut);
    }
    else
    {
        // Contiguous runs of the file list, so that joining the results in thread order keeps the file order.
        const auto n = files.size();
        std::vector<std::vector<juce::File>> lists ((size_t) threads);

        for (size_t i = 0; i < n; ++i)
            lists[std::min ((size_t) threads - 1, i * (size_t) threads / n)].push_back (files[i]);

        std::vector<ZoneList> results ((size_t) threads);
        std::vector<std::vector<belvarion::engine::LeftOutFile>> leftOuts ((size_t) threads);
        std::vector<std::exception_ptr> failures ((size_t) threads);
        std::vector<std::thread> decoders;
        decoders.reserve ((size_t) threads);

        try
        {
            for (size_t k = 0; k < (size_t) threads; ++k)
            {
                decoders.emplace_back ([&, k]
                {
                    try
                    {
                        results[k] = decodeZonesSerial (lists[k], shuttingDown, cancel, &leftOuts[k]);
                    }
                    catch (...)
                    {
                        failures[k] = std::current_exception();
                    }
                });
            }
        }
        catch (...)
        {
            for (auto& t : decoders)
                t.join();

            throw;
        }

        for (auto& t : decoders)
            t.join();

        for (auto& failure : failures)
            if (failure != nullptr)
                std::rethrow_exception (failure);

        if (raised (shuttingDown) || raised (cancel))
            return {};

        for (auto& part : results)
            for (auto& zone : part)
                zones.push_back (std::move (zone));

        if (leftOut != nullptr)
            for (auto& part : leftOuts)
                leftOut->insert (leftOut->end(), part.begin(), part.end());
    }

    if (raised (shuttingDown) || raised (cancel))
        return {};

    computeRanges (zones);
    applyZoneMapFromSidecar (zones, files);
    applyLayerLevelMatching (zones);
    return zones;
}
