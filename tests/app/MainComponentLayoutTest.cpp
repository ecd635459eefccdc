// The main component's header controls as construction leaves them, the save button's failure state, the
// driver-error tooltip of the status label, the layout applied to the real children with the rail's styling
// put on and taken off, the header's controls apart from one another while mapping, and nothing of the first pass
// moving when slot 0's console docks after construction.

#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/Text.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::mainlayout::Control;

namespace
{
    using belvarion::test::utf8;

    // Looks through the direct children in child order and gives the first button whose component
    // ID equals id, or nullptr. A component with that ID that is not a button is passed over. The
    // parent keeps ownership of what is returned.
    juce::Button* buttonWithId (juce::Component& parent, const juce::String& id)
    {
        for (auto* c : parent.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && c->getComponentID() == id)
                return b;

        return nullptr;
    }

    // Works like buttonWithId but compares the caption exactly, accents included, so non-ASCII
    // text has to come through utf8. A button nested deeper than one level is not found, and the
    // audio input check below relies on that.
    juce::Button* buttonWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* c : parent.getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == text)
                return b;

        return nullptr;
    }

    // JUCE's findColour gives the colour set on the component itself or, when there is none, the
    // one of its look-and-feel, so an expected value may come from either place.
    juce::Colour colourOf (juce::Component* c, int id) { return c->findColour (id); }

    // JUCE's getTooltip is not a const method, so the cast lets it be called on a const label. The
    // call reads the text and leaves the label as it was.
    juce::String tooltipOf (const juce::Label& label) { return const_cast<juce::Label&> (label).getTooltip(); }
}

