// The main component applies one layout pass to its children: bounds, visibility, texts, colours and toggle
// states, the rail's styling, the docked editor, the order at the front, and last the stage-safety dock.

#include "app/MainComponent.h"
#include "app/NativeWindowRaise.h"
#include "app/QueuedWindowEvents.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "ui/padpanel/PadPanel.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "studio/StudioWindow.h"
#include "ui/learn/MidiLearnConsoleOverlay.h"
#include "ui/learn/MidiLearnPanel.h"
#include "ui/picker/TimbrePicker.h"
#include "ui/plugins/PluginListHolder.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"

using namespace belvarion::mainlayout;

namespace
{
    constexpr const char* railProperties[] = { "solmeaSkin", "solmeaU", "solmeaActiveFromToggle", "solmeaIcon" };
}

void MainComponent::resized()
{
    auto next = computeMainLayout (currentLayoutInput());

    // Leaving the rail undoes its styling once, before this pass gives the buttons their compact texts.
    if (next.clearRail)
        clearDesktopRail();

    layout = std::move (next);
    getProperties().set ("solmeaDesktopShell", layout.desktopShell);

    // The scenes page sizes everything from the window's scale, taken before the layout gives it its bounds.
    if (scenesPage != nullptr)
        scenesPage->getProperties().set ("solmeaU", layout.layoutScale);

    applyLayout (layout);
    applyDesktopRail (layout);
    applyDisplayRowWidgets (layout);
    layoutDockedEditor (layout);
    bringToFrontInOrder (layout);
    placeMidiMappingPage();
    refreshRailActive();
    layoutSafetyDock();

    // A page this pass put over the control that holds the keys takes them from it.
    belvarion::mainnav::keepFocusInSight (*this);
}

void MainComponent::childrenChanged()
{
    // A page added or removed moves the dock without a whole layout pass; a page added, or brought to the front,
    // over the control that holds the keys takes them from it.
    if (safetyDockReady)
    {
        layoutSafetyDock();
        focusCheckLater.post();
    }
}

LayoutInput MainComponent::currentLayoutInput()
{
    LayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.railLaidOut = layout.railLaidOut;
    in.scenesPageOpen = scenesPageOpen;
    in.performancePanelOpen = performancePanelOpen;
    in.padEditorOpen = padEditorOpen;
    in.midiLearnActive = midiLearnActive;
    in.quickMappingActive = quickMappingActive;
    in.clearMapConfirmPending = clearMapConfirmPending;
    in.bottomDockShowsNotes = bottomDockShowsNotes;
    in.midiMapToggled = midiMapButton.getToggleState();
    in.liveScenePanelVisible = liveScenePanel != nullptr && liveScenePanel->isVisible();

    // An editor docks a message-loop turn after it is asked for: the pass lays the window out for it from then on, so
    // that nothing the window shows (the header's buttons, the slot rack the console takes the place of) moves or goes
    // when it comes.
    auto* coming = dockedEditor == nullptr ? editorOnItsWay() : nullptr;
    in.editorDocked = dockedEditor != nullptr || coming != nullptr;
    in.dockedEditorIsLayerEngine = dockedEditor != nullptr ? dockedEditorIsLayerEngine
                                                           : dynamic_cast<VedizurProcessor*> (coming) != nullptr;

    bool insertsEmpty = true;

    for (int i = 1; i < belvarion::audiohost::ChainHost::numSlots; ++i)
        insertsEmpty = insertsEmpty && chain.slot (i).nodeId == juce::AudioProcessorGraph::NodeID();

    in.onlyInstrument = chain.slot (0).slotId.startsWith ("internal:timbres") && insertsEmpty;
    in.padPanelPlacedBounds = layout.padPanelPlacedBounds;
    in.padPanelExists = padPanel != nullptr;

    if (padPanel != nullptr)
        in.padPanelBounds = padPanel->getBounds();

    return in;
}

