#pragma once

#include "engine/state/VedizurProcessor.h"
#include "ui/padeditor/SamplePadValueText.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace belvarion::nord
{
class NordLibraryResolver;
class NsmpBank;
enum class NordFormatKind : uint8_t;
}

/** The sample-pad editor under the pad editor page's toolbar: for one layer of the layer engine it lists the pads
    that can be loaded (the catalogue's pad timbres, then the import row), previews the selected row's waveform,
    loads it into the layer and binds three pages of knobs to that layer's own parameters. Three columns: the pad
    list, the editor (waveform and knob pages) and the target layer with its chooser, on switch, meter, status
    and load button.

    The engine is not owned and may be null (the editing controls are then disabled and unbound). The list holds
    the catalogue's pads, the Nord library's files and bundle entries, and last the import row, whose dialog is the
    `nordImporter` seam.

    Message thread only. */
class SamplePadEditorPanel : public juce::Component,
                             public juce::ListBoxModel,
                             public juce::ChangeListener,
                             public juce::Timer
{
public:
    /** The preview card of the "Sample" page: the waveform of an audio file, a peak outline of a Nord sample, or a
        note when a Nord sound has no sample to show. It never plays sound. */
    class Waveform : public juce::Component
    {
    public:
        Waveform();
        ~Waveform() override;

        /** Shows a row (an empty file clears the view); the same file and sub-path again read nothing. */
        void setFile (const juce::File& file, const juce::String& subPath);
        void paint (juce::Graphics&) override;

        /** The 160 (minimum, maximum) pairs of a decoded sample of `numFrames` frames (channel 0 when mono, else the
            average of channels 0 and 1), normalised to the largest absolute value (at least 0.0001) and clamped to
            -1..1; empty for 16 frames or fewer. */
        static std::vector<std::pair<float, float>> computePeaks (const juce::AudioBuffer<float>& audio, int numFrames,
                                                                  int numChannels);

        /** Nord sample files and bundle entries above this size are not read on the message thread. */
        static constexpr juce::int64 maxNordSampleBytes = 67108864;

        /** Whether a Nord sample file of this size may be read for the preview. */
        static bool nordSampleSizeAllowed (juce::int64 bytes) noexcept { return bytes >= 0 && bytes <= maxNordSampleBytes; }

        /** Counts the reads `setFile` really did (so a repeated selection can be seen to read nothing). */
        int getReadCount() const noexcept { return readCount; }
        const juce::File& getCurrentFile() const noexcept { return currentFile; }
        bool isShowingNordFile() const noexcept { return isNordFile; }
        bool hasAudio() const { return thumbnail.getTotalLength() > 0.0; }
        const std::vector<std::pair<float, float>>& getPeaks() const noexcept { return peaks; }
        const juce::String& getTitle() const noexcept { return title; }

        /** Sets the peaks and (when not empty) the title shown for a Nord file. */
        void setNordPreview (const juce::String& newTitle, std::vector<std::pair<float, float>> newPeaks);

        /** What a Nord sample bank gives the card: its name as the title and the peaks of the sample note 60 at
            velocity 100 plays (else the middle sample). A bank that loaded names the card even when its sample is
            too short to draw; no bank, one that did not load or one without samples gives neither. */
        struct NordPreview
        {
            juce::String title;
            std::vector<std::pair<float, float>> peaks;
        };

        static NordPreview nordPreviewOf (const belvarion::nord::NsmpBank* bank);

    private:
        /** The sample bank a Nord file, bundle entry or program plays; null when there is none to show. */
        std::shared_ptr<const belvarion::nord::NsmpBank> readNordBank (const juce::File& file, belvarion::nord::NordFormatKind kind,
                                                                       const juce::String& entryPath);

        std::unique_ptr<belvarion::nord::NordLibraryResolver> resolver;   // finds the samples programs refer to
        juce::File lastScannedRoot;
        juce::AudioFormatManager formatManager;
        juce::AudioThumbnailCache thumbnailCache { 8 };
        juce::AudioThumbnail thumbnail { 256, formatManager, thumbnailCache };
        juce::File currentFile;
        juce::String currentSubPath;
        juce::String title;
        std::vector<std::pair<float, float>> peaks;
        bool isNordFile = false;
        int readCount = 0;
    };

    using TimbreEntry = VedizurProcessor::TimbreEntry;

    SamplePadEditorPanel();
    ~SamplePadEditorPanel() override;

    /** Invoked after a load, an import, a click of the on switch and the end of a knob drag. */
    std::function<void()> onLayerChanged;

    /** Hands a file chosen for import to the panel's continuation. */
    using NordFileContinuation = std::function<void (const juce::File&)>;

    /** The Nord import dialog (the main window installs createNordImporter()): it hands the chosen regular file
        to the continuation; a cancelled dialog calls nothing. */
    std::function<void (NordFileContinuation)> nordImporter;

    //==============================================================================
    void setProcessor (VedizurProcessor* engine);
    VedizurProcessor* getProcessor() const noexcept { return engine; }
    void setTargetLayer (int layer);
    int getTargetLayer() const noexcept { return targetLayer; }
    int firstLoadedPadLayer() const;
    void refreshChannelBox();
    void refreshPadEntries (bool keepSelection);
    static bool looksLikePad (const TimbreEntry& entry);
    void selectPadRow (int row);
    void loadSelectedPad();
    void importNordPadFile();

    static bool isImportRow (const TimbreEntry& entry);

    //==============================================================================
    // Nord paths (SamplePadNordSources.cpp).
    /** Any thread (it reads the file). The sub-path that makes a Nord file load as a pad: a program's first active
        synth layer ("#SYNTH=0" when none or unreadable); a bundle's first sample or synth preset entry, else its
        first program entry with its first active synth layer (or "#SYNTH=0"); empty otherwise. */
    static juce::String resolveDefaultPadSubpathForFile (const juce::File& file);

    /** The Nord library's files and bundle entries as rows (at most 9,900 files, 3 folders deep); rows whose key
        is in `keys` already are skipped. */
    static void appendNordRows (juce::Array<TimbreEntry>& rows, juce::StringArray& subpaths, std::set<juce::String>& keys);

    /** The chosen-file continuation of the import: remembers the library of a file from outside the Nord folder
        and starts loading the file into the target layer on the library pool (which rescans the engine's Nord
        index and finds the file's default pad first), saying in the status line that it loads; once it lands
        (`showImportedNordFile`) the list is rebuilt with the file's row selected and the outcome is reported
        there. Nothing happens without an engine or when the file is not a regular file. */
    void importChosenNordFile (const juce::File& file);
    /** The end of an import, once its load into `layer` has handed back (or was refused). */
    void showImportedNordFile (const juce::File& file, const juce::String& subPath, int layer, bool loaded);

    /** The import dialog as `nordImporter` runs it; the dialog lives in the returned function. */
    static std::function<void (NordFileContinuation)> createNordImporter();

    static juce::String nordPadFilePatterns();
    static juce::String importRowName();

    //==============================================================================
    // Controls and bindings (SamplePadEditorControls.cpp).
    void configureSlider (juce::Slider& slider, const juce::String& name, bool fader);
    void rebuildAttachments();
    void setControlsEnabled (bool enabled);
    void updateEditorPageVisibility();
    void showEditorPage (int page);
    int getEditorPage() const noexcept { return editorPage; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void drawPanel (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int row) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    //==============================================================================
    // State read by the page and by tests.
    juce::Array<TimbreEntry> padEntries;
    juce::StringArray padSubpaths;
    int selectedPadRow = -1;
    int lastSeenEntryCount = -1;
    bool suppressChannelChange = false;
    bool refreshEnabled = false;
    juce::String statusText;
    bool statusIsError = false;
    float meterLevel = 0.0f;

    juce::ListBox padList;
    juce::ComboBox channelBox;
    juce::TextButton loadButton, refreshButton, onSwitch;
    juce::Slider volumeKnob, attackKnob, releaseKnob, lowCutKnob, highCutKnob, reverbKnob, delayKnob, transposeKnob;
    juce::TextButton sampleTab, filterTab, ampTab;
    juce::TextButton filterOnSwitch, brightSwitch, velocitySwitch, ampEqSwitch;
    juce::ComboBox filterTypeBox, keyTrackBox, driveBox;
    juce::Slider cutoffKnob, resonanceKnob, envAmountKnob, filterAttackKnob, filterDecayKnob, filterReleaseKnob, bassKnob,
        midKnob, midFreqKnob, trebleKnob, compressorKnob;
    Waveform waveform;

    /** One caption of the knob grid. */
    struct CaptionSlot
    {
        juce::Rectangle<int> area;
        juce::String text;
    };

    struct LayoutAreas
    {
        juce::Rectangle<int> listColumn, editorColumn, channelColumn, countLine, selectionName, badge, infoLine,
            currentCaption, currentName, meter, status;
        std::array<CaptionSlot, 12> captions;
    };

    const LayoutAreas& getLayoutAreas() const noexcept { return areas; }
    int getAttachmentCount() const noexcept
    {
        return (int) (sliderAttachments.size() + buttonAttachments.size() + comboAttachments.size()) + (onAttachment != nullptr ? 1 : 0);
    }
    static constexpr int numLayers = 14;

private:
    /** The 19 knobs, in the order of the binding table. */
    std::array<juce::Slider*, 19> boundKnobs();
    /** How a knob reads its value, and the texts that follow from it (installed again after every binding). */
    belvarion::padeditor::KnobReading readingOf (const juce::Slider& knob) const;
    void applyKnobReading (juce::Slider& knob);
    juce::AudioProcessorParameter* layerParameter (const char* stem) const;
    juce::String layerTimbreName (int layer) const;
    void onChannelBoxChanged();
    void layoutKnobGrid (juce::Rectangle<int> area, int columns, int rows, const std::vector<std::pair<juce::Component*, juce::String>>& items,
                         bool compact, int gap);

    VedizurProcessor* engine = nullptr;
    int targetLayer = 0;
    int editorPage = 0;
    LayoutAreas areas;

    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::ComboBoxParameterAttachment>> comboAttachments;
    std::unique_ptr<juce::ButtonParameterAttachment> onAttachment;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SamplePadEditorPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePadEditorPanel)
};
