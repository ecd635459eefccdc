// The start-up update gate's flows with stand-in windows and commands, over a local server: what it shows, logs,
// records and answers for every decision, answer and download outcome, and a cancel that leaves nothing behind.

#include "services/DesktopUpdateInstaller.h"
#include "services/DesktopUpdatePolicy.h"
#include "services/DesktopUpdater.h"
#include "services/DistributionValues.h"
#include "tests/services/DesktopUpdateSupport.h"
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

using namespace BelvarionDesktopUpdate;
using namespace belvarion::test::services;
using belvarion::test::DistributionRedirect;
using belvarion::test::LocalHttpServer;
using belvarion::test::LogCapture;

namespace
{
    // Expected warnings are a failure reason followed by one of these two endings. A failed
    // download or check promises another try later; an opener that cannot start does not.
    const juce::String afterUpdateFailure = juce::String::fromUTF8 ("\n\nO Belvarion vai abrir na versão atual e tentará de novo depois.");
    const juce::String afterOpenFailure = juce::String::fromUTF8 ("\n\nO Belvarion vai abrir na versão atual.");
    const juce::String optionalTitle = juce::String::fromUTF8 ("Atualização disponível");
    const juce::String mandatoryTitle = juce::String::fromUTF8 ("Atualização obrigatória");
    const juce::String updateFailedTitle = juce::String::fromUTF8 ("Não foi possível atualizar");
    const juce::String openFailedTitle = juce::String::fromUTF8 ("Não foi possível iniciar o instalador");

    std::string gateInstallerBytes (size_t size)
    {
        std::string bytes (size, '\0');
        // The fixed seed gives every run the same installer and so the same digest.
        juce::Random random (99);

        for (auto& b : bytes)
            b = (char) random.nextInt (256);

        return bytes;
    }

    // Shared setting of the gate tests: a signed policy and an installer on a local server, fake
    // screens in place of windows, and shell commands in place of the real opener. Tests publish a
    // policy, run the gate, then read what the screens, the log, the saved state and the temporary
    // folder hold.
    class UpdateGateFlow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.start());
            // The tests look for downloads below this folder, so the variable has to be set before
            // a gate runs.
            belvarion::test::setEnv ("TMPDIR", temp.getFullPathName());

            LocalHttpServer::Response installer;
            installer.body = content;
            server.setRoute ("/desktop/Belvarion-1.7.0.deb", installer);

            setUpdateGateScreensForTesting (screens);
            useCommands ({}, true);
        }

        void TearDown() override
        {
            // Screens and commands are set outside the fixture object and would otherwise carry
            // over into the next test.
            setUpdateGateScreensForTesting (nullptr);
            setInstallerCommands (defaultInstallerCommands());
        }

        // The opener writes the path it was given into the marker file.
        void useCommands (juce::StringArray assessment, bool openerStarts)
        {
            auto commands = defaultInstallerCommands();

            // An empty list leaves the default assessment in place; a list such as "/bin/false"
            // becomes that command with the installer's path as its argument.
            if (! assessment.isEmpty())
                commands.assessment = [assessment] (const juce::File& f)
                {
                    // The captured list is const inside the lambda and may be used again, so the
                    // path is added to a copy.
                    auto line = assessment;
                    line.add (f.getFullPathName());
                    return line;
                };

            // With sh -c, the word after the script becomes $0, so the path appended behind "sh"
            // arrives as $1. printf '%s' adds no newline, which lets the marker's text be compared
            // with the path exactly. The other command names a program that does not exist, so
            // starting it fails.
            commands.opener = openerStarts
                                  ? juce::StringArray ("/bin/sh", "-c", "printf '%s' \"$1\" > '" + marker.getFullPathName() + "'", "sh")
                                  : juce::StringArray ("/nonexistent/opener");
            setInstallerCommands (commands);
        }

        DesktopPolicySpec spec (int latest, int minimum, const juce::String& installerPath = "/desktop/Belvarion-1.7.0.deb")
        {
            DesktopPolicySpec s;
            s.now = nowSeconds();
            s.latest = latest;
            s.minimum = minimum;

            if (installerPath.isNotEmpty())
            {
                // Digest and size describe the intact installer whatever path is given. A path
                // that serves something else therefore announces values its bytes cannot match,
                // which is how the changed and missing installers come about.
                s.installerUrl = redirect.url (installerPath);
                s.installerSha256 = digest;
                s.installerBytes = (juce::int64) content.size();
            }

            return s;
        }

        // Publishing again replaces the document at the same target, so a test can move from one
        // policy to the next while the server keeps running.
        void publish (const DesktopPolicySpec& s, int delayMs = 0)
        {
            LocalHttpServer::Response r;
            r.body = s.signedDocument().toStdString();
            r.delayBeforeHeadersMs = delayMs;
            server.setRoute (desktopPolicyPath, r);
        }

        /** Runs one gate until it has answered and is gone; the answer, or nothing when it never came. */
        std::optional<bool> runGate()
        {
            std::optional<bool> answer;
            int calls = 0;
            // The continuation writes to locals of this function, so the wait goes on until the
            // gate is gone and not just until the answer is there. A gate that never answers ends
            // the wait after 60 seconds and yields an empty result, which the callers check.
            runStartupUpdateGate ([&] (bool quit) { answer = quit; ++calls; });
            belvarion::test::pumpUntil ([&] { return answer.has_value() && ! startupUpdateGateExists(); }, 60000);
            // A second call of the continuation could still be queued; this gives it time to
            // arrive before the calls are counted.
            belvarion::test::pumpMessages (50);
            EXPECT_LE (calls, 1) << "the continuation runs once";
            return answer;
        }

        juce::File downloaded() const { return temp.getChildFile ("BelvarionUpdate/Belvarion-1.7.0.deb"); }

        // Members are initialised in the order they are declared: the digest needs the content,
        // and the redirect further down needs the server.
        const std::string content = gateInstallerBytes (300000);
        const juce::String digest = BelvarionServices::sha256Hex (content.data(), content.size());
        const juce::File temp = belvarion::test::freshFolder ("tmp");
        const juce::File marker = belvarion::test::freshFolder ("opener").getChildFile ("opened");

        TestKeys keys;
        ScopedFreshPlaces places { "gate" };
        LocalHttpServer server;
        DistributionRedirect redirect { server };
        LogCapture logs;
        std::shared_ptr<FakeGateScreens> screens = std::make_shared<FakeGateScreens>();
    };
}

