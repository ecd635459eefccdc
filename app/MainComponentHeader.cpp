// The header and navigation controls as construction leaves them: texts, identifiers the look knows, tooltips,
// colours, toggle behaviour, and whether they start shown. Where they stand is the layout's business, what a click
// does belongs to the pages they open.

#include "app/MainComponent.h"
#include "app/Utf8.h"
#include "BelvarionBinaryData.h"
#include "midi/MidiMapStore.h"

namespace
{
    using belvarion::utf8;

    const juce::Colour transparentBlack (0x00000000u);

    /** A header button keeps the keys with the main component when it is clicked. */
    void keepKeysAway (juce::Button& b) { b.setMouseClickGrabsKeyboardFocus (false); }

    void setColours (juce::TextButton& b, std::optional<juce::Colour> button, std::optional<juce::Colour> buttonOn,
                     std::optional<juce::Colour> textOff, std::optional<juce::Colour> textOn)
    {
        if (button)
            b.setColour (juce::TextButton::buttonColourId, *button);

        if (buttonOn)
            b.setColour (juce::TextButton::buttonOnColourId, *buttonOn);

        if (textOff)
            b.setColour (juce::TextButton::textColourOffId, *textOff);

        if (textOn)
            b.setColour (juce::TextButton::textColourOnId, *textOn);
    }

    void setUpEditButton (juce::TextButton& b, const char* text, const char* tooltip, const char* icon)
    {
        b.setButtonText (utf8 (text));
        b.setTooltip (utf8 (tooltip));
        setColours (b, juce::Colour (0xff1c1c23u), {}, juce::Colour (0xfff5f3f4u), {});
        b.getProperties().set ("solmeaBtnIcon", icon);
    }
}

// Construction step 14: the Live button and the three edit buttons of the display row.
void MainComponent::setUpLiveAndEditButtons()
{
    liveButton.setButtonText ("Live");
    liveButton.setComponentID ("navLive");
    liveButton.setTooltip ("Abrir ou fechar o modo Live de cenas");
    liveButton.setClickingTogglesState (true);
    liveButton.setWantsKeyboardFocus (false);
    setColours (liveButton, transparentBlack, juce::Colour (0xff3b6f8eu), juce::Colours::white.withAlpha (0.88f),
                juce::Colours::white);
    keepKeysAway (liveButton);
    addAndMakeVisible (liveButton);

    setUpEditButton (undoButton, "Desfazer", "Desfazer o ultimo ajuste de canal", "undo");
    setUpEditButton (redoButton, "Refazer", "Refazer ajuste de canal", "redo");
    // Nothing to take back or bring back yet: the housekeeping tick enables them as the console's history fills. Were
    // they enabled until its first round, Tab could stop at one just before it is disabled and the keys go to a
    // container that shows no ring.
    undoButton.setEnabled (false);
    redoButton.setEnabled (false);
    setUpEditButton (notesButton, "Notas", "Mostrar as notas tocadas no rodapé (no lugar dos efeitos do canal)", "notes");
    setColours (notesButton, {}, juce::Colour (0xff5a1420u), {}, juce::Colour (0xffff8a98u));
    keepKeysAway (notesButton);

    addChildComponent (undoButton);
    addChildComponent (redoButton);
    addChildComponent (notesButton);
}

// Construction step 16: the header buttons of the studio, the audio page, the libraries, the plug-ins and the pad.
void MainComponent::setUpHeaderNavigation()
{
    liveCamButton.setComponentID ("navLiveCam");
    liveCamButton.setTooltip (utf8 ("SolmeaCam: grave a mesa, sua webcam e o áudio da sessão."));

    audioMidiButton.setButtonText (utf8 ("Áudio / MIDI"));
    audioMidiButton.setComponentID ("headerNav");
    audioMidiButton.setClickingTogglesState (false);

    librariesButton.setComponentID ("navLibraries");
    librariesButton.setTooltip ("Bibliotecas: baixar e gerenciar os timbres");
    setColours (librariesButton, juce::Colour (0xff262630u), {}, juce::Colours::white.withAlpha (0.86f), {});

    pluginsButton.setComponentID ("navPlugins");
    pluginsButton.setTooltip ("Plugins: instrumentos e efeitos instalados no computador");

    padButton.setComponentID ("navPad");
    padButton.setTooltip (utf8 ("Abrir ou fechar o Pad Contínuo"));
    padButton.setClickingTogglesState (true);
    setColours (padButton, {}, juce::Colour (0xffc4112eu), {}, juce::Colours::white);

    for (juce::TextButton* b : { &liveCamButton, static_cast<juce::TextButton*> (&audioMidiButton), &librariesButton, &pluginsButton, &padButton })
    {
        keepKeysAway (*b);
        addAndMakeVisible (*b);
    }
}

