/*
 * Runs the panel of twelve pad tones: it places the controls, turns mouse and computer-key presses
 * into tone choices, and keeps the display in step with the processor. Presses meet in
 * handleUserSelection, which applies the tone's trigger mode and calls select; select stores the
 * key in the processor and wakes its loader. Changes made elsewhere come in through refreshState
 * or tomRecusado. A tone of -1 means none, and the processor pointer may be null. After a change
 * to the current tone, the press flash or the visibility, applyTimerRule must run to choose the
 * timer's rate.
 */
#include "ui/padpanel/PadPanel.h"

#include "midi/BelvarionMidiLearnTarget.h"
#include "pads/PadProcessor.h"
#include "ui/look/RoroVazuRozUder.h"

#include <cmath>

namespace
{
    const char* const padPanelToneNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Finds the first parameter with this ID, or null. Parameters that carry no ID are passed
    // over.
    juce::AudioProcessorParameter* padPanelParameterWithId (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                if (withId->paramID == id)
                    return p;

        return nullptr;
    }
}

//==============================================================================
PadPanel::PadPanel (PadProcessor* p) : processor (p)
{
    for (auto* knob : { &volumeKnob, &cutoffKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setWantsKeyboardFocus (false);
        addAndMakeVisible (*knob);
    }

    volumeKnob.setRange (0.0, 1.5, 0.01);
    volumeKnob.setDoubleClickReturnValue (true, 0.9);
    cutoffKnob.setRange (0.0, 1.0, 0.001);
    cutoffKnob.setDoubleClickReturnValue (true, 1.0);

    for (auto* label : { &volumeLabel, &cutoffLabel })
    {
        label->setFont (juce::Font (9.0f, juce::Font::bold));
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffa3a1adu));
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    stopButton.setButtonText ("Parar");
    stopButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff8f0c21u));
    stopButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    stopButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);

    editButton.setButtonText ("Editar");
    editButton.setClickingTogglesState (true);
    editButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff25252fu));
    editButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xfff59e0bu));
    editButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffce80u));
    editButton.setTooltip ("Configurar cada tom: aprender MIDI, modo de disparo e tecla do computador");

    closeButton.setButtonText (juce::String::fromUTF8 ("×"));
    closeButton.setComponentID ("timbrePickerClose");
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2b37u));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    closeHitArea.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeHitArea.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);

    // Added first so that it lies behind the visible close button; both close the panel.
    addAndMakeVisible (closeHitArea);
    addAndMakeVisible (stopButton);
    addAndMakeVisible (editButton);
    addAndMakeVisible (closeButton);

    double volume = 0.9, cutoff = 1.0;

    if (processor != nullptr)
    {
        // The host parameter is preferred, and the raw gain serves when there is none.
        volume = processor->volumeParam != nullptr ? (double) processor->volumeParam->get() : (double) processor->gain.load();
        cutoff = processor->cutoffParam != nullptr ? (double) processor->cutoffParam->get() : 1.0;

        if (auto* v = padPanelParameterWithId (*processor, "padVolume"))
            BelvarionMidiLearnTarget::tag (volumeKnob, *processor, *v, {}, -1, 0);

        if (auto* c = padPanelParameterWithId (*processor, "padCutoff"))
            BelvarionMidiLearnTarget::tag (cutoffKnob, *processor, *c, {}, -1, 0);
    }

    // Set silently and before the callbacks are attached, so opening the panel writes nothing to
    // the processor or the host.
    volumeKnob.setValue (volume, juce::dontSendNotification);
    cutoffKnob.setValue (cutoff, juce::dontSendNotification);
    refreshLabels();

    volumeKnob.onValueChange = [this]
    {
        if (processor != nullptr)
        {
            // The gain is stored directly as well as through the parameter, so the knob also works
            // where no parameter exists.
            const auto v = (float) juce::jlimit (0.0, 1.5, volumeKnob.getValue());
            processor->gain.exchange (v);

            if (auto* param = processor->volumeParam)
                param->setValueNotifyingHost (param->convertTo0to1 (v));
        }

        refreshLabels();
    };

    cutoffKnob.onValueChange = [this]
    {
        if (processor != nullptr)
            if (auto* param = processor->cutoffParam)
                param->setValueNotifyingHost (param->convertTo0to1 ((float) juce::jlimit (0.0, 1.0, cutoffKnob.getValue())));

        refreshLabels();
    };

    stopButton.onClick = [this]
    {
        // In learn mode the button picks "stop" as the learning target, passed as -1, and the
        // sound is left alone.
        if (midiLearnMode && onLearnTone)
            onLearnTone (-1);
        else
            select (-1);
    };

    editButton.onClick = [this]
    {
        // The button has already toggled itself when onClick runs, so learn mode has to switch it
        // back.
        if (midiLearnMode)
        {
            editButton.setToggleState (false, juce::dontSendNotification);
            return;
        }

        editMode = editButton.getToggleState();
        editButton.setButtonText (editMode ? "Pronto" : "Editar");

        // Leaving edit mode abandons a key assignment still waiting for its key.
        if (! editMode)
            toneAwaitingKey = -1;

        atualizarFocoDeTeclado();
        repaint();
    };

    closeButton.onClick = [this] { if (onClose) onClose(); };
    closeHitArea.onClick = [this] { if (onClose) onClose(); };

    currentTone = processor != nullptr ? processor->selectedKey.load() : -1;
    stopButton.setEnabled (currentTone >= 0 || midiLearnMode);
    // Kept last because it triggers resized(), which places the children set up above.
    setSize (640, 470);
}