TEST (MainComponentHeader, ControlsAreSetUpAtConstruction)
{
    MainComponentRig rig;
    auto& mc = rig.start();

    // With toggles true, JUCE flips the button's toggle state on a click by itself. With false, a
    // click leaves that state alone and code has to set it.
    struct Case
    {
        Control control;
        const char* id;
        const char* tooltip;
        bool toggles;
    };

    const Case cases[] = {
        { Control::liveButton, "navLive", "Abrir ou fechar o modo Live de cenas", true },
        { Control::liveCamButton, "navLiveCam", "SolmeaCam: grave a mesa, sua webcam e o áudio da sessão.", false },
        { Control::audioMidiButton, "headerNav", "Abrir configurações de áudio e MIDI", false },
        { Control::librariesButton, "navLibraries", "Bibliotecas: baixar e gerenciar os timbres", false },
        { Control::pluginsButton, "navPlugins", "Plugins: instrumentos e efeitos instalados no computador", false },
        { Control::padButton, "navPad", "Abrir ou fechar o Pad Contínuo", true },
        { Control::saveButton, "navSave", "Salvar a cena atual e, junto, todo o projeto", false },
        { Control::scenesButton, "navScenes", "Cenas: guarde o som completo de cada música do culto", false },
        { Control::stageButton, "navStage", "Stage: o painel do Nord Stage 4 em tela cheia", false },
        { Control::midiMapButton, "navMidi", "Mapear MIDI: ligar um botão ou knob do controlador a um controle do app", false },
        { Control::undoButton, "", "Desfazer o ultimo ajuste de canal", false },
        { Control::redoButton, "", "Refazer ajuste de canal", false },
        { Control::notesButton, "", "Mostrar as notas tocadas no rodapé (no lugar dos efeitos do canal)", false },
    };

    for (const auto& c : cases)
    {
        // A null component and one that is not a button both end up as nullptr here, so the ASSERT
        // covers both before the pointer is used. The EXPECTs after it let one run report several
        // wrong fields.
        auto* b = dynamic_cast<juce::Button*> (mc.componentFor (c.control));
        ASSERT_NE (b, nullptr) << belvarion::mainlayout::nameOf (c.control);
        EXPECT_EQ (b->getComponentID(), juce::String (c.id)) << belvarion::mainlayout::nameOf (c.control);
        EXPECT_EQ (b->getTooltip(), utf8 (c.tooltip)) << belvarion::mainlayout::nameOf (c.control);
        EXPECT_EQ (b->getClickingTogglesState(), c.toggles) << belvarion::mainlayout::nameOf (c.control);
        EXPECT_EQ (b->getParentComponent(), &mc);
    }

    // Header buttons leave the keys with the main component.
    for (auto control : { Control::scenesButton, Control::liveButton, Control::midiMapButton, Control::saveButton,
                          Control::padButton, Control::pluginsButton, Control::librariesButton, Control::audioMidiButton,
                          Control::liveCamButton, Control::notesButton, Control::stageButton })
        EXPECT_FALSE (mc.componentFor (control)->getMouseClickGrabsKeyboardFocus()) << belvarion::mainlayout::nameOf (control);

    // These are two separate JUCE settings: the loop above covers focus taken by a mouse click,
    // this one whether the component accepts keyboard focus in general. The main component has to
    // accept it to receive key presses.
    EXPECT_FALSE (mc.componentFor (Control::liveButton)->getWantsKeyboardFocus());
    EXPECT_TRUE (mc.getWantsKeyboardFocus());

    // The ones the layout never places.
    auto* more = buttonWithId (mc, "navMore");
    ASSERT_NE (more, nullptr);
    EXPECT_EQ (more->getButtonText(), "Mais");
    EXPECT_EQ (more->getTooltip(), "Ferramentas e sistema");
    EXPECT_FALSE (more->isVisible());

    auto* ombrast = buttonWithText (mc, "Ombrast");
    ASSERT_NE (ombrast, nullptr);
    EXPECT_TRUE (ombrast->getClickingTogglesState());
    EXPECT_FALSE (ombrast->getToggleState()) << "the saturation starts bypassed";
    EXPECT_TRUE (ombrast->isVisible());

    // The search covers direct children, so a switch with this caption inside a nested page would
    // still pass. What must not exist is one placed straight on the main component.
    EXPECT_EQ (buttonWithText (mc, utf8 ("Entrada de áudio (guitarra/mic)")), nullptr)
        << "the audio input switch belongs to the audio page";
    auto* clearMap = mc.componentFor (Control::clearMapButton);
    EXPECT_FALSE (clearMap->isVisible()) << "only mapping shows it";
    EXPECT_EQ (colourOf (clearMap, juce::TextButton::buttonColourId), juce::Colour (0xff312b22u));
    EXPECT_EQ (colourOf (clearMap, juce::TextButton::textColourOffId), juce::Colour (0xffffb648u));

    // Colours and icons of the edit buttons and the library button.
    auto* notes = mc.componentFor (Control::notesButton);
    EXPECT_EQ (colourOf (notes, juce::TextButton::buttonColourId), juce::Colour (0xff1c1c23u));
    EXPECT_EQ (colourOf (notes, juce::TextButton::buttonOnColourId), juce::Colour (0xff5a1420u));
    EXPECT_EQ (colourOf (notes, juce::TextButton::textColourOnId), juce::Colour (0xffff8a98u));
    // A property that was not set reads as a void var, whose text is empty, so a button without
    // its icon fails as a plain mismatch.
    EXPECT_EQ (notes->getProperties()["solmeaBtnIcon"].toString(), "notes");
    EXPECT_EQ (mc.componentFor (Control::undoButton)->getProperties()["solmeaBtnIcon"].toString(), "undo");
    EXPECT_EQ (mc.componentFor (Control::redoButton)->getProperties()["solmeaBtnIcon"].toString(), "redo");
    EXPECT_EQ (colourOf (mc.componentFor (Control::librariesButton), juce::TextButton::buttonColourId), juce::Colour (0xff262630u));
    EXPECT_EQ (colourOf (mc.componentFor (Control::padButton), juce::TextButton::buttonOnColourId), juce::Colour (0xffc4112eu));
    EXPECT_EQ (colourOf (mc.componentFor (Control::midiMapButton), juce::TextButton::buttonOnColourId), juce::Colour (0xff2c171du));

    // The children in the order they were added (later ones lie above).
    const Control order[] = { Control::macroSlider0, Control::liveButton, Control::undoButton, Control::redoButton,
                              Control::notesButton, Control::liveCamButton, Control::audioMidiButton,
                              Control::librariesButton, Control::pluginsButton, Control::padButton, Control::saveButton,
                              Control::scenesButton, Control::stageButton, Control::midiMapButton, Control::clearMapButton,
                              Control::statusLabel, Control::slotLabel0, Control::slotChooser0, Control::slotButton0,
                              Control::slotButton3, Control::masterLabel, Control::masterSlider, Control::editorTitle,
                              Control::editorViewport, Control::undockButton, Control::closeEditorButton };
    // getIndexOfChildComponent gives -1 for something that is not a child. Starting at -1 with a
    // strict comparison therefore makes a missing first control fail, while index 0 passes.
    int previous = -1;

    for (auto control : order)
    {
        const int index = mc.getIndexOfChildComponent (mc.componentFor (control));
        // The comparison asks for rising indexes, not adjacent ones, so other children may lie
        // between two listed controls. After a failure the walk goes on from the failing index: 5,
        // 3, 4 reports the 3 but accepts the 4.
        EXPECT_GT (index, previous) << belvarion::mainlayout::nameOf (control);
        previous = index;
    }

    // This button is found by its caption and is not in the order array, so its place is pinned by
    // its neighbours: above the save button and below the scenes button.
    EXPECT_LT (mc.getIndexOfChildComponent (ombrast), mc.getIndexOfChildComponent (mc.componentFor (Control::scenesButton)));
    EXPECT_GT (mc.getIndexOfChildComponent (ombrast), mc.getIndexOfChildComponent (mc.componentFor (Control::saveButton)));

    // The brand picture and the status label.
    EXPECT_TRUE (mc.getLogoImage().isValid());
    EXPECT_GT (mc.getLogoImage().getWidth(), 100);
    EXPECT_TRUE (mc.getStatusLabel().isVisible());
    EXPECT_EQ (mc.getStatusLabel().findColour (juce::Label::textColourId), juce::Colours::white.withAlpha (0.86f));
}

