// The audio setup kept in the settings: start-up with and without a saved setup, pending, healthy and good copies,
// the buffer and rate re-applied, the input policy, the rate floor, the first-run tuning and the reconnection of
// an output device that comes back.

#include "tests/audio/host/AudioRig.h"

using namespace belvarion::test;
using namespace belvarion::test::host;
using belvarion::audiohost::AudioDeviceHost;

// Starts with empty settings. The whole log line is compared, so the authorisation, the setup, the
// open device and the callback must all agree on no input, and policy_ok=1 confirms that this
// counts as consistent.
TEST (AudioSetup, AFirstStartOpensTheDefaultDeviceWithoutInputsAndRecordsItHealthy)
{
    AudioRig rig ({ FakeDeviceSpec {} });
    const auto result = rig.start();

    ASSERT_NE (rig.device(), nullptr);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupHealthy"), "1");
    EXPECT_EQ (rig.log.first ("AUDIO_STARTUP"),
               "AUDIO_STARTUP input_authorised=0 setup_inputs=0 active_inputs=0 callback_input_forwarding=0 policy_ok=1");
    EXPECT_EQ (rig.owner.properties.getIntValue ("desktopFirstRunAudioTuned"), 1) << "a first run is marked handled";
}

// With nothing offered at the start the device manager lists, logs and would open through one driver: it is the
// one named as current (what shows the driver, the audio page's box, shows it), and nothing is opened. A saved setup
// keeps its own driver, offered or not.
TEST (AudioSetup, AStartWithNothingOfferedNamesTheDriverInUse)
{
    // A null savedSetup stands for a first start. "Placas" comes first in the type list, so it is
    // the expected driver unless a saved setup is honoured; safe mode has one saved for "Servidor"
    // and must still end on "Placas".
    const struct Case
    {
        const char* what;
        const char* savedSetup;
        bool safeMode;
        const char* driver;
    } cases[] = {
        { "a first start", nullptr, false, "Placas" },
        { "safe mode", "<DEVICESETUP deviceType=\"Servidor\" audioOutputDeviceName=\"system\"/>", true, "Placas" },
        { "a saved setup on the server's driver", "<DEVICESETUP deviceType=\"Servidor\" audioOutputDeviceName=\"system\"/>", false, "Servidor" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioRig rig ({}, { "Placas", "Servidor" });

        if (c.savedSetup != nullptr)
            rig.owner.properties.setValue ("audioSetup", c.savedSetup);

        rig.start (c.safeMode);
        EXPECT_EQ (rig.device(), nullptr);
        // Stops the case here, since the type object is dereferenced below. The name and the
        // object are both compared because they have to describe the same driver.
        ASSERT_NE (rig.manager->getCurrentDeviceTypeObject(), nullptr);
        EXPECT_EQ (rig.manager->getCurrentAudioDeviceType(), c.driver);
        EXPECT_EQ (rig.manager->getCurrentDeviceTypeObject()->getTypeName(), c.driver);
    }
}

// The saved setup asks for two inputs in both rounds, and just the chain's inputEnabled attribute
// differs. Rate and buffer must be restored either way: withholding the inputs may not cost the
// user the rest of the setup.
TEST (AudioSetup, ASavedSetupWithInputsOpensWithoutThemUnlessTheChainAuthorisesInput)
{
    for (const bool inputEnabled : { false, true })
    {
        AudioRig rig ({ FakeDeviceSpec {} });
        // audioDeviceInChans is a bit mask written in binary, so "11" means channels 1 and 2,
        // hence the two active inputs expected when input is authorised.
        rig.owner.properties.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Placa Teste\" "
                                                     "audioInputDeviceName=\"Placa Teste\" audioDeviceRate=\"48000.0\" "
                                                     "audioDeviceBufferSize=\"128\" audioDeviceInChans=\"11\"/>");
        rig.owner.properties.setValue ("chain", juce::String ("<CHAIN inputEnabled=\"") + (inputEnabled ? "1" : "0") + "\"/>");
        rig.start();

        ASSERT_NE (rig.device(), nullptr);
        EXPECT_EQ (rig.device()->getCurrentSampleRate(), 48000.0);
        EXPECT_EQ (rig.device()->getCurrentBufferSizeSamples(), 128);
        EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), inputEnabled ? 2 : 0);
        EXPECT_EQ (rig.authorised.load(), inputEnabled);
        EXPECT_TRUE (rig.log.first ("AUDIO_STARTUP").contains (juce::String ("active_inputs=") + (inputEnabled ? "2" : "0")));

        // The saved copies never carry inputs the user did not authorise.
        rig.owner.pageOpen = true;
        // The save comes first because promotion turns the current setup into the good copy, and
        // both stored copies are inspected below.
        rig.host->saveAudioStateNow();
        rig.host->promoteGoodAudioNow();

        for (auto* key : { "audioSetup", "audioSetupGood" })
        {
            auto xml = rig.owner.properties.getXmlValue (key);
            ASSERT_NE (xml, nullptr);

            if (! inputEnabled)
            {
                // An explicit "0" matters: when the attribute is absent, JUCE falls back to the
                // default input channels, which would bring the inputs back at the next load.
                EXPECT_EQ (xml->getStringAttribute ("audioDeviceInChans"), "0") << key;
            }
        }
    }
}