juce::Component* MainComponent::componentFor (Control c)
{
    switch (c)
    {
        case Control::scenesButton: return &scenesButton;
        case Control::liveButton: return &liveButton;
        case Control::stageButton: return &stageButton;
        case Control::midiMapButton: return &midiMapButton;
        case Control::clearMapButton: return &clearMapButton;
        case Control::padButton: return &padButton;
        case Control::pluginsButton: return &pluginsButton;
        case Control::liveCamButton: return &liveCamButton;
        case Control::librariesButton: return &librariesButton;
        case Control::audioMidiButton: return &audioMidiButton;
        case Control::saveButton: return &saveButton;
        case Control::performanceButton: return &performanceButton;
        case Control::mappingPageButton: return &mappingPageButton;
        case Control::ombrastButton: return &ombrastButton;
        case Control::statusLabel: return &statusLabel;
        case Control::undoButton: return &undoButton;
        case Control::redoButton: return &redoButton;
        case Control::notesButton: return &notesButton;

        case Control::slotLabel0: case Control::slotLabel1: case Control::slotLabel2: case Control::slotLabel3:
            return &chain.slot ((int) c - (int) Control::slotLabel0).titleLabel;
        case Control::slotChooser0: case Control::slotChooser1: case Control::slotChooser2: case Control::slotChooser3:
            return &chain.slot ((int) c - (int) Control::slotChooser0).chooser;
        case Control::slotButton0: case Control::slotButton1: case Control::slotButton2: case Control::slotButton3:
            return &chain.slot ((int) c - (int) Control::slotButton0).openEditorButton;

        case Control::masterLabel: return &masterLabel;
        case Control::masterSlider: return &masterSlider;
        case Control::macroSlider0: case Control::macroSlider1: case Control::macroSlider2: case Control::macroSlider3:
            return &macroSliders[(size_t) ((int) c - (int) Control::macroSlider0)];

        case Control::editorTitle: return &editorTitle;
        case Control::undockButton: return &undockButton;
        case Control::closeEditorButton: return &closeEditorButton;
        case Control::editorViewport: return &editorViewport;
        case Control::librariesPage: return librariesPage.get();

        case Control::deviceInfoBar: return &deviceInfoBar;
        case Control::programDisplay: return &programDisplay;
        case Control::masterMeter: return masterMeter.get();

        case Control::liveScenePanel: return liveScenePanel.get();
        case Control::performanceDock: return performanceDock.get();
        case Control::sceneStrip: return sceneStrip.get();
        case Control::scenesPage: return scenesPage.get();
        case Control::performanceSessionPanel: return performanceSessionPanel.get();
        case Control::channelFxDock: return &channelFxDock;
        case Control::channelFxSheet: return channelFxSheet.get();

        case Control::midiLearnPanel: return getMidiLearnPanel();
        case Control::midiLearnOverlay: return getMidiLearnOverlay();
        case Control::padPanel: return padPanel.get();
        case Control::padEditorPanel: return padEditorPanel.get();

        // The docks, sheets and the other pages are not held by this window.
        case Control::moreSheet:
        case Control::audioSettingsPage:
        case Control::aboutPanel:
        case Control::midiMappingPanel:
        case Control::count:
            return nullptr;
    }

    return nullptr;
}

void MainComponent::applyLayout (const MainLayout& l)
{
    for (int i = 0; i < numControls; ++i)
    {
        auto* component = componentFor ((Control) i);

        if (component == nullptr)
            continue;

        const auto& p = l.controls[(size_t) i];

        if (p.visible.has_value())
            component->setVisible (*p.visible);

        if (p.bounds.has_value())
            component->setBounds (*p.bounds);

        if (auto* button = dynamic_cast<juce::Button*> (component))
        {
            if (p.text.has_value())
                button->setButtonText (*p.text);

            if (p.tooltip.has_value())
                button->setTooltip (*p.tooltip);

            if (p.toggled.has_value())
                button->setToggleState (*p.toggled, juce::dontSendNotification);

            if (p.buttonColour.has_value())
                button->setColour (juce::TextButton::buttonColourId, juce::Colour (*p.buttonColour));

            if (p.buttonOnColour.has_value())
                button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (*p.buttonOnColour));
        }
    }

    // The note monitor draws its "NORD STAGE 4" chip outside the rail only; a change shows at once.
    if (performanceDock != nullptr && performanceDock->mostrarBotaoNord != l.noteMonitorChips)
    {
        performanceDock->mostrarBotaoNord = l.noteMonitorChips;
        performanceDock->repaint();
    }

    // The audio button draws its own label, which follows the text this layout gave it.
    if (audioMidiButton.label != audioMidiButton.getButtonText())
    {
        audioMidiButton.label = audioMidiButton.getButtonText();
        audioMidiButton.repaint();
    }

    if (l.statusLabelDesktopFont)
    {
        statusLabel.setFont (juce::Font (11.0f));
        statusLabel.setJustificationType (juce::Justification::centredLeft);
    }
    else
    {
        statusLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.5f, juce::Font::bold));
        statusLabel.setJustificationType (juce::Justification::centred);
    }
}

