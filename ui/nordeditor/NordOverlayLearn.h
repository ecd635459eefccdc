#pragma once

// MIDI learn from the Nord overlay: a clicked panel control becomes a learn target of the application's learn host
// (its panel parameter for a continuous control, else a Nord panel action), and the overlay mirrors the host's learn
// mode on its "Mapear MIDI" button and the canvas's status line. The host owns learning; the overlay only asks and
// polls. Message thread only.

#include "midi/BelvarionMidiLearnTarget.h"
#include "ui/nordeditor/NordOverlayControls.h"
#include "model/PanelMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace belvarion::nord
{

/** The learn host's action kind for Nord panel actions. */
constexpr int nordPanelLearnActionKind = 11;

/** The learn target of a clicked control: stepped dials step up on a normal click and down on an alternate one; an
    alternate click on a control with a SHIFT function learns that function; continuous kinds their value; any other
    control its press. None for a control without a panel code. */
std::optional<panelmap::Target> panelLearnTarget (faithful::Id id, bool alternate);

/** Arms learning for a clicked control and shows it on the canvas ("mexa no controle físico · " and its name).
    False, changing nothing, without a host, for an unlisted control, a continuous control without a panel parameter,
    or when the host refuses. */
template <typename Processor, typename Canvas>
bool armPanelMidiLearn (BelvarionMidiLearnTarget::Host* host, Processor& engine, Canvas& canvas, faithful::Id id,
                        bool alternate, juce::uint32& lastLearnSerial)
{
    const auto target = panelLearnTarget (id, alternate);

    if (host == nullptr || ! target.has_value() || target->code == 0)
        return false;

    const auto name = panelmap::displayName (*target);
    const auto label = "Nord " + name;
    bool armed = false;

    if (target->mode == panelmap::continuous)
    {
        for (auto* parameter : engine.nordPanelParameters)
            if (parameter != nullptr && parameter->getCode() == target->code)
            {
                armed = host->armMidiLearnParameterTarget (engine, parameter->getParameterIndex(), label);
                break;
            }
    }
    else
    {
        armed = host->armMidiLearnActionTarget (nordPanelLearnActionKind,
                                                panelmap::encodeActionArg (target->code, target->mode), label);
    }

    if (! armed)
        return false;

    lastLearnSerial = host->getMidiLearnMappedSerial();
    canvas.learnTargetId = id;
    canvas.learnText = juce::String::fromUTF8 ("mexa no controle f\xc3\xadsico \xc2\xb7 ") + name;
    canvas.learnConfirmed = false;
    canvas.learnShownAt = juce::Time::getMillisecondCounterHiRes();
    canvas.repaint();
    return true;
}

/** Mirrors the host's learn mode (button text "Concluir mapa" while learning, its LED, the canvas's learn flag) and
    shows a completed mapping ("✓ " and the host's text) when the host's mapped serial moves. `raiseWhileLearning`
    runs on every poll while learning (Full Nord keeps the overlay in front). */
template <typename Canvas>
void syncPanelMidiLearn (BelvarionMidiLearnTarget::Host* host, Canvas& canvas, juce::TextButton& learnButton,
                         juce::uint32& lastLearnSerial, const std::function<void()>& raiseWhileLearning = {})
{
    const bool learning = host != nullptr && host->isMidiLearnModeActive();

    if (host == nullptr && ! canvas.learnMode)
        return;

    if (learning != canvas.learnMode)
    {
        canvas.learnMode = learning;
        canvas.learnTargetId = 0;
        canvas.learnText = {};
        canvas.repaint();
        learnButton.setButtonText (learning ? "Concluir mapa" : "Mapear MIDI");
        setLedButtonActive (learnButton, learning, true);

        if (! learning)
            return;

        lastLearnSerial = host->getMidiLearnMappedSerial();
    }
    else if (! learning)
    {
        return;
    }

    if (raiseWhileLearning)
        raiseWhileLearning();

    const auto serial = host->getMidiLearnMappedSerial();

    if (serial == lastLearnSerial)
        return;

    lastLearnSerial = serial;
    canvas.learnText = juce::String::fromUTF8 ("\xe2\x9c\x93 ") + host->getMidiLearnMappedText();
    canvas.learnConfirmed = true;
    canvas.learnShownAt = juce::Time::getMillisecondCounterHiRes();
    canvas.repaint();
}

} // namespace belvarion::nord