TEST_F (UpdateGateFlow, EveryDecisionAnswerAndOutcomeEndsAsItShould)
{
    LocalHttpServer::Response changed;
    changed.body = content;
    // One flipped bit keeps the length at 300000 bytes, so the size check passes and only the
    // digest can expose the change.
    changed.body[4321] ^= 0x01;
    server.setRoute ("/desktop/changed.deb", changed);

    const juce::String fullyDownloaded ("/desktop/Belvarion-1.7.0.deb");

    // One row of the table: what the policy, the user and the commands do, then what the gate must
    // show, log, save and answer. An empty question or warning means that no such window may
    // appear.
    struct Flow
    {
        const char* name;
        int latest, minimum;
        juce::String installerPath;
        // Anything but 200 replaces the policy with a bare response of that status.
        int policyStatus;
        bool alreadyRun;
        // 1 accepts; 0 stands for "later" or for closing the box, which puts off an optional
        // update but not a mandatory one.
        int answer;
        juce::StringArray assessment;
        bool openerStarts;
        // expected
        bool quit;
        juce::String question;
        juce::String warning;
        juce::String warningText;
        juce::StringArray log;
        // Whether the installer's digest is in the saved state afterwards, either because the
        // opener started or because the row began with it there.
        bool recorded;
        bool keptInstaller;
    };

    // The installed version is 10666. Latest 10666 is therefore up to date, and 10700, shown as
    // 1.7.0, is newer. Minimum 100 leaves the update optional, while 10667 lies one above the
    // installed version and makes it mandatory. Two cases soften that: without an installer there
    // is no question at all, and an installer that has already run turns the demand into an offer.
    const Flow flows[] = {
        { "up to date", 10666, 100, fullyDownloaded, 200, false, 1, {}, true,
          false, {}, {}, {}, {}, false, false },
        { "no policy", 10700, 100, fullyDownloaded, 404, false, 1, {}, true,
          false, {}, {}, {}, { "[update] indisponivel: Servidor de atualizacao respondeu 404" }, false, false },
        { "newer without an installer", 10700, 100, {}, 200, false, 1, {}, true,
          false, {}, {}, {}, { "[update] versao 1.7.0 anunciada sem instalador para esta plataforma" }, false, false },
        { "required without an installer", 10700, 10667, {}, 200, false, 1, {}, true,
          false, {}, {}, {}, { "[update] versao 1.7.0 anunciada sem instalador para esta plataforma" }, false, false },
        { "optional, later", 10700, 100, fullyDownloaded, 200, false, 0, {}, true,
          false, optionalTitle, {}, {}, {}, false, false },
        { "optional, accepted", 10700, 100, fullyDownloaded, 200, false, 1, {}, true,
          true, optionalTitle, {}, {}, {}, true, true },
        { "optional, accepted and assessed", 10700, 100, fullyDownloaded, 200, false, 1, { "/bin/true" }, true,
          true, optionalTitle, {}, {}, {}, true, true },
        { "mandatory, its box closed", 10700, 10667, fullyDownloaded, 200, false, 0, {}, true,
          true, mandatoryTitle, {}, {}, {}, true, true },
        { "a changed installer", 10700, 100, "/desktop/changed.deb", 200, false, 1, {}, true,
          false, optionalTitle, updateFailedTitle, "SHA-256 do instalador nao confere" + afterUpdateFailure,
          { "[update] falha: SHA-256 do instalador nao confere" }, false, false },
        { "a missing installer, mandatory", 10700, 10667, "/desktop/missing.deb", 200, false, 1, {}, true,
          false, mandatoryTitle, updateFailedTitle, "Instalador incompleto: 9 de 300000 bytes" + afterUpdateFailure,
          { "[update] falha: Instalador incompleto: 9 de 300000 bytes" }, false, false },
        { "the assessment refuses", 10700, 100, fullyDownloaded, 200, false, 1, { "/bin/false" }, true,
          false, optionalTitle, updateFailedTitle, "Gatekeeper recusou o instalador: " + afterUpdateFailure,
          { "[update] falha: Gatekeeper recusou o instalador: " }, false, false },
        { "the opener cannot start", 10700, 10667, fullyDownloaded, 200, false, 1, {}, false,
          false, mandatoryTitle, openFailedTitle, "Nao foi possivel abrir o instalador" + afterOpenFailure, {}, false, false },
        { "mandatory, but its installer already ran", 10700, 10667, fullyDownloaded, 200, true, 0, {}, true,
          false, optionalTitle, {}, {},
          { "[update] Instalador " + digest.substring (0, 12) + " ja foi executado e a versao continua abaixo do minimo" },
          true, false },
    };

    for (auto& f : flows)
    {
        SCOPED_TRACE (f.name);
        // New screens start with no recorded questions, jobs or warnings, so the counts below
        // belong to this row alone. They have to be registered again, as replacing the fixture's
        // pointer does not do that.
        screens = std::make_shared<FakeGateScreens>();
        screens->answer = f.answer;
        setUpdateGateScreensForTesting (screens);
        logs.clear();
        // Rows must not inherit state: a digest saved by an accepted row would turn a later
        // mandatory update into an offer, and a kept installer would spoil the count of files left
        // over.
        places.data.deleteRecursively();
        temp.deleteRecursively();
        marker.deleteFile();
        useCommands (f.assessment, f.openerStarts);

        // Has to follow the clearing above, which would wipe the record, and uses the digest the
        // policy announces, so the gate recognises the installer.
        if (f.alreadyRun)
            rememberInstallerWasRun (digest);

        publish (spec (f.latest, f.minimum, f.installerPath));

        if (f.policyStatus != 200)
        {
            LocalHttpServer::Response r;
            r.status = f.policyStatus;
            // Set after publishing, on the same target, so this response takes the place of the
            // signed policy.
            server.setRoute (desktopPolicyPath, r);
        }

        const auto answer = runGate();
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (*answer, f.quit);

        // The check runs beside the program without a window: the only window a gate opens is the download's.
        if (f.question.isEmpty())
        {
            EXPECT_TRUE (screens->questions.empty());
        }
        else
        {
            ASSERT_EQ (screens->questions.size(), 1u);
            EXPECT_EQ (screens->questions[0].title, f.question);
        }

        // A mandatory update downloads whatever the answer: in "mandatory, its box closed" the
        // answer is 0 and a job is still expected. An optional one needs the answer 1.
        const bool downloads = f.question.isNotEmpty() && (f.question == mandatoryTitle || f.answer == 1);
        ASSERT_EQ (screens->jobs.size(), downloads ? 1u : 0u);

        if (downloads)
        {
            const auto& w = screens->jobs[0]->window;
            EXPECT_EQ (w.title, "Belvarion");
            EXPECT_TRUE (w.progressBar);
            // A mandatory download has no cancel button, which shows as an empty text.
            EXPECT_EQ (w.cancelButtonText, f.question == mandatoryTitle ? "" : "Cancelar");
            EXPECT_EQ (w.cancelWaitMs, 20000);
            EXPECT_FALSE (screens->jobs[0]->userCancelled);
        }

        if (f.warning.isEmpty())
        {
            EXPECT_TRUE (screens->warnings.empty());
        }
        else
        {
            ASSERT_EQ (screens->warnings.size(), 1u);
            EXPECT_EQ (screens->warnings[0].title, f.warning);
            EXPECT_EQ (screens->warnings[0].message, f.warningText);
        }

        // The whole list is compared, so an unexpected extra line fails too. An opener that cannot
        // start gives a warning but no line here.
        EXPECT_EQ (logs.startingWith ("[update]"), f.log);
        EXPECT_EQ (loadUpdateState().lastInstalledSha256, f.recorded ? digest : juce::String());

        // The search goes into subfolders and counts any file, so a partial download under another
        // name would be noticed as well.
        const auto leftOver = temp.getChildFile ("BelvarionUpdate").findChildFiles (juce::File::findFiles, true);
        EXPECT_EQ (leftOver.size(), f.keptInstaller ? 1 : 0);

        if (f.quit)
        {
            // The opener was handed the checked installer, left in place for it.
            ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return marker.getSize() > 0; }, 10000));
            EXPECT_EQ (marker.loadFileAsString(), downloaded().getFullPathName());
            // The file is hashed again from disk, since the opener may read it after the gate has
            // gone and must find it whole.
            juce::MemoryBlock bytes;
            ASSERT_TRUE (downloaded().loadFileAsData (bytes));
            EXPECT_EQ (BelvarionServices::sha256Hex (bytes.getData(), bytes.getSize()), digest);
        }
        else
        {
            EXPECT_FALSE (marker.exists()) << "nothing was opened";
        }
    }
}