void MainComponent::applyDesktopRail (const MainLayout& l)
{
    if (! l.desktopRail)
        return;

    // Every pass re-applies the styling the stage skin reads: the rail form, its scale and the active state
    // taken from the toggle, plus the four icons that differ from the buttons' identifiers. The skin's own look
    // draws them (the icon above a fitted label): the default look would draw a navigation button, whose label
    // goes when it does not fit beside the icon in the rail's width.
    for (auto& [control, bounds] : l.rail.placed)
    {
        auto* button = componentFor (control);

        if (button == nullptr)
            continue;

        if (&button->getLookAndFeel() != &SolmeaLiveSkin::lookAndFeel())
            button->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());

        auto& props = button->getProperties();
        props.set ("solmeaSkin", "rail");
        props.set ("solmeaU", 0.7);
        props.set ("solmeaActiveFromToggle", true);

        if (const auto icon = railIconFor (control); icon.isNotEmpty())
            props.set ("solmeaIcon", icon);
    }
}

void MainComponent::clearDesktopRail()
{
    for (auto control : railButtons)
    {
        if (auto* button = componentFor (control))
        {
            for (auto* name : railProperties)
                button->getProperties().remove (name);

            button->setLookAndFeel (nullptr);
        }
    }

    stageButton.setVisible (false);
    stageButton.setBounds ({});
    layout.rail.groupTitleAreas = {};
    layout.rail.separatorArea = {};
}

void MainComponent::layoutDockedEditor (const MainLayout& l)
{
    if (dockedEditor == nullptr || ! l.dockedEditor.has_value())
        return;

    const auto& plan = *l.dockedEditor;
    editorViewport.setBounds (plan.viewport);
    editorViewport.setScrollBarsShown (plan.verticalScrollBar, plan.horizontalScrollBar);

    if (plan.resetViewPosition)
        editorViewport.setViewPosition (0, 0);

    if (dockedEditorIsLayerEngine)
    {
        if (plan.holderFirstSize.x > 0)
            editorHolder.setSize (plan.holderFirstSize.x, plan.holderFirstSize.y);

        const int width = plan.widthIsContentWidth ? l.contentArea.getWidth()
                                                   : std::max (1, editorViewport.getMaximumVisibleWidth());
        dockedEditor->setSize (width, plan.layerEngineHeight);
    }

    const auto holder = layoutDockHolder ({ dockedEditor->getWidth(), dockedEditor->getHeight() },
                                          { editorViewport.getMaximumVisibleWidth(), editorViewport.getMaximumVisibleHeight() });
    editorHolder.setSize (holder.holderSize.x, holder.holderSize.y);
    dockedEditor->setBounds (holder.editorBounds);
}

void MainComponent::bringToFrontInOrder (const MainLayout& l)
{
    for (auto& request : l.front)
        if (auto* component = componentFor (request.control))
            if (! request.onlyWhenVisible || component->isVisible())
                component->toFront (false);
}

void MainComponent::applyDisplayRowWidgets (const MainLayout& l)
{
    // Bounds and visibility come with the other controls; the device bar also draws differently per form.
    const auto compact = l.deviceBar.compactLayout;
    const auto desktop = l.deviceBar.desktopLayout;
    const auto rail = l.deviceBar.railLayout.value_or (deviceInfoBar.railLayout);

    if (deviceInfoBar.compactLayout != compact || deviceInfoBar.desktopLayout != desktop || deviceInfoBar.railLayout != rail)
    {
        deviceInfoBar.compactLayout = compact;
        deviceInfoBar.desktopLayout = desktop;
        deviceInfoBar.railLayout = rail;
        deviceInfoBar.updateTooltip();
        deviceInfoBar.repaint();
    }
}