// Nothing here presses the save button. Its text and colour must already reflect the state of the
// map files when start() returns, so the files are arranged before the rig is built.
TEST (MainComponentHeader, SaveButtonTellsWhenTheMidiMapsCannotBeWritten)
{
    struct Case { bool damaged; const char* text; juce::uint32 colour; };

    for (const auto& c : { Case { false, "✓ Salvo", 0xff5fd08a }, Case { true, "⚠ FALHOU", 0xffff5a6e } })
    {
        const auto folder = belvarionSettingsFile().getParentDirectory();
        folder.createDirectory();
        const auto ccMap = folder.getChildFile ("midi-cc-map.xml");
        // deleteRecursively removes a plain file as well as a folder with its contents, so
        // whatever an earlier run left at this path is gone before the case sets up its own state.
        ccMap.deleteRecursively();

        // A folder where the map file should be: the pair cannot be inspected, so nothing will be written.
        if (c.damaged)
            ASSERT_TRUE (ccMap.createDirectory());

        {
            // The rig lives in its own block so that the main component is destroyed before the
            // blocking folder is removed below.
            MainComponentRig rig;
            auto& mc = rig.start();
            auto* save = mc.componentFor (Control::saveButton);
            auto* button = dynamic_cast<juce::Button*> (save);
            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getButtonText(), utf8 (c.text));
            EXPECT_EQ (save->findColour (juce::TextButton::textColourOffId), juce::Colour (c.colour)) << c.text;
            // The background is fully transparent (alpha 00) in both cases, so the outcome is told
            // by the caption and the text colour alone.
            EXPECT_EQ (save->findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000u));
            // Ties what the button shows to the store's own flag, so a right caption with a wrong
            // internal state would still fail.
            EXPECT_EQ (mc.getMidiSide().store().pairSaveFailed, c.damaged);
        }

        ccMap.deleteRecursively();
    }
}

