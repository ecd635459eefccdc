/*
 * Builds the library page, keeps it in step with the catalogue and runs one install at a time. The
 * constructor shows the saved catalogue and starts the refresh thread; `run` gathers its results
 * there and posts them to `applyRefresh`, which swaps the data and rebuilds the cards.
 * `catalogLive` and `installer` gate the actions: an install needs a live catalogue and no other
 * install, and a refresh needs the thread idle and no install. A card's button leads through
 * `handleAction` and `beginInstall` to `installFinished`, which undoes what the start changed.
 * After cards or their visibility change, the filter must run before `resized`, because hidden
 * cards get no place in the list.
 */
#include "services/ui/LibraryCatalogPanel.h"
#include "services/InstalledLibraries.h"
#include "services/LibraryCatalogRules.h"
#include "services/UpdatePolicyState.h"

#include <thread>

using namespace BelvarionServices;

namespace
{
    // Wraps literals with accented letters: a juce::String built straight from a `const char*`
    // expects plain ASCII.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour accent { 0xffff5a6eu };
    const juce::Colour desktopGrey { 0xffa3a1adu };

    // Tells only whether a primary display exists. The screen-saver switch and the large-download
    // question both depend on it.
    bool screenSaverReachable()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
}

// Every rectangle is in the page's own coordinates. `resized` and `paint` each compute a new one
// from the current size, so the painted plates and text line up with the child components without
// a stored copy that could go stale.
struct LibraryCatalogPanel::PageLayout
{
    bool tight = false;
    juce::Rectangle<int> box, content, header, headerText, closeButton, refreshButton, filterRow, filterGroup, list;
    int filterGap = 4;
};

// The order matters: children first, then the size, which triggers a layout that dereferences the
// filter buttons, then the texts and cards, and the thread last.
LibraryCatalogPanel::LibraryCatalogPanel() : juce::Thread ("Belvarion catalog refresh")
{
    setOpaque (false);
    setWantsKeyboardFocus (true);

    closeButton.setButtonText ("Fechar");
    closeButton.onClick = [this] { closeClicked(); };
    addAndMakeVisible (closeButton);

    refreshButton.setButtonText (utf8 ("Atualizar catálogo"));
    refreshButton.onClick = [this] { refreshClicked(); };
    addAndMakeVisible (refreshButton);

    // The position in this array is the filter number that `applyLibraryFilter` tests: 0 all, 1
    // installed, 2 not installed.
    const char* filterNames[3] = { "Todas", "Instaladas", "Disponíveis" };

    for (int i = 0; i < 3; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (utf8 (filterNames[i]));
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff262630u));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd92b40u));
        button->setColour (juce::TextButton::textColourOffId, desktopGrey);
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        // Toggle states are set by hand here and in `selectFilter`; the buttons do not toggle
        // themselves on a click.
        button->setToggleState (i == 0, juce::dontSendNotification);
        button->onClick = [this, i] { selectFilter (i); };
        addAndMakeVisible (*button);
        filterButtons[(size_t) i] = std::move (button);
    }

    emptyLabel.setJustificationType (juce::Justification::centred);
    emptyLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.52f));
    emptyLabel.setFont (juce::Font (15.0f));
    // The label covers the list content, so it lets the mouse through and dragging still reaches
    // what lies beneath.
    emptyLabel.setInterceptsMouseClicks (false, false);
    // Added without being made visible; `applyLibraryFilter` shows it when no card passes the
    // filter.
    listContent.addChildComponent (emptyLabel);

    viewport.setScrollBarsShown (true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    // `false` leaves ownership with the page: `listContent` is a member and must not be deleted by
    // the viewport.
    viewport.setViewedComponent (&listContent, false);
    addAndMakeVisible (viewport);

    // The screen saver can only be switched while a display is open; without one there is nothing to keep awake.
    screenSaver.isEnabled = [] { return screenSaverReachable() && juce::Desktop::isScreenSaverEnabled(); };
    // Both hooks test for a display at the time of the call, since one can come or go while the
    // page is open. `setScreenSaverSwitch` replaces the pair.
    screenSaver.setEnabled = [] (bool enabled)
    {
        if (screenSaverReachable())
            juce::Desktop::setScreenSaverEnabled (enabled);
    };

    // Sized once every child exists: the first layout places them all.
    setSize (900, 590);

    // 2.
    manifest = loadCachedManifest();
    connectionText = utf8 ("Verificando...");

    // 3.
    if (manifest.ok)
        statusText = cacheTimestampIsFresh (cachedManifestTimeFile(), 7)
                         ? utf8 ("Catálogo salvo. Validando a conexão...")
                         : utf8 ("Catálogo salvo expirado. Conecte para atualizar.");
    else
        statusText = utf8 ("Buscando o catálogo...");

    // Seen only under the "Todas" filter; the other two filters have fixed texts of their own.
    emptyText = utf8 ("Buscando o catálogo...");

    // 4.
    rebuildCards();
    // `catalogLive` is still false, so the cached cards can be read but not installed from until
    // `applyRefresh` has accepted a live catalogue. That call is posted to the message thread, so
    // it cannot run before this constructor returns.
    startThread();
}