PadPanel::~PadPanel()
{
    stopTimer();
}

//==============================================================================
juce::String PadPanel::noteName (int tone)
{
    return padPanelToneNames[juce::jlimit (0, 11, tone)];
}

// The assigned computer key in brackets, or an empty text when the tone has none (code 0).
juce::String PadPanel::textoDaTeclaDoComputador (int tone) const
{
    if (processor == nullptr)
        return {};

    const auto code = processor->tomSettings[(size_t) juce::jlimit (0, 11, tone)].teclaPc;
    return code != 0 ? "[" + juce::KeyPress (code).getTextDescription() + "]" : juce::String();
}

juce::String PadPanel::volumeText (double value)
{
    return "VOLUME  " + juce::String (juce::roundToInt (value * 100.0)) + "%";
}

juce::String PadPanel::cutoffText (double value)
{
    // The top of the travel reads as open. Below it the scale is exponential: 0 gives 120 Hz, and
    // 0.5 gives 120 × √160, about 1518, shown as "1.5 kHz".
    if (value >= 0.999)
        return "CORTE  aberto";

    const double hz = 120.0 * std::pow (160.0, value);

    if (hz >= 1000.0)
        return "CORTE  " + juce::String (hz / 1000.0, 1) + " kHz";

    return "CORTE  " + juce::String (juce::roundToInt (hz)) + " Hz";
}

// Of the modes, handleUserSelection treats 1 and 2 as always selecting, 2 also ends on release,
// and the others toggle. Without a processor the answer is 0.
int PadPanel::triggerModeOf (int tone) const
{
    return processor != nullptr ? (int) processor->tomSettings[(size_t) juce::jlimit (0, 11, tone)].disparo : 0;
}

bool PadPanel::pressFlashPending() const
{
    return pressedTone >= 0;
}

// Records the tone on display and where it came from. The previous pair is saved only on a real
// change, so showing the same tone twice does not overwrite what tomRecusado needs to go back.
void PadPanel::showTone (int tone, int origin)
{
    if (tone != currentTone)
    {
        previousTone = currentTone;
        previousOrigin = toneOrigin;
    }

    currentTone = tone;
    toneOrigin = origin;
}

// The processor's answer concerns its own selected key, so it counts only while that key is the
// one on display.
bool PadPanel::currentToneUnavailable() const
{
    return processor != nullptr && currentTone >= 0 && processor->selectedKey.load() == std::min (currentTone, 11)
           && processor->isSelectedKeyUnavailable();
}

juce::String PadPanel::textoDoEstado() const
{
    if (currentTone < 0)
        return {};

    if (currentToneUnavailable())
        return juce::String::fromUTF8 ("NÃO TOCA");

    return juce::String::fromUTF8 (toneOrigin == originOutside ? "● TOCANDO • MIDI" : "● TOCANDO");
}