TEST (AudioSetup, SafeModeAndAMissingDeviceClearTheHealthyMark)
{
    {
        // The inner block destroys this rig before the second one installs its own fake devices.
        AudioRig rig ({ FakeDeviceSpec {} });
        // The saved rate is 48000, so opening at 44100 proves that the setup was not applied.
        rig.owner.properties.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Placa Teste\" audioDeviceRate=\"48000.0\"/>");
        rig.owner.properties.setValue ("chain", "<CHAIN inputEnabled=\"1\"/>");
        rig.start (true);
        EXPECT_FALSE (rig.authorised.load()) << "safe mode never authorises input";
        EXPECT_EQ (rig.device()->getCurrentSampleRate(), 44100.0) << "safe mode ignores the saved setup";
    }

    FakeDeviceSpec broken;
    broken.failToOpen = true;
    AudioRig rig ({ broken });
    // The mark of an earlier good run is planted first, so finding it empty afterwards shows that
    // the failed start removed it.
    rig.owner.properties.setValue ("audioSetupHealthy", 1);
    const auto result = rig.start();

    EXPECT_EQ (rig.device(), nullptr);
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupHealthy"), "");
    EXPECT_TRUE (rig.log.first ("AUDIO_STARTUP").contains (" initialise_error=\"")) << rig.log.first ("AUDIO_STARTUP");
    EXPECT_FALSE (result.error.isEmpty());
}