// Results already posted are dropped through their weak references, so `installFinished` may not
// come for a cancelled install. That is why the destructor restores the screen saver itself.
LibraryCatalogPanel::~LibraryCatalogPanel()
{
    // 1. The fetch stops at once: its live stream is cancelled under the interrupt's lock.
    signalThreadShouldExit();
    interrupt.cancel();

    // 2. A running install is cancelled and waited for briefly; one still finishing its cancel is deleted in the
    // background (its destructor waits for its thread), so that closing the page never blocks for longer.
    if (installer != nullptr)
    {
        installer->cancel();

        // The wait is in milliseconds: 60 when the page is merely closed, so the interface hardly
        // pauses, and 2000 at shutdown.
        if (installer->isThreadRunning())
            installer->waitForThreadToExit (applicationClosing ? 2000 : 60);

        if (installer->isThreadRunning())
            std::thread ([finishing = installer.release()] { delete finishing; }).detach();
        else
            installer.reset();
    }

    // 3. The fetch was cancelled in 1. and its stream has its own time limit: wait for it, never kill it (a
    // thread killed by force aborts the whole program).
    stopThread (-1);

    // 4.
    restoreScreenSaver();
    // The viewport lets go of the list before the members are destroyed; `listContent` is declared
    // after `viewport` and so is destroyed first.
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
bool LibraryCatalogPanel::shouldHideLegacyPack (const juce::String& id, const juce::String& name)
{
    // A plain substring test that ignores case, on the id and the name alike. A word inside a
    // longer one counts: "Pianoforte" matches "piano".
    for (auto* word : { "piano", "keys", "organ", "orgao", "grand", "upright", "rhodes", "wurli", "clavinet", "b3", "farf" })
        if (id.containsIgnoreCase (word) || name.containsIgnoreCase (word))
            return true;

    return false;
}

// Returns null when no card has the id. The pointer is good only until the next `rebuildCards`,
// which destroys the cards.
LibraryPackCard* LibraryCatalogPanel::findCard (const juce::String& packId) const
{
    for (auto& card : cards)
        if (card->getPack().id == packId)
            return card.get();

    return nullptr;
}

void LibraryCatalogPanel::addCard (const LibraryPack& pack, bool online, const juce::String& cardConnectionText)
{
    auto card = std::make_unique<LibraryPackCard> (pack, online, cardConnectionText);
    // The card calls back through a weak pointer, so a click handled after the page is gone does
    // nothing.
    card->onAction = [weak = self] (const LibraryPack& p)
    {
        if (auto* page = weak.getComponent())
            page->handleAction (p);
    };
    listContent.addAndMakeVisible (*card);
    // `cards` owns the card; `listContent` only displays it. Destroying the card also removes it
    // from its parent.
    cards.push_back (std::move (card));
}

void LibraryCatalogPanel::rebuildCards()
{
    // 1.
    cards.clear();
    // Recounted on each rebuild. `applyRefresh` reads it afterwards to choose the wording of a
    // failure.
    hasLocalPacks = false;
    juce::StringArray shownIds;

    // 2. The catalogue's packs, in its order.
    if (manifest.ok)
    {
        for (auto& pack : manifest.packs)
        {
            if (shouldHideLegacyPack (pack.id, pack.name))
                continue;

            addCard (pack, catalogLive, connectionText);
            shownIds.add (pack.id);
        }
    }

    // 3. Installed libraries the catalogue does not list.
    for (auto& pack : installedPacks)
    {
        if (shouldHideLegacyPack (pack.id, pack.name))
            continue;

        // Set before the duplicate test, so an installed library counts as local even when the
        // catalogue already gave it a card.
        hasLocalPacks = true;

        // One card for each installed id not yet shown. With A and B in the catalogue and B and C
        // installed, the cards are A, B, C, and only C is marked as offline here.
        if (! shownIds.contains (pack.id))
        {
            addCard (pack, false, "Sem conexao");
            shownIds.add (pack.id);
        }
    }

    // 4.
    if (cards.empty() && manifest.ok && catalogLive)
        statusText = utf8 ("Nenhum pack publicado. As bibliotecas instaladas continuam disponíveis.");

    // 5.
    applyLibraryFilter();
    // Called by hand because the page's size has not changed; it places the cards that the filter
    // just left visible.
    resized();
    repaint();
}

void LibraryCatalogPanel::applyLibraryFilter()
{
    int visible = 0;

    for (auto& card : cards)
    {
        // For filter 1 the comparison reads `true == installed`, for filter 2 `false ==
        // installed`, so 2 keeps exactly the cards that 1 hides.
        const bool show = filter == 0 || (filter == 1) == card->isInstalled();
        card->setVisible (show);
        visible += show ? 1 : 0;
    }

    emptyLabel.setText (filter == 2 ? utf8 ("Nenhuma biblioteca disponível.")
                                    : (filter == 1 ? utf8 ("Nenhuma biblioteca instalada.") : emptyText),
                        juce::dontSendNotification);
    emptyLabel.setVisible (visible == 0);
}

void LibraryCatalogPanel::selectFilter (int index)
{
    // Clamped because the number is compared with button positions and selects the filter.
    filter = juce::jlimit (0, 2, index);

    for (int i = 0; i < 3; ++i)
        filterButtons[(size_t) i]->setToggleState (i == filter, juce::dontSendNotification);

    applyLibraryFilter();
    resized();
    repaint();
}

//==============================================================================
void LibraryCatalogPanel::run()
{
    // Blocks this thread, with 7000 as its time budget in milliseconds. The destructor ends it
    // early through `interrupt`. The results sit in shared pointers because the posted function
    // must be copyable.
    auto check = std::make_shared<StartupCheck> (checkRemoteManifest (7000, &interrupt));
    auto installed = std::make_shared<std::vector<LibraryPack>> (loadInstalledLibraryPacks());

    if (threadShouldExit())
        return;

    // A damaged anti-replay state kept aside (by this check or an earlier one) is told on a live catalogue's status
    // line; while the catalogue fails, the failure has that line and the notice waits for a later refresh.
    juce::String stateKeptAside;

    // Taking the notice forgets it, so it is taken only when `applyRefresh` will have the status
    // line free for it. The exit test above comes first, so a page already known to be closing
    // leaves the notice for later.
    if (check->catalogFetchedLive && check->manifest.ok)
        stateKeptAside = takeUpdatePolicyStateNotice();

    // From here on the data belongs to the message thread; this thread touches no page member that
    // the interface uses.
    juce::MessageManager::callAsync ([weak = self, check, installed, stateKeptAside]
    {
        if (auto* page = weak.getComponent())
            page->applyRefresh (*check, std::move (*installed), stateKeptAside);
    });
}

// Runs on the message thread once a check has ended. The data and `catalogLive` must be set before
// the cards are rebuilt, because each catalogue card copies the live flag and the connection text.
void LibraryCatalogPanel::applyRefresh (const StartupCheck& check, std::vector<LibraryPack> installed,
                                        const juce::String& stateKeptAside)
{
    // 1.
    installedPacks = std::move (installed);
    refreshButton.setEnabled (installer == nullptr);

    // 2.
    const auto failure = check.catalogFailure != BelvarionDistribution::none ? check.catalogFailure : check.updateFailure;

    // Both tests are needed: a manifest can be valid yet come from the cache, and that must not
    // enable installs.
    if (check.catalogFetchedLive && check.manifest.ok)
    {
        // 3.
        manifest = check.manifest;
        catalogLive = true;
        connectionText.clear();
        // Provisional: `rebuildCards` replaces it when there is no card to show, and the notice
        // about the damaged record replaces either text.
        statusText = utf8 ("Catálogo atualizado e pronto");
        emptyText = utf8 ("Nenhum pack publicado.\nAs bibliotecas instaladas continuam disponíveis.");
    }
    else
    {
        // 4. The fresh cache, when the check still holds one; otherwise the page keeps what it shows.
        if (check.manifest.ok)
            manifest = check.manifest;

        catalogLive = false;
        // Asked with `false` because `hasLocalPacks` is not recounted yet. After the rebuild the
        // status text is fetched again with the real value; the card and empty texts keep this
        // first answer.
        const auto texts = BelvarionLibraryStatus::unavailable (failure, false);
        connectionText = texts.cardText;
        statusText = texts.statusText;
        emptyText = texts.emptyText;
        juce::Logger::writeToLog ("Library catalog unavailable: update=" + check.updateError + " catalog="
                                  + check.catalogError);
    }

    // 5.
    rebuildCards();

    // 6.
    if (! catalogLive)
        statusText = BelvarionLibraryStatus::unavailable (failure, hasLocalPacks).statusText;
    else if (stateKeptAside.isNotEmpty())
        statusText = utf8 ("Registro de segurança danificado guardado à parte; atualizações retomadas.");

    // 7.
    repaint();
}

// Clearing `catalogLive` also blocks new installs, including one confirmed in a question box
// opened earlier. The button stays disabled until `applyRefresh`.
void LibraryCatalogPanel::refreshClicked()
{
    if (isThreadRunning() || installer != nullptr)
        return;

    refreshButton.setEnabled (false);
    catalogLive = false;
    connectionText = utf8 ("Verificando...");
    statusText = utf8 ("Buscando o catálogo seguro...");

    for (auto& card : cards)
    {
        // The existing cards are updated in place, so the list stays on screen during the check.
        card->online = false;
        card->connectionText = connectionText;
        card->refreshState();
    }

    repaint();
    startThread();
}

// The button has two roles. When idle it closes the page; during an install it only asks for a
// cancel, and the page stays open until it is pressed again.
void LibraryCatalogPanel::closeClicked()
{
    if (installer == nullptr)
    {
        // No member is used after this call, in case the owner deletes the page inside it.
        if (onClose)
            onClose();

        return;
    }

    if (cancelRequested)
        return;

    // Stays set until `installFinished`, so a second request is ignored. That method also gives
    // the button its label back and enables it.
    cancelRequested = true;
    closeButton.setButtonText ("Cancelando...");
    closeButton.setEnabled (false);
    statusText = utf8 ("Cancelando com segurança. Partes válidas serão preservadas...");
    installer->cancel();
    repaint();
}

// Escape is refused while an install runs, so it neither closes the page nor cancels. Returning
// false lets the key travel on to the parent.
bool LibraryCatalogPanel::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey || installer != nullptr)
        return false;

    if (onClose)
        onClose();

    return true;
}