//==============================================================================
void PadPanel::select (int tone)
{
    // The display changes first and does not wait for the loader. A refused tone is taken back
    // later by tomRecusado.
    showTone (tone, tone >= 0 ? originPanel : originNone);

    if (processor != nullptr)
    {
        const int k = std::min (tone, 11);
        processor->selectedKey.exchange (tone >= 0 ? k : -1);

        // Stopping leaves lastKey as it was, so it still names the last tone chosen.
        if (tone >= 0)
            processor->lastKey.exchange (k);

        // Signalled after both keys are stored, so the loader does not wake to the old choice.
        processor->loaderWakeEvent.signal();
    }

    stopButton.setEnabled (tone >= 0 || midiLearnMode);
    applyTimerRule();
    repaint();
}

// The common path for a pressed tile or computer key. In learn mode the tone goes to onLearnTone
// and nothing sounds.
void PadPanel::handleUserSelection (int tone)
{
    if (midiLearnMode && onLearnTone)
    {
        onLearnTone (tone);
        return;
    }

    if (tone < 0)
    {
        select (-1);
        return;
    }

    if (processor != nullptr)
    {
        // Modes 1 and 2 select the tone even if it is already current. In the toggle modes,
        // pressing tone 4 while it plays stops it.
        const int mode = triggerModeOf (std::min (tone, 11));

        if (mode == 1 || mode == 2)
        {
            select (tone);
            return;
        }
    }

    select (tone == currentTone ? -1 : tone);
}

// Takes over whatever the processor now holds. A tone that differs from the displayed one was not
// chosen here, so it is marked as coming from outside.
void PadPanel::refreshState()
{
    const int now = processor != nullptr ? processor->selectedKey.load() : -1;

    if (now != currentTone)
        showTone (now, now >= 0 ? originOutside : originNone);

    stopButton.setEnabled (currentTone >= 0 || midiLearnMode);

    if (processor != nullptr)
        refreshKnobsFromProcessor();

    atualizarFocoDeTeclado();
    applyTimerRule();
    repaint();
}

// Goes back to the key the processor really holds after a choice was turned down. If tone 3 was
// playing from a computer key and 7 is refused, 3 returns with its computer-key origin; any other
// tone counts as coming from outside.
void PadPanel::tomRecusado()
{
    const int now = processor != nullptr ? processor->selectedKey.load() : -1;

    if (now != currentTone)
        showTone (now, now < 0 ? originNone : (now == previousTone ? previousOrigin : originOutside));

    stopButton.setEnabled (currentTone >= 0 || midiLearnMode);
    applyTimerRule();
    repaint();
}

void PadPanel::refreshFromProcessor()
{
    if (processor != nullptr)
        refreshKnobsFromProcessor();
}

// Needs a processor; callers check. The silent updates keep a value just read from being sent back
// to the host.
void PadPanel::refreshKnobsFromProcessor()
{
    volumeKnob.setValue (processor->volumeParam != nullptr ? (double) processor->volumeParam->get() : (double) processor->gain.load(),
                         juce::dontSendNotification);
    cutoffKnob.setValue (processor->cutoffParam != nullptr ? (double) processor->cutoffParam->get() : 1.0, juce::dontSendNotification);
    refreshLabels();
}

void PadPanel::refreshLabels()
{
    volumeLabel.setText (volumeText (volumeKnob.getValue()), juce::dontSendNotification);
    cutoffLabel.setText (cutoffText (cutoffKnob.getValue()), juce::dontSendNotification);
}

void PadPanel::setMidiLearnMode (bool on)
{
    midiLearnMode = on;

    if (on)
    {
        // Stop can be a learning target, so it is enabled even when nothing plays.
        stopButton.setEnabled (true);

        // Learn and edit modes exclude each other: entering learn mode ends editing, locks its
        // button and drops a pending key assignment.
        if (editMode || editButton.getToggleState())
        {
            editMode = false;
            editButton.setToggleState (false, juce::dontSendNotification);
            editButton.setButtonText ("Editar");
        }

        editButton.setEnabled (false);
        toneAwaitingKey = -1;
    }
    else
    {
        stopButton.setEnabled (currentTone >= 0);
        editButton.setEnabled (true);
    }

    atualizarFocoDeTeclado();
    repaint();
}

