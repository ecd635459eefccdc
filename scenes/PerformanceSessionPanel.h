#pragma once

// The performance and session panel that lives on the pad synthesizer. The main window keeps it hidden with empty
// bounds on every layout pass; what it still does is carry the tap tempo of the MIDI tap action and offer its
// pad-volume slider as a MIDI-learn target. Its tap writes the tempo of the scene on air through the details hook,
// the same way the scenes page stores edited details. Message thread only.

#include "scenes/LiveSceneModel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PadSynthProcessor;

class PerformanceSessionPanel : public juce::Component
{
public:
    explicit PerformanceSessionPanel (PadSynthProcessor& padSynth);

    /** The tapped tempo of a scene (index, the scene with its new tempo); the main window stores and saves it. */
    std::function<void (int, const BelvarionLive::Cena&)> aoSalvarDetalhes;

    /** What the window shows of the session: the scenes, the setlist, the scene on air, the pad and sustain state and
        the global transpose. */
    void atualizar (const BelvarionLive::Cena* cenas, const BelvarionLive::Setlist& setlist, int ativa, bool padLigado,
                    bool sustain, int transposicao);

    /** Tags the pad-volume slider as the MIDI-learn target of the parameter; nothing when either is null. */
    void setPadVolumeMidiLearnTarget (juce::AudioProcessor* processor, juce::AudioProcessorParameter* parameter);

    /** One tap of the tap tempo, now. */
    void triggerTapTempo();
    /** One tap at a given time: 200 to 2000 ms after the previous tap, the scene on air gets 60000 / interval BPM
        (within 30..300) and the details hook hears of it. Every tap becomes the previous one. True when a tempo was
        stored. */
    bool tocar (juce::uint32 nowMs);

    bool temToqueAnterior() const noexcept { return temUltimoToque; }
    juce::uint32 ultimoToque() const noexcept { return ultimoToqueMs; }
    int getAtiva() const noexcept { return ativa; }
    const BelvarionLive::Cena& cena (int index) const { return cenas[(size_t) juce::jlimit (0, BelvarionLive::numCenas - 1, index)]; }
    juce::Slider& padVolumeSlider() noexcept { return padVolume; }

    void resized() override;

private:
    PadSynthProcessor& synth;
    BelvarionLive::Banco cenas {};
    BelvarionLive::Setlist setlist;
    int ativa = -1;
    bool padLigado = false;
    bool sustain = false;
    int transposicao = 0;
    juce::uint32 ultimoToqueMs = 0;
    bool temUltimoToque = false;
    juce::Slider padVolume;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceSessionPanel)
};