//==============================================================================
void LibraryCatalogPanel::handleAction (const LibraryPack& pack)
{
    // 1.
    if (installer != nullptr || ! catalogLive || ! pack.included || ! pack.canDownload())
        return;

    // 2.
    if (pack.downloadBytes < largeDownloadQuestionBytes)
    {
        // The test is strictly less than, so a pack of exactly the limit is asked about.
        beginInstall (pack);
        return;
    }

    // 3. A large pack asks first. A question box needs a display to lay itself out on (the framework dereferences
    // the display it finds); without one nothing is installed unasked.
    if (! screenSaverReachable())
        return;

    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::QuestionIcon)
                       .withTitle (largeDownloadQuestionTitle (pack))
                       .withMessage (largeDownloadQuestionMessage (pack))
                       .withButton ("Baixar agora")
                       .withButton ("Cancelar")
                       .withAssociatedComponent (this);

    // Answer 1 is the first button, "Baixar agora". The pack is captured by value because a
    // refresh may destroy its card while the box is open.
    juce::AlertWindow::showAsync (options, [weak = self, pack] (int answer)
    {
        if (auto* page = weak.getComponent(); page != nullptr && answer == 1)
            page->beginInstall (pack);
    });
}

// Repeats the tests on the installer and the live catalogue, because either may have changed while
// the question was open.
void LibraryCatalogPanel::beginInstall (const LibraryPack& pack)
{
    // 1.
    if (installer != nullptr || ! catalogLive || ! pack.canDownload())
        return;

    // 2. The machine stays awake while the install runs.
    suppressScreenSaver();

    // 3.
    cancelRequested = false;
    // Lets `installProgress` recognise reports that belong to this install.
    installingPackId = pack.id;
    closeButton.setButtonText ("Cancelar");
    closeButton.setEnabled (true);
    refreshButton.setEnabled (false);
    statusText = utf8 ("Download seguro em andamento...");
    repaint();

    // 4.
    const auto id = pack.id;
    // The callbacks carry their own copy of the id and a weak pointer, so they depend on neither
    // the card nor the page still existing.
    installer = std::make_unique<LibraryInstaller> (
        pack,
        [weak = self, id] (float fraction, const juce::String& text)
        {
            if (auto* page = weak.getComponent())
                page->installProgress (id, fraction, text);
        },
        [weak = self, id] (const juce::Result& result)
        {
            if (auto* page = weak.getComponent())
                page->installFinished (id, result);
        });

    // Started only once the page holds the installer, so an early report does not find `installer`
    // null and get discarded.
    installer->startThread (juce::Thread::Priority::normal);
}

