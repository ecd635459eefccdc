// The starter pack installed through the panel with the real library installer, against a local server: a whole
// install ending ready with the choice recorded, a cancel through the button that a retry resumes, and a failed
// download that leaves the offer in place.

#include "tests/app/startup/StartupTestSupport.h"
#include "tests/support/Text.h"
#include "services/InstalledLibraries.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LocalHttpServer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::startup;
using Request = LocalHttpServer::Request;

namespace
{
    using belvarion::test::utf8;

    /** A short 16-bit mono WAV with some noise in it, so that its archive stays about as large as the audio. */
    juce::MemoryBlock noisyWav (int frames, int seed)
    {
        juce::AudioBuffer<float> buffer (1, frames);
        // The seed fixes the noise, so one seed gives the same bytes on each run, and the two pads
        // built with seeds 1 and 2 have different contents.
        juce::Random random (seed);

        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, 0.2f * std::sin ((float) i * 0.02f) + 0.1f * random.nextFloat());

        // A raw pointer because the writer takes the stream over and deletes it in its own
        // destructor. The block must therefore be copied out before the inner scope closes.
        auto* memory = new juce::MemoryOutputStream();
        juce::MemoryBlock bytes;
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (memory, 44100.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
            // The WAV header is first written with a length of zero; flushing rewrites it with the
            // real one. Without this step the bytes taken on the next line would describe an empty
            // file.
            writer->flush();
            bytes = memory->getMemoryBlock();
        }
        return bytes;
    }

    // SetUp leaves a panel wired to the local server, with a pack that describes the served
    // archive. No install factory is set, so the panel runs its own installer; the screen saver is
    // the one part replaced by a fake.
    struct InstallFixture : public ::testing::Test
    {
        ScopedPlaces places;
        LocalHttpServer server;
        std::unique_ptr<DistributionRedirect> redirect;
        FakeScreenSaver screenSaver;
        std::unique_ptr<StartupPanel> panel;
        int continues = 0;

        const std::string target = "/api/v1/library/files/dezav-offline.zip";
        // Name and content of each archived file, kept after the archive is built so that
        // expectInstalled can compare the unpacked files with them.
        std::vector<std::pair<juce::String, juce::MemoryBlock>> files;
        std::string zip;
        BelvarionServices::LibraryPack pack;

        void SetUp() override
        {
            ASSERT_TRUE (server.start());
            redirect = std::make_unique<DistributionRedirect> (server);

            // 90000 mono 16-bit frames are 180,000 bytes of audio per pad, 360,000 in both. Before
            // compression that is about 176 chunks of the 2048 bytes used by serve, enough to
            // press cancel halfway through a slow download.
            files = { { "Pads/pad_C.wav", noisyWav (90000, 1) }, { "Pads/pad_G.wav", noisyWav (90000, 2) } };

            juce::ZipFile::Builder builder;
            juce::int64 installed = 0;

            for (auto& [name, data] : files)
            {
                // The builder owns the stream and reads it only in writeToStream; the `true` gives
                // the stream its own copy of the data to read then.
                builder.addEntry (new juce::MemoryInputStream (data, true), 6, name, juce::Time::getCurrentTime());
                installed += (juce::int64) data.getSize();
            }

            juce::MemoryOutputStream out;
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
            zip.assign (static_cast<const char*> (out.getData()), out.getDataSize());

            pack.id = "dezav-offline";
            pack.name = "Dezav offline";
            pack.versionName = "1.0";
            pack.installFolder = "DezavOffline";
            pack.version = 1;
            pack.included = true;
            pack.downloadUrl = redirect->url (target);
            // Hash and size are taken from the very bytes the server will send. A change to the
            // archive after this point would make the pack describe something else.
            pack.sha256 = juce::SHA256 (out.getData(), out.getDataSize()).toHexString();
            pack.downloadBytes = (juce::int64) zip.size();
            pack.installedBytes = installed;
            // A pack that cannot be downloaded would be offered without a download button, so
            // stopping here gives a clearer failure than the tests would.
            ASSERT_TRUE (pack.canDownload());

            serve (0);

            panel = std::make_unique<StartupPanel> (juce::Image());
            panel->setScreenSaverSwitch (screenSaver.makeSwitch());
            panel->onContinue = [this] { ++continues; };
        }

        void TearDown() override
        {
            // The panel goes first because destroying it ends a running install, which may still
            // be talking to the server. The redirect was built on the server, so it goes before
            // the server stops.
            panel.reset();
            redirect.reset();
            server.stop();
        }

        /** Serves the archive (honouring ranges); a delay makes it drip slowly. */
        void serve (int dripDelayMs)
        {
            // The handler holds its own copy of the archive. Calling serve again for the same
            // target lets a test change the speed between two attempts.
            server.setHandler (target, [bytes = zip, dripDelayMs] (const Request& r)
            {
                auto response = LocalHttpServer::rangedContent (r, bytes);
                response.dripDelayMs = dripDelayMs;
                response.dripChunkBytes = 2048;
                return response;
            });
        }

        bool headerIs (const juce::String& header, int timeoutMs)
        {
            // The header serves as the state to wait for. Messages are pumped meanwhile so that
            // the panel can receive the installer's reports; an install that ends in another state
            // uses up the whole timeout.
            return pumpUntil ([&] { return panel->getHeaderText() == header; }, timeoutMs);
        }

        void expectInstalled()
        {
            // The folder on disk is named by the pack's installFolder, "DezavOffline", not by its
            // id, "dezav-offline".
            const auto folder = places.managed.getChildFile ("Libraries").getChildFile ("DezavOffline");

            for (auto& [name, data] : files)
            {
                juce::MemoryBlock found;
                EXPECT_TRUE (folder.getChildFile (name).loadFileAsData (found)) << name;
                EXPECT_TRUE (found == data) << name;
            }
        }
    };
}

