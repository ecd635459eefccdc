#include "scenes/PerformanceSessionPanel.h"

#include "midi/BelvarionMidiLearnTarget.h"

PerformanceSessionPanel::PerformanceSessionPanel (PadSynthProcessor& padSynth)
    : synth (padSynth)
{
    setWantsKeyboardFocus (false);
    padVolume.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    padVolume.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    padVolume.setRange (0.0, 1.0, 0.001);
    padVolume.setComponentID ("performancePadVolume");
    addAndMakeVisible (padVolume);
}

void PerformanceSessionPanel::atualizar (const BelvarionLive::Cena* novas, const BelvarionLive::Setlist& novaSetlist,
                                         int novaAtiva, bool pad, bool sustainOn, int transpose)
{
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        cenas[(size_t) i] = novas != nullptr ? novas[i] : BelvarionLive::Cena();

    setlist = novaSetlist;
    ativa = novaAtiva;
    padLigado = pad;
    sustain = sustainOn;
    transposicao = transpose;
    repaint();
}

void PerformanceSessionPanel::setPadVolumeMidiLearnTarget (juce::AudioProcessor* processor, juce::AudioProcessorParameter* parameter)
{
    if (processor == nullptr || parameter == nullptr)
        return;

    BelvarionMidiLearnTarget::tag (padVolume, *processor, *parameter, "Pad Volume");
}

void PerformanceSessionPanel::triggerTapTempo()
{
    tocar (juce::Time::getMillisecondCounter());
}

bool PerformanceSessionPanel::tocar (juce::uint32 nowMs)
{
    bool stored = false;

    if (temUltimoToque && juce::isPositiveAndBelow (ativa, BelvarionLive::numCenas))
    {
        const auto interval = nowMs - ultimoToqueMs;   // unsigned: a counter that wrapped still gives the interval

        if (interval >= 200 && interval <= 2000)
        {
            auto& scene = cenas[(size_t) ativa];
            scene.bpm = juce::jlimit (30.0, 300.0, 60000.0 / (double) interval);
            stored = true;

            if (aoSalvarDetalhes != nullptr)
                aoSalvarDetalhes (ativa, scene);
        }
    }

    ultimoToqueMs = nowMs;
    temUltimoToque = true;
    repaint();
    return stored;
}

void PerformanceSessionPanel::resized()
{
    padVolume.setBounds (getLocalBounds().withSizeKeepingCentre (std::min (getWidth(), 64), std::min (getHeight(), 64)));
}