void LibraryCatalogPanel::installProgress (const juce::String& packId, float fraction, const juce::String& text)
{
    // A report of an install that has already finished is stale.
    if (installer == nullptr || packId != installingPackId)
        return;

    if (auto* card = findCard (packId))
        card->setInstalling (fraction, text);
}

// Also the end of a cancelled or failed install. `packId` must not refer to `installingPackId`,
// which is cleared before the card is looked up.
void LibraryCatalogPanel::installFinished (const juce::String& packId, const juce::Result& result)
{
    // 1.
    installer.reset();
    restoreScreenSaver();
    cancelRequested = false;
    installingPackId.clear();
    closeButton.setButtonText ("Fechar");
    closeButton.setEnabled (true);
    refreshButton.setEnabled (true);

    // 2.
    if (auto* card = findCard (packId))
    {
        if (result.wasOk())
        {
            // The card reads its installed state again. `installedPacks` is left as it was until
            // the next refresh lists the libraries anew.
            card->refreshState();
            statusText = utf8 ("Biblioteca instalada e pronta para uso.");

            if (onLibrariesChanged)
                onLibrariesChanged();
        }
        else
        {
            card->setInstallFailed (result.getErrorMessage());
            statusText = result.getErrorMessage();
        }
    }

    // 3. The installed card may have moved between the filters.
    applyLibraryFilter();
    resized();
    repaint();
}

