// The preview card of the sample-pad editor: an audio file's waveform, or a Nord sample's peak outline.

#include "ui/padeditor/SamplePadEditorPanel.h"

#include "files/RegularFiles.h"
#include "nord/formats/NordFormat.h"
#include "nord/library/NordLibraryResolver.h"

namespace
{
    /** The thumbnail's source: its streams come from files/, so a FIFO picked as the sample never makes the
        thumbnail wait for a writer (it reads its file on the message thread). */
    class RegularFileThumbnailSource final : public juce::InputSource
    {
    public:
        explicit RegularFileThumbnailSource (const juce::File& f) : file (f) {}

        // JUCE expects a raw stream that the caller deletes, hence the release().
        juce::InputStream* createInputStream() override { return belvarion::files::openRegularFile (file).release(); }

        juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override
        {
            return belvarion::files::openRegularFile (file.getSiblingFile (relatedItemPath)).release();
        }

        // The thumbnail cache looks up stored outlines by this number, which is derived from the
        // file's path.
        juce::int64 hashCode() const override { return file.hashCode64(); }

    private:
        const juce::File file;
    };
}

SamplePadEditorPanel::Waveform::Waveform()
{
    formatManager.registerBasicFormats();
}

SamplePadEditorPanel::Waveform::~Waveform()
{
    // Detaches the thumbnail from its reader while the other members still exist.
    thumbnail.setSource (nullptr);
}

// Shows another file, or another entry of a bundle. Ordinary audio goes to the thumbnail, a Nord
// file becomes a title and a peak list, and a missing file leaves the card with neither. Asking
// again for the same file and entry does nothing, so callers may repeat the call freely.
void SamplePadEditorPanel::Waveform::setFile (const juce::File& file, const juce::String& subPath)
{
    if (file == currentFile && subPath == currentSubPath)
        return;

    currentFile = file;
    currentSubPath = subPath;
    peaks.clear();
    title.clear();
    ++readCount;

    const bool exists = file != juce::File() && file.existsAsFile();
    isNordFile = exists && belvarion::nord::detectNordFormat (file) != belvarion::nord::NordFormatKind::Unknown;
    // Cleared for every kind of file, because paint() looks at the thumbnail first and would go on
    // drawing the old waveform over a Nord sample.
    thumbnail.clear();

    if (exists && ! isNordFile)
    {
        // The thumbnail takes ownership of the source.
        thumbnail.setSource (new RegularFileThumbnailSource (file));
        repaint();
        return;
    }

    if (! exists)
    {
        repaint();
        return;
    }

    // Whatever follows "#" is not part of the entry's path: "Pads\Warm.nsmp4#2" gives the entry
    // "Pads\Warm.nsmp4" and the name "Warm.nsmp4". Without an entry the file's own name is used.
    auto entryPath = subPath.upToFirstOccurrenceOf ("#", false, false).trim();
    auto name = entryPath.isNotEmpty() ? entryPath.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false)
                                       : file.getFileName();
    title = belvarion::nord::nordDisplayStem (name).trim();

    if (title.isEmpty())
        title = name;

    // The bank is read within this call and stays alive until the preview has been taken from it.
    // The title set above remains if the preview brings none.
    const auto bank = readNordBank (file, belvarion::nord::detectNordFormat (file), entryPath);
    auto preview = nordPreviewOf (bank.get());
    setNordPreview (preview.title, std::move (preview.peaks));
}

// An empty title keeps the present one, while the peaks are replaced even by an empty list;
// paint() then shows the title alone.
void SamplePadEditorPanel::Waveform::setNordPreview (const juce::String& newTitle, std::vector<std::pair<float, float>> newPeaks)
{
    if (newTitle.isNotEmpty())
        title = newTitle;

    peaks = std::move (newPeaks);
    repaint();
}

