#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Guarded editor operations of the safe preview: every step that runs plug-in code catches what the plug-in throws
    and turns it into a failed result, so that one bad editor never takes the page down. Message thread only. */
namespace BelvarionPluginPreview
{

/** Enables every bus, prepares the processor, puts its editor (or the framework's generic one) into the window as
    owned content and centres the window. On an exception everything made so far is detached and deleted, and the
    failure carries the exception's text (with " / Encerramento: " and the clean-up's text when that threw too). */
juce::Result prepareAndAttachEditor (juce::DocumentWindow& window, juce::AudioProcessor& processor, double sampleRate,
                                     int blockSize);

/** Shows the window modally and brings it to the front; fails when the window vanished meanwhile
    ("A janela do plugin foi fechada durante a abertura.") or when something threw. */
juce::Result showEditorSafely (juce::DocumentWindow& window);

/** Leaves the modal state, hides the window, detaches the editor from the processor and deletes it; each step is
    guarded and every caught text is collected, separated by " / ". */
juce::Result hideAndClearEditorSafely (juce::DocumentWindow& window, juce::AudioProcessor* processor);

/** Detaches the window's editor from the processor when it is the active one, then deletes it; may throw. */
void clearEditor (juce::DocumentWindow& window, juce::AudioProcessor* processor);

/** The text of the exception being handled: a standard exception's trimmed message ("Erro interno do plugin." when
    empty), "Erro interno do plugin sem detalhes." for anything else. Only inside a catch handler. */
juce::String currentExceptionMessage();

/** The preview's window: its own title bar with a close button only, resizable with a corner resizer between
    360 × 260 and 1800 × 1200 until the editor decides. The close button posts the owner's callback instead of
    closing, so the window is never deleted inside its own button handling. */
class PluginPreviewWindow : public juce::DocumentWindow
{
public:
    PluginPreviewWindow (const juce::String& title, std::function<void()> closeCallback);
    void closeButtonPressed() override;

    std::function<void()> closeCallback;
};

} // namespace BelvarionPluginPreview