void LibraryCatalogPanel::suppressScreenSaver()
{
    // A second call would read the switch as already off and record that as the user's setting,
    // and the screen saver would then stay off after the restore.
    if (screenSaverSuppressed)
        return;

    screenSaverWasEnabled = screenSaver.isEnabled != nullptr && screenSaver.isEnabled();
    screenSaverSuppressed = true;

    if (screenSaverWasEnabled && screenSaver.setEnabled != nullptr)
        screenSaver.setEnabled (false);
}

// Turns the screen saver on only if it was on before the install; a user who had it off keeps it
// off. Without a matching suppress it does nothing, so the destructor can call it at any time.
void LibraryCatalogPanel::restoreScreenSaver()
{
    if (! screenSaverSuppressed)
        return;

    if (screenSaverWasEnabled && screenSaver.setEnabled != nullptr)
        screenSaver.setEnabled (true);

    screenSaverSuppressed = false;
}

//==============================================================================
LibraryCatalogPanel::PageLayout LibraryCatalogPanel::computeLayout() const
{
    PageLayout l;
    const int w = getWidth(), h = getHeight();
    const bool compact = h < 500;
    const int margin = compact ? 8 : 24;
    // Decided after the margin is taken off. At a height of 520 the margin is 24 and 496 remain,
    // so the page is tight although not compact; from 524 upwards it is not tight.
    l.tight = h - margin < 500;
    const bool tight = l.tight;

    // At 900 x 590 the box is 876 x 566, and the inset of 26 leaves a content of 824 x 514. A
    // larger page does not grow the box beyond 900 x 590.
    l.box = juce::Rectangle<int> (juce::jmax (0, juce::jmin (w - margin, 900)), juce::jmax (0, juce::jmin (h - margin, 590)))
                .withCentre (getLocalBounds().getCentre());
    l.content = l.box.reduced (tight ? 12 : 26);
    auto rest = l.content;

    // The header with its two buttons at the right.
    l.header = rest.removeFromTop (juce::jmin (rest.getHeight(), tight ? 64 : 82));
    // The area fits its parts exactly: 110 + 10 + 176 = 296, or 106 + 10 + 174 = 290 when tight.
    // Change these numbers together.
    auto buttonArea = l.header.withLeft (l.header.getRight() - juce::jmin (l.header.getWidth(), tight ? 290 : 296));
    // The close button takes its width first. With a tight content 200 wide it keeps 106 and the
    // refresh button shrinks to 84.
    const int closeWidth = juce::jmin (tight ? 106 : 110, buttonArea.getWidth());
    const int buttonHeight = juce::jmin (tight ? 48 : 38, l.header.getHeight());
    l.closeButton = buttonArea.removeFromRight (closeWidth).withSizeKeepingCentre (closeWidth, buttonHeight);
    buttonArea.removeFromRight (juce::jmin (10, buttonArea.getWidth()));
    const int refreshWidth = juce::jmin (tight ? 174 : 176, buttonArea.getWidth());
    l.refreshButton = buttonArea.removeFromRight (refreshWidth).withSizeKeepingCentre (refreshWidth, buttonHeight);
    l.headerText = l.header.withTrimmedRight (juce::jmin (l.header.getWidth(), tight ? 296 : 320));

    // The filter row.
    rest.removeFromTop (juce::jmin (rest.getHeight(), tight ? 6 : 10));
    l.filterRow = rest.removeFromTop (juce::jmin (rest.getHeight(), tight ? 36 : 40));
    l.filterGap = tight ? 7 : 4;

    if (tight)
    {
        l.filterGroup = l.filterRow;
    }
    else
    {
        // The group keeps its full 420 pixels whenever the content is that wide, and the whole width below that, so
        // that the three labels stay readable on a narrow window.
        const int span = juce::jmin (l.content.getWidth(), 420);
        // `withWidth` keeps the left edge, so the group stays left-aligned; the second call then
        // only centres the height, 36 within 40.
        l.filterGroup = l.filterRow.withWidth (span).withSizeKeepingCentre (span, juce::jmin (36, l.filterRow.getHeight()));
    }

    // The card list.
    rest.removeFromTop (juce::jmin (rest.getHeight(), tight ? 6 : 8));
    // The list gets what is left: at the default size 514 - 82 - 10 - 40 - 8 = 374.
    l.list = rest;
    return l;
}

