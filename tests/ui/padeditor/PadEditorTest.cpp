// The pad editor page and its sample-pad editor on a real layer engine: the page's tall and compact forms, the
// refresh switch, the pad list's rows (pad test, duplicates, the import row last), target-layer clamps and row
// choice, loading, the knob bindings and the on switch's text after each click, the editor pages and columns, and
// the waveform's peaks.

#include "engine/state/VedizurProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/padeditor/PadEditorPanel.h"

#include <gtest/gtest.h>

using belvarion::test::utf8;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;

namespace
{
    // Builds a catalogue entry whose sample files lie in a folder that is not there, named after
    // the entry with a running number, as in Warm Pad0.wav. With files at 0 the entry has no
    // samples, which keeps it out of the pad list.
    VedizurProcessor::TimbreEntry padEditorEntry (const char* name, const char* category, const char* library, int files = 1)
    {
        VedizurProcessor::TimbreEntry e;
        e.name = name;
        e.category = category;
        e.library = library;

        for (int i = 0; i < files; ++i)
            e.files.add (juce::File ("/tmp/belvarion-no-such-folder").getChildFile (juce::String (name) + juce::String (i) + ".wav"));

        return e;
    }

    // Writes a tenth of a second, 4800 frames at 48 kHz, of a half-scale sine as 16-bit mono.
    juce::File writePadEditorWav (const juce::File& file)
    {
        juce::AudioBuffer<float> data (1, 4800);

        for (int i = 0; i < data.getNumSamples(); ++i)
            data.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));

        // An output stream opened on an existing file appends to it, so an old file has to go
        // first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the released stream and completes the WAV header when it is
        // destroyed, which happens on return, so the caller gets a finished file.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());

        return file;
    }

    juce::StringArray padEditorRowNames (SamplePadEditorPanel& editor)
    {
        juce::StringArray names;

        for (auto& e : editor.padEntries)
            names.add (e.name);

        return names;
    }

    void setLayerTimbre (VedizurProcessor& engine, int layer, const juce::String& name)
    {
        const juce::ScopedLock names (engine.namesLock);
        engine.layers[(size_t) layer].timbre = name;
    }

    struct EditorRig
    {
        EditorRig()
        {
            // The engine's own catalogue scan finishes first, so it does not replace the catalogue given here.
            EXPECT_TRUE (pumpUntil ([this] { return engine.entriesReady; }, 20000));
            // Six entries that come down to three pad rows: the second Warm Pad is a duplicate,
            // Grand Piano is no pad and Empty Pad has no files. They are set before the editor is
            // attached, so its first list is built from them.
            engine.entries = { padEditorEntry ("Warm Pad", "PADS", "Base"), padEditorEntry ("Grand Piano", "PIANOS", "Base"),
                               padEditorEntry ("Warm Pad", "PADS", "Base"), padEditorEntry ("Worship Atmos", "STRINGS", "Extra"),
                               padEditorEntry ("Empty Pad", "PADS", "Base", 0), padEditorEntry ("Rain", "AMBIENCIAS", "Extra") };
            editor.setBounds (0, 0, 1000, 500);
            editor.setProcessor (&engine);
        }

        // Declared before the editor, so it is destroyed after it and the pointer the editor holds
        // stays valid.
        VedizurProcessor engine;
        SamplePadEditorPanel editor;
    };
}

