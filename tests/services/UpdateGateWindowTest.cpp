// The update gate with the product's own windows under a private X server: a check that shows nothing, the question
// box and the download window with its cancel button, driven through their real buttons.

#include "services/DesktopUpdateInstaller.h"
#include "services/DesktopUpdater.h"
#include "services/DistributionValues.h"
#include "tests/services/DesktopUpdateSupport.h"
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <optional>

using namespace BelvarionDesktopUpdate;
using namespace belvarion::test::services;
using belvarion::test::DistributionRedirect;
using belvarion::test::LocalHttpServer;

namespace
{
    std::vector<juce::AlertWindow*> alertWindows()
    {
        std::vector<juce::AlertWindow*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (w->isShowing())
                    found.push_back (w);

        return found;
    }

    juce::AlertWindow* alertNamed (const juce::String& title)
    {
        for (auto* w : alertWindows())
            if (w->getName() == title)
                return w;

        return nullptr;
    }

    template <typename ComponentType>
    std::vector<ComponentType*> childrenOf (juce::Component& parent)
    {
        std::vector<ComponentType*> found;

        for (auto* c : parent.getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (c))
                found.push_back (typed);

        return found;
    }

    juce::StringArray buttonTexts (juce::AlertWindow& w)
    {
        juce::StringArray texts;

        for (auto* b : childrenOf<juce::TextButton> (w))
            texts.add (b->getButtonText());

        return texts;
    }

    juce::TextButton* buttonCalled (juce::AlertWindow& w, const juce::String& text)
    {
        for (auto* b : childrenOf<juce::TextButton> (w))
            if (b->getButtonText() == text)
                return b;

        return nullptr;
    }
}

TEST (UpdateGateWindows, TheProductWindowsShowTheirTextsAndTheirCancelLeavesNoFile)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";

    // The windowing system behaves as in the application: a standalone application sets up threaded X and installs
    // the framework's X error handlers (a bare X server without a window manager lacks some of the atoms the
    // framework names). Must come before the first window.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    TestKeys keys;
    ScopedFreshPlaces places { "gate-windows" };
    const auto temp = belvarion::test::freshFolder ("tmp");
    belvarion::test::setEnv ("TMPDIR", temp.getFullPathName());
    setUpdateGateScreensForTesting (nullptr);
    setInstallerCommands (defaultInstallerCommands());

    LocalHttpServer server;
    ASSERT_TRUE (server.start());
    DistributionRedirect redirect (server);

    // The installer's first bytes arrive, then the server stalls.
    std::string content (200000, 'b');
    LocalHttpServer::Response stalled;
    stalled.body = content;
    stalled.dripChunkBytes = 4096;
    stalled.dripDelayMs = 60000;
    server.setRoute ("/desktop/Belvarion-1.7.0.deb", stalled);

    DesktopPolicySpec s;
    s.now = nowSeconds();
    s.installerUrl = redirect.url ("/desktop/Belvarion-1.7.0.deb");
    s.installerSha256 = BelvarionServices::sha256Hex (content.data(), content.size());
    s.installerBytes = (juce::int64) content.size();

    // The policy comes late: long enough for a window of the check to be seen, were there one.
    LocalHttpServer::Response policy;
    policy.body = s.signedDocument().toStdString();
    policy.delayBeforeHeadersMs = 1500;
    server.setRoute (desktopPolicyPath, policy);

    std::optional<bool> answer;
    runStartupUpdateGate ([&] (bool quit) { answer = quit; });

    // The check runs beside the program: no window and nothing modal while the policy is on its way.
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return server.requestCount (desktopPolicyPath) > 0; }, 10000));
    belvarion::test::pumpMessages (300);
    EXPECT_FALSE (answer.has_value());
    EXPECT_TRUE (alertWindows().empty());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The question, once the policy has arrived.
    const auto questionTitle = juce::String::fromUTF8 ("Atualização disponível");
    juce::AlertWindow* question = nullptr;
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return (question = alertNamed (questionTitle)) != nullptr; }, 20000));
    EXPECT_EQ (question->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (buttonTexts (*question), juce::StringArray ("Atualizar agora", "Depois"));
    EXPECT_TRUE (question->getDescription().contains (juce::String::fromUTF8 ("Versão instalada: 10666\nNova versão: 1.7.0")));
    EXPECT_TRUE (question->getDescription().endsWith ("Deseja atualizar agora?"));

    auto* accept = buttonCalled (*question, "Atualizar agora");
    ASSERT_NE (accept, nullptr);
    accept->triggerClick();

    // The download window: its bar, its cancel button and the percentage once bytes arrive.
    const auto partial = temp.getChildFile ("BelvarionUpdate/Belvarion-1.7.0.deb");
    juce::AlertWindow* download = nullptr;
    ASSERT_TRUE (belvarion::test::pumpUntil ([&]
    {
        download = alertNamed ("Belvarion");
        return download != nullptr && partial.existsAsFile()
               && download->getDescription().contains (juce::String::fromUTF8 ("Baixando a atualização 1.7.0... "));
    }, 20000));
    EXPECT_EQ (alertNamed (questionTitle), nullptr);
    EXPECT_EQ (childrenOf<juce::ProgressBar> (*download).size(), 1u);
    EXPECT_EQ (buttonTexts (*download), juce::StringArray ("Cancelar"));

    auto* cancel = buttonCalled (*download, "Cancelar");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();

    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return answer.has_value() && ! startupUpdateGateExists(); }, 30000));
    EXPECT_FALSE (*answer);
    EXPECT_FALSE (partial.exists());
    EXPECT_TRUE (alertWindows().empty());
    EXPECT_TRUE (loadUpdateState().lastInstalledSha256.isEmpty());
}