// An installer that never started cannot have raised the version: the next start insists again, and only an
// installer that did start turns the mandatory update into an offer.
TEST_F (UpdateGateFlow, AMandatoryUpdateStaysMandatoryUntilItsInstallerStarted)
{
    publish (spec (10700, 10667));

    // The second failing round is the telling one: had the first failure saved the digest, the
    // question would already be the optional one.
    for (const bool openerStarts : { false, false, true })
    {
        SCOPED_TRACE (openerStarts ? "the opener starts" : "the opener cannot start");
        useCommands ({}, openerStarts);
        screens = std::make_shared<FakeGateScreens>();
        setUpdateGateScreensForTesting (screens);

        // The gate asks the program to quit only when the opener started; after a failed start the
        // program goes on.
        ASSERT_EQ (runGate(), std::optional<bool> (openerStarts));
        ASSERT_EQ (screens->questions.size(), 1u);
        EXPECT_EQ (screens->questions[0].title, mandatoryTitle);
    }

    screens = std::make_shared<FakeGateScreens>();
    // With the answer 0 a mandatory update would still download and quit, so the false expected
    // below confirms, along with the title, that it has become an offer.
    screens->answer = 0;
    setUpdateGateScreensForTesting (screens);
    ASSERT_EQ (runGate(), std::optional<bool> (false));
    ASSERT_EQ (screens->questions.size(), 1u);
    EXPECT_EQ (screens->questions[0].title, optionalTitle) << "the installer that ran did not raise the version";
}