// Besides real size changes, the page calls this itself whenever the set of visible cards changes.
void LibraryCatalogPanel::resized()
{
    const auto l = computeLayout();

    closeButton.setBounds (l.closeButton);
    refreshButton.setBounds (l.refreshButton);

    // Integer division may leave a pixel or two at the right: (420 - 8) / 3 gives 137, and three
    // buttons with their gaps cover 419.
    const int buttonWidth = juce::jmax (1, (l.filterGroup.getWidth() - 2 * l.filterGap) / 3);

    for (int i = 0; i < 3; ++i)
        filterButtons[(size_t) i]->setBounds (l.filterGroup.getX() + i * (buttonWidth + l.filterGap), l.filterGroup.getY(),
                                              buttonWidth, l.filterGroup.getHeight());

    viewport.setBounds (l.list);
    layoutCards();
}

void LibraryCatalogPanel::layoutCards()
{
    const bool tight = computeLayout().tight;
    const int cardHeight = tight ? 112 : 130;
    // The pitch is the card height plus the gap below it: 8 when tight, otherwise 12.
    const int pitch = tight ? 120 : 142;
    // The scroll bar's width is set aside even when no bar shows, so the cards keep their width
    // when it appears.
    const int contentWidth = juce::jmax (1, viewport.getWidth() - viewport.getScrollBarThickness());

    int y = 0, visible = 0;

    for (auto& card : cards)
    {
        if (! card->isVisible())
            continue;

        card->setBounds (0, y, contentWidth, cardHeight);
        y += pitch;
        ++visible;
    }

    // At least as tall as the viewport, so the empty text is centred in the visible area. With a
    // viewport of 374, two cards need 284 and get 374; three need 426 and scroll.
    listContent.setSize (contentWidth, juce::jmax (visible * pitch, viewport.getHeight()));
    emptyLabel.setBounds (listContent.getLocalBounds().reduced (24));
}