// Reduces the audio to 160 columns of lowest and highest sample, scaled so that the loudest one
// reaches full height. Returns an empty list for 16 frames or fewer, or for a buffer without
// channels.
std::vector<std::pair<float, float>> SamplePadEditorPanel::Waveform::computePeaks (const juce::AudioBuffer<float>& audio, int numFrames,
                                                                                   int numChannels)
{
    std::vector<std::pair<float, float>> result;
    const int F = std::min (numFrames, audio.getNumSamples());

    if (F <= 16 || audio.getNumChannels() < 1)
        return result;

    // Stereo is averaged to one outline. A numChannels of 1 forces the left channel even when the
    // buffer has two.
    const bool stereo = numChannels != 1 && audio.getNumChannels() >= 2;
    const float* left = audio.getReadPointer (0);
    const float* right = stereo ? audio.getReadPointer (1) : nullptr;
    result.resize (160);
    // A floor instead of zero, so silence does not divide by zero below and the gain stays within
    // 10000.
    float peak = 0.0001f;

    for (int c = 0; c < 160; ++c)
    {
        // The product needs 64 bits: 159 times 20 million frames no longer fits an int. With 1000
        // frames, column 1 covers frames 6 to 11.
        const int from = (int) ((juce::int64) c * F / 160);
        // Each column gets at least one frame, so a clip shorter than 160 frames repeats some of
        // them in neighbouring columns.
        const int to = std::min (F, std::max ((int) ((juce::int64) (c + 1) * F / 160), from + 1));
        // Starting at zero makes each column touch the middle line, even when its samples all lie
        // on one side.
        float lo = 0.0f, hi = 0.0f;

        for (int i = from; i < to; ++i)
        {
            const float s = stereo ? 0.5f * (left[i] + right[i]) : left[i];
            lo = std::min (lo, s);
            hi = std::max (hi, s);
        }

        result[(size_t) c] = { lo, hi };
        peak = std::max ({ peak, std::abs (lo), std::abs (hi) });
    }

    const float scale = 1.0f / peak;

    for (auto& [lo, hi] : result)
    {
        lo = juce::jlimit (-1.0f, 1.0f, lo * scale);
        hi = juce::jlimit (-1.0f, 1.0f, hi * scale);
    }

    return result;
}

// Draws the card, then the first content that applies: the thumbnail, the Nord peaks, the Nord
// title alone, or the hint.
void SamplePadEditorPanel::Waveform::paint (juce::Graphics& g)
{
    const auto card = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xff09090bu));
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (juce::Colour (0xff333341u));
    g.drawRoundedRectangle (card, 6.0f, 1.0f);

    const auto plot = getLocalBounds().reduced (12);

    if (thumbnail.getTotalLength() > 0.0)
    {
        g.setColour (juce::Colour (0xffef3153u).withAlpha (0.88f));
        thumbnail.drawChannels (g, plot, 0.0, thumbnail.getTotalLength(), 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawVerticalLine (plot.getCentreX(), (float) plot.getY(), (float) plot.getBottom());
        return;
    }

    if (isNordFile && ! peaks.empty())
    {
        const int middle = plot.getY() + plot.getHeight() / 2;
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawHorizontalLine (middle, (float) plot.getX(), (float) plot.getRight());
        const float w = (float) plot.getWidth() / (float) std::max<size_t> (1, peaks.size());
        // A full-scale peak reaches 44% of the height on each side. In a plot 100 high, a column
        // of -0.5 to 1 starts 44 above the middle and is 66 tall.
        const float s = (float) plot.getHeight() * 0.44f;
        g.setColour (juce::Colour (0xffef3153u).withAlpha (0.86f));

        // Bars fill 72% of their column to leave gaps. The minimum sizes keep narrow or silent
        // columns visible.
        for (size_t i = 0; i < peaks.size(); ++i)
            g.fillRect ((float) plot.getX() + (float) i * w, (float) middle - peaks[i].second * s, std::max (w * 0.72f, 1.2f),
                        std::max ((peaks[i].second - peaks[i].first) * s, 1.5f));

        const juce::Rectangle<float> strip ((float) plot.getX(), (float) plot.getY(), (float) std::min (plot.getWidth(), 260),
                                            (float) std::min (plot.getHeight(), 18));
        g.setColour (juce::Colour (0xff09090bu).withAlpha (0.72f));
        g.fillRoundedRectangle (strip, 4.0f);
        g.setColour (juce::Colour (0xffff6b84u));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawFittedText (juce::String::fromUTF8 ("NORD SAMPLE · ") + title,
                          strip.toNearestInt().withTrimmedLeft (6).withTrimmedTop (1).withTrimmedRight (6).withTrimmedBottom (1),
                          juce::Justification::centredLeft, 1);
        return;
    }

    if (isNordFile)
    {
        g.setColour (juce::Colour (0xffef3153u));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (juce::String::fromUTF8 ("Nord Synth Engine  ·  ") + (title.isNotEmpty() ? title : currentFile.getFileName()), plot,
                    juce::Justification::centred, true);
        return;
    }

    // Reached without a file, and also when the thumbnail got no length from an ordinary one.
    g.setColour (juce::Colour (0xff777e89u));
    g.setFont (juce::Font (12.0f));
    g.drawText (juce::String::fromUTF8 ("Selecione um pad sampleado para ver o áudio real"), plot, juce::Justification::centred, true);
}