TEST (MainComponentHeader, ADriverErrorBecomesTheStatusLabelsTooltip)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    // The tooltip has to start empty. Otherwise the wait below would end at once and would not
    // show that the error had arrived.
    EXPECT_TRUE (tooltipOf (mc.getStatusLabel()).isEmpty());

    mc.audioDeviceError ("placa sumiu");
    // The message loop runs for up to 5000 ms until the tooltip has text, so the test does not
    // depend on the error being shown within the call itself.
    ASSERT_TRUE (pumpUntil ([&] { return tooltipOf (mc.getStatusLabel()).isNotEmpty(); }, 5000));
    EXPECT_EQ (tooltipOf (mc.getStatusLabel()), utf8 ("placa sumiu / Abra Áudio para reabrir a interface."));
}

TEST (MainComponentHeader, ProgramDisplayTestChannelComesFromTheEnvironment)
{
    // The channel is the number the text is read as. Surrounding spaces do not matter, so " 7 "
    // gives 7, and text that is not a number, such as "nove", gives 0.
    struct Case { const char* value; int channel; };

    for (const auto& c : { Case { "", 0 }, Case { "9", 9 }, Case { " 7 ", 7 }, Case { "nove", 0 } })
    {
        // The variable is set before the rig exists, and each value gets a new rig, so no main
        // component carries over a channel read for the previous value.
        setEnv ("BELVARION_QA_OLED_CHANNEL", c.value);
        MainComponentRig rig;
        EXPECT_EQ (rig.start().getQaOledChannel(), c.channel) << "\"" << c.value << "\"";
    }

    // The environment belongs to the whole process, so without this reset later tests would start
    // with "nove" still set.
    setEnv ("BELVARION_QA_OLED_CHANNEL", {});
}

