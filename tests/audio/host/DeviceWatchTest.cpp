// The device watch of the housekeeping tick: a device that stops behind the program's back (a sound server that
// went away closes its device) or whose callbacks stop is closed, never promoted, and its setup opened again once
// the device is back; and a promotion is only ever reported when it reached the disk.

#include "tests/audio/host/AudioRig.h"

using namespace belvarion::test;
using namespace belvarion::test::host;
using belvarion::audiohost::AudioDeviceHost;

namespace
{
    const juce::String savedSetup ("<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Placa Teste\" "
                                   "audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"128\"/>");
}

TEST (DeviceWatch, ADeviceStoppedBehindTheProgramsBackIsClosedNeverPromotedAndReopenedWhenBack)
{
    AudioRig rig ({ FakeDeviceSpec {} });
    rig.owner.properties.setValue ("audioSetup", savedSetup);
    rig.start();
    ASSERT_NE (rig.device(), nullptr);
    rig.host->watchDevice (1);
    EXPECT_TRUE (rig.host->deviceRunning());

    // The server's shutdown closes the device under the device manager's feet.
    rig.device()->close();
    rig.host->watchDevice (1);

    EXPECT_TRUE (rig.host->deviceLost());
    EXPECT_EQ (rig.device(), nullptr) << "the dead device is let go";
    EXPECT_EQ (rig.log.first ("AUDIO_DEVICE_LOST"), "AUDIO_DEVICE_LOST type=\"Fake\" device=\"Placa Teste\" reason=parado");
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupHealthy"), "");
    EXPECT_EQ (rig.owner.tooltip, juce::String::fromUTF8 ("A interface de áudio parou. O Belvarion vai reabri-la assim que ela voltar."));
    EXPECT_FALSE (rig.host->promoteGoodAudioNow());
    EXPECT_FALSE (rig.owner.properties.containsKey ("audioSetupGood"));
    EXPECT_TRUE (rig.log.has ("AUDIO_GOOD: dispositivo de audio parado; setup nao promovido"));

    // Still away: listed but refusing to open. The same failure is logged once however many ticks pass.
    FakeDeviceSpec refusing;
    refusing.failToOpen = true;
    rig.world.setDevices ({ refusing });

    for (int tick = 0; tick < 3; ++tick)
        rig.host->watchDevice (1);

    EXPECT_EQ (rig.log.count ("AUDIO_DEVICE_REOPEN_FAILED type=\"Fake\" error="), 1);
    EXPECT_EQ (rig.device(), nullptr);
    EXPECT_TRUE (rig.host->deviceLost());

    // Back: the lost setup opens again, with its rate and buffer.
    rig.world.setDevices ({ FakeDeviceSpec {} });
    rig.host->watchDevice (1);

    ASSERT_NE (rig.device(), nullptr);
    EXPECT_FALSE (rig.host->deviceLost());
    EXPECT_TRUE (rig.host->deviceRunning());
    EXPECT_EQ (rig.device()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (rig.device()->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 0) << "no input behind the user's back";
    EXPECT_TRUE (rig.log.has ("AUDIO_DEVICE_REOPENED type=\"Fake\" device=\"Placa Teste\""));
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupHealthy"), "1");
    EXPECT_TRUE (rig.host->lastAudioError.isEmpty());
    EXPECT_TRUE (rig.world.runBlocks (2));

    EXPECT_TRUE (rig.host->promoteGoodAudioNow());
    EXPECT_TRUE (rig.owner.properties.getValue ("audioSetupGood").contains ("audioDeviceRate=\"48000.0\""));
}

TEST (DeviceWatch, ADeviceThatSomethingElseOpenedEndsTheLossInTheLogAndTheTooltip)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioRig&)> open;
        const char* device;
    };

    FakeDeviceSpec other;
    other.name = "Outra Placa";

    const Case cases[] = {
        { "the player picks another device on the audio page", [] (AudioRig& rig)
          {
              auto setup = rig.manager->getAudioDeviceSetup();
              setup.outputDeviceName = "Outra Placa";
              ASSERT_EQ (rig.manager->setAudioDeviceSetup (setup, true), "");
          }, "Outra Placa" },
        { "the reconnection opens the device list's device", [] (AudioRig& rig) { rig.host->reconnectAudioOutputIfAvailable(); },
          "Outra Placa" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioRig rig ({ FakeDeviceSpec {}, other });
        rig.start();
        ASSERT_NE (rig.device(), nullptr);
        rig.host->watchDevice (1);

        rig.device()->close();
        rig.host->watchDevice (1);
        ASSERT_TRUE (rig.host->deviceLost());
        ASSERT_TRUE (rig.owner.tooltip.startsWith (juce::String::fromUTF8 ("A interface de áudio parou.")));

        // Only the other device is left; something other than the watch opens it.
        rig.world.setDevices ({ other });
        c.open (rig);
        ASSERT_NE (rig.device(), nullptr);
        rig.host->watchDevice (1);

        EXPECT_FALSE (rig.host->deviceLost());
        EXPECT_EQ (rig.log.first ("AUDIO_DEVICE_REOPENED"),
                   juce::String ("AUDIO_DEVICE_REOPENED type=\"Fake\" device=\"") + c.device + "\" via=outra_abertura");
        EXPECT_EQ (rig.owner.tooltip, "") << "the stop notice goes with the stop";
        EXPECT_TRUE (rig.host->lastAudioError.isEmpty());
        EXPECT_EQ (rig.owner.properties.getValue ("audioSetupHealthy"), "1");
    }
}