TEST_F (InstallFixture, TheStarterPackInstallsAndTheWorkstationOpens)
{
    panel->showStarterChoice (pack, true);
    ASSERT_EQ (panel->getPrimaryButton().getButtonText(), "Baixar Dezav offline");

    // triggerClick posts a message instead of calling the handler, hence the wait on the next
    // line. The other tests call onClick directly, which runs before it returns.
    panel->getPrimaryButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return panel->isInstalling(); }, waitBoundMs));
    EXPECT_EQ (panel->getTitleText(), "Instalando Dezav offline");
    EXPECT_FALSE (screenSaver.enabled);

    ASSERT_TRUE (headerIs ("PRONTO", waitBoundMs)) << panel->getHeaderText() << " / " << panel->getBodyText();
    EXPECT_FALSE (panel->isInstalling());
    EXPECT_FLOAT_EQ (panel->getProgress(), 1.0f);
    EXPECT_TRUE (screenSaver.enabled);
    EXPECT_EQ (places.choiceFile().loadFileAsString(), "1");
    expectInstalled();
    EXPECT_EQ (server.requestCount (target), 1);

    EXPECT_TRUE (pumpUntil ([this] { return continues == 1; }, waitBoundMs));
}

TEST_F (InstallFixture, ACancelledInstallResumesOnRetry)
{
    serve (8);
    panel->showStarterChoice (pack, true);
    panel->getPrimaryButton().onClick();
    // The cancel has to come after part of the archive has arrived; with nothing saved, the retry
    // would have no position above zero to resume from.
    ASSERT_TRUE (pumpUntil ([this] { return panel->getProgress() > 0.1f; }, waitBoundMs)) << panel->getBodyText();

    // Two presses: one request; the button stays disabled until the installer has stopped.
    panel->getSecondaryButton().onClick();
    panel->getSecondaryButton().onClick();
    EXPECT_EQ (panel->getSecondaryButton().getButtonText(), "Cancelando...");
    EXPECT_FALSE (panel->getSecondaryButton().isEnabled());

    ASSERT_TRUE (headerIs (utf8 ("NÃO FOI POSSÍVEL INSTALAR"), waitBoundMs));
    EXPECT_TRUE (panel->getBodyText().containsIgnoreCase ("cancelad")) << "the installer's cancel text: " << panel->getBodyText();
    EXPECT_EQ (panel->getPrimaryButton().getButtonText(), "Tentar novamente");
    EXPECT_TRUE (panel->getSecondaryButton().isEnabled());
    EXPECT_TRUE (screenSaver.enabled);
    EXPECT_FALSE (places.choiceFile().exists());
    EXPECT_FALSE (places.managed.getChildFile ("Libraries/DezavOffline").exists()) << "nothing incomplete is active";

    serve (0);
    panel->getPrimaryButton().onClick();
    ASSERT_TRUE (headerIs ("PRONTO", waitBoundMs)) << panel->getBodyText();
    // Comparing whole files also shows that the part saved before the cancel and the part fetched
    // later were joined correctly.
    expectInstalled();
    EXPECT_EQ (places.choiceFile().loadFileAsString(), "1");

    // The retry asked only for what was still missing.
    bool resumed = false;

    // The number after "=" is read up to the first non-digit: "bytes=81920-" gives 81920 and
    // counts as resumed, while "bytes=0-" gives 0 and does not, being a full download.
    for (auto& r : server.requests())
        if (r.target == target && juce::String (r.header ("range")).startsWith ("bytes=")
            && juce::String (r.header ("range")).fromFirstOccurrenceOf ("=", false, false).getLargeIntValue() > 0)
            resumed = true;

    EXPECT_TRUE (resumed);
}

TEST_F (InstallFixture, AFailedDownloadKeepsTheOffer)
{
    // Replaces the archive handler from SetUp, so each further request for the target gets the
    // 503, including one the installer might repeat by itself.
    server.setHandler (target, [] (const Request&)
    {
        LocalHttpServer::Response response;
        response.status = 503;
        response.body = "fora do ar";
        return response;
    });

    panel->showStarterChoice (pack, true);
    panel->getPrimaryButton().onClick();
    ASSERT_TRUE (headerIs (utf8 ("NÃO FOI POSSÍVEL INSTALAR"), waitBoundMs));

    EXPECT_FALSE (panel->getBodyText().isEmpty()) << "the installer's own reason is shown";
    EXPECT_EQ (panel->getTitleText(), utf8 ("O download não foi concluído"));
    EXPECT_EQ (panel->getSecondaryButton().getButtonText(), "Abrir sem baixar");
    EXPECT_FALSE (places.choiceFile().exists());
    EXPECT_EQ (continues, 0);

    // After a failure this button leaves the offer at once: the choice is written and onContinue
    // called within the click, without the delay that follows a successful install.
    panel->getSecondaryButton().onClick();
    EXPECT_EQ (continues, 1);
    EXPECT_EQ (places.choiceFile().loadFileAsString(), "1");
}
