// A pad's WAV file read by the sizes it really has: the chunk headers are walked within the file (never trusting a
// stated size to bound the walk), the fields the framework's reader needs are checked so that a refusal says why,
// and the RIFF and data sizes are corrected in the bytes the reader sees rather than in the file.

#include "pads/PadWavFile.h"

#include "files/RiffChunks.h"

#include <cstring>
#include <vector>

namespace belvarion::pads
{

namespace
{
    juce::String wavWords (const char* text) { return juce::String::fromUTF8 (text); }

    /** A stream whose bytes at a few offsets read as other values: a header whose sizes are corrected for the
        reader, while the rest of the file passes through untouched. */
    class CorrectedHeaderStream final : public juce::InputStream
    {
    public:
        explicit CorrectedHeaderStream (std::unique_ptr<juce::InputStream> sourceToUse) : source (std::move (sourceToUse)) {}

        /** The four bytes at `offset` read as `value`, little-endian. */
        void replace (juce::int64 offset, juce::uint32 value)
        {
            Patch p { offset, {} };
            for (int i = 0; i < 4; ++i)
                p.bytes[i] = (char) ((value >> (8 * i)) & 0xffu);
            patches.push_back (p);
        }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            const auto start = source->getPosition();
            const auto got = source->read (destination, maxBytes);
            auto* bytes = static_cast<char*> (destination);

            for (const auto& p : patches)
                for (int i = 0; i < 4; ++i)
                    if (const auto at = p.offset + i - start; at >= 0 && at < got)
                        bytes[at] = p.bytes[i];

            return got;
        }

    private:
        struct Patch
        {
            juce::int64 offset;
            char bytes[4];
        };

        std::unique_ptr<juce::InputStream> source;
        std::vector<Patch> patches;
    };

    /** What the chunk walk found. Offsets are from the start of the file. */
    struct RiffLayout
    {
        bool riff = false;          // begins with "RIFF"
        bool wave = false;          // … of the kind "WAVE"
        bool complete = false;      // a whole "fmt " chunk was found
        int channels = 0;
        juce::int64 sampleRate = 0;
        int bitsPerSample = 0;
        int formatTag = 0;
        juce::int64 dataSizeField = -1;   // where the data chunk's size is written; −1 without a data chunk
        juce::int64 dataStart = 0;
        juce::int64 dataClaimed = 0;
        juce::uint32 riffClaimed = 0;
    };

    /** Reads the header within the file's own length, whatever its sizes claim. A walk of a thousand chunks before
        the data is not a sample. */
    RiffLayout walkRiff (juce::InputStream& in)
    {
        RiffLayout layout;
        const auto size = in.getTotalLength();
        char form[4] {}, kind[4] {};

        if (in.read (form, 4) != 4 || std::memcmp (form, "RIFF", 4) != 0)
            return layout;

        layout.riff = true;
        layout.riffClaimed = (juce::uint32) in.readInt();

        if (in.read (kind, 4) != 4 || std::memcmp (kind, "WAVE", 4) != 0)
            return layout;

        layout.wave = true;

        files::walkRiffChunks (in, 1000, [&] (const files::RiffChunk& chunk)
        {
            if (chunk.is ("fmt "))
            {
                if (chunk.length < 16 || chunk.body + 16 > size)
                    return files::RiffWalk::stop;

                layout.formatTag = (juce::uint16) in.readShort();
                layout.channels = (juce::uint16) in.readShort();
                layout.sampleRate = (juce::int64) (juce::uint32) in.readInt();
                in.skipNextBytes (6);
                layout.bitsPerSample = (juce::uint16) in.readShort();
                layout.complete = true;
            }
            else if (chunk.is ("data"))
            {
                layout.dataSizeField = chunk.body - 4;
                layout.dataStart = chunk.body;
                layout.dataClaimed = chunk.length;

                // The data chunk is where the sound is; what follows it matters only when its size is right.
                if (layout.complete)
                    return files::RiffWalk::stop;
            }

            return files::RiffWalk::next;
        });

        return layout;
    }
}

namespace
{
    /** More channels than any pad has. The framework's readers also stop making progress (and so never return) on a
        frame larger than their 5,760-byte block, which a damaged header can name. */
    constexpr int mostChannels = 64;
    constexpr juce::int64 mostBytesPerFrame = 4096;

    juce::String channelsReason (juce::int64 channels)
    {
        return wavWords ("o cabeçalho diz ") + juce::String (channels) + (channels == 1 ? " canal" : " canais");
    }