TEST (DeviceWatch, ADeviceWhoseBlocksStopArrivingIsTakenAsLost)
{
    AudioRig rig ({ FakeDeviceSpec {} });
    rig.start();
    ASSERT_NE (rig.device(), nullptr);

    // A device that never delivered a block is not judged by its silence.
    for (int tick = 0; tick < 2 * AudioDeviceHost::stalledTicks; ++tick)
        rig.host->watchDevice (0);

    EXPECT_FALSE (rig.host->deviceLost());

    uint64_t blocks = 0;

    for (int tick = 0; tick < 3; ++tick)
        rig.host->watchDevice (blocks += 100);

    for (int tick = 1; tick < AudioDeviceHost::stalledTicks; ++tick)
        rig.host->watchDevice (blocks);

    EXPECT_FALSE (rig.host->deviceLost()) << "one tick short of the limit";
    rig.host->watchDevice (blocks);

    EXPECT_TRUE (rig.host->deviceLost());
    EXPECT_EQ (rig.log.first ("AUDIO_DEVICE_LOST"), "AUDIO_DEVICE_LOST type=\"Fake\" device=\"Placa Teste\" reason=sem callbacks");

    // The same device is offered: it is opened again at the next tick.
    rig.host->watchDevice (blocks);
    EXPECT_FALSE (rig.host->deviceLost());
    ASSERT_NE (rig.device(), nullptr);
    EXPECT_TRUE (rig.device()->isPlaying());
}

