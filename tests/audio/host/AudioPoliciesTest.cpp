// The policies of the device side: the 44.1 kHz rate floor, the first-run tuning and the audio-input switch.

#include "tests/audio/host/AudioRig.h"

using namespace belvarion::test;
using namespace belvarion::test::host;

// The saved setup forces the device open at 22050 Hz although better rates are offered. The raise
// must then stop at 44100, the first offered rate that reaches the floor, and not go on to 48000.
TEST (AudioPolicies, ALowRateIsRaisedToTheLowestOfferedRateAtTheFloor)
{
    FakeDeviceSpec low;
    low.sampleRates = { 22050.0, 44100.0, 48000.0 };
    AudioRig rig ({ low });
    rig.owner.properties.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Placa Teste\" audioDeviceRate=\"22050.0\"/>");
    rig.start();
    ASSERT_EQ (rig.device()->getCurrentSampleRate(), 22050.0);

    // Called directly, so that the raise and its notice can be checked before any queued change
    // message is delivered. The low-rate key is therefore still set at this point and is cleared
    // only once messages are pumped.
    rig.host->handleDeviceChange();
    EXPECT_EQ (rig.device()->getCurrentSampleRate(), 44100.0);
    ASSERT_EQ (rig.owner.notices.size(), 1);
    EXPECT_EQ (rig.owner.notices[0], juce::String::fromUTF8 ("Áudio em 44100 Hz (o driver tinha aberto em 22050 Hz)"));
    EXPECT_TRUE (rig.log.has ("AUDIO_RATE baixa=22050 driver=\"Placa Teste\" pedida=44100 ficou=44100"));
    EXPECT_TRUE (rig.host->lastLowRateKey.isNotEmpty());

    pumpMessages (30);
    EXPECT_TRUE (rig.host->lastLowRateKey.isEmpty()) << "a rate at the floor forgets the low-rate situation";
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetup").contains ("22050"), true)
        << "with the audio page closed the raise is not stored as the user's choice";
}

TEST (AudioPolicies, ARateThatCannotBeRaisedIsReportedOnceUntilTheSituationChanges)
{
    // A single offered rate below the floor leaves nothing to raise to, so the host has to warn
    // instead of showing a notice.
    FakeDeviceSpec stuck;
    stuck.sampleRates = { 32000.0 };
    AudioRig rig ({ stuck });
    rig.start();
    ASSERT_EQ (rig.device()->getCurrentSampleRate(), 32000.0);

    rig.host->handleDeviceChange();
    // The second call meets the same device at the same rate and must not add another warning.
    rig.host->handleDeviceChange();
    ASSERT_EQ (rig.owner.warnings.size(), 1);
    EXPECT_TRUE (rig.owner.warnings[0].startsWith ("O driver \"Placa Teste\" abriu em 32000 Hz"));
    EXPECT_TRUE (rig.owner.warnings[0].contains (juce::String::fromUTF8 (" e não oferece 44.100 Hz ou mais.\n\nNessa taxa o som sai abafado")));
    EXPECT_TRUE (rig.log.has ("AUDIO_RATE baixa=32000 driver=\"Placa Teste\" sem taxa a partir de 44100"));
}

TEST (AudioPolicies, RatesAroundTheFloor)
{
    using namespace BelvarionAudioRatePolicy;
    // The limit lies between 44099.4 and 44099.6, so a driver that reports a hair under 44100 is
    // not treated as low.
    EXPECT_FALSE (isLowRate (44099.6));
    EXPECT_TRUE (isLowRate (44099.4));
    EXPECT_FALSE (isLowRate (0.0)) << "an unreported rate is not low";
    EXPECT_FALSE (isLowRate (-1.0));
    // Whole rates are written without decimals, while a fractional value keeps its fraction.
    EXPECT_EQ (streamText (48000.0), "48000");
    EXPECT_EQ (streamText (22050.0), "22050");
    EXPECT_EQ (streamText (44.1), "44.1");
}