void PadPanel::setTeclasMapeadas (const std::array<TeclaMapeada, 12>& tones, TeclaMapeada stop)
{
    teclasMapeadas = tones;
    stopKeyLabel = stop.rotulo;
    stopKeyConnected = stop.tecladoLigado;
    updateStopButtonText();
    repaint();
}

// Without a mapped key the button shows its plain text. A key mapped on a keyboard that is not
// connected gets "(?)" and a tooltip saying so.
void PadPanel::updateStopButtonText()
{
    if (stopKeyLabel.isEmpty())
    {
        stopButton.setButtonText ("Parar");
        stopButton.setTooltip ("Desliga o Pad Continuo");
        return;
    }

    stopButton.setButtonText (juce::String::fromUTF8 ("Parar  •  ") + stopKeyLabel + (stopKeyConnected ? "" : " (?)"));
    stopButton.setTooltip (stopKeyConnected ? "Desliga o Pad Continuo  (tecla " + stopKeyLabel + ")"
                                            : "Tecla " + stopKeyLabel + juce::String::fromUTF8 (" mapeada noutro teclado, que não está ligado agora"));
}

// Asks for keyboard focus only while a key is being assigned or some tone has one, so a panel
// without computer keys does not take typing from the rest of the program. Must run after either
// of these changes.
void PadPanel::atualizarFocoDeTeclado()
{
    bool wants = false;

    if (processor != nullptr)
    {
        wants = toneAwaitingKey >= 0;

        for (const auto& tom : processor->tomSettings)
            wants = wants || tom.teclaPc != 0;
    }

    setWantsKeyboardFocus (wants);

    if (! wants)
    {
        keyHeldTone = -1;
        keyDown = 0;
    }
}

//==============================================================================
int PadPanel::tomEm (juce::Point<float> point) const
{
    for (int i = 0; i < 12; ++i)
    {
        // The right and bottom edges are outside, so touching tiles never both claim a point, and
        // a tile of zero size claims none.
        const auto& r = areasDosTons[(size_t) i];

        if (point.x >= r.getX() && point.y >= r.getY() && point.x < r.getRight() && point.y < r.getBottom())
            return i;
    }

    return -1;
}

// Accepts -1 and other values out of range, so callers can pass an old hover or pressed tone
// unchecked.
void PadPanel::repaintTile (int tone)
{
    if (tone < 0 || tone > 11)
        return;

    const auto& r = areasDosTons[(size_t) tone];

    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    // The margin of 5 pixels also refreshes what is drawn just outside the tile.
    repaint (r.expanded (5.0f).getSmallestIntegerContainer());
}

// Starts the press flash of at least 110 ms. The 50 ms timer ends it at its first tick after that,
// normally the third.
void PadPanel::marcarPressionado (int tone)
{
    pressedTone = tone;
    flashEndMs = juce::Time::getMillisecondCounter() + 110;
    repaintTile (tone);
    applyTimerRule();
}

void PadPanel::atualizarHover (int tone)
{
    if (tone == hoverTone)
        return;

    const int old = hoverTone;
    hoverTone = tone;
    repaintTile (old);
    repaintTile (tone);
}

// Picks the slowest timer that serves: 50 ms during a press flash, 125 ms while a tone is current,
// none when idle or hidden.
void PadPanel::applyTimerRule()
{
    int wanted = 0;

    if (isVisible())
    {
        if (currentTone >= 0)
            wanted = pressFlashPending() ? 50 : 125;
        else
            wanted = pressFlashPending() ? 50 : 0;
    }

    if (wanted == 0)
    {
        stopTimer();
        timerInterval = 0;
        return;
    }

    // Restarted only for a new interval, because startTimer begins the wait again and frequent
    // calls would keep pushing the next tick back.
    if (! isTimerRunning() || timerInterval != wanted)
    {
        startTimer (wanted);
        timerInterval = wanted;
    }
}