TEST (DeviceWatch, APromotionThatCannotBeSavedIsTakenBackAndSaysSo)
{
    AudioRig rig ({ FakeDeviceSpec {} });
    rig.start();
    const juce::String earlierGood ("<DEVICESETUP deviceType=\"Antiga\"/>");
    rig.owner.properties.setValue ("audioSetupGood", earlierGood);
    rig.owner.properties.setValue ("audioSetupPending", 1);
    ASSERT_TRUE (rig.owner.properties.save());

    // The settings path turns into a folder: no save can succeed.
    ASSERT_TRUE (rig.settings.file.deleteFile());
    ASSERT_TRUE (rig.settings.file.createDirectory());

    EXPECT_FALSE (rig.host->promoteGoodAudioNow());
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupGood"), earlierGood) << "memory follows the disk";
    EXPECT_EQ (rig.owner.properties.getValue ("audioSetupPending"), "1");
    EXPECT_FALSE (rig.log.has ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"));
    EXPECT_EQ (rig.log.first ("AUDIO_GOOD: falha"),
               "AUDIO_GOOD: falha ao gravar as configuracoes em " + rig.settings.file.getFullPathName()
                   + "; setup de audio nao promovido");

    // A file again: the promotion reaches the disk and only then is reported.
    ASSERT_TRUE (rig.settings.file.deleteRecursively());
    EXPECT_TRUE (rig.host->promoteGoodAudioNow());
    EXPECT_TRUE (rig.log.has ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa"));
    juce::PropertiesFile onDisk (rig.settings.file, juce::PropertiesFile::Options());
    EXPECT_TRUE (onDisk.getValue ("audioSetupGood").contains ("deviceType=\"Fake\"")) << onDisk.getValue ("audioSetupGood");
    EXPECT_EQ (onDisk.getValue ("audioSetupPending"), "");
}

// End-to-end tests that only wait out the watch may shorten it to three ticks; nothing else changes it.
TEST (DeviceWatch, TheStallLimitIsShortenedOnlyByAWholeTestValueInRange)
{
    const struct { const char* value; int ticks; } cases[] = {
        { "", AudioDeviceHost::stalledTicks }, { "3", 3 }, { " 4 ", 4 }, { "5", 5 }, { "2", AudioDeviceHost::stalledTicks },
        { "0", AudioDeviceHost::stalledTicks }, { "9", AudioDeviceHost::stalledTicks }, { "-3", AudioDeviceHost::stalledTicks },
        { "3.5", AudioDeviceHost::stalledTicks }, { "tres", AudioDeviceHost::stalledTicks }, { "003", AudioDeviceHost::stalledTicks },
    };

    for (auto& c : cases)
        EXPECT_EQ (AudioDeviceHost::stalledTicksFrom (c.value), c.ticks) << "\"" << c.value << "\"";

    // A host made while the variable is set watches with its limit.
    setEnv ("BELVARION_QA_AUDIO_STALL_TICKS", "3");
    AudioRig rig ({ FakeDeviceSpec {} });
    setEnv ("BELVARION_QA_AUDIO_STALL_TICKS", {});
    rig.start();
    ASSERT_NE (rig.device(), nullptr);
    rig.host->watchDevice (100);
    rig.host->watchDevice (100);
    rig.host->watchDevice (100);
    EXPECT_FALSE (rig.host->deviceLost()) << "one tick short of the shortened limit";
    rig.host->watchDevice (100);
    EXPECT_TRUE (rig.host->deviceLost());
}

// A sound server started after the program: its driver tells nobody (it learns of a server only when it looks), so
// while nothing is open the tick looks for it, and the reconnection opens its output, on whichever driver offers it.
TEST (DeviceWatch, AnOutputOfADriverThatTellsNobodyIsOpenedOnceItIsOfferedWhileNothingIsOpen)
{
    FakeDeviceSpec server;
    server.name = "system";
    server.onlyOnType = "Servidor";
    server.sampleRates = { 48000.0 };

    const struct Case
    {
        const char* name;
        juce::StringArray types;
        const char* savedSetup;
    } cases[] = {
        { "a first start, the server's driver the only one", { "Servidor" }, nullptr },
        { "a first start, another driver current and empty", { "Placas", "Servidor" }, nullptr },
        { "a saved setup on the server's driver", { "Placas", "Servidor" },
          "<DEVICESETUP deviceType=\"Servidor\" audioOutputDeviceName=\"system\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioRig rig ({}, c.types);
        rig.world.tellingTypes = { "Placas" };

        if (c.savedSetup != nullptr)
            rig.owner.properties.setValue ("audioSetup", c.savedSetup);

        rig.start();
        ASSERT_EQ (rig.device(), nullptr);

        // Nothing offered yet: ticks pass without a reconnection.
        for (int tick = 0; tick < 3; ++tick)
            rig.host->watchDevice (0);

        EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT"), 0);

        // The server starts: its driver says nothing; the next tick finds it.
        rig.world.setDevices ({ server });
        EXPECT_EQ (rig.device(), nullptr) << "nobody was told";
        rig.host->watchDevice (0);

        ASSERT_NE (rig.device(), nullptr);
        EXPECT_EQ (rig.device()->getTypeName(), "Servidor");
        EXPECT_EQ (rig.device()->getName(), "system");
        EXPECT_TRUE (rig.device()->isPlaying());
        EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 0) << "no input behind the user's back";
        EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT output=\"system\" ok"), 1) << rig.log.all().joinIntoString ("\n");
        EXPECT_TRUE (rig.host->lastAudioError.isEmpty());
        EXPECT_TRUE (rig.world.runBlocks (2));

        // Running, it is watched as any device: no look for devices, no second reconnection.
        rig.host->watchDevice (2);
        rig.host->watchDevice (4);
        EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT"), 1);
    }
}

