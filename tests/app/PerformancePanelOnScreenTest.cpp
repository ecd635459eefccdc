// The performance and session page in a real window on the private display at the 1920 × 1080, 1280 × 720 and
// 960 × 600 window contents, laid out the way the main window scales them: opened with the real pointer from its
// "Sessão" entry, every control pressed with the real pointer (the X server's own, through its XTEST extension), and
// each press checked against what it must do to the real main component: scenes recorded, loaded, stepped, detailed
// and deleted, the setlist built and reordered, sustain, transpose, the pad volume knob, panic, the emergency piano,
// the stage test, the auto patch, the stems, the continuous pad, undo and redo of scene changes, the service session
// exported and imported, a channel chosen, and the way back to the mixer.

#include "app/ServiceSessionFile.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/RealPointer.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/ShortNotices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    void setPanelLayerVolume (VedizurProcessor& engine, int layer, float normalised)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                          && ranged->getParameterID() == "vol" + juce::String (layer))
                ranged->setValueNotifyingHost (normalised);
    }

    float panelLayerVolume (VedizurProcessor& engine, int layer)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                          && ranged->getParameterID() == "vol" + juce::String (layer))
                return ranged->getValue();

        return -1.0f;
    }

    /** Counts the button releases any component of this process receives while it is installed. */
    struct ReleaseWatch : juce::MouseListener
    {
        ReleaseWatch() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
        ~ReleaseWatch() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
        void mouseUp (const juce::MouseEvent&) override { ++releases; }
        int releases = 0;
    };

    /** Moves the real pointer to a screen point and presses there once the window has had the pointer's arrival
        (the rest of a hand before it presses, ended by the motion reaching the window rather than by a clock). */
    bool clickOnceArrived (juce::Point<int> screen)
    {
        if (! RealPointer::moveTo (screen))
            return false;

        pumpPending();
        return RealPointer::clickHere();
    }

    /** Presses a control with the real pointer, after checking that the window really has it under that point, and
        handles the press: the release has reached the window, and what the press posted has run. */
    void pressWithPointer (MainComponent& mc, juce::Component& control, juce::Point<int> inside = { -1, -1 })
    {
        ASSERT_TRUE (control.isShowing()) << control.getComponentID();
        const auto local = inside.x >= 0 ? inside : control.getLocalBounds().getCentre();
        const auto screen = control.localPointToGlobal (local);
        auto* hit = mc.getComponentAt (mc.getLocalPoint (nullptr, screen));
        ASSERT_TRUE (hit == &control || control.isParentOf (hit))
            << control.getComponentID() << " is covered by " << (hit != nullptr ? hit->getComponentID() : juce::String ("nothing"));
        ReleaseWatch watch;
        ASSERT_TRUE (clickOnceArrived (screen));
        // The server has had the press and release once xdotool ends: one round trip brings them, and what they
        // posted runs. A control that goes away in its own release handler bails out before the watch hears of
        // it: the wait then ends at its bound.
        pumpPending();
        pumpUntil ([&watch] { return watch.releases > 0; }, 1500);
        pumpPending();
    }

    /** Opens the page with the real pointer from its entry (the rail's or the header's "Sessão"), unless it is open. */
    void openPanel (MainComponent& mc)
    {
        if (mc.isPerformancePanelOpen())
            return;

        pressWithPointer (mc, mc.getPerformanceButton());
        ASSERT_TRUE (mc.isPerformancePanelOpen());
        pumpPending();
    }

    void press (MainComponent& mc, const char* text)
    {
        auto* panel = mc.getPerformanceSessionPanel();
        auto* button = panel->botao (juce::String::fromUTF8 (text));
        ASSERT_NE (button, nullptr) << text;
        pressWithPointer (mc, *button);
    }

    /** Presses the button of the modal box on screen that reads `text`. */
    void answerModalBox (MainComponent& mc, const juce::String& text)
    {
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, waitBoundMs));
        auto* box = juce::Component::getCurrentlyModalComponent();
        // The box's window mapped and laid out before the pointer goes to its button.
        pumpPending();

        for (auto* child : box->getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            {
                const auto screen = button->getScreenBounds().getCentre();
                ASSERT_TRUE (clickOnceArrived (screen));
                ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, waitBoundMs));
                pumpPending();
                juce::ignoreUnused (mc);
                return;
            }
        }

        FAIL() << "no \"" << text << "\" in the box";
    }


    /** A short sine WAV the stems play. */
    juce::File writeStem (const juce::File& file, double seconds)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        const int frames = (int) (44100.0 * seconds);
        juce::AudioBuffer<float> data (2, frames);

        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                data.setSample (ch, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 44100.0));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (data, 0, frames);
        return file;
    }

    /** Every control of the page pressed with the real pointer at one window content size. */
    void pressEveryControl (int contentWidth, int contentHeight, const juce::String& name)
    {
        ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

        MainComponentRig rig;
        auto& mc = rig.start();
        ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, waitBoundMs));
        ScaledMainOnScreen screen (mc, contentWidth, contentHeight);
        pumpPending();
        auto* engine = rig.engine();
        auto* pad = mc.getPadProcessor();
        auto* panel = mc.getPerformanceSessionPanel();
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (pad, nullptr);
        auto& scenes = mc.getLiveScenes();

        // Closed, it keeps out of the mixer's way; its entry opens it over the workspace, in front.
        EXPECT_EQ (panel->getParentComponent(), &mc);
        EXPECT_FALSE (panel->isVisible());
        EXPECT_TRUE (panel->getBounds().isEmpty());
        openPanel (mc);
        EXPECT_TRUE (panel->isShowing());
        EXPECT_EQ (panel->getBounds(), *mc.getLayout()[belvarion::mainlayout::Control::performanceSessionPanel].bounds);
        EXPECT_TRUE (mc.getLocalBounds().contains (panel->getBounds()));

        for (auto* child : panel->getChildren())
        {
            if (child->isVisible())
            {
                EXPECT_TRUE (panel->getLocalBounds().contains (child->getBounds())) << name << " " << child->getComponentID();
            }
        }

        mc.resized();
        EXPECT_TRUE (panel->isVisible()) << "a layout pass keeps the open page";
        keepWindowSnapshot (screen.content, "performance-panel-" + name);

        // "FECHAR" goes back to the mixer; the entry opens the page again.
        press (mc, "FECHAR");
        EXPECT_FALSE (mc.isPerformancePanelOpen());
        EXPECT_FALSE (panel->isVisible());
        EXPECT_TRUE (panel->getBounds().isEmpty());
        keepWindowSnapshot (screen.content, "performance-panel-closed-" + name);
        openPanel (mc);

        // "GRAVAR SOM ATUAL" into the scenes picked with their chips.
        scenes.cenas[0].transition = scenes.cenas[1].transition = 0.0;
        setPanelLayerVolume (*engine, 0, 0.25f);
        press (mc, "1");
        press (mc, "GRAVAR SOM ATUAL");
        ASSERT_TRUE (scenes.cenas[0].filled);
        EXPECT_EQ (scenes.cenaAtiva, 0);
        setPanelLayerVolume (*engine, 0, 0.75f);
        press (mc, "2");
        press (mc, "GRAVAR SOM ATUAL");
        ASSERT_TRUE (scenes.cenas[1].filled);
        EXPECT_EQ (scenes.cenaAtiva, 1);
        EXPECT_EQ (panel->getAtiva(), 1) << "the panel shows what the window holds after the press";

        // "CARREGAR CENA" loads the scene picked; "ANTERIOR" and "PRÓXIMA" step from the scene on air.
        press (mc, "1");
        press (mc, "CARREGAR CENA");
        ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 0; }, waitBoundMs));
        EXPECT_NEAR (panelLayerVolume (*engine, 0), 0.25f, 1e-4f);
        press (mc, "PRÓXIMA");
        ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 1; }, waitBoundMs));
        EXPECT_NEAR (panelLayerVolume (*engine, 0), 0.75f, 1e-4f);
        press (mc, "ANTERIOR");
        ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 0; }, waitBoundMs));

        // An empty scene is only reported.
        press (mc, "5");
        press (mc, "CARREGAR CENA");
        EXPECT_EQ (mc.getStageToast().getText(), "Cena 5 vazia");
        EXPECT_EQ (rig.log.count ("LIVE: cena 5 vazia; atalho ignorado"), 1);
        EXPECT_EQ (scenes.cenaAtiva, 0);

        // "SALVAR DETALHES" stores what was typed for the scene picked, in the scenes file too; "TAP" twice sets the
        // tempo of the scene on air.
        press (mc, "1");
        panel->editor (1).setText ("Hino da noite", juce::dontSendNotification);
        press (mc, "SALVAR DETALHES");
        EXPECT_EQ (scenes.cenas[0].song, "Hino da noite");
        EXPECT_TRUE (scenes.arquivoDeCenas().loadFileAsString().contains ("Hino da noite"));
        press (mc, "TAP");
        juce::Thread::sleep (400);
        press (mc, "TAP");
        EXPECT_GE (scenes.cenas[0].bpm, 30.0);
        EXPECT_LE (scenes.cenas[0].bpm, 150.0) << "two taps at least 400 ms apart";

        // The setlist: two entries added, the second moved up, then down again, the name changed, the first removed.
        press (mc, "2");
        press (mc, "+ SETLIST");
        press (mc, "1");
        press (mc, "+ SETLIST");
        ASSERT_EQ (scenes.setlist.size, 2);
        EXPECT_EQ (scenes.setlist.entradas[0], 1);
        EXPECT_EQ (scenes.setlist.entradas[1], 0);
        auto& list = panel->listaDaSetlist();
        pressWithPointer (mc, list, list.getRowPosition (1, true).getCentre());
        EXPECT_EQ (list.getSelectedRow(), 1);
        press (mc, "SUBIR");
        EXPECT_EQ (scenes.setlist.entradas[0], 0);
        EXPECT_EQ (scenes.setlist.entradas[1], 1);
        press (mc, "DESCER");
        EXPECT_EQ (scenes.setlist.entradas[0], 1);
        EXPECT_EQ (scenes.setlist.entradas[1], 0);
        press (mc, "SUBIR");
        auto& setlistName = panel->editor (PerformanceSessionPanel::numEditores - 1);
        setlistName.setText ("Culto da noite", juce::dontSendNotification);
        setlistName.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntil ([&] { return scenes.setlist.name == "Culto da noite"; }, waitBoundMs)) << scenes.setlist.name;
        pressWithPointer (mc, list, list.getRowPosition (0, true).getCentre());
        press (mc, "REMOVER");
        ASSERT_EQ (scenes.setlist.size, 1);
        EXPECT_EQ (scenes.setlist.entradas[0], 1);

        // "DESFAZER" puts the setlist of the previous point back, "REFAZER" the later one; each says so on screen.
        press (mc, "DESFAZER");
        EXPECT_EQ (scenes.setlist.size, 2);
        EXPECT_TRUE (mc.getStageToast().getText().startsWith ("DESFEITO: ")) << mc.getStageToast().getText();
        press (mc, "REFAZER");
        EXPECT_EQ (scenes.setlist.size, 1);
        EXPECT_TRUE (mc.getStageToast().getText().startsWith ("REFEITO: ")) << mc.getStageToast().getText();

        // Sustain, transpose and the pad volume knob.
        press (mc, "SUSTAIN");
        EXPECT_TRUE (engine->gsus->get());
        EXPECT_TRUE (panel->botao ("SUSTAIN")->getToggleState());
        press (mc, "SUSTAIN");
        EXPECT_FALSE (engine->gsus->get());
        press (mc, "+");
        EXPECT_EQ (engine->gtransp->get(), 1);
        EXPECT_EQ (pad->transposeSemitones.load(), 1);
        press (mc, "-");
        press (mc, "-");
        EXPECT_EQ (engine->gtransp->get(), -1);
        EXPECT_EQ (pad->transposeSemitones.load(), -1);

        auto& knob = panel->padVolumeSlider();
        const auto knobCentre = knob.getScreenBounds().getCentre();
        const double before = knob.getValue();
        ASSERT_TRUE (RealPointer::moveTo (knobCentre));
        // Each step of the drag reaches the window before the next: the server has it once xdotool ends.
        ASSERT_TRUE (RealPointer::press());
        pumpPending();

        for (int dy = 10; dy <= 60; dy += 10)
        {
            ASSERT_TRUE (RealPointer::moveTo (knobCentre.translated (0, -dy)));
            pumpPending();
        }

        ASSERT_TRUE (RealPointer::release());
        pumpPending();
        EXPECT_GT (knob.getValue(), before) << "dragged up";
        EXPECT_FLOAT_EQ (pad->gain.load(), (float) knob.getValue());
        EXPECT_NEAR (pad->volumeParam->get(), (float) knob.getValue(), 1e-3f);

        // The panel's panic stops the continuous pad.
        pad->selectedKey.store (4);
        press (mc, "PANIC");
        EXPECT_EQ (pad->selectedKey.load(), -1);

        // The stage tools, each answered where it would ask the player.
        press (mc, "PIANO SEGURO");
        EXPECT_EQ (rig.log.count ("PIANO SEGURO: acionado"), 1);
        EXPECT_TRUE (mc.getStageToast().getText().startsWith ("PIANO SEGURO: ")) << mc.getStageToast().getText();

        juce::StringArray reports;
        mc.getStageServices().showReport = [&reports] (const juce::String&, const juce::String& text) { reports.add (text); };
        press (mc, "TESTAR PALCO");
        ASSERT_TRUE (pumpUntil ([&] { return reports.size() == 1; }, waitBoundMs));
        EXPECT_EQ (rig.log.count ("TESTE DE PALCO: iniciado"), 1);

        int offers = 0;
        mc.getStageServices().askAutoPatch = [&offers] (const belvarion::stage::PatchOffer&, std::function<void (belvarion::stage::PatchChoice)> answer)
        {
            ++offers;
            belvarion::stage::PatchChoice organOnly;
            organOnly.chosen[(size_t) belvarion::stage::PatchInstrument::organ] = true;
            answer (organOnly);
        };
        press (mc, "AUTO PATCH");
        // The box comes once the look at the installed sounds, off the window's thread, is done.
        EXPECT_TRUE (pumpUntil ([&] { return offers > 0; }, waitBoundMs)) << "AUTO PATCH offered nothing";
        EXPECT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText().startsWith ("AUTO PATCH: "); }, waitBoundMs));
        EXPECT_EQ (offers, 1);
        EXPECT_TRUE (engine->solmeaOrgan[0].load()) << "the organ on channel 1";

        // The stems swap and stop in the device's blocks, which run meanwhile as a real device's would.
        {
            RunningDevice device (rig.world);
            const auto stem = writeStem (freshFolder ("stems").getChildFile ("guia.wav"), 1.0);
            mc.getStageServices().chooseStemFiles = [stem] (int, std::function<void (juce::Array<juce::File>)> answer) { answer ({ stem }); };
            press (mc, "PLAYBACK");
            ASSERT_TRUE (pumpUntil ([&] { return mc.getOutputPath().playbackEngine.isRunning(); }, waitBoundMs));
            EXPECT_TRUE (mc.getStageToast().getText().startsWith ("PLAYBACK: 1 stem tocando")) << mc.getStageToast().getText();
            mc.getStageServices().askPlaybackAction = [] (std::function<void (belvarion::stage::PlaybackAction)> answer)
            {
                answer (belvarion::stage::PlaybackAction::stop);
            };
            press (mc, "PLAYBACK");
            EXPECT_FALSE (mc.getOutputPath().playbackEngine.isRunning());
        }

        // Export, a change, and the import that brings the exported session back.
        const auto exported = freshFolder ("sessions").getChildFile ("Culto.solmeaset.xml");
        mc.setSessionFileChooser ([&exported] (bool, const juce::File&, std::function<void (juce::File)> done) { done (exported); });
        press (mc, "EXPORTAR DEZAV");
        ASSERT_TRUE (exported.existsAsFile()) << rig.log.all().joinIntoString ("\n");
        EXPECT_TRUE (belvarion::servicesession::lerSessao (exported, nullptr).ok());
        EXPECT_EQ (mc.getStageToast().getText(),
                   juce::String::fromUTF8 ("Sessão exportada: Culto.solmeaset.xml em ") + exported.getParentDirectory().getFullPathName());

        press (mc, "2");
        panel->editor (0).setText ("Trocada", juce::dontSendNotification);
        press (mc, "SALVAR DETALHES");
        EXPECT_EQ (scenes.cenas[1].name, "Trocada");
        press (mc, "IMPORTAR DEZAV");
        EXPECT_EQ (scenes.cenas[1].name, "") << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (scenes.setlist.name, "Culto da noite");
        EXPECT_TRUE (mc.getLastSessionBackup().getChildFile ("live-scenes.xml").loadFileAsString().contains ("Trocada"))
            << "what the import replaced is kept";
        EXPECT_TRUE (mc.getStageToast().getText().startsWith (juce::String::fromUTF8 ("Sessão importada"))) << mc.getStageToast().getText();
        ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, waitBoundMs));
        engine = rig.engine();
        // The scene the imported session keeps on air is told once the import's notice has had its time (that
        // order does not depend on the size: one size waits for it).
        if (name == "1280x720")
            EXPECT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText().startsWith ("CENA 1 NO AR"); }, waitBoundMs))
                << mc.getStageToast().getText();

        // "APAGAR" asks first; the box's "Apagar" deletes.
        openPanel (mc);
        press (mc, "2");
        press (mc, "APAGAR");
        answerModalBox (mc, "Apagar");
        EXPECT_FALSE (scenes.cenas[1].filled);

        // "PAD CONTÍNUO" toggles the continuous pad's panel; without pad content it says how to get some.
        openPanel (mc);
        press (mc, "PAD CONTÍNUO");
        EXPECT_EQ (rig.log.count ("PAD_CONTINUO: showPadWindow visible=0"), 1);
        answerModalBox (mc, juce::String::fromUTF8 ("Agora não"));

        // A channel area selects its channel and goes back to the mixer, which closes the page.
        openPanel (mc);
        press (mc, "C5");
        EXPECT_EQ (engine->selectedLayer.load(), 4);
        EXPECT_FALSE (panel->isVisible());
        EXPECT_FALSE (mc.isPerformancePanelOpen());

        // "Mesa" brings the mixer back too.
        openPanel (mc);
        pressWithPointer (mc, mc.getLiveButton());
        EXPECT_FALSE (mc.isPerformancePanelOpen());
        EXPECT_FALSE (panel->isVisible());
    }
}

TEST (PerformancePanelOnScreen, EveryControlPressedWithThePointerActsAt1920x1080)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    pressEveryControl (1920, 1080, "1920x1080");
}

TEST (PerformancePanelOnScreen, EveryControlPressedWithThePointerActsAt1280x720)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    // This size waits for the scene notice that the import's own holds back while it is up: what is checked is
    // their order, not how long the import's notice stays.
    ShortNotices notices (8);
    pressEveryControl (1280, 720, "1280x720");
}

TEST (PerformancePanelOnScreen, EveryControlPressedWithThePointerActsAt960x600)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    pressEveryControl (960, 600, "960x600");
}