TEST (PadEditorPanel, TallAndCompactForms)
{
    PadSynthProcessor synth;
    PadEditorPanel page (synth);

    struct Row
    {
        int w, h;
        bool tall;
        int strip, editorTop, first, second;
    };

    // The page is tall from a height of 420; at 419 the toolbar band is empty and the editor moves
    // up from 102 to 46. The width sets the two buttons: 210 pixels at 800, less at 300, and at
    // 150 and 100 the second one gets no width.
    for (const auto& row : { Row { 800, 420, true, 44, 102, 210, 210 }, Row { 800, 419, false, 46, 46, 210, 210 },
                             Row { 300, 500, true, 44, 102, 132, 132 }, Row { 150, 500, true, 44, 102, 120, 0 },
                             Row { 100, 500, true, 44, 102, 72, 0 }, Row { 300, 300, false, 46, 46, 112, 107 } })
    {
        SCOPED_TRACE (juce::String (row.w) + "x" + juce::String (row.h));
        page.setSize (row.w, row.h);
        EXPECT_EQ (page.getToolbarBand().isEmpty(), ! row.tall);
        EXPECT_EQ (page.getStrip().getHeight(), row.strip);
        EXPECT_EQ (page.getSamplePadEditor().getY(), row.editorTop);
        EXPECT_EQ (page.getSamplePadEditor().getBottom(), row.h);
        EXPECT_EQ (page.samplesButton.getWidth(), row.first);
        EXPECT_EQ (page.padWindowButton.getWidth(), row.second);
        EXPECT_TRUE (page.samplesButton.getToggleState());
    }

    page.setSize (800, 420);
    EXPECT_EQ (page.closeButton.getBounds(), juce::Rectangle<int> (748, 9, 38, 40));
    EXPECT_EQ (page.getChildComponent (page.getNumChildComponents() - 1), &page.closeButton) << "the close button is front-most";

    // "Pads de samples" stays lit after a click; hooks never installed are skipped.
    page.samplesButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (page.samplesButton.getToggleState());
    // Calling an empty std::function throws, so the page has to check its hooks when these two
    // clicks are handled.
    page.closeButton.triggerClick();
    page.padWindowButton.triggerClick();
    pumpMessages (20);

    int opened = 0;
    page.onOpenPadWindow = [&] { ++opened; };
    page.padWindowButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (opened, 1);
}

TEST (PadEditorPanel, RefreshRunsOnlyWhileThePageShowsAndANegativeChannelKeepsTheLayer)
{
    PadSynthProcessor synth;
    VedizurProcessor engine;
    PadEditorPanel page (synth);
    auto& editor = page.getSamplePadEditor();
    editor.setProcessor (&engine);
    // Channels count from 0 here while the label counts from 1: channel 5 is Canal 6. The -1 below
    // names no channel, so the target stays.
    page.setSourceChannel (5, "Canal 6");
    EXPECT_EQ (editor.getTargetLayer(), 5);
    page.setSourceChannel (-1, {});
    EXPECT_EQ (editor.getTargetLayer(), 5);

    EXPECT_FALSE (editor.refreshEnabled) << "a hidden page does not refresh";
    // The editor's record of the catalogue size shows whether it re-read the list: on a hidden
    // page a refresh must leave it at the old count although an entry was added.
    const int before = editor.lastSeenEntryCount;
    engine.entries.add (padEditorEntry ("Late Pad", "PADS", "Base"));
    page.refreshFromProcessor();
    EXPECT_EQ (editor.lastSeenEntryCount, before);

    // Shown on the desktop, the page switches the editor's refresh on and it re-reads the catalogue.
    page.setSize (900, 500);
    // A component without a parent counts as showing only once it has a window of its own, so the
    // page needs both the desktop and visibility before its refresh check can turn the editor on.
    page.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    page.setVisible (true);
    page.runRefreshCheck();
    EXPECT_TRUE (editor.refreshEnabled);
    EXPECT_EQ (editor.lastSeenEntryCount, engine.entries.size());
    EXPECT_TRUE (padEditorRowNames (editor).contains ("Late Pad"));

    page.setVisible (false);
    EXPECT_FALSE (editor.refreshEnabled);
    page.removeFromDesktop();
}