TEST_F (UpdateGateFlow, TheQuestionNamesBothVersionsAndTheDownloadWindowCountsUp)
{
    auto s = spec (10700, 100);
    s.message = "Novos timbres de orgao";
    publish (s);

    // No answer is set here, so the test relies on the fake screens accepting by default.
    ASSERT_EQ (runGate(), std::optional<bool> (true));

    ASSERT_EQ (screens->questions.size(), 1u);
    EXPECT_EQ (screens->questions[0].message,
               juce::String::fromUTF8 ("Versão instalada: 10666\nNova versão: 1.7.0\n\nNovos timbres de orgao\n\nDeseja atualizar agora?"));
    EXPECT_EQ (screens->questions[0].buttons, juce::StringArray ("Atualizar agora", "Depois"));

    ASSERT_EQ (screens->jobs.size(), 1u);
    const auto texts = screens->jobs[0]->texts();
    const auto base = juce::String::fromUTF8 ("Baixando a atualização 1.7.0...");
    // At least three texts: the bare line, one percentage and the signature check.
    ASSERT_GE (texts.size(), 3);
    EXPECT_EQ (texts[0], base);
    EXPECT_EQ (texts[texts.size() - 2], base + " 100%");
    EXPECT_EQ (texts[texts.size() - 1], "Conferindo a assinatura do instalador...");

    // Starting below zero lets a first "0%" pass.
    int lastPercent = -1;

    // Skips the first and last text, which carry no percentage. From "... 42%" the part after the
    // last space is "42%", and dropping the sign leaves 42. Repeated values are allowed, falling
    // ones are not.
    for (int i = 1; i < texts.size() - 1; ++i)
    {
        ASSERT_TRUE (texts[i].startsWith (base + " ") && texts[i].endsWithChar ('%')) << texts[i];
        const auto percent = texts[i].fromLastOccurrenceOf (" ", false, false).dropLastCharacters (1).getIntValue();
        EXPECT_GE (percent, lastPercent);
        lastPercent = percent;
    }

    const auto progress = screens->jobs[0]->progress();
    ASSERT_GE (progress.size(), 2u);
    EXPECT_DOUBLE_EQ (progress[progress.size() - 2], 1.0);
    EXPECT_LT (progress.back(), 0.0) << "the assessment shows activity without a fraction";
}