// Construction step 18: the save button (which tells when the MIDI maps could not be written), the master-bus
// saturation switch (the layout puts it beside the master), the scenes button and the session page's entry.
void MainComponent::setUpSaveAndScenesButtons()
{
    const bool mapWriteFailed = midiSide != nullptr && midiSide->store().pairSaveFailed;
    falhaNaGravacao = mapWriteFailed;
    savedTextColour = juce::Colour (0xff5fd08au).withAlpha (1.0f);

    saveButton.setComponentID ("navSave");
    setColours (saveButton, transparentBlack, transparentBlack, savedTextColour, {});
    // "✓ Salvo", "⚠ FALHOU" when the maps could not be written, "⚠ Não salvo" when the settings cannot be.
    mostrarEstadoDaGravacao();
    keepKeysAway (saveButton);
    addAndMakeVisible (saveButton);

    ombrastButton.setTooltip ("Saturacao suave no barramento master (Ombrast). Desligado = som igual ao original.");
    ombrastButton.setComponentID ("masterOmbrast");
    ombrastButton.setClickingTogglesState (true);
    ombrastButton.setToggleState (ombrastEnabled, juce::dontSendNotification);
    setColours (ombrastButton, juce::Colour (0xff1c1c24u), juce::Colour (0xff5a1420u), juce::Colour (0xffb7bdc7u),
                juce::Colours::white);
    keepKeysAway (ombrastButton);
    addAndMakeVisible (ombrastButton);

    scenesButton.setButtonText ("Cenas");
    scenesButton.setComponentID ("navScenes");
    scenesButton.setTooltip (utf8 ("Cenas: guarde o som completo de cada música do culto"));
    setColours (scenesButton, juce::Colour (0xffc4112eu), {}, juce::Colours::white, {});
    keepKeysAway (scenesButton);
    addChildComponent (scenesButton);

    // The stage tools' page: emergency piano, stage test, auto patch, backing stems, setlist, session file and the
    // scene history.
    performanceButton.setButtonText (utf8 ("Sessão"));
    performanceButton.setComponentID ("navPerformance");
    performanceButton.setTooltip (utf8 ("Sessão ao vivo: piano seguro, teste de palco, auto patch, playback, setlist, "
                                        "exportar/importar a sessão e desfazer cenas"));
    performanceButton.setClickingTogglesState (false);
    setColours (performanceButton, {}, juce::Colour (0xff5a1420u), {}, juce::Colours::white);
    keepKeysAway (performanceButton);
    addChildComponent (performanceButton);
}

// Construction step 20: Stage and Mais (hidden until a layout shows them), the audio input switch the audio page
// shows, and the MIDI mapping buttons.
void MainComponent::setUpToolButtons()
{
    stageButton.setComponentID ("navStage");
    stageButton.setTooltip ("Stage: o painel do Nord Stage 4 em tela cheia");
    keepKeysAway (stageButton);
    addChildComponent (stageButton);

    moreButton.setComponentID ("navMore");
    moreButton.setTooltip ("Ferramentas e sistema");
    keepKeysAway (moreButton);
    addChildComponent (moreButton);

    audioInputToggle.setButtonText (utf8 ("Entrada de áudio (guitarra/mic)"));

    midiMapButton.setComponentID ("navMidi");
    midiMapButton.setTooltip (utf8 ("Mapear MIDI: ligar um botão ou knob do controlador a um controle do app"));
    midiMapButton.setClickingTogglesState (false);
    setColours (midiMapButton, {}, juce::Colour (0xff2c171du), {}, juce::Colour (0xfff5f5f6u));
    keepKeysAway (midiMapButton);
    addAndMakeVisible (midiMapButton);

    setColours (clearMapButton, juce::Colour (0xff312b22u), {}, juce::Colour (0xffffb648u), {});
    addChildComponent (clearMapButton);
}

// Construction steps 21 and 22: keyboard focus, the brand logo, the status label and the program display's test
// channel.
void MainComponent::setUpStatusAndBrand()
{
    setWantsKeyboardFocus (true);
    logoImage = juce::ImageCache::getFromMemory (BelvarionBinaryData::logo_round_png, BelvarionBinaryData::logo_round_pngSize);

    statusLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.5f, juce::Font::bold));
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.86f));
    addAndMakeVisible (statusLabel);

    qaOledChannel = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_OLED_CHANNEL", {}).trim().getIntValue();
}