// While the player is choosing on the audio page, a device found is only offered there (listed, told, not opened):
// the reconnection waits for the page. The first tick after the page closed opens it as the reconnection opens one
// with the page never open: once, without input, not saved as the player's setup. A device the player closed on the
// page stays closed: that change offered nothing new.
TEST (DeviceWatch, AnOutputFoundWhileTheAudioPageIsOpenIsOfferedThereAndOpenedOnceThePageCloses)
{
    FakeDeviceSpec server;
    server.name = "system";
    server.onlyOnType = "Servidor";
    FakeDeviceSpec card;
    card.onlyOnType = "Servidor";

    const struct Case
    {
        const char* name;
        std::vector<FakeDeviceSpec> atStart;
        juce::StringArray tellingTypes;
        /** What happens while the page is open; the device manager's notices are handled afterwards. */
        std::function<void (AudioRig&)> whileOpen;
        /** The output offered once it happened, and whether the page's close opens it. */
        const char* offered;
        bool openedAtClose;
    } cases[] = {
        { "a server started: a driver that tells nobody, found by the watch", {}, {},
          [&] (AudioRig& rig)
          {
              rig.world.setDevices ({ server });
              rig.host->watchDevice (0);
          }, "system", true },
        { "a server started: a driver that tells of its new device", {}, { "Servidor" },
          [&] (AudioRig& rig) { rig.world.setDevices ({ server }); }, "system", true },
        { "the player closes the open device", { card }, {},
          [] (AudioRig& rig)
          {
              auto setup = rig.manager->getAudioDeviceSetup();
              setup.outputDeviceName.clear();
              ASSERT_EQ (rig.manager->setAudioDeviceSetup (setup, true), "");
          }, "Placa Teste", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioRig rig (c.atStart, { "Servidor" });
        rig.world.tellingTypes = c.tellingTypes;
        rig.start();
        pumpPosted();
        rig.owner.pageOpen = true;
        rig.log.clear();

        c.whileOpen (rig);
        pumpPosted();
        EXPECT_EQ (rig.device(), nullptr);
        EXPECT_EQ (rig.log.count ("AUDIO_CHANGE type=\"Servidor\""), 1) << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (rig.host->offeredOutput().output, c.offered);
        EXPECT_EQ (rig.host->offeredOutput().driver, "Servidor");

        // More ticks with the page open: nothing is opened under the player's hand, nothing more is told.
        for (int tick = 0; tick < 3; ++tick)
            rig.host->watchDevice (0);

        EXPECT_EQ (rig.device(), nullptr);
        EXPECT_EQ (rig.log.count ("AUDIO_CHANGE"), 1);
        const auto savedSetup = rig.owner.properties.getValue ("audioSetup");

        // The page closes; the next tick decides.
        rig.owner.pageOpen = false;
        rig.host->watchDevice (0);
        pumpPosted();

        if (! c.openedAtClose)
        {
            for (int tick = 0; tick < 3; ++tick)
                rig.host->watchDevice (0);

            EXPECT_EQ (rig.device(), nullptr) << "the player's own choice of no device stands";
            EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT"), 0);
            continue;
        }

        ASSERT_NE (rig.device(), nullptr) << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (rig.device()->getName(), "system");
        EXPECT_TRUE (rig.device()->isPlaying());
        EXPECT_EQ (rig.device()->getActiveInputChannels().countNumberOfSetBits(), 0) << "no input behind the user's back";
        EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT output=\"system\" ok"), 1) << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (rig.owner.properties.getValue ("audioSetup"), savedSetup) << "the program's own opening is not the player's setup";
        EXPECT_TRUE (rig.host->lastAudioError.isEmpty());
        EXPECT_EQ (rig.host->offeredOutput().output, "") << "nothing is offered while a device is open";
        EXPECT_TRUE (rig.world.runBlocks (2));

        for (int tick = 2; tick <= 6; tick += 2)
            rig.host->watchDevice ((uint64_t) tick);

        EXPECT_EQ (rig.log.count ("AUDIO_AUTORECONNECT"), 1);
    }
}