//==============================================================================
void MainComponent::layoutSafetyDock()
{
    SafetyDockContext context;
    context.width = getWidth();
    context.height = getHeight();
    context.slot = layout.safetyDockSlot;
    context.contentArea = layout.contentArea;
    context.headerHeight = layout.headerHeight;

    // The pages that cover the whole window send the dock to the top centre, over their titles.
    const auto shows = [] (const auto& page) { return page != nullptr && page->isVisible(); };
    context.pageCover = shows (librariesPage) || shows (audioSettingsPage) || shows (aboutPanel);

    // The Nord editor lifted over the whole window (Full Nord) carries its own PANIC in its bar, so the dock goes
    // while that PANIC shows; its program-memory panel covers the bar, and the dock comes back at the top centre.
    // The editor inside the console is no child of this window and leaves the dock where it is: the rail or the
    // header with the dock stay in sight around it, and its own bar may hand PANIC to its "Mais" menu. Nor does the
    // dock go for a bar too small to hold PANIC: the player keeps one PANIC in reach at every size.
    for (auto* child : getChildren())
    {
        auto* nord = dynamic_cast<belvarion::nord::NordStageEditorOverlay<VedizurProcessor>*> (child);

        if (nord == nullptr || ! nord->isVisible())
            continue;

        auto* panel = nord->programMemory != nullptr ? nord->programMemory->programMemoryPanel.get() : nullptr;
        const bool panelShows = panel != nullptr && panel->isVisible();
        const bool ownPanic = nord->panicButton.isVisible() && nord->panicButton.getWidth() > 0 && nord->panicButton.getHeight() > 0;
        context.nordOverlayPresent = panelShows || ownPanic;
        context.nordProgramPanelVisible = panelShows;
    }

    context.pageCover = context.pageCover || (context.nordOverlayPresent && context.nordProgramPanelVisible);

    // A showing instrument picker gives the dock the free part of its header. The picker sits over the console or
    // over the child of this component that holds it, so two levels are searched.
    for (auto* child : getChildren())
    {
        auto* found = dynamic_cast<TimbrePicker*> (child);

        for (int i = 0; found == nullptr && i < child->getNumChildComponents(); ++i)
            found = dynamic_cast<TimbrePicker*> (child->getChildComponent (i));

        if (found != nullptr && found->isShowing())
        {
            context.pickerSlot = getLocalArea (found, found->getSafetySlot());
            break;
        }
    }

    // A tooltip is transient and never moves the dock; the dock never hides behind itself.
    safetyDockPlacement = placeSafetyDock (context, componentProbe (*this, { &tooltipWindow, stageSafetyDock.get() }));

    if (stageSafetyDock != nullptr)
    {
        stageSafetyDock->setBounds (safetyDockPlacement.bounds);
        stageSafetyDock->setVisible (safetyDockPlacement.visible && ! safetyDockPlacement.bounds.isEmpty());
        if (getIndexOfChildComponent (stageSafetyDock.get()) != getNumChildComponents() - 1)
            stageSafetyDock->toFront (false);
    }

    placeFloatingSafetyDock();
}

std::vector<juce::Component*> MainComponent::otherProgramWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || window == getTopLevelComponent() || ! window->isVisible())
            continue;

        // Menus, tooltips and call-outs are passing windows (a press outside one puts it away), and so are the dock's
        // copy and the notice beside it: they leave the dock as it is.
        if (auto* peer = window->getPeer(); peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
            continue;

        windows.push_back (window);
    }

    // Only a window the display draws in front of this one hides anything of it: the studio left behind it ("Voltar
    // para a DAW"), the splash it opened over, hide nothing, whatever the framework's order of windows says.
    auto* own = getTopLevelComponent() != nullptr ? getTopLevelComponent()->getPeer() : nullptr;

    if (windows.empty() || own == nullptr)
        return windows;

    std::vector<void*> handles;

    for (auto* window : windows)
        handles.push_back (window->getPeer()->getNativeHandle());

    const auto above = belvarionStackedAbove (own->getNativeHandle(), handles);
    std::vector<juce::Component*> inFront;

    for (size_t i = 0; i < windows.size(); ++i)
        if (above[i])
            inFront.push_back (windows[i]);

    return inFront;
}

std::vector<juce::Component*> MainComponent::programWindowsOver (const std::vector<juce::Component*>& windows,
                                                                 juce::Rectangle<int> screenArea)
{
    std::vector<juce::Component*> over;

    if (screenArea.isEmpty())
        return over;

    for (auto* window : windows)
        if (window->getScreenBounds().intersects (screenArea))
            over.push_back (window);

    return over;
}