TEST_F (UpdateGateFlow, TheMandatoryQuestionHasOneButtonAndNoMessageParagraphWhenThereIsNone)
{
    auto s = spec (10700, 10667);
    s.message = "";
    publish (s);
    // Closing the only box does not avoid the update, so the gate still answers true.
    screens->answer = 0;

    ASSERT_EQ (runGate(), std::optional<bool> (true));
    ASSERT_EQ (screens->questions.size(), 1u);
    EXPECT_EQ (screens->questions[0].message,
               juce::String::fromUTF8 ("Versão instalada: 10666\nNova versão: 1.7.0\n\n"
                                       "Esta atualização é obrigatória para continuar usando o Belvarion."));
    EXPECT_EQ (screens->questions[0].buttons, juce::StringArray ("Atualizar agora"));
}

// The cancel button of an optional download while the server has stalled: the stream is woken from the cancel path,
// the thread ends on its own well within the wait (never killed with its file open) and the partial file goes.
TEST_F (UpdateGateFlow, CancellingAStalledDownloadEndsItAndLeavesNoFile)
{
    LocalHttpServer::Response stalled;
    stalled.body = content;
    // The server pauses 60 seconds between chunks of 4096 bytes, longer than the 20 seconds a
    // cancel may wait. A download that ends in time was therefore woken by the cancel and not by
    // the next chunk.
    stalled.dripChunkBytes = 4096;
    stalled.dripDelayMs = 60000;
    server.setRoute ("/desktop/stalled.deb", stalled);
    publish (spec (10700, 100, "/desktop/stalled.deb"));

    std::optional<bool> answer;
    runStartupUpdateGate ([&] (bool quit) { answer = quit; });

    // Waiting for the first progress makes sure the cancel meets an open transfer with its file
    // already on disk; an earlier press would test something else.
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return screens->jobs.size() == 1 && ! screens->jobs[0]->progress().empty(); }, 30000));
    const auto partial = temp.getChildFile ("BelvarionUpdate/stalled.deb");
    EXPECT_TRUE (partial.existsAsFile()) << "the download is under way";

    screens->jobs[0]->cancelPressed = true;
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return answer.has_value() && ! startupUpdateGateExists(); }, 60000));

    EXPECT_FALSE (*answer);
    EXPECT_TRUE (screens->jobs[0]->userCancelled);
    EXPECT_FALSE (screens->jobs[0]->killed) << "the download thread outlived the cancel wait";
    EXPECT_FALSE (partial.exists());
    // A cancel is the user's choice and not a failure: no warning, no log line and no saved
    // digest.
    EXPECT_TRUE (screens->warnings.empty());
    EXPECT_TRUE (logs.startingWith ("[update]").isEmpty());
    EXPECT_TRUE (loadUpdateState().lastInstalledSha256.isEmpty());
}