//==============================================================================
TEST (MainComponentLayout, ThePassIsAppliedToTheChildrenInEveryForm)
{
    MainComponentRig rig;
    auto& mc = rig.start();

    // rail and shell are separate expectations: rail is the layout's desktopRail, shell the
    // property put on the main component. 983x720 has the shell without the rail.
    struct Case { int w, h; bool rail, shell; const char* live; const char* audio; };
    // Width and height both count. At height 720, width 1280 has the rail and 983 does not;
    // 1200x560 has no shell although it is wider than 983. The last size brings the rail back on
    // the same component, so its styling must return after being removed.
    const Case cases[] = {
        { 1280, 720, true, true, "Mesa", "Áudio e MIDI" },
        { 983, 720, false, true, "Live", "Áudio" },
        { 800, 700, false, false, "Live", "Áudio" },
        { 1200, 560, false, false, "Live", "Áudio" },
        { 1440, 900, true, true, "Mesa", "Áudio e MIDI" },
    };

    for (const auto& c : cases)
    {
        // JUCE calls resized() from within setSize when the size changes, so the layout read next
        // belongs to this case without running the message loop.
        mc.setSize (c.w, c.h);
        const auto& l = mc.getLayout();
        const auto what = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (l.desktopRail, c.rail) << what;
        EXPECT_EQ ((bool) mc.getProperties()["solmeaDesktopShell"], c.shell) << what;

        for (int i = 0; i < belvarion::mainlayout::numControls; ++i)
        {
            const auto control = (Control) i;
            auto* component = mc.componentFor (control);

            if (component == nullptr)
                continue;

            // A control for which the pass sets no bounds is left out of this comparison.
            if (auto bounds = l[control].bounds)
                EXPECT_EQ (component->getBounds(), *bounds) << what << " " << belvarion::mainlayout::nameOf (control);

            // The condition asks whether the pass decided on visibility, not what it decided. A
            // stored false still enters the check and requires the component to be hidden.
            if (auto visible = l[control].visible)
                EXPECT_EQ (component->isVisible(), *visible) << what << " " << belvarion::mainlayout::nameOf (control);
        }

        // The captions go with the rail and not with the shell: 983x720 has the shell but still
        // shows the short "Live" and "Áudio".
        EXPECT_EQ (dynamic_cast<juce::Button*> (mc.componentFor (Control::liveButton))->getButtonText(), utf8 (c.live)) << what;
        EXPECT_EQ (dynamic_cast<juce::Button*> (mc.componentFor (Control::audioMidiButton))->getButtonText(), utf8 (c.audio)) << what;

        // The rail's styling is on exactly while the rail is shown; the studio button keeps the rail's name.
        for (auto control : belvarion::mainlayout::railButtons)
        {
            const auto& props = mc.componentFor (control)->getProperties();
            const bool railed = props.contains ("solmeaSkin");
            // The clear-map button belongs to railButtons but must stay unstyled even with the
            // rail shown, so at 1280x720 it expects false where the others expect true.
            EXPECT_EQ (railed, c.rail && control != Control::clearMapButton) << what << " " << belvarion::mainlayout::nameOf (control);

            if (c.rail && railed)
            {
                EXPECT_EQ (props["solmeaSkin"].toString(), "rail");
                EXPECT_DOUBLE_EQ ((double) props["solmeaU"], 0.7);
                EXPECT_TRUE ((bool) props["solmeaActiveFromToggle"]);
            }
        }

        EXPECT_EQ (mc.componentFor (Control::audioMidiButton)->getProperties()["solmeaIcon"].toString(),
                   c.rail ? "navSpeaker" : "") << what;
        EXPECT_EQ (dynamic_cast<juce::Button*> (mc.componentFor (Control::liveCamButton))->getButtonText(), "SolmeaCam") << what;

        // The note monitor's "NORD STAGE 4" chip follows the form both ways.
        EXPECT_EQ (mc.getPerformanceDock().mostrarBotaoNord, ! c.rail) << what;

        // A second pass changes nothing.
        std::vector<juce::Rectangle<int>> before;

        // Takes the children by position, so those without a Control are compared too.
        for (auto* child : mc.getChildren())
            before.push_back (child->getBounds());

        // Called directly because setSize with an unchanged size would not lay anything out again.
        mc.resized();

        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ (mc.getChildComponent ((int) i)->getBounds(), before[i]) << what;
    }
}

TEST (MainComponentLayout, WhileMappingEveryControlOfTheHeaderStandsApartAtEverySize)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    // JUCE takes a non-null createInstance as the sign of a standalone application. The function
    // creates none, and it is set before the rig and the window are built.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    MainComponentRig rig;
    auto& mc = rig.start();
    // Declared after the rig, so it is destroyed first and the window goes while the main
    // component still exists.
    MainComponentOnScreen screen (mc, 1280, 720);
    ASSERT_TRUE (pumpUntil ([&] { return mc.isDockedEditorLayerEngine() && mc.getDockedEditor() != nullptr; }, 5000))
        << "the console is docked, so the compact header holds Cenas too";
    mc.startMidiLearn();
    ASSERT_TRUE (mc.isMidiLearnActive());

    // The main window's content at its three screen sizes (the compact one at the smallest window), and the
    // desktop shell between them.
    for (auto [w, h] : { std::pair { 1280, 720 }, { 1280, 690 }, { 960, 570 }, { 950, 700 }, { 800, 700 } })
    {
        mc.setSize (w, h);
        const auto what = juce::String (w) + "x" + juce::String (h);
        // Hidden controls are left out, since their stale bounds may overlap without anyone seeing
        // it.
        std::vector<juce::Component*> shown;

        for (auto c : { Control::scenesButton, Control::performanceButton, Control::clearMapButton, Control::midiMapButton,
                        Control::deviceInfoBar, Control::midiLearnPanel })
            if (auto* component = mc.componentFor (c); component != nullptr && component->isVisible())
                shown.push_back (component);

        // The casts give the list one element type, as the two getters return different classes.
        // Neither is reached through a Control here.
        for (juce::Component* c : { (juce::Component*) &mc.getMappingPageButton(), (juce::Component*) &mc.getStageSafetyDock() })
            if (c->isVisible())
                shown.push_back (c);

        // A hidden control drops out of shown and can no longer overlap anything. These two checks
        // keep the test from passing because the mapping button or the session button has
        // vanished.
        EXPECT_TRUE (mc.getMappingPageButton().isVisible()) << what;
        EXPECT_TRUE (mc.componentFor (Control::performanceButton)->isVisible()) << what;

        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_TRUE (mc.getLocalBounds().contains (shown[i]->getBounds())) << what << " " << shown[i]->getComponentID();

            // Starting at i + 1 compares each pair once and no control with itself; four shown
            // controls make six pairs. Edges that just touch do not intersect, so one control may
            // start exactly where another ends.
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                    << what << ": " << shown[i]->getName() << shown[i]->getComponentID() << " " << shown[i]->getBounds().toString()
                    << " lies on " << shown[j]->getName() << shown[j]->getComponentID() << " " << shown[j]->getBounds().toString();
        }
    }

    mc.finishMidiLearn (false);
}