void PadPanel::timerCallback()
{
    // The flash ends before applyTimerRule is called below, so the same tick can slow the timer
    // down or stop it.
    if (pressFlashPending() && juce::Time::getMillisecondCounter() >= flashEndMs)
    {
        const int old = pressedTone;
        pressedTone = -1;
        repaintTile (old);
    }

    if (currentTone >= 0 && currentTone <= 11)
        repaintTile (currentTone);

    // The display says whether the current tone sounds: it follows the loader, not only the panel's own changes.
    if (const bool unavailable = currentToneUnavailable(); unavailable != shownUnavailable)
    {
        shownUnavailable = unavailable;
        repaint();
    }

    applyTimerRule();
}

//==============================================================================
void PadPanel::mouseMove (const juce::MouseEvent& e)
{
    atualizarHover (tomEm (e.position));
}

void PadPanel::mouseExit (const juce::MouseEvent&)
{
    const int old = hoverTone;
    hoverTone = -1;
    repaintTile (old);
}

void PadPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);

    // hasKeyboardFocus (true) counts the children too, so focus is not pulled away from a control
    // inside the panel.
    if (getWantsKeyboardFocus() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();

    // A press in the top strip drags the whole panel and never reaches a tile.
    if (e.position.y < (compact ? 48.0f : 58.0f))
    {
        dragging = true;
        dragger.startDraggingComponent (this, e);
        return;
    }

    const int tone = tomEm (e.position);

    if (tone < 0)
        return;

    // A right click opens the tone's menu in any mode, learn mode included.
    if (e.mods.isPopupMenu())
    {
        mostrarMenuDoTom (tone);
        return;
    }

    if (editMode && ! midiLearnMode)
    {
        mostrarMenuDoTom (tone);
        return;
    }

    // In hold mode the tone and the pointer that pressed it are noted before the selection, so
    // that with several touches only that pointer's release ends it.
    if (! editMode && ! midiLearnMode && processor != nullptr && triggerModeOf (tone) == 2)
    {
        mouseHeldTone = tone;
        mouseHeldSource = e.source.getIndex();
    }

    marcarPressionado (tone);
    handleUserSelection (tone);
}

void PadPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag that began in the top strip moves the panel.
    if (! dragging)
        return;

    toFront (false);
    dragger.dragComponent (this, e, nullptr);
}

void PadPanel::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    liberarMouse (e.source.getIndex());
}

void PadPanel::liberarMouse (int sourceIndex)
{
    if (mouseHeldTone < 0)
        return;

    // Another finger or mouse going up does not end the hold.
    if (mouseHeldSource >= 0 && sourceIndex != mouseHeldSource)
        return;

    // If a different tone has become current meanwhile, the release must not stop it.
    if (mouseHeldTone == currentTone)
        select (-1);

    mouseHeldTone = -1;
    mouseHeldSource = -1;
}

void PadPanel::visibilityChanged()
{
    // A hidden panel may not receive the release of a held button or key, so holds, flash, drag
    // and pending key assignment are forgotten here.
    if (! isVisible())
    {
        mouseHeldTone = -1;
        mouseHeldSource = -1;
        keyHeldTone = -1;
        keyDown = 0;
        toneAwaitingKey = -1;
        pressedTone = -1;
        dragging = false;
    }

    const int old = hoverTone;
    hoverTone = -1;
    repaintTile (old);
    applyTimerRule();
}

