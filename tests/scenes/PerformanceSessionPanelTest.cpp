// The hidden performance panel's tap tempo and its pad-volume learn target.

#include "midi/BelvarionMidiLearnTarget.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "scenes/PerformanceSessionPanel.h"

#include <gtest/gtest.h>

namespace
{
    struct SessionRig
    {
        PadSynthProcessor synth;
        PerformanceSessionPanel panel { synth };
        BelvarionLive::Banco bank {};
        std::vector<std::pair<int, double>> stored;

        explicit SessionRig (int active)
        {
            bank[2].filled = true;
            bank[2].name = "Abertura";
            bank[2].bpm = 90.0;
            panel.atualizar (bank.data(), BelvarionLive::Setlist(), active, false, false, 0);
            panel.aoSalvarDetalhes = [this] (int index, const BelvarionLive::Cena& c)
            {
                stored.emplace_back (index, c.bpm);
                EXPECT_EQ (c.name, "Abertura") << "the other details go back as they were";
            };
        }
    };
}

TEST (PerformanceSessionPanel, TapsSetTheTempoOfTheSceneOnAirWithinTheirWindow)
{
    struct Case { juce::uint32 first, second; double bpm; };
    const Case cases[] = {
        { 1000, 1500, 120.0 },
        { 1000, 1200, 300.0 },
        { 1000, 3000, 30.0 },
        { 0xffffff00u, 0x000000f4u, 120.0 },   // the millisecond counter wrapped between the taps
    };

    for (const auto& c : cases)
    {
        SessionRig rig (2);
        EXPECT_FALSE (rig.panel.tocar (c.first)) << "a first tap only starts the count";
        EXPECT_TRUE (rig.panel.tocar (c.second));
        ASSERT_EQ (rig.stored.size(), 1u);
        EXPECT_EQ (rig.stored[0].first, 2);
        EXPECT_DOUBLE_EQ (rig.stored[0].second, c.bpm);
        EXPECT_EQ (rig.panel.ultimoToque(), c.second);
    }

    // Too quick, too slow, or no scene on air: nothing stored, but the tap still counts as the previous one.
    for (auto [active, gap] : { std::pair<int, juce::uint32> { 2, 199 }, { 2, 2001 }, { -1, 500 } })
    {
        SessionRig rig (active);
        rig.panel.tocar (5000);
        EXPECT_FALSE (rig.panel.tocar (5000 + gap));
        EXPECT_TRUE (rig.stored.empty());
        EXPECT_TRUE (rig.panel.temToqueAnterior());
        EXPECT_EQ (rig.panel.ultimoToque(), 5000 + gap);
    }
}

TEST (PerformanceSessionPanel, PadVolumeIsTaggedAsLearnTargetOnlyWithAProcessorAndAParameter)
{
    SessionRig rig (-1);
    PadProcessor pad;
    auto& props = rig.panel.padVolumeSlider().getProperties();

    rig.panel.setPadVolumeMidiLearnTarget (&pad, nullptr);
    rig.panel.setPadVolumeMidiLearnTarget (nullptr, pad.getParameters()[0]);
    EXPECT_FALSE (props.contains (BelvarionMidiLearnTarget::processorPointerProperty));

    juce::AudioProcessorParameter* volume = nullptr;

    for (auto* p : pad.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == "padVolume")
            volume = p;

    ASSERT_NE (volume, nullptr);
    rig.panel.setPadVolumeMidiLearnTarget (&pad, volume);
    EXPECT_EQ ((int) props[BelvarionMidiLearnTarget::parameterIndexProperty], volume->getParameterIndex());
    EXPECT_EQ (props[BelvarionMidiLearnTarget::displayNameProperty].toString(), "Pad Volume");
}