TEST (MainComponentLayout, FromTheFirstPassNoControlMovesOrGoesWhenSlotZerosConsoleDocks)
{
    // Slot 0's console docks a message-loop turn or two after construction, once the window shows: the rail, the
    // compact header of two rows (the smallest window) and of one, the desktop shell without the rail; and a start in
    // safe mode, whose stand-in engine is asked to dock while the chain is restored.
    struct Case { int w, h; bool safeMode; };
    const Case cases[] = { { 1280, 690, false }, { 960, 570, false }, { 800, 700, false }, { 950, 700, false },
                           { 960, 570, true } };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.w) + "x" + juce::String (c.h) + (c.safeMode ? " in safe mode" : "");
        // Each case needs a new main component, because what is tested is the docking that follows
        // construction.
        MainComponentRig rig;
        auto& mc = rig.start (c.safeMode);
        mc.setSize (c.w, c.h);

        struct Shown { juce::String name; juce::Component* component; juce::Rectangle<int> bounds; };
        // The bounds are copied here, before the message loop is run below, so they describe the
        // first pass and not the state after docking. The component pointers stay valid while this
        // case's rig lives.
        std::vector<Shown> shown { { "the stage-safety dock", &mc.getStageSafetyDock(), mc.getStageSafetyDock().getBounds() } };

        for (int i = 0; i < belvarion::mainlayout::numControls; ++i)
            if (auto* component = mc.componentFor ((Control) i); component != nullptr && component->isVisible())
                shown.push_back ({ belvarion::mainlayout::nameOf ((Control) i), component, component->getBounds() });

        // The ASSERT matters: if the console never docked, the comparisons below would hold
        // without having tested anything.
        ASSERT_TRUE (pumpUntil ([&] { return mc.getConsole() != nullptr; }, waitBoundMs)) << what;

        // Covers what was visible before docking. A control that first appears along with the
        // console is not in the list and does not count as a failure.
        for (const auto& [name, component, bounds] : shown)
        {
            EXPECT_TRUE (component->isVisible()) << what << ": " << name << " went";
            EXPECT_EQ (component->getBounds(), bounds) << what << ": " << name << " moved";
        }
    }
}

TEST (MainComponentLayout, AudioReadinessFollowsTheDevice)
{
    {
        MainComponentRig rig;
        auto& mc = rig.start();
        EXPECT_TRUE (mc.audioReadyForPlaying()) << "the fake device is open and running";
    }

    {
        // An empty list of device specs takes the place of the rig's default, which the block
        // above relies on for its running fake device. That block's rig is already destroyed here.
        MainComponentRig rig (std::vector<FakeDeviceSpec> {});
        auto& mc = rig.start();
        EXPECT_FALSE (mc.audioReadyForPlaying()) << "no device at all";
    }
}