void MainComponent::placeFloatingSafetyDock()
{
    // The notice's own window is put among the program's windows as soon as this one shows, before any other opens.
    if (floatingStageNotice == nullptr && isShowing())
    {
        floatingStageNotice = std::make_unique<FloatingStageNotice>();
        floatingStageNotice->raiseNativeWindow = [] (void* handle) { belvarionRaiseNativeWindow (handle); };
        floatingStageNotice->letPressesThrough = [] (void* handle) { belvarionLetPressesThrough (handle); };
        floatingStageNotice->prepare();
    }

    const auto windows = otherProgramWindows();
    refreshStudioEntry (windows);

    // The notice in front goes as soon as nothing lies over the window's own any more (a box answered): one says it.
    if (floatingStageNotice != nullptr && floatingStageNotice->isVisible() && ! stageNoticeCovered (windows))
        floatingStageNotice->hide();

    juce::Rectangle<int> onScreen;

    if (stageSafetyDock != nullptr && stageSafetyDock->isVisible() && isShowing())
        onScreen = localAreaToGlobal (stageSafetyDock->getBounds());

    // Another window of the program over the dock: the plug-in page, a box or chooser, a floating editor.
    const auto over = programWindowsOver (windows, onScreen);

    if (over.empty())
    {
        if (floatingSafetyDock != nullptr)
            floatingSafetyDock->hide();

        return;
    }

    if (floatingSafetyDock == nullptr)
    {
        floatingSafetyDock = std::make_unique<FloatingSafetyDock> (*getTopLevelComponent());
        floatingSafetyDock->onPanic = stageSafetyDock->onPanic;
        floatingSafetyDock->onReleaseNotes = stageSafetyDock->onReleaseNotes;
        floatingSafetyDock->raiseNativeWindow = [] (void* handle) { belvarionRaiseNativeWindow (handle); };
        floatingSafetyDock->buttonEventWaiting = [] { return QueuedWindowEventPump::buttonEventWaiting(); };
        floatingSafetyDock->stackUnder = [] (void* handle, const std::vector<void*>& below) { belvarionStackUnder (handle, below); };
    }

    // The copy stands at the dock's place unless that covers a control of the window over it, or a text that window
    // draws itself (the studio's status pill); then in the room such a window keeps free for it (the plug-in page's
    // header beside its title, the studio's header between its subtitle and its pill).
    std::vector<juce::Rectangle<int>> freeSlots, drawnTexts;

    for (auto* window : over)
    {
        if (auto* frame = dynamic_cast<juce::ResizableWindow*> (window))
            if (auto* page = dynamic_cast<PluginListHolder*> (frame->getContentComponent()))
                if (const auto slot = page->getSafetySlot(); ! slot.isEmpty())
                    freeSlots.push_back (page->localAreaToGlobal (slot));

        if (auto* studio = dynamic_cast<solmeastudio::Window*> (window))
            if (auto* panel = studio->getPanel(); panel != nullptr && panel->isShowing())
                if (const auto slot = panel->getSafetySlot(); ! slot.isEmpty())
                    freeSlots.push_back (panel->localAreaToGlobal (slot));
    }

    for (auto* window : windows)
        if (auto* studio = dynamic_cast<solmeastudio::Window*> (window))
            if (auto* panel = studio->getPanel(); panel != nullptr && panel->isShowing())
                for (const auto& area : panel->drawnTextAreas())
                    drawnTexts.push_back (panel->localAreaToGlobal (area));

    const float scale = juce::Component::getApproximateScaleFactorForComponent (this);
    const auto place = placeSafetyDockCopy (onScreen, { stageSafetyDock->getWidth(), stageSafetyDock->getHeight() }, scale,
                                            freeSlots, keepingClearOf (windowsControlProbe (windows), std::move (drawnTexts)));
    floatingSafetyDock->showAt (place.screenArea, place.size, scale);
}

bool MainComponent::stageNoticeCovered (const std::vector<juce::Component*>& windows)
{
    if (! isShowing() || ! stageToast.isVisible())
        return false;

    // A window over a sliver of the notice's edge leaves it to be read; one over a quarter of it or more does not.
    const auto notice = localAreaToGlobal (stageToast.getBounds());
    const auto area = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };

    for (auto* window : programWindowsOver (windows, notice))
        if (4 * area (window->getScreenBounds().getIntersection (notice)) >= area (notice))
            return true;

    return false;
}

