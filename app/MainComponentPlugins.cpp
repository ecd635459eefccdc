// The plug-in manager's window: opened from the "Plugins" button over the main component's format manager, known
// list and quarantine; the legacy blacklist's revalidation when the window opens; where a plug-in is in use.

#include "app/MainComponent.h"
#include "app/BelvarionApplication.h"
#include "app/BootRecovery.h"
#include "engine/state/VedizurProcessor.h"
#include "plugins/PluginRoles.h"
#include "ui/plugins/PluginListHolder.h"

// Opens the plug-in page in a modal dialog that the main component owns, and destroys the dialog
// from its modal callback once the page asks to close. While a dialog exists, another request only
// brings it to the front. Two stored flags then choose what opening starts: a recheck of the
// quarantined plug-ins, a warning that the recheck is held back, or a scan when the known list is
// empty. A finished recheck returns through finishLegacyPluginMigration, which stores what is
// left. pluginUseText answers the page's question about where a plug-in is loaded.
PluginListHolder* MainComponent::getPluginScannerPage() const
{
    // Null when no window is open and also when its content is another type, so the result has to
    // be tested.
    return pluginScannerWindow != nullptr ? dynamic_cast<PluginListHolder*> (pluginScannerWindow->getContentComponent())
                                          : nullptr;
}

void MainComponent::showPluginScanner()
{
    if (pluginScannerWindow != nullptr)
    {
        pluginScannerWindow->toFront (true);
        return;
    }

    auto* settings = appProperties.getUserSettings();
    // The page's callbacks hold this instead of a bare this: it reads null once the component is
    // deleted, and each callback tests it first.
    const juce::Component::SafePointer<MainComponent> safe (this);

    auto page = std::make_unique<PluginListHolder> (formatManager, knownPluginList,
                                                    belvarionSettingsFile().getSiblingFile ("PluginsComProblema.txt"),
                                                    settings, pluginBlacklistQuarantine,
                                                    [safe] (const juce::PluginDescription& d)
                                                    {
                                                        auto* self = safe.getComponent();
                                                        return self != nullptr ? self->pluginUseText (d) : juce::String();
                                                    },
                                                    [safe]
                                                    {
                                                        auto* self = safe.getComponent();
                                                        return self != nullptr && self->saveSettingsFile();
                                                    });
    // Taken before release() hands the page to the dialog. The reference stays usable below
    // because the window then keeps the page alive.
    auto& pageRef = *page;
    page->keyTraverser = [] { return std::make_unique<belvarion::mainnav::WindowFocusTraverser>(); };
    page->onClose = [safe]
    {
        // Only ends the modal state. Deleting the window here would destroy the page while its own
        // callback is still running; the modal callback below does the deleting.
        if (auto* self = safe.getComponent(); self != nullptr && self->pluginScannerWindow != nullptr)
            self->pluginScannerWindow->exitModalState (0);
    };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String::fromUTF8 ("Plugins — ") + "VST3";
    options.content.setOwned (page.release());
    options.componentToCentreAround = getTopLevelComponent();
    options.dialogBackgroundColour = juce::Colour (0xff0a0a0du);
    options.useNativeTitleBar = false;
    options.resizable = true;
    // Escape belongs to the page, which cancels a running scan with it before it closes anything.
    options.escapeKeyTriggersCloseButton = false;

    pluginScannerWindow.reset (options.create());
    pluginScannerKeys = std::make_unique<WindowKeys> (*pluginScannerWindow);
    pluginScannerWindow->setTitleBarHeight (0);
    // Over the main window's content, under its title bar, which stays free (a dialog placed on the display alone
    // covers a smaller window and its bar whole): that area of the display, inset a little, at most 1240 × 790,
    // centred. The smallest size a player may drag it to never exceeds what it starts with.
    auto area = getScreenBounds();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area))
    {
        const auto onDisplay = area.getIntersection (display->userArea);
        // With the main window wholly outside the user area the intersection is empty, and the
        // whole user area is used instead.
        area = onDisplay.isEmpty() ? display->userArea : onDisplay;
    }

    area = area.reduced (area.getWidth() < 960 ? 6 : 16);
    // For an area of 1366 × 728 at the origin, the inset of 16 leaves 1334 × 696. The window
    // becomes 1240 × 696 at x = 16 + 47 = 63, y = 16, with a minimum of 980 × 620.
    const int w = juce::jmin (area.getWidth(), 1240), h = juce::jmin (area.getHeight(), 790);
    pluginScannerWindow->setResizeLimits (juce::jmin (980, w), juce::jmin (620, h), 1680, 1020);
    pluginScannerWindow->setResizable (true, true);
    pluginScannerWindow->setBounds (area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h);

    // The closing false keeps JUCE from deleting the window on dismissal, since
    // pluginScannerWindow already owns it and a second delete would follow.
    pluginScannerWindow->enterModalState (true, juce::ModalCallbackFunction::create ([safe, alive = aliveFlag] (int)
    {
        if (! alive->load())
            return;

        if (auto* self = safe.getComponent())
        {
            self->deletePluginScannerWindow();
            self->refreshRailActive();
        }
    }), false);

    // The page's own keys (Escape, the arrows) work at once.
    pageRef.grabKeyboardFocus();
    refreshRailActive();

    // The legacy blacklist: revalidated once its backups exist, and never touched before that.
    const bool pending = settings->getBoolValue ("pluginBlacklistMigrationPending", false);
    const bool backupsReady = settings->getBoolValue ("pluginBlacklistMigrationBackupsReady", false);

    if (pending && backupsReady)
    {
        pluginBlacklistQuarantine.addArray (knownPluginList.getBlacklistedFiles());
        BelvarionPluginScan::removerVaziasERepetidas (pluginBlacklistQuarantine, true);
        // Stored before the recheck starts, with the pending flag left set, so a run that is cut
        // short still has its list and is tried again at the next opening.
        settings->setValue ("pluginBlacklistMigrationQuarantine", pluginBlacklistQuarantine.joinIntoString ("\n"));
        saveSettingsFile();

        pageRef.onBatchFinished = [safe] (bool passed)
        {
            if (auto* self = safe.getComponent())
                self->finishLegacyPluginMigration (passed);
        };

        // If the recheck does not start, the handler is removed; otherwise the end of a later
        // ordinary scan would be taken for the end of the migration.
        if (! pageRef.revalidateDisabledPlugins (pluginBlacklistQuarantine))
            pageRef.onBatchFinished = nullptr;
    }
    else if (pending)
    {
        juce::Logger::writeToLog ("PLUGIN_SCAN legacy_revalidation_blocked reason=backup_not_ready");

        if (belvarionDisplayAvailable())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Plugins desativados protegidos",
                juce::String::fromUTF8 ("O Belvarion não conseguiu criar a cópia de segurança da lista antiga. Os plugins "
                                        "continuam desativados e nenhuma lista foi apagada. Verifique o acesso à pasta de "
                                        "configuração e tente abrir Plugins novamente."));
    }
    else if (knownPluginList.getNumTypes() == 0)
    {
        pageRef.scanNow();
    }
}