// The page covers its whole parent, to dim all of it; the box alone is limited in size.
void LibraryCatalogPanel::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void LibraryCatalogPanel::paint (juce::Graphics& g)
{
    const bool desktop = LibraryPackCard::desktopControlsFor (*this);
    const auto l = computeLayout();
    const bool tight = l.tight;

    // 1. The dimmed page.
    g.fillAll (juce::Colours::black.withAlpha (desktop ? 0.58f : 0.72f));

    // 2. The box.
    const auto box = l.box.toFloat();

    if (desktop)
    {
        g.setColour (juce::Colour (0xff1e1e26u));
        g.fillRoundedRectangle (box, 14.0f);
        g.setColour (juce::Colour (0xff3e3e4eu));
        // Half a pixel inwards keeps the one-pixel outline inside the box instead of straddling
        // its edge.
        g.drawRoundedRectangle (box.reduced (0.5f), 14.0f, 1.0f);
    }
    else
    {
        const float radius = tight ? 14.0f : 20.0f;
        g.setColour (juce::Colours::black.withAlpha (0.48f));
        g.fillRoundedRectangle (box.translated (0.0f, 3.0f), radius);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff21212au), box.getY(),
                                                           juce::Colour (0xff15151au), box.getBottom()));
        g.fillRoundedRectangle (box, radius);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        // The highlight runs only between the rounded corners, and its width stops at zero on a
        // box narrower than two radii.
        g.fillRect (box.getX() + radius, box.getY() + 1.0f, juce::jmax (0.0f, box.getWidth() - 2.0f * radius), 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.drawRoundedRectangle (box.reduced (0.5f), radius, 1.0f);

        // A fifth of the box, up to 92: a box 360 wide gets 72, and from 460 on it stays at 92.
        const float barWidth = juce::jmin (box.getWidth() * 0.2f, 92.0f);
        g.setColour (accent.withAlpha (0.88f));
        g.fillRoundedRectangle (box.getCentreX() - barWidth * 0.5f, box.getY(), barWidth, 3.0f, 1.5f);

        // A plate behind the filter buttons. They are child components and so are drawn after it,
        // on top.
        const auto plate = l.filterGroup.toFloat().expanded (3.0f);
        g.setColour (juce::Colour (0xff0f0f13u));
        g.fillRoundedRectangle (plate, 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (plate.reduced (0.5f), 8.0f, 1.0f);
    }

    // 3. The header text.
    auto text = l.headerText;
    // Each text line is cut from what the one before left. The status line gets the remainder: 82
    // - 20 - 36 = 26, or 64 - 15 - 28 = 21 when tight.
    auto kicker = text.removeFromTop (juce::jmin (text.getHeight(), tight ? 15 : 20));
    g.setColour (desktop ? juce::Colour (0xff8e8c99u) : accent);
    g.setFont (juce::Font (tight ? 10.5f : 11.0f, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.drawText ("BELVARION STORE", kicker, juce::Justification::centredLeft, true);

    auto title = text.removeFromTop (juce::jmin (text.getHeight(), tight ? 28 : 36));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (tight ? 22.0f : 24.0f, juce::Font::bold));
    g.drawText ("Bibliotecas", title, juce::Justification::centredLeft, true);

    g.setColour (desktop ? desktopGrey : juce::Colours::white.withAlpha (0.46f));
    g.setFont (juce::Font (tight ? 11.5f : 13.0f));
    // Kept to one line: a long status is squeezed to as little as 72 % of its width before it is
    // cut short.
    g.drawFittedText (statusText, text, juce::Justification::topLeft, 1, 0.72f);
}