// Follows a setup through its stages: choosing it with the audio page open stores it as pending,
// promotion clears the mark and copies it to the good setup, and a later save of the same setup
// leaves the mark clear.
TEST (AudioSetup, AChosenSetupIsPendingUntilPromoted)
{
    AudioRig rig ({ FakeDeviceSpec {} });
    rig.start();
    rig.owner.pageOpen = true;

    // Starts from the current setup so that the device names stay valid and only buffer and rate
    // change.
    auto setup = rig.manager->getAudioDeviceSetup();
    setup.bufferSize = 512;
    setup.sampleRate = 48000.0;
    // The true marks the setup as explicitly chosen, which is what JUCE keeps in its own saved
    // state.
    rig.manager->setAudioDeviceSetup (setup, true);
    pumpMessages (50);   // the change notice saves it, the page being open

    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupPending"), "1");
    EXPECT_EQ (rig.owner.properties.getIntValue ("bufferSize"), 512);
    EXPECT_EQ (rig.owner.properties.getDoubleValue ("sampleRate"), 48000.0);
    // At least one and not exactly one, because the start can leave a change notice of its own in
    // the queue.
    EXPECT_GE (rig.log.count ("AUDIO_CHANGE type=\"Fake\" output=\"Placa Teste\""), 1);

    rig.host->promoteGoodAudioNow();
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupPending"), "");
    // The good copy must be the same text as the current setup, not just an equivalent one.
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupGood"), rig.owner.properties.getValue ("audioSetup"));
    EXPECT_TRUE (rig.log.has ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"));

    // Choosing the same setup again rewrites it but does not make it pending.
    rig.host->saveAudioStateNow();
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupPending"), "");

    // A change the program makes while the page is closed is not the user's: nothing is saved.
    rig.owner.pageOpen = false;
    setup.bufferSize = 128;
    // This change is flagged as chosen just like the first one, so the closed page is the one
    // thing that keeps it out of the settings: 512 stays stored although 128 was requested.
    rig.manager->setAudioDeviceSetup (setup, true);
    pumpMessages (50);
    EXPECT_EQ (rig.owner.properties.getIntValue ("bufferSize"), 512);
}

TEST (AudioSetup, TheSavedBufferAndRateAreReappliedOnlyWhenABufferWasSaved)
{
    // A null buffer means that none was saved. A rate of "0" counts as no rate, so the first case
    // changes the buffer and stays at 44100. In the second case 96000 is a rate the device offers,
    // so it is ignored for lack of a saved buffer and not for lack of support.
    struct Case { const char* buffer; const char* rate; int expectBuffer; double expectRate; };
    const Case cases[] = {
        { "256", "0", 256, 44100.0 },       // the rate is left alone
        { nullptr, "96000", 512, 44100.0 },  // no buffer: nothing is re-applied
        { "128", "48000", 128, 48000.0 },
    };

    for (const auto& c : cases)
    {
        FakeDeviceSpec spec;
        spec.defaultBufferSize = 512;
        spec.sampleRates = { 44100.0, 48000.0, 96000.0 };
        AudioRig rig ({ spec });
        // Marks the first run as handled, so that the device opens with its default of 512 and no
        // buffer size gets stored by tuning. The case without a saved buffer depends on that.
        rig.owner.properties.setValue ("desktopFirstRunAudioTuned", 1);
        rig.start();
        ASSERT_EQ (rig.device()->getCurrentBufferSizeSamples(), 512);

        // The values are stored after the start, so the opening can't have used them and any
        // change below comes from the explicit re-apply.
        if (c.buffer != nullptr)
            rig.owner.properties.setValue ("bufferSize", c.buffer);

        rig.owner.properties.setValue ("sampleRate", c.rate);
        // Works on the open device, so the effect is read straight from it without pumping
        // messages.
        rig.host->reapplySavedBufferAndRate();
        EXPECT_EQ (rig.device()->getCurrentBufferSizeSamples(), c.expectBuffer) << (c.buffer ? c.buffer : "-");
        EXPECT_EQ (rig.device()->getCurrentSampleRate(), c.expectRate) << (c.buffer ? c.buffer : "-");
    }
}

TEST (AudioSetup, AnOutputThatComesBackIsReconnectedOncePerDeviceList)
{
    FakeDeviceSpec a;
    a.name = "Interface A";
    FakeDeviceSpec b;
    b.name = "Interface B";
    // "Interface B" is listed first and would be the default, so getting "Interface A" back shows
    // that the remembered output was used.
    AudioRig rig ({ b, a });
    rig.owner.properties.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Interface A\"/>");
    rig.start();
    ASSERT_NE (rig.device(), nullptr);
    ASSERT_EQ (rig.device()->getName(), "Interface A");

    // Unplugs everything. Pumping delivers the list change to the host, which finds no output and
    // must not log an attempt.
    rig.world.setDevices ({});
    pumpMessages (50);
    EXPECT_EQ (rig.device(), nullptr);
    EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT"), 0) << "nothing to reconnect to";

    // The list changes again, which allows one new attempt; it is made by the host on the change
    // notice and not by a call from the test.
    rig.world.setDevices ({ b, a });
    pumpMessages (50);
    ASSERT_NE (rig.device(), nullptr);
    EXPECT_EQ (rig.device()->getName(), "Interface A") << "the remembered output wins over the default";
    EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT output=\"Interface A\" ok"), 1);

    // The same device list again, with nothing open: no second attempt.
    rig.manager->closeAudioDevice();
    // Called directly with an unchanged list. The total of logged attempts has to stay at 1, so
    // neither a success nor a failure may be added.
    rig.host->reconnectAudioOutputIfAvailable();
    EXPECT_EQ (rig.device(), nullptr);
    EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT"), 1);
}