TEST (AudioPolicies, AFirstRunPrefersALowLatencyDriverWithABufferOfAtLeast10ms)
{
    struct Case { juce::Array<int> sizes; int expected; };
    // At 48 kHz a buffer of 256 lasts 5.3 ms and one of 512 lasts 10.7 ms. In the second case even
    // 64 lasts just 1.3 ms, so the largest size offered is taken.
    const Case cases[] = {
        { { 64, 128, 256, 512 }, 512 },   // 512 at 48 kHz is the first to reach 10 ms
        { { 32, 64 }, 64 },               // none reaches 10 ms: the last one
    };

    for (const auto& c : cases)
    {
        FakeDeviceSpec spec;
        spec.sampleRates = { 48000.0 };
        spec.bufferSizes = c.sizes;
        // The default is the smallest size, which differs from the expected one in both cases, so
        // the result can't come from the device simply opening at its default.
        spec.defaultBufferSize = c.sizes[0];
        // "Fake" is listed first, so ending up on "ASIO" shows that the tuning changed the driver.
        AudioRig rig ({ spec }, { "Fake", "ASIO" });
        rig.start();

        EXPECT_EQ (rig.manager->getCurrentAudioDeviceType(), "ASIO");
        EXPECT_EQ (rig.owner.properties.getIntValue ("bufferSize"), c.expected);
        EXPECT_EQ (rig.device()->getCurrentBufferSizeSamples(), c.expected);
        EXPECT_EQ (rig.owner.properties.getIntValue ("desktopFirstRunAudioTuned"), 1);
        EXPECT_TRUE (rig.log.has ("AUDIO_DESKTOP first_run_tuned type=\"ASIO\" buffer=" + juce::String (c.expected) + " rate=48000"));
    }

    // A saved buffer size means the first run is over: nothing is tuned.
    FakeDeviceSpec spec;
    AudioRig rig ({ spec }, { "Fake", "ASIO" });
    // Has to be stored before the start, because the decision to tune is taken while the device is
    // being opened.
    rig.owner.properties.setValue ("bufferSize", 256);
    rig.start();
    EXPECT_EQ (rig.manager->getCurrentAudioDeviceType(), "Fake");
    EXPECT_EQ (rig.log.count ("AUDIO_DESKTOP"), 0);
}

TEST (AudioPolicies, SwitchingInputOnPicksTheOutputInterfaceAndOffClearsTheAuthorisation)
{
    FakeDeviceSpec outputsOnly;
    outputsOnly.name = "Fones";
    outputsOnly.inputChannels = 0;
    FakeDeviceSpec both;
    both.name = "Interface";
    AudioRig rig ({ outputsOnly, both });
    // The output is the second device in the list. Input must follow that output and not the first
    // device, which has no input channels at all.
    rig.owner.properties.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Interface\"/>");
    rig.start();
    ASSERT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 0);

    // Authorisation is given by hand before switching on; switching off has to withdraw it itself,
    // as the check of the flag further down shows.
    rig.authorised.store (true);
    ASSERT_TRUE (rig.host->setAudioInputChannelsEnabled (true));
    EXPECT_EQ (rig.manager->getAudioDeviceSetup().inputDeviceName, "Interface");
    EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (rig.log.has ("AUDIO_INPUT enabled=1 active_channels=2"));
    EXPECT_TRUE (rig.host->reconcileAudioInputPolicy());

    ASSERT_TRUE (rig.host->setAudioInputChannelsEnabled (false));
    EXPECT_FALSE (rig.authorised.load());
    EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_TRUE (rig.host->reconcileAudioInputPolicy());
}

TEST (AudioPolicies, InputCannotBeSwitchedOnWithoutAnyInputChannel)
{
    FakeDeviceSpec outputsOnly;
    outputsOnly.inputChannels = 0;
    AudioRig rig ({ outputsOnly });
    rig.start();
    // Authorised in advance, so that the refusal comes from the missing channels, as the logged
    // reason confirms.
    rig.authorised.store (true);

    EXPECT_FALSE (rig.host->setAudioInputChannelsEnabled (true));
    EXPECT_TRUE (rig.log.has ("AUDIO_INPUT enable_failed reason=no_input_channels"));
    EXPECT_FALSE (rig.host->reconcileAudioInputPolicy());
}