TEST_F (UpdateGateFlow, ASecondGateIsRefusedUntilTheFirstIsGone)
{
    // The delay of 300 ms keeps the first gate busy with its check while the second one is
    // requested.
    publish (spec (10666, 100), 300);

    std::optional<bool> first, second, third;
    runStartupUpdateGate ([&] (bool quit)
    {
        first = quit;
        // Finished, but not yet deleted: still one gate.
        runStartupUpdateGate ([&] (bool q) { third = q; });
        EXPECT_TRUE (third.has_value()) << "answered before returning";
    });

    // The refused call answers false before it returns, so its caller can carry on at once, while
    // the first gate's answer is still open.
    runStartupUpdateGate ([&] (bool quit) { second = quit; });
    ASSERT_TRUE (second.has_value()) << "answered before returning";
    EXPECT_FALSE (*second);
    EXPECT_FALSE (first.has_value());

    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return first.has_value() && ! startupUpdateGateExists(); }, 30000));
    EXPECT_FALSE (*first);
    EXPECT_EQ (third, std::optional<bool> (false));
    EXPECT_EQ (server.requestCount (desktopPolicyPath), 1) << "one fetch only";

    // Once it is gone, a new gate runs.
    EXPECT_EQ (runGate(), std::optional<bool> (false));
    // The count runs on from the first gate: one fetch then and one now, with none from the two
    // refused calls.
    EXPECT_EQ (server.requestCount (desktopPolicyPath), 2);
}

// The program closing while the gate still works: a check held by a server that says nothing, a question that nobody
// answered, a download under way. The gate ends at once, never answers, and leaves no partial file.
TEST_F (UpdateGateFlow, StoppingTheGateEndsItWhereverItIsWithoutAnAnswer)
{
    // An installer that comes 16 bytes at a time for half an hour: always on its way, never stalled.
    LocalHttpServer::Response stalled;
    stalled.body = content;
    stalled.dripChunkBytes = 16;
    stalled.dripDelayMs = 100;
    server.setRoute ("/desktop/stalled.deb", stalled);

    // A point at which to stop the gate: how it is brought there, how the test knows it has
    // arrived, and which request is then still open.
    struct Case
    {
        const char* name;
        int policyDelayMs;
        // -1 leaves the question unanswered, which keeps the gate waiting at it.
        int answer;
        juce::String installerPath;
        std::function<bool (FakeGateScreens&)> reached;
        std::string underWay; // the answer on its way when the stop comes, if any
    };

    const std::string policyTarget (desktopPolicyPath);
    // The policy held back for 120 seconds keeps the first case checking. The second has no open
    // request, because its policy has been fetched before the question appears.
    const Case cases[] = {
        { "checking", 120000, 1, "/desktop/Belvarion-1.7.0.deb",
          [&] (FakeGateScreens&) { return server.requestCount (policyTarget) > 0; }, policyTarget },
        { "asking", 0, -1, "/desktop/Belvarion-1.7.0.deb",
          [] (FakeGateScreens& s) { return ! s.questions.empty(); }, {} },
        { "downloading", 0, 1, "/desktop/stalled.deb",
          [] (FakeGateScreens& s) { return s.jobs.size() == 1 && ! s.jobs[0]->progress().empty(); }, "/desktop/stalled.deb" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        screens = std::make_shared<FakeGateScreens>();
        screens->answer = c.answer;
        setUpdateGateScreensForTesting (screens);
        temp.deleteRecursively();
        logs.clear();
        publish (spec (10700, 100, c.installerPath), c.policyDelayMs);

        std::optional<bool> answer;
        runStartupUpdateGate ([&] (bool quit) { answer = quit; });
        ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return c.reached (*screens); }, belvarion::test::waitBoundMs));

        // The stop is synchronous: the gate must be gone when the call returns, with no messages
        // pumped in between.
        stopStartupUpdateGate();
        EXPECT_FALSE (startupUpdateGateExists());

        // The stop ended the exchange under way rather than waiting for it: no bounded wait ran out, and the server
        // saw its client leave the answer unfinished.
        EXPECT_TRUE (logs.startingWith ("[update] a verificacao nao parou").isEmpty()) << "the stop waited for the network";

        if (! c.underWay.empty())
        {
            // The server notices the closed connection a little later, hence the wait. Each target
            // is used by one case only, so the count is exactly 1.
            EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return server.answersLeftUnfinished (c.underWay) == 1; },
                                                     belvarion::test::waitBoundMs))
                << "the stop left the exchange under way";
        }

        // Gives a call that was already queued the chance to reach the continuation, so a late
        // answer would be caught.
        belvarion::test::pumpMessages (200);
        EXPECT_FALSE (answer.has_value()) << "a stopped gate answers nobody";
        EXPECT_TRUE (temp.getChildFile ("BelvarionUpdate").findChildFiles (juce::File::findFiles, true).isEmpty());
        EXPECT_FALSE (marker.exists());
    }

    // A later gate runs as usual.
    publish (spec (10666, 100));
    EXPECT_EQ (runGate(), std::optional<bool> (false));
}