// The same call is tried twice, first on a working device and then on one that refuses to open.
// The first must leave lastAudioError empty, so the text found later belongs to the second.
TEST (AudioSetup, ARestartReopensTheDeviceOrReportsWhyNot)
{
    AudioRig rig ({ FakeDeviceSpec {} });
    rig.start();
    rig.host->restartAudioDevice();
    ASSERT_NE (rig.device(), nullptr);
    EXPECT_TRUE (rig.log.has ("AUDIO_RESTART ready: Placa Teste"));
    EXPECT_TRUE (rig.host->lastAudioError.isEmpty());

    auto spec = FakeDeviceSpec {};
    // The replacement is the same default device apart from refusing to open, so it is still
    // listed and the failure comes from opening it.
    spec.failToOpen = true;
    rig.world.setDevices ({ spec });
    pumpMessages (20);
    rig.host->restartAudioDevice();
    EXPECT_EQ (rig.host->lastAudioError, juce::String::fromUTF8 ("A interface não foi reaberta. Confira a conexão e a saída escolhida."));
    // The owner must be shown the very text the host keeps, so the status tooltip and the stored
    // error can't drift apart.
    EXPECT_EQ (rig.owner.tooltip, rig.host->lastAudioError);
}

// With nothing open the restart has nothing to reopen: it opens what the drivers offer now (the remembered output,
// else the default), even one that came since the last look; with nothing offered it says why.
TEST (AudioSetup, ARestartWithNothingOpenOpensTheOfferedOutputOrReportsWhyNot)
{
    FakeDeviceSpec server;
    server.name = "system";
    // The device exists under the second driver only, so the restart has to look beyond "Placas",
    // the one named as current when nothing is offered.
    server.onlyOnType = "Servidor";

    for (const bool offered : { true, false })
    {
        SCOPED_TRACE (offered ? "a server started since" : "nothing offered");
        AudioRig rig ({}, { "Placas", "Servidor" });
        rig.world.tellingTypes = { "Placas" };
        rig.start();
        ASSERT_EQ (rig.device(), nullptr);

        if (offered)
            rig.world.setDevices ({ server });

        // No messages are pumped between the new device list and this call, so no queued notice
        // can open the device first.
        rig.host->restartAudioDevice();

        if (offered)
        {
            ASSERT_NE (rig.device(), nullptr);
            EXPECT_EQ (rig.device()->getTypeName(), "Servidor");
            EXPECT_EQ (rig.device()->getName(), "system");
            // Being open is not enough: the restart must also have set the device playing. Inputs
            // stay at zero because nothing authorised them.
            EXPECT_TRUE (rig.device()->isPlaying());
            EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 0);
            EXPECT_TRUE (rig.log.has ("AUDIO_RESTART ready: system"));
            EXPECT_TRUE (rig.host->lastAudioError.isEmpty());
        }
        else
        {
            // With nothing offered the reason has to reach three places: the host's error, the
            // owner's tooltip and the log.
            EXPECT_EQ (rig.device(), nullptr);
            EXPECT_EQ (rig.host->lastAudioError, juce::String::fromUTF8 ("A interface não foi reaberta. Confira a conexão e a saída escolhida."));
            EXPECT_EQ (rig.owner.tooltip, rig.host->lastAudioError);
            EXPECT_TRUE (rig.log.has ("AUDIO_RESTART failed: " + rig.host->lastAudioError));
        }
    }
}