    /** Why a reader the framework opened cannot be read from start to end; empty when it can. */
    juce::String refusalFor (const juce::AudioFormatReader& reader)
    {
        if (reader.numChannels < 1 || reader.numChannels > (unsigned int) mostChannels)
            return channelsReason ((juce::int64) reader.numChannels);

        if ((juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample > 8 * mostBytesPerFrame)
            return wavWords ("formato WAV não suportado");

        if (! (reader.sampleRate >= 1000.0 && reader.sampleRate <= 768000.0))
            return wavWords ("taxa de amostragem inválida (") + juce::String (juce::roundToInt (reader.sampleRate)) + " Hz)";

        if (reader.lengthInSamples < 1)
            return wavWords ("nenhum quadro de áudio no arquivo");

        return {};
    }
}

juce::String reasonForKind (belvarion::files::FileKind kind)
{
    using belvarion::files::FileKind;

    switch (kind)
    {
        case FileKind::regular: return {};
        case FileKind::missing: return wavWords ("o arquivo não existe");
        case FileKind::folder:  return wavWords ("não é um arquivo comum (é uma pasta)");
        case FileKind::fifo:    return wavWords ("não é um arquivo comum (é um FIFO)");
        case FileKind::device:  return wavWords ("não é um arquivo comum (é um dispositivo)");
        case FileKind::socket:  return wavWords ("não é um arquivo comum (é um socket)");
        case FileKind::other:   break;
    }

    return wavWords ("não pôde ser aberto");
}

PadWav openPadWav (const juce::File& file, juce::AudioFormatManager& otherFormats)
{
    PadWav result;

    if (const auto kind = belvarion::files::kindOf (file); kind != belvarion::files::FileKind::regular)
    {
        result.refusal = reasonForKind (kind);
        return result;
    }

    auto stream = belvarion::files::openRegularFile (file);

    if (stream == nullptr)
    {
        result.refusal = wavWords ("não pôde ser aberto");
        return result;
    }

    const auto size = stream->getTotalLength();

    if (size <= 0)
    {
        result.refusal = wavWords ("arquivo vazio");
        return result;
    }

    auto buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 16, true);
    const auto layout = walkRiff (*buffered);

    if (! layout.wave)
    {
        // Not a RIFF WAV: another format in a file named .wav when its first bytes say which. A format without such
        // a mark is never guessed at: an MP3 decoder finds frames in any damaged bytes and would play them as noise.
        char magic[4] {};
        buffered->setPosition (0);
        juce::AudioFormat* format = nullptr;

        if (buffered->read (magic, 4) == 4)
        {
            if (std::memcmp (magic, "FORM", 4) == 0)
                format = otherFormats.findFormatForFileExtension (".aiff");
            else if (std::memcmp (magic, "fLaC", 4) == 0)
                format = otherFormats.findFormatForFileExtension (".flac");
            else if (std::memcmp (magic, "OggS", 4) == 0)
                format = otherFormats.findFormatForFileExtension (".ogg");
        }

        buffered->setPosition (0);

        if (format != nullptr)
            result.reader.reset (format->createReaderFor (buffered.release(), true));

        if (result.reader == nullptr)
            result.refusal = layout.riff && size < 12 ? wavWords ("cabeçalho WAV incompleto") : wavWords ("não é um arquivo WAV");
        else
            result.refusal = refusalFor (*result.reader);

        if (result.refusal.isNotEmpty())
            result.reader.reset();

        return result;
    }

    if (! layout.complete)
    {
        result.refusal = wavWords ("cabeçalho WAV incompleto");
        return result;
    }

    if (layout.channels < 1 || layout.channels > mostChannels)
    {
        result.refusal = channelsReason (layout.channels);
        return result;
    }

    if (layout.sampleRate < 1000 || layout.sampleRate > 768000)
    {
        result.refusal = wavWords ("taxa de amostragem inválida (") + juce::String (layout.sampleRate) + " Hz)";
        return result;
    }

    if (layout.dataSizeField < 0)
    {
        result.refusal = wavWords ("nenhum quadro de áudio no arquivo");
        return result;
    }

    // The sizes the file really has. A data size of 0 is what a writer that never finished leaves behind.
    const auto present = size - layout.dataStart;
    const auto dataSize = layout.dataClaimed > 0 ? std::min (layout.dataClaimed, present) : present;
    const auto riffSize = size - 8;
    const auto bytesPerFrame = (juce::int64) layout.channels * (layout.bitsPerSample / 8);
    auto corrected = std::make_unique<CorrectedHeaderStream> (std::move (buffered));

    if (riffSize <= (juce::int64) 0xffffffffu && (juce::int64) layout.riffClaimed != riffSize)
    {
        corrected->replace (4, (juce::uint32) riffSize);
        result.riffSizeWrong = true;
    }

    if (dataSize != layout.dataClaimed)
    {
        corrected->replace (layout.dataSizeField, (juce::uint32) dataSize);

        if (bytesPerFrame > 0)
            result.claimedFrames = layout.dataClaimed / bytesPerFrame;
    }

    corrected->setPosition (0);
    juce::WavAudioFormat wav;
    result.reader.reset (wav.createReaderFor (corrected.release(), true));

    if (result.reader == nullptr)
        result.refusal = wavWords ("formato WAV não suportado");
    else
        result.refusal = refusalFor (*result.reader);

    if (result.refusal.isNotEmpty())
    {
        result.reader.reset();
        result.claimedFrames = 0;
    }

    return result;
}

} // namespace belvarion::pads
