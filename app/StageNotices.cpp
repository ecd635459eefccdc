#include "app/StageNotices.h"

namespace belvarion::stagenotice
{

juce::String safetyActionNotice (SafetyAction action, bool sustainReleased)
{
    juce::String text;

    switch (action)
    {
        case SafetyAction::panic:           text = juce::String::fromUTF8 ("PANIC: notas, pads e efeitos cortados"); break;
        case SafetyAction::panicKeepingPad: text = juce::String::fromUTF8 ("PANIC: notas, Pad contínuo e efeitos cortados"); break;
        case SafetyAction::releaseNotes:    text = juce::String::fromUTF8 ("Notas soltas; Pad e efeitos seguem tocando"); break;
    }

    if (sustainReleased)
        text << juce::String::fromUTF8 (" • sustain preso solto");

    return text;
}

} // namespace belvarion::stagenotice