void MainComponent::showStageNoticeInFront (const juce::String& text)
{
    if (! stageNoticeCovered (otherProgramWindows()))
    {
        if (floatingStageNotice != nullptr)
            floatingStageNotice->hide();

        return;
    }

    if (floatingStageNotice == nullptr)
        return;

    // Beside the dock the player pressed: its copy in front of the other window, else the dock itself; where neither
    // shows (Full Nord, whose bar carries its own PANIC), where the window's own notice stands.
    const bool copyShows = floatingSafetyDock != nullptr && floatingSafetyDock->isVisible();
    const bool dockShows = stageSafetyDock != nullptr && stageSafetyDock->isVisible();
    const auto within = getScreenBounds();

    if (copyShows || dockShows)
    {
        const auto dock = copyShows ? floatingSafetyDock->getScreenBounds() : localAreaToGlobal (stageSafetyDock->getBounds());
        floatingStageNotice->placeFor = [dock, within] (juce::Point<int> size) { return placeNoticeBesideDock (size, dock, within); };
    }
    else
    {
        const auto notice = localAreaToGlobal (stageToast.getBounds());
        floatingStageNotice->placeFor = [notice, within] (juce::Point<int> size)
        {
            return juce::Rectangle<int> (size.x, size.y).withPosition (notice.getCentreX() - size.x / 2, notice.getY())
                       .constrainedWithin (within);
        };
    }

    const float displayScale = juce::Component::getApproximateScaleFactorForComponent (this);
    floatingStageNotice->show (text, juce::jmax (240, getWidth() / 2), stageToast.getScale(), displayScale);
}

void MainComponent::refreshRailActive()
{
    auto* console = getConsole();
    const bool nordOverDesk = console != nullptr && console->nordStageEditor != nullptr && console->nordStageEditor->isVisible();

    // Outside the rail the toggles themselves mark the page: Stage while the Nord editor covers the desk, and
    // Live (the mixer) only while the desk itself shows.
    const bool stageOutsideRail = nordOverDesk && ! layout.railLaidOut && ! padEditorOpen && ! scenesPageOpen && ! performancePanelOpen;
    stageButton.setToggleState (stageOutsideRail, juce::dontSendNotification);

    if (! layout.railLaidOut)
        liveButton.setToggleState (layout[belvarion::mainlayout::Control::liveButton].toggled.value_or (liveButton.getToggleState())
                                       && ! stageOutsideRail,
                                   juce::dontSendNotification);

    belvarion::mainnav::WorkspaceState state;
    state.padEditorOpen = padEditorOpen;
    state.scenesPageOpen = scenesPageOpen;
    state.sessionPageOpen = performancePanelOpen;
    state.nordEditorOverDesk = nordOverDesk;
    state.mesaToggled = liveButton.getToggleState();
    const auto mark = belvarion::mainnav::railMarkFor (state);

    // The skin shows a rail button active from its toggle; where that disagrees with the one mark, an override
    // says so, and where it agrees none is left behind.
    using belvarion::mainnav::RailMark;
    const std::pair<juce::Button*, RailMark> items[] = { { &liveButton, RailMark::mesa }, { &scenesButton, RailMark::scenes },
                                                         { &performanceButton, RailMark::session },
                                                         { &stageButton, RailMark::stage }, { &padButton, RailMark::pad } };
    bool stageChanged = false;

    for (auto& [button, itsMark] : items)
    {
        auto& props = button->getProperties();
        const bool wanted = mark == itsMark;
        const juce::var before = props.getWithDefault ("solmeaActiveOverride", juce::var());

        if (wanted == button->getToggleState())
            props.remove ("solmeaActiveOverride");
        else
            props.set ("solmeaActiveOverride", wanted);

        const juce::var after = props.getWithDefault ("solmeaActiveOverride", juce::var());

        if (before.isVoid() != after.isVoid() || (! before.isVoid() && (bool) before != (bool) after))
        {
            button->repaint();
            stageChanged = stageChanged || button == &stageButton;
        }
    }

    // The workspace chip names Stage while the Nord editor covers the desk.
    if (stageChanged)
        repaint (layout.workspaceChipArea);
}

bool MainComponent::audioReadyForPlaying()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}