//==============================================================================
bool PadPanel::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    // While a tone waits for its key, the next key press is taken as the assignment and goes no
    // further. Escape cancels and leaves the old key in place.
    if (toneAwaitingKey >= 0)
    {
        const int tone = toneAwaitingKey;
        toneAwaitingKey = -1;

        if (code != juce::KeyPress::escapeKey && processor != nullptr && tone <= 11 && code != 0)
        {
            // A key serves one tone at most: giving tone 5 the key of tone 2 clears it from tone
            // 2. That is why the search may end at the first match.
            for (int i = 0; i < 12; ++i)
            {
                if (processor->tomSettings[(size_t) i].teclaPc == code)
                {
                    if (i != tone)
                        processor->tomSettings[(size_t) i].teclaPc = 0;

                    break;
                }
            }

            processor->tomSettings[(size_t) tone].teclaPc = code;
        }

        // The waiting tone was cleared above, so focus now depends on the assigned keys alone.
        atualizarFocoDeTeclado();
        repaint();
        return true;
    }

    // Returning false lets the key travel on to other components; the same holds for a key no tone
    // uses.
    if (processor == nullptr || midiLearnMode || code == 0)
        return false;

    int tone = -1;

    for (int i = 0; i < 12 && tone < 0; ++i)
        if (processor->tomSettings[(size_t) i].teclaPc == code)
            tone = i;

    if (tone < 0)
        return false;

    if (code == keyDown)
        return true;   // auto-repeat of the key being held

    // Remembered until the release, so the system's key repeat does not toggle the tone on and
    // off.
    keyDown = code;
    marcarPressionado (tone);

    if (triggerModeOf (tone) == 2)
        keyHeldTone = tone;

    handleUserSelection (tone);
    // Must follow the selection, since select() marks the origin as the panel.
    toneOrigin = originComputerKey;
    return true;
}

// JUCE does not say here which key changed, so the remembered key is polled. In hold mode its
// release stops the tone if it is still current.
bool PadPanel::keyStateChanged (bool)
{
    if (keyDown != 0 && ! juce::KeyPress::isKeyCurrentlyDown (keyDown))
    {
        keyDown = 0;

        if (keyHeldTone >= 0)
        {
            if (keyHeldTone == currentTone)
                select (-1);

            keyHeldTone = -1;
        }
    }

    // The event is only observed, so other components still receive it.
    return false;
}

void PadPanel::endKeyHoldWhenFocusGone()
{
    // Focus on a child still counts, so moving to a knob does not end the hold. Once focus has
    // left the panel the release may not be reported, so the hold ends now.
    if (hasKeyboardFocus (true))
        return;

    const bool wasSet = keyDown != 0 || keyHeldTone >= 0;
    keyDown = 0;

    if (keyHeldTone >= 0)
    {
        if (keyHeldTone == currentTone)
            select (-1);

        keyHeldTone = -1;
    }

    if (wasSet)
        repaint();
}

void PadPanel::focusLost (FocusChangeType)
{
    endKeyHoldWhenFocusGone();
}

void PadPanel::focusOfChildComponentChanged (FocusChangeType)
{
    endKeyHoldWhenFocusGone();
}