TEST (SamplePadEditor, PadTest)
{
    struct Row
    {
        const char* name;
        const char* category;
        const char* library;
        bool pad;
    };

    // Case does not matter: pads in lower case and SHIMMER in capitals both count. The library has
    // a say too: the organ row passes with Warmth as its library, while the bass row with Deep
    // does not.
    for (const auto& row : { Row { "Strings", "pads", "", true }, Row { "Rain", "Ambiencias", "", true },
                             Row { "Soft SHIMMER", "STRINGS", "", true }, Row { "Choir", "VOCAL", "Worship Lib", true },
                             Row { "Grand Piano", "PIANOS", "Base", false }, Row { "Organ", "ORGAN", "Warmth", true },
                             Row { "Bass", "BASS", "Deep", false } })
    {
        VedizurProcessor::TimbreEntry e;
        e.name = row.name;
        e.category = row.category;
        e.library = row.library;
        EXPECT_EQ (SamplePadEditorPanel::looksLikePad (e), row.pad) << row.name;
    }
}

TEST (SamplePadEditor, ListRowsDuplicatesAndTheImportRowLast)
{
    EditorRig r;
    EXPECT_EQ (padEditorRowNames (r.editor),
               juce::StringArray (juce::String ("Warm Pad"), juce::String ("Worship Atmos"), juce::String ("Rain"), SamplePadEditorPanel::importRowName()));
    // The two arrays run in parallel, one subpath for each row with the import row included, so an
    // index into one is valid in the other.
    EXPECT_EQ (r.editor.padSubpaths.size(), r.editor.padEntries.size());
    EXPECT_TRUE (SamplePadEditorPanel::isImportRow (r.editor.padEntries.getLast()));
    EXPECT_EQ (r.editor.padEntries.getLast().library, "Nord Stage / Sample Library");
    EXPECT_EQ (r.editor.lastSeenEntryCount, 6);
    EXPECT_EQ (r.editor.selectedPadRow, 0) << "nothing matches: row 0";

    // "Atualizar lista" keeps a name that still exists; a refresh from the engine follows the layer's timbre.
    r.editor.padList.selectRow (2);
    EXPECT_EQ (r.editor.selectedPadRow, 2);
    r.editor.refreshButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (r.editor.selectedPadRow, 2);
    setLayerTimbre (r.engine, 0, "Worship Atmos");
    // Passing false gives up the row picked by hand: Rain at row 2 yields to Worship Atmos, the
    // layer's timbre, at row 1.
    r.editor.refreshPadEntries (false);
    EXPECT_EQ (r.editor.selectedPadRow, 1);

    // The import row: the load button and the status say so, and loading opens the (absent) dialog, loading nothing.
    r.editor.selectPadRow (3);
    EXPECT_EQ (r.editor.loadButton.getButtonText(), "Importar arquivo");
    EXPECT_EQ (r.editor.statusText, "Importar arquivo Nord para o canal 1");
    int changed = 0;
    r.editor.onLayerChanged = [&] { ++changed; };
    // The callback reports a change to the layer, so it must stay silent when the import row is
    // used.
    r.editor.loadSelectedPad();
    EXPECT_EQ (changed, 0);

    // Without an engine the list is empty and says so.
    SamplePadEditorPanel lonely;
    lonely.refreshPadEntries (false);
    EXPECT_EQ (lonely.getNumRows(), 0);
    EXPECT_EQ (lonely.statusText, "Nenhum pad sampleado instalado");
    EXPECT_TRUE (lonely.statusIsError);
    lonely.loadSelectedPad();
    EXPECT_EQ (lonely.statusText, "Selecione um pad instalado");
}