void MainComponent::deletePluginScannerWindow()
{
    // The key handler was built on the window, so it goes first and never outlives what it refers
    // to.
    pluginScannerKeys.reset();
    pluginScannerWindow.reset();
}

void MainComponent::finishLegacyPluginMigration (bool passed)
{
    auto* settings = appProperties.getUserSettings();
    settings->setValue ("pluginBlacklistMigrationQuarantine", pluginBlacklistQuarantine.joinIntoString ("\n"));
    // Plug-ins still quarantined keep the migration pending, so the next opening rechecks them; an
    // empty quarantine ends it.
    settings->setValue ("pluginBlacklistMigrationPending", ! pluginBlacklistQuarantine.isEmpty());

    // An empty quarantine alone is not enough: the batch must also have passed before the version
    // moves to 3.
    if (passed && pluginBlacklistQuarantine.isEmpty())
        settings->setValue ("pluginBlacklistSemanticsVersion", 3);

    if (auto xml = knownPluginList.createXml())
        settings->setValue ("pluginList", xml.get());

    saveSettingsFile();
    // Comes last, after the rechecked list has been stored.
    chain.refreshSlotChoices();
}

juce::String MainComponent::pluginUseText (const juce::PluginDescription& description)
{
    juce::StringArray places;

    for (int s = 0; s < belvarion::audiohost::ChainHost::numSlots; ++s)
    {
        const auto& id = chain.slot (s).slotId;

        // An empty slot has no identifier and is skipped.
        if (id.isNotEmpty() && description.matchesIdentifierString (id))
            places.add ("Slot " + juce::String (s + 1));
    }

    auto* engine = chain.getSolmeaLive();

    // Without a live engine there are no instances to compare, so the answer names chain slots
    // only, or is empty.
    if (engine == nullptr)
        return places.joinIntoString (", ");

    const auto wanted = description.createIdentifierString();
    const auto same = [&wanted] (const juce::AudioPluginInstance* instance)
    {
        if (instance == nullptr)
            return false;

        // A loaded instance is compared through the identifier built from its own description, as
        // the wanted one was.
        juce::PluginDescription d;
        instance->fillInPluginDescription (d);
        return d.createIdentifierString() == wanted;
    };

    for (int layer = 0; layer < VedizurProcessor::numLayers; ++layer)
        if (same (engine->layers[(size_t) layer].instrument.get()))
            places.add ("Canal " + juce::String (layer + 1));

    // The first two entries of insertPlugins are the master effects; the channel effects start at
    // index 2.
    for (int m = 0; m < 2; ++m)
        if (same (engine->insertPlugins[(size_t) m].get()))
            places.add ("Master FX " + juce::String (m + 1));

    // Four effects per channel: j = 5 reads entry 7 and gives "Canal 2 (efeito 2)", from 5 / 4 + 1
    // and 5 % 4 + 1.
    for (int j = 0; j < VedizurProcessor::numInsertSlots - 2; ++j)
        if (same (engine->insertPlugins[(size_t) j + 2].get()))
            places.add ("Canal " + juce::String (j / 4 + 1) + " (efeito " + juce::String (j % 4 + 1) + ")");

    return places.joinIntoString (", ");
}