//==============================================================================
PadPanel::Layout PadPanel::computeLayout (int width, int height, bool desktopControls)
{
    // Computes the whole arrangement from the size alone and touches no component. The title comes
    // off the top, the knob row off the bottom, and the display and tiles share what is left; each
    // removal is limited to the space remaining, so small sizes shrink parts to nothing rather
    // than below zero.
    Layout l;
    const int W = std::max (0, width), H = std::max (0, height);
    const bool c = W < 470 || H < 360;
    l.compact = c;
    const int P = c ? 8 : 12, M = c ? 12 : 18, V = c ? 10 : 14;
    const int G = c ? 5 : 7;

    auto A = juce::Rectangle<int> (0, 0, W, H).reduced (P);
    A.setSize (std::max (0, A.getWidth()), std::max (0, A.getHeight()));
    // The clickable corner is 44 by 44, and the visible 26 by 22 button is centred in it: 9 pixels
    // at the sides, 11 above and below.
    l.closeHitArea = { A.getRight() - 44, A.getY(), 44, 44 };
    l.closeButton = { A.getRight() - 35, A.getY() + 11, 26, 22 };

    auto I = A.reduced (M, V);
    I.setSize (std::max (0, I.getWidth()), std::max (0, I.getHeight()));
    l.title = I.removeFromTop (std::min (I.getHeight(), c ? 18 : 22));
    I.removeFromTop (std::min (I.getHeight(), c ? 4 : 8));

    const int K = std::min (I.getHeight(), c ? 48 : 54);
    auto knobRow = I.removeFromBottom (K);
    I.removeFromBottom (std::min (I.getHeight(), c ? 8 : 12));
    const int S = (c && ! desktopControls) ? 38 : 44;

    // The label takes the bottom 12 pixels and the knob is centred in the rest. In a 54-pixel row
    // that leaves 42, so a 44-pixel knob overlaps by one pixel at each end.
    auto placeColumn = [K, S] (juce::Rectangle<int> column, juce::Rectangle<int>& knob, juce::Rectangle<int>& label)
    {
        label = column.removeFromBottom (std::min (K, 12));
        knob = { column.getX() + (column.getWidth() - S) / 2, column.getY() + (column.getHeight() - S) / 2, S, S };
    };

    placeColumn (knobRow.removeFromLeft (std::min (knobRow.getWidth(), c ? 68 : 82)), l.volumeKnob, l.volumeLabel);
    placeColumn (knobRow.removeFromLeft (std::min (knobRow.getWidth(), c ? 78 : 92)), l.cutoffKnob, l.cutoffLabel);

    // Reads the row's top and height by reference; taking pieces off its left and right changes
    // neither.
    auto centredButton = [&knobRow] (juce::Rectangle<int> share)
    {
        const int w = std::max (1, share.getWidth());
        return juce::Rectangle<int> (share.getX() + (share.getWidth() - w) / 2, knobRow.getY() + (knobRow.getHeight() - 44) / 2, w, 44);
    };

    const int R = knobRow.getWidth();
    // Holds back 50 pixels, the 6-pixel gap and 44 for the edit button. At the default width of
    // 640 the row has 406 left, so both buttons reach their full 168 and 84.
    const int SW = std::min (std::max (R - 50, 0), c ? 146 : 168);
    l.stopButton = centredButton (knobRow.removeFromRight (SW));
    knobRow.removeFromRight (std::min (knobRow.getWidth(), 6));
    const int EW = std::min (std::max (knobRow.getWidth(), 0), c ? 72 : 84);
    l.editButton = centredButton (knobRow.removeFromRight (EW));

    // Height the display may use. 188 is four rows of 44 plus the 12-pixel gap below the display;
    // the compact gap is 8, so 4 comes back. At 640 by 470 this gives 322 - 21 - 188 = 113, capped
    // at 52.
    int D = I.getHeight() + (c ? 4 : 0) - 3 * G - 188;
    D = std::max (0, std::min (D, c ? 40 : 52));

    // Under 24 pixels the display is left out and its area stays empty, leaving the room to the
    // tiles.
    if (D >= 24)
    {
        l.display = I.removeFromTop (std::min (D, I.getHeight()));
        I.removeFromTop (std::min (I.getHeight(), c ? 8 : 12));
    }

    // Three columns and four rows with gaps between them, in fractions of a pixel so that no
    // remainder is lost. The default size gives tiles of about 188.7 by 59.25.
    const float cw = std::max (0.0f, ((float) I.getWidth() - 2.0f * (float) G) / 3.0f);
    const float rh = std::max (0.0f, ((float) I.getHeight() - 3.0f * (float) G) / 4.0f);

    // Tones run left to right, then down: tone 5 is the third tile of the second row.
    for (int i = 0; i < 12; ++i)
        l.tiles[(size_t) i] = { (float) I.getX() + (float) (i % 3) * (cw + (float) G),
                                (float) I.getY() + (float) (i / 3) * (rh + (float) G), cw, rh };

    return l;
}

void PadPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight(), RoroVazuRozUder::usesDesktopControls (*this));
    // Kept because mouseDown uses it for the height of the drag strip.
    compact = l.compact;
    closeHitArea.setBounds (l.closeHitArea);
    closeButton.setBounds (l.closeButton);
    // Keeps the visible button above the larger transparent one that shares its place.
    closeButton.toFront (false);
    titleArea = l.title;
    displayArea = l.display.toFloat();
    volumeKnob.setBounds (l.volumeKnob);
    volumeLabel.setBounds (l.volumeLabel);
    cutoffKnob.setBounds (l.cutoffKnob);
    cutoffLabel.setBounds (l.cutoffLabel);
    stopButton.setBounds (l.stopButton);
    editButton.setBounds (l.editButton);
    // The same rectangles serve hit testing in tomEm and the partial repaints.
    areasDosTons = l.tiles;
}
