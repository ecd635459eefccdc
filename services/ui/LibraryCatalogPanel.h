#pragma once

#include "services/DistributionFetch.h"
#include "services/LibraryInstaller.h"
#include "services/LibraryPack.h"
#include "services/ui/LibraryPackCard.h"
#include "services/RemoteManifest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The library page: every library pack of the accepted manifest and every library installed on this computer, one
    card each, with filters, a background refresh of the catalogue and one install at a time with a safe cancel.

    Design aims:
    - The page is useful at once and never empty by failure: it opens on the catalogue saved on disk, replaces it by
      the live one when the check succeeds, and when the check fails keeps what it shows (installed libraries always
      get cards) and says in words what went wrong.
    - Nothing slow runs on the message thread: the distribution check and the listing of installed libraries run on
      the page's own thread, the install on the installer's; every result comes back as a posted call holding a weak
      reference, so a result that arrives after the page was closed is dropped.
    - Closing never hangs the program: a running install is cancelled and waited for only briefly (longer at
      application shutdown); an installer that is still finishing its cancel is deleted in the background.

    Threads: the refresh thread touches only its local results and `interrupt`; everything else is message thread. */
class LibraryCatalogPanel : public juce::Component,
                            private juce::Thread
{
public:
    /** Message thread. Builds the page from the cached catalogue and starts the refresh thread. The owner then sets
        the hooks, adds the page, sizes it, gives it keyboard focus and brings it to the front. */
    LibraryCatalogPanel();
    ~LibraryCatalogPanel() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;

    /** Asks the owner to close the page. */
    std::function<void()> onClose;
    /** Tells the owner that a library was installed. */
    std::function<void()> onLibrariesChanged;
    /** Set by the owner just before it deletes the page at shutdown: the destructor then waits longer for a running
        install to stop. */
    bool applicationClosing = false;

    /** The screen-saver switch kept off while an install runs (the product's is the desktop's). */
    struct ScreenSaverSwitch
    {
        std::function<bool()> isEnabled;
        std::function<void (bool)> setEnabled;
    };

    /** Message thread; before any install starts. */
    void setScreenSaverSwitch (ScreenSaverSwitch newSwitch) { screenSaver = std::move (newSwitch); }

    /** Message thread. */
    void rebuildCards();
    void applyLibraryFilter();
    /** A card's button: installs an included, downloadable pack of the live catalogue (asking first for a large
        one); nothing while an install runs. */
    void handleAction (const BelvarionServices::LibraryPack& pack);
    void beginInstall (const BelvarionServices::LibraryPack& pack);

    /** Packs of an older product line that the page never shows, installed or not. Pure. */
    static bool shouldHideLegacyPack (const juce::String& id, const juce::String& name);

    //==============================================================================
    // What the page shows, for its owner and the tests. Message thread.
    const std::vector<std::unique_ptr<LibraryPackCard>>& getCards() const noexcept { return cards; }
    LibraryPackCard* findCard (const juce::String& packId) const;
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getEmptyText() const noexcept { return emptyText; }
    const juce::String& getConnectionText() const noexcept { return connectionText; }
    const juce::Label& getEmptyLabel() const noexcept { return emptyLabel; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::TextButton& getFilterButton (int index) noexcept { return *filterButtons[(size_t) juce::jlimit (0, 2, index)]; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    const BelvarionServices::RemoteManifest& getManifest() const noexcept { return manifest; }
    int getFilter() const noexcept { return filter; }
    bool isCatalogLive() const noexcept { return catalogLive; }
    bool isInstallRunning() const noexcept { return installer != nullptr; }
    bool isRefreshRunning() const { return isThreadRunning(); }

private:
    struct PageLayout;
    PageLayout computeLayout() const;

    void run() override;
    /** `stateKeptAside`: the damaged anti-replay state file kept aside since the user was last told, or empty. */
    void applyRefresh (const BelvarionServices::StartupCheck& check, std::vector<BelvarionServices::LibraryPack> installed,
                       const juce::String& stateKeptAside);
    void addCard (const BelvarionServices::LibraryPack& pack, bool online, const juce::String& cardConnectionText);
    void layoutCards();
    void selectFilter (int index);
    void refreshClicked();
    void closeClicked();
    void installProgress (const juce::String& packId, float fraction, const juce::String& text);
    void installFinished (const juce::String& packId, const juce::Result& result);
    void suppressScreenSaver();
    void restoreScreenSaver();

    juce::Component::SafePointer<LibraryCatalogPanel> self { this };

    BelvarionServices::RemoteManifest manifest;
    std::vector<BelvarionServices::LibraryPack> installedPacks;

    juce::TextButton closeButton, refreshButton;
    std::array<std::unique_ptr<juce::TextButton>, 3> filterButtons;
    juce::Viewport viewport;
    juce::Component listContent;
    juce::Label emptyLabel;
    std::vector<std::unique_ptr<LibraryPackCard>> cards;

    int filter = 0;
    juce::String statusText;
    juce::String emptyText;
    bool catalogLive = false;
    juce::String connectionText;
    juce::String installingPackId;
    std::unique_ptr<BelvarionServices::LibraryInstaller> installer;
    BelvarionServices::FetchInterrupt interrupt;
    bool cancelRequested = false;
    bool hasLocalPacks = false;
    ScreenSaverSwitch screenSaver;
    bool screenSaverSuppressed = false;
    bool screenSaverWasEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryCatalogPanel)
};