TEST (SamplePadEditor, TargetLayerClampsChoosesTheLayersRowAndLoads)
{
    EditorRig r;
    setLayerTimbre (r.engine, 13, "Rain");

    // Targets are clamped to 0 to 13. The box's ids are the layer plus one, because a combo box
    // keeps id 0 for no selection.
    for (const auto& [given, expected] : std::vector<std::pair<int, int>> { { -3, 0 }, { 20, 13 }, { 6, 6 } })
    {
        r.editor.setTargetLayer (given);
        EXPECT_EQ (r.editor.getTargetLayer(), expected) << given;
        EXPECT_EQ (r.editor.channelBox.getSelectedId(), expected + 1);
    }

    r.editor.setTargetLayer (13);
    EXPECT_EQ (r.editor.selectedPadRow, 2) << "the row of the layer's current timbre";
    EXPECT_EQ (r.editor.channelBox.getItemText (13), utf8 ("Canal 14  ·  ") + VedizurProcessor::prettyLabel ("Rain"));
    EXPECT_EQ (r.editor.channelBox.getItemText (0), utf8 ("Canal 1  ·  Vazio"));

    // Choosing another layer in the box re-binds the knobs but keeps the selected row.
    r.editor.channelBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (r.editor.getTargetLayer(), 3);
    EXPECT_EQ (r.editor.selectedPadRow, 2);

    // Loading writes the engine's selected layer and starts the load.
    int changed = 0;
    r.editor.onLayerChanged = [&] { ++changed; };
    r.editor.selectPadRow (0);
    r.editor.loadSelectedPad();
    EXPECT_EQ (r.engine.selectedLayer.load(), 3);
    // Read straight after the call, with no messages pumped, so this is the text of a load just
    // begun; its sample files do not exist.
    EXPECT_EQ (r.editor.statusText, "Carregando " + VedizurProcessor::prettyLabel ("Warm Pad") + utf8 (" no canal 4…"));
    EXPECT_FALSE (r.editor.statusIsError);
    EXPECT_EQ (changed, 1);

    // Attached to an engine whose selected layer is out of range: the first pad layer, else layer 0.
    VedizurProcessor other;
    other.selectedLayer.store (-1);
    SamplePadEditorPanel fresh;
    fresh.setProcessor (&other);
    EXPECT_EQ (fresh.getTargetLayer(), 0);
}

TEST (SamplePadEditor, KnobsBindToTheTargetLayerAndTheOnSwitchSaysWhatItIs)
{
    EditorRig r;
    r.editor.setTargetLayer (2);
    // 27 bindings in total, the same count the page test expects after a tab change.
    EXPECT_EQ (r.editor.getAttachmentCount(), 19 + 1 + 4 + 3);
    EXPECT_TRUE (r.editor.attackKnob.isEnabled());

    auto* attack = dynamic_cast<juce::RangedAudioParameter*> (r.engine.layers[2].attack);
    ASSERT_NE (attack, nullptr);
    const auto before = r.engine.layers[2].attack->get();
    r.editor.attackKnob.setValue (r.editor.attackKnob.getMaximum(), juce::sendNotificationSync);
    EXPECT_NE (r.engine.layers[2].attack->get(), before);
    EXPECT_FLOAT_EQ (r.engine.layers[2].attack->get(), attack->getNormalisableRange().end);
    // This compares layer 3 with layer 2's old value, which works because the two layers start
    // with the same attack.
    EXPECT_FLOAT_EQ (r.engine.layers[3].attack->get(), before) << "only the target layer moves";

    // The on switch's text follows every click (it once kept "Canal ligado" on a channel switched off).
    ASSERT_TRUE (r.engine.layers[2].on->get());
    EXPECT_EQ (r.editor.onSwitch.getButtonText(), "Canal ligado");
    int changed = 0;
    r.editor.onLayerChanged = [&] { ++changed; };

    // The switch starts on, so three clicks give off, on, off. Ending on off leaves the outside
    // change further down something to turn back on.
    for (bool expectedOn : { false, true, false })
    {
        r.editor.onSwitch.triggerClick();
        pumpMessages (20);
        EXPECT_EQ (r.engine.layers[2].on->get(), expectedOn);
        EXPECT_EQ (r.editor.onSwitch.getButtonText(), expectedOn ? "Canal ligado" : "Canal desligado");
    }

    EXPECT_EQ (changed, 3);

    // Moved from elsewhere (a scene, a controller), the text follows too.
    r.engine.layers[2].on->setValueNotifyingHost (1.0f);
    pumpMessages (40);
    EXPECT_EQ (r.editor.onSwitch.getButtonText(), "Canal ligado");

    // Without an engine: nothing bound, controls off, the switch reads off.
    r.editor.setProcessor (nullptr);
    EXPECT_EQ (r.editor.getAttachmentCount(), 0);
    EXPECT_FALSE (r.editor.attackKnob.isEnabled());
    EXPECT_EQ (r.editor.onSwitch.getButtonText(), "Canal desligado");
}

TEST (SamplePadEditor, KnobsReadTheLayersValuesInTheirUnitsAndTakeTypedValuesBack)
{
    EditorRig r;
    r.editor.setTargetLayer (2);
    auto& layer = r.engine.layers[2];
    auto& e = r.editor;

    // Shown: the parameter's value as a player reads it (the framework's own text had seven decimals).
    struct Shown { juce::Slider* knob; juce::RangedAudioParameter* parameter; float value; const char* text; };
    // Volume is a linear gain shown in decibels: 0.5 gives 20 * log10 (0.5), about -6.0 dB, and 0
    // has a text of its own. Amounts from 0 to 1 read as whole percent, 0.7837749 as 78%. High
    // frequencies show no decimals, 18000 Hz, and low ones keep one, so 13.97 reads 14.0 Hz. Short
    // times keep enough digits not to read as zero, as 0.0005 s does.
    const Shown shown[] = {
        { &e.volumeKnob, layer.vol, 1.0f, "+0.0 dB" },         { &e.volumeKnob, layer.vol, 0.5f, "-6.0 dB" },
        { &e.volumeKnob, layer.vol, 0.0f, "\xe2\x88\x92\xe2\x88\x9e dB" },
        { &e.attackKnob, layer.attack, 0.003f, "0.003 s" },     { &e.releaseKnob, layer.release, 12.0f, "12 s" },
        { &e.lowCutKnob, layer.lcut, 0.25f, "25%" },            { &e.reverbKnob, layer.rvb, 0.7837749f, "78%" },
        { &e.transposeKnob, layer.transp, -24.0f, "-24 st" },   { &e.cutoffKnob, layer.nFilterCut, 18000.0f, "18000 Hz" },
        { &e.cutoffKnob, layer.nFilterCut, 13.97f, "14.0 Hz" }, { &e.envAmountKnob, layer.nFilterEnvAmt, -1.0f, "-100%" },
        { &e.envAmountKnob, layer.nFilterEnvAmt, 0.5f, "+50%" }, { &e.filterAttackKnob, layer.nFilterEnvA, 0.0005f, "0.0005 s" },
        { &e.filterDecayKnob, layer.nFilterEnvD, 10.0f, "10 s" }, { &e.bassKnob, layer.nAmpBass, 15.0f, "+15.0 dB" },
        { &e.trebleKnob, layer.nAmpTreble, -15.0f, "-15.0 dB" }, { &e.midFreqKnob, layer.nAmpMidHz, 850.0f, "850 Hz" },
        { &e.compressorKnob, layer.comp, 0.0f, "0%" },
    };

    for (const auto& c : shown)
    {
        ASSERT_NE (c.parameter, nullptr) << c.text;
        // The parameter is set with a value from 0 to 1, so the plain value is converted first.
        // The text is then made from the knob's own value, which also proves that the knob
        // followed its parameter.
        c.parameter->setValueNotifyingHost (c.parameter->convertTo0to1 (c.value));
        pumpMessages (10);
        EXPECT_EQ (c.knob->getTextFromValue (c.knob->getValue()), utf8 (c.text)) << c.knob->getName();
    }

    // Typed: with or without the unit, in the unit the player knows.
    struct Typed { juce::Slider* knob; juce::RangedAudioParameter* parameter; const char* typed; float value; float tolerance; };
    // Typed text is turned back into the parameter's unit: 250 ms into 0.25, 2.5 kHz into 2500,
    // and -6 dB into 10 to the power -6/20, about 0.501. A decimal comma works, and a bare -20 on
    // the envelope amount means percent, so -0.2. The last row feeds back the text shown at zero
    // gain and must give exactly 0.
    const Typed typed[] = {
        { &e.attackKnob, layer.attack, "250 ms", 0.25f, 0.001f },   { &e.attackKnob, layer.attack, "1.5 s", 1.5f, 0.001f },
        { &e.volumeKnob, layer.vol, "-6 dB", 0.501f, 0.001f },       { &e.reverbKnob, layer.rvb, "40%", 0.4f, 0.0001f },
        { &e.cutoffKnob, layer.nFilterCut, "2.5 kHz", 2500.0f, 0.01f }, { &e.bassKnob, layer.nAmpBass, "+3,5 dB", 3.5f, 0.0001f },
        { &e.envAmountKnob, layer.nFilterEnvAmt, "-20", -0.2f, 0.0001f },
        { &e.volumeKnob, layer.vol, "\xe2\x88\x92\xe2\x88\x9e dB", 0.0f, 0.0f },
    };

    for (const auto& c : typed)
    {
        c.knob->setValue (c.knob->getValueFromText (utf8 (c.typed)), juce::sendNotificationSync);
        EXPECT_NEAR (c.parameter->convertFrom0to1 (c.parameter->getValue()), c.value, c.tolerance) << c.typed;
    }

    // Unbound, the knobs still read in their units.
    r.editor.setProcessor (nullptr);
    EXPECT_EQ (e.cutoffKnob.getTextFromValue (e.cutoffKnob.getValue()).fromLastOccurrenceOf (" ", true, false), " Hz");
    EXPECT_FALSE (e.reverbKnob.getTextFromValue (0.5).containsChar ('.'));
}

TEST (SamplePadEditor, PagesAndColumns)
{
    EditorRig r;
    r.editor.setSize (1000, 500);
    EXPECT_TRUE (r.editor.waveform.isVisible());
    EXPECT_TRUE (r.editor.reverbKnob.isVisible());
    EXPECT_FALSE (r.editor.cutoffKnob.isVisible());

    r.editor.filterTab.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (r.editor.getEditorPage(), 1);
    EXPECT_FALSE (r.editor.waveform.isVisible());
    EXPECT_FALSE (r.editor.reverbKnob.isVisible());
    EXPECT_TRUE (r.editor.cutoffKnob.isVisible());
    EXPECT_EQ (r.editor.getLayoutAreas().captions[11].text, "ENV RELEASE");
    EXPECT_EQ (r.editor.getAttachmentCount(), 27) << "switching pages keeps every binding";

    r.editor.ampTab.triggerClick();
    pumpMessages (20);
    // The reverb knob is shown on both the sample and the amp page; the filter page hid it.
    EXPECT_TRUE (r.editor.reverbKnob.isVisible());
    EXPECT_FALSE (r.editor.sampleTab.getToggleState());
    EXPECT_TRUE (r.editor.ampTab.getToggleState());

    // Column widths: normal at 900 × 420, compact at 899 wide or 419 high.
    struct Row
    {
        int w, h, list, channel;
    };

    // Widths are compared after the caps: at 1600 the list's 315 becomes 310, while the channel's
    // 262 is under 270 and stands. The first three rows show that losing one pixel in either
    // direction switches both columns to the compact widths.
    for (const auto& row : { Row { 900, 420, 225, 215 }, Row { 899, 420, 200, 196 }, Row { 900, 419, 200, 196 },
                             Row { 1600, 600, 315, 262 }, Row { 600, 400, 148, 152 } })
    {
        r.editor.setSize (row.w, row.h);
        SCOPED_TRACE (juce::String (row.w) + "x" + juce::String (row.h));
        EXPECT_EQ (r.editor.getLayoutAreas().listColumn.getWidth(), std::min (row.list, 310));
        EXPECT_EQ (r.editor.getLayoutAreas().channelColumn.getWidth(), std::min (row.channel, 270));
    }
}

TEST (SamplePadWaveform, PeaksOfDecodedSamples)
{
    struct Row
    {
        const char* what;
        int frames, channels;
        float left, right;
        size_t columns;
        float lo, hi;
    };

    // Peaks are scaled so that the loudest one reaches 1, and a column's range includes 0: a
    // constant 0.25 gives 0 to 1 and -0.3 gives -1 to 0. The stereo row averages 0.5 and -0.1 to
    // 0.2 before scaling, which again gives 1. Silence has no loudest value to scale by and stays
    // at 0, and 16 frames give no columns.
    for (const auto& row : { Row { "16 frames are too few", 16, 1, 0.5f, 0.0f, 0, 0.0f, 0.0f },
                             Row { "17 mono frames still give 160 columns", 17, 1, 0.25f, 0.0f, 160, 0.0f, 1.0f },
                             Row { "silence stays at the middle", 1000, 1, 0.0f, 0.0f, 160, 0.0f, 0.0f },
                             Row { "stereo is the average of both channels", 800, 2, 0.5f, -0.1f, 160, 0.0f, 1.0f },
                             Row { "negative signals reach -1", 800, 1, -0.3f, 0.0f, 160, -1.0f, 0.0f } })
    {
        SCOPED_TRACE (row.what);
        juce::AudioBuffer<float> audio (row.channels, row.frames);

        for (int i = 0; i < row.frames; ++i)
        {
            audio.setSample (0, i, row.left);

            if (row.channels > 1)
                audio.setSample (1, i, row.right);
        }

        const auto peaks = SamplePadEditorPanel::Waveform::computePeaks (audio, row.frames, row.channels);
        ASSERT_EQ (peaks.size(), row.columns);

        for (const auto& [lo, hi] : peaks)
        {
            EXPECT_FLOAT_EQ (lo, row.lo);
            EXPECT_FLOAT_EQ (hi, row.hi);
        }
    }

    // A ramp: each column's extremes rise, the last reaches 1.
    juce::AudioBuffer<float> ramp (1, 3200);

    for (int i = 0; i < 3200; ++i)
        ramp.setSample (0, i, (float) i / 3200.0f);

    const auto peaks = SamplePadEditorPanel::Waveform::computePeaks (ramp, 3200, 1);
    ASSERT_EQ (peaks.size(), 160u);
    // 3200 frames over 160 columns are 20 a column, so column 79 ends at frame 1599. Its peak,
    // 1599/3200, is divided by the loudest, 3199/3200, which leaves 1599/3199.
    EXPECT_NEAR (peaks[79].second, 1599.0f / 3199.0f, 1e-4f);
    EXPECT_FLOAT_EQ (peaks[159].second, 1.0f);

    // The limit is inclusive: this size passes and one more is refused.
    EXPECT_TRUE (SamplePadEditorPanel::Waveform::nordSampleSizeAllowed (67108864));
    EXPECT_FALSE (SamplePadEditorPanel::Waveform::nordSampleSizeAllowed (67108865));
}

TEST (SamplePadWaveform, ShowsAnAudioFileAndReadsASelectionOnce)
{
    const auto folder = belvarion::test::freshFolder ("pad-waveform");
    const auto wav = writePadEditorWav (folder.getChildFile ("Warm Pad C3.wav"));
    SamplePadEditorPanel::Waveform view;
    view.setSize (400, 120);

    view.setFile (wav, {});
    // The read is counted at once, while the audio arrives later; hence the wait of up to five
    // seconds below.
    EXPECT_EQ (view.getReadCount(), 1);
    view.setFile (wav, {});
    EXPECT_EQ (view.getReadCount(), 1) << "the same row twice reads nothing";
    ASSERT_TRUE (pumpUntil ([&view] { return view.hasAudio(); }, 5000));
    EXPECT_FALSE (view.isShowingNordFile());

    juce::Image image (juce::Image::ARGB, 400, 120, true);
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }

    int red = 0;

    // 90 columns of 92 rows are looked at, 8280 pixels, and more than 200 must have a red value
    // above 150.
    for (int x = 20; x < 380; x += 4)
        for (int y = 14; y < 106; ++y)
            red += image.getPixelAt (x, y).getRed() > 150 ? 1 : 0;

    EXPECT_GT (red, 200) << "the waveform's red trace";

    // An empty file is a new selection too: it drops the audio and raises the read count to 2.
    view.setFile ({}, {});
    EXPECT_FALSE (view.hasAudio());
    EXPECT_EQ (view.getReadCount(), 2);
}
