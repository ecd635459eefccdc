// Selection, focused-view pages, the channel menu and its long press, wheel paging, undo keys, the back action,
// the plug-in windows and the console's teardown.

#include "ui/console/VedizurEditor.h"

#include "ui/look/LimiterReductionMeter.h"
#include "dsp/MasterProcessor.h"
#include "engine/realtime/TimbreAudition.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/look/LevelMeter.h"
#include "ui/plugins/PluginWindows.h"

namespace
{
    const juce::Colour consoleNameGrey (0xffa3a1adu);

    struct ChannelColourItem
    {
        int menuId;
        const char* name;
    };

    // A menu id is the palette index plus 2, since 1 is the automatic entry. The order must match
    // the indices of VedizurProcessor::channelColour: buildChannelMenu takes the swatch by
    // position, and applyChannelMenuResult subtracts 2 from the id.
    const ChannelColourItem channelColourItems[8] {
        { 2, "Azul" }, { 3, "Roxo" }, { 4, "Dourado" }, { 5, "Verde" },
        { 6, "Laranja" }, { 7, "Anil" }, { 8, "Ambar" }, { 9, "Vermelho" },
    };
}

//==============================================================================
VedizurEditor::~VedizurEditor()
{
    // 1. The Nord panel hooks; 2. the history, while the parameters exist; 3. the audition.
    engine.onNordPanelParameterChanged = nullptr;
    engine.onNordPanelAction = nullptr;
    destroyNordStageEditorNow();
    editHistory.reset();

    if (auto* audition = engine.timbreAudition())
        audition->stop (true);

    // 4. The transpose knob's look; 5. late callbacks fall silent.
    globalTransposeKnob.setLookAndFeel (nullptr);
    // The catalogue callback and the close handlers of the insert windows test this token, so one
    // still queued returns before it touches the console's members.
    aliveToken->store (false);

    // 6. A catalogue fetch gets two seconds to stop; one that does not only ever reaches the shared state it holds.
    if (catalogueFetch != nullptr && ! catalogueFetch->cancelAndWait (2000))
        juce::Logger::writeToLog ("TIMBRE-CATALOG: a busca nao parou em 2 s ao fechar o editor");

    // This drops the console's share alone; a thread that is still running keeps the state alive
    // through its own pointer.
    catalogueFetch.reset();

    // Running installs are cancelled and joined by their own destructors; their queued callbacks find the console gone.
    timbreInstallers.clear();
    packInstallers.clear();

    // 7. Listening.
    if (master != nullptr)
        master->removeChangeListener (this);

    if (auto* known = engine.hostHooks.knownPluginList())
        known->removeChangeListener (this);

    engine.removeChangeListener (this);

    // 8. The windows go while load completions wait.
    engine.beginDeferringHostedPluginFinishes();
    {
        const juce::ScopedLock hook (engine.retireCallbackLock);
        engine.onHostedPluginWillRetire = nullptr;
    }

    // An insert window holds a reference to a plug-in instance that belongs to the engine, so it
    // is destroyed here, while loads are still deferred.
    for (auto& w : insertWindows)
        w.reset();

    for (auto& w : instrumentWindows)
        w.reset();

    engine.endDeferringHostedPluginFinishes();

    // 9. The meters, then the rest.
    limiterMeter.reset();
    masterMeter.reset();

    for (auto& s : strips)
    {
        // A JUCE attachment refers to both its control and its parameter and detaches from them
        // when destroyed, so it has to go before the strip's controls do.
        s.faderAttachment.reset();
        s.transposeAttachment.reset();
        s.octaveAttachment.reset();

        for (auto& a : s.toneAttachments)
            a.reset();

        s.rotaryModeAttachment.reset();
        s.muteAttachment.reset();
        s.soloAttachment.reset();
        s.powerAttachment.reset();
        s.autoEqAttachment.reset();
        s.meter.reset();
    }
}

//==============================================================================
void VedizurEditor::selectStrip (int layer)
{
    layer = mapHiddenProgramLayer (layer);

    // Choosing the current strip again does nothing, not even a relayout. activateMobileLayerPage
    // depends on knowing this.
    if (! juce::isPositiveAndBelow (layer, 14) || layer == selectedStrip)
        return;

    const int previous = selectedStrip;
    selectedStrip = layer;
    engine.selectedLayer.exchange (layer);

    for (auto& s : strips)
        s.nameLabel.setColour (juce::Label::textColourId, consoleNameGrey);

    strips[(size_t) layer].nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    // These are the cards of the layout still on screen, since the relayout comes later. If
    // neither strip has a card, the whole console is repainted.
    const auto previousCard = juce::isPositiveAndBelow (previous, 14) ? strips[(size_t) previous].cardBounds : juce::Rectangle<int>();
    const auto newCard = strips[(size_t) layer].cardBounds;

    if (! previousCard.isEmpty())
        repaint (previousCard.expanded (4));

    if (! newCard.isEmpty())
        repaint (newCard.expanded (4));

    if (previousCard.isEmpty() && newCard.isEmpty())
        repaint();

    // Copied now because the posted resized() may move or empty the old tone area, which still
    // needs repainting afterwards.
    const auto previousTone = juce::isPositiveAndBelow (previous, 14) ? strips[(size_t) previous].toneBounds : juce::Rectangle<int>();
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VedizurEditor> (this), previousTone]
    {
        if (auto* self = safe.getComponent())
        {
            self->resized();

            if (! previousTone.isEmpty())
                self->repaint (previousTone.expanded (4));
        }
    });
}

void VedizurEditor::activateMobileLayerPage (int layer)
{
    layer = mapHiddenProgramLayer (layer);

    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    // Both are read before the state changes. Going from the master page to another channel,
    // selectStrip posts the relayout. Going back to the channel that was already selected,
    // selectStrip returns early, so the relayout is posted here.
    const bool wasMaster = masterPageShown;
    const bool wasSelected = layer == selectedStrip;
    masterPageShown = false;
    selectStrip (layer);

    if (wasMaster && wasSelected)
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VedizurEditor> (this)]
        {
            if (auto* self = safe.getComponent())
            {
                self->resized();
                self->repaint();
            }
        });
    }
}

void VedizurEditor::activateMobileMasterPage()
{
    // The selected strip is left as it is, so its tab leads straight back to it.
    masterPageShown = true;
    repaint();
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VedizurEditor> (this)]
    {
        if (auto* self = safe.getComponent())
        {
            self->resized();
            self->repaint();
        }
    });
}

//==============================================================================
void VedizurEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (focusedLayoutActive)
    {
        for (int i = 0; i < 14; ++i)
            if (strips[(size_t) i].tabBounds.contains (p))
            {
                activateMobileLayerPage (i);
                return;
            }

        if (masterTabBounds.contains (p))
        {
            activateMobileMasterPage();
            return;
        }
    }

    int strip = -1;

    for (int i = 0; i < 14 && strip < 0; ++i)
        if (strips[(size_t) i].cardBounds.contains (p))
            strip = i;

    if (strip < 0)
        return;

    // A right click opens the menu for the strip under it without selecting that strip.
    if (e.mods.isPopupMenu())
    {
        showColourMenuFor (strip);
        return;
    }

    selectStrip (strip);
    // The relayout from selectStrip is still pending, so these are the bounds the user actually
    // pressed on.
    const auto& add = strips[(size_t) strip].addButton.getBounds();
    // Bit n stands for strip n: strip 3 is tested with the value 8.
    const bool loaded = (engine.layersWithContent.load() & (1u << strip)) != 0;

    if (! loaded && ! add.isEmpty())
    {
        // The plus is drawn above the button, so it has its own square, 68 wide and centred 42
        // pixels above the button's top. A button at y 300 with its centre at x 200 gives x 166 to
        // 234 and y 224 to 292.
        const juce::Rectangle<int> plus (add.getCentreX() - 34, add.getY() - 42 - 34, 68, 68);

        if (plus.contains (p))
        {
            openPickerFor (strip);
            return;
        }
    }

    if (e.source.isTouch())
        startCardHold (strip);
}

// Arms a long press. The delayed call cannot be withdrawn, so it carries the number of its press:
// after a quick tap and a second touch, the first timer finds a newer token and does nothing.
void VedizurEditor::startCardHold (int layer)
{
    ++holdToken;
    holdStrip = layer;
    holdFired = false;
    const int token = holdToken;
    juce::Timer::callAfterDelay (550, [safe = juce::Component::SafePointer<VedizurEditor> (this), token]
    {
        // The timer just marks the hold as complete; the menu opens on release, in mouseUp. A
        // finger lifted after 400 ms has already reset holdStrip, so nothing opens.
        if (auto* self = safe.getComponent(); self != nullptr && self->holdStrip != -1 && self->holdToken == token)
            self->holdFired = true;
    });
}

void VedizurEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Moving 11 pixels or more makes the touch a drag. Returning to the start does not revive the
    // hold, and a hold that has already fired is dropped as well.
    if (holdStrip != -1 && e.getDistanceFromDragStart() >= 11)
        holdStrip = -1;
}

void VedizurEditor::mouseUp (const juce::MouseEvent&)
{
    // The hold is copied and cleared before the menu is shown, so the next press starts from a
    // clean state.
    const int strip = holdStrip;
    const bool fired = holdFired;
    holdStrip = -1;
    holdFired = false;

    if (strip != -1 && fired)
        showColourMenuFor (strip);
}

juce::PopupMenu VedizurEditor::buildChannelMenu (int layer) const
{
    juce::PopupMenu menu;

    if (! juce::isPositiveAndBelow (layer, 14))
        return menu;

    // A layer counts as loaded if its content bit is set or it has an instrument instance. The
    // base layer of an active Nord session that owns layers gets the same two commands, even when
    // neither holds.
    const bool loaded = (engine.layersWithContent.load() & (1u << layer)) != 0 || engine.layers[(size_t) layer].instrument != nullptr;
    const bool programBase = engine.nordSession.active && engine.nordSession.ownedLayerMask != 0 && engine.nordSession.baseLayer == layer;

    if (loaded || programBase)
    {
        menu.addSectionHeader ("Canal " + juce::String (layer + 1));
        menu.addItem (1000, "Remover instrumento");
        menu.addItem (1001, "Trocar instrumento...");
        menu.addSeparator();
    }

    // A negative choice means automatic and 0 to 7 is a palette index: 3 ticks "Verde", whose id
    // is 5.
    const int choice = engine.cor[(size_t) layer];
    menu.addSectionHeader ("Cor do canal " + juce::String (layer + 1));
    menu.addItem (1, juce::String::fromUTF8 ("Autom\xc3\xa1tico (categoria)"), true, choice < 0);
    menu.addSeparator();

    for (int i = 0; i < 8; ++i)
    {
        juce::PopupMenu::Item item (channelColourItems[i].name);
        item.itemID = channelColourItems[i].menuId;
        item.isTicked = choice == i;
        item.colour = VedizurProcessor::channelColour (i);
        menu.addItem (item);
    }

    return menu;
}

void VedizurEditor::showColourMenuFor (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    auto menu = buildChannelMenu (layer);
    // The menu is asynchronous, so the console may be gone by the time it answers. A dismissed
    // menu answers 0, which the callback ignores.
    menu.showMenuAsync (juce::PopupMenu::Options().withMinimumWidth (170).withTargetComponent (this),
                        [safe = juce::Component::SafePointer<VedizurEditor> (this), layer] (int result)
                        {
                            if (auto* self = safe.getComponent(); self != nullptr && result > 0)
                                self->applyChannelMenuResult (layer, result);
                        });
}

void VedizurEditor::applyChannelMenuResult (int layer, int result)
{
    if (result <= 0 || ! juce::isPositiveAndBelow (layer, 14))
        return;

    if (result == 1000)
    {
        removeLayerInstrument (layer);
        return;
    }

    if (result == 1001)
    {
        selectStrip (layer);
        strips[(size_t) layer].instrumentBox.showPopup();
        return;
    }

    if (result >= 1 && result <= 9)
    {
        // Maps the id back to the stored choice: 1 becomes -1 for automatic, 5 becomes 3 and 9
        // becomes 7.
        engine.cor[(size_t) layer] = result == 1 ? -1 : result - 2;
        engine.sendChangeMessage();
    }

    repaint();
}

//==============================================================================
void VedizurEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto visible = buildVisibleMixerChannels();

    // When all strips fit, or the pointer is outside the console area, the wheel goes to the base
    // class, which passes it on to the parent.
    if (visible.count <= stripsPerPage || ! consoleBounds.contains (e.getPosition()))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // The axis with the larger movement decides. Its size matters only for the threshold: an event
    // moves the view by one strip, and a positive delta moves it back.
    const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;

    if (std::abs (delta) < 0.08f)
        return;

    const int candidate = firstVisibleStrip + (delta > 0.0f ? -1 : 1);
    // With 10 visible strips and 4 per page the first strip stays within 0 to 6, so the last page
    // is full.
    const int next = stripsPerPage <= 0 ? 0 : juce::jlimit (0, std::max (std::max (visible.count, 1) - stripsPerPage, 0), candidate);

    if (next != firstVisibleStrip)
    {
        firstVisibleStrip = next;
        resized();
        repaint();
    }
}

bool VedizurEditor::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key travel on, so an open picker keeps its own undo keys.
    if (picker != nullptr || editHistory == nullptr)
        return false;

    const auto mods = key.getModifiers();

    if (key.getKeyCode() != 'Z' && key.getKeyCode() != 'z')
        return false;

    if (! mods.isCommandDown())
        return false;

    if (mods.isShiftDown())
        editHistory->undoManager.redo();
    else
        editHistory->undoManager.undo();

    // The listener is told and the key is consumed even if there was nothing to undo or redo.
    if (editHistory->onChange)
        editHistory->onChange();

    return true;
}

// Closes one thing per request, in this fixed order, and returns false when nothing was open, so
// the caller can act on the request itself. The Nord editor can exist while hidden, hence the
// extra visibility test.
bool VedizurEditor::handleBackRequest()
{
    if (picker != nullptr) { closePicker(); return true; }
    if (zoneEditor != nullptr) { closeZoneEditor(); return true; }
    if (nordStageEditor != nullptr && nordStageEditor->isVisible()) { closeNordStageEditor(); return true; }
    if (organEditor != nullptr) { closeSolmeaOrganEditor(); return true; }
    return false;
}

//==============================================================================
void VedizurEditor::setPluginWindowsOnTop (bool on)
{
    // Stored as well as applied, because windows opened later read it through
    // keepPluginWindowOnTop.
    pluginWindowsOnTop = on;

    for (auto& w : insertWindows)
        if (w != nullptr)
            keepPluginWindowOnTop (w.get());

    for (auto& w : instrumentWindows)
        if (w != nullptr)
            keepPluginWindowOnTop (w.get());
}

void VedizurEditor::keepPluginWindowOnTop (juce::DocumentWindow* window)
{
    if (window == nullptr)
        return;

    window->setAlwaysOnTop (pluginWindowsOnTop);

    // Raises the window without giving it the keyboard focus.
    if (pluginWindowsOnTop)
        window->toFront (false);
}

void VedizurEditor::openInsertEmbedded (int slot)
{
    if (! juce::isPositiveAndBelow (slot, 58))
        return;

    auto& window = insertWindows[(size_t) slot];

    // A slot has one window at most; asking again raises the existing one and gives it the focus.
    if (window != nullptr)
    {
        window->toFront (true);
        return;
    }

    auto* instance = engine.insertPlugins[(size_t) slot].get();

    if (instance == nullptr)
        return;

    window = std::make_unique<InsertPluginWindow> (*instance,
        [safe = juce::Component::SafePointer<VedizurEditor> (this), weak = std::weak_ptr<std::atomic<bool>> (aliveToken), slot]
        {
            // Never deleted inside its own close button's handler.
            juce::MessageManager::callAsync ([safe, weak, slot]
            {
                const auto token = weak.lock();

                // By the time this runs the console may be closing or gone, so both the token and
                // the pointer are tested. If the window was closed in the meantime, reset does
                // nothing.
                if (token != nullptr && token->load() && safe != nullptr)
                    safe->insertWindows[(size_t) slot].reset();
            });
        });
    keepPluginWindowOnTop (window.get());
}

// Destroys the window at once, unlike its own close button, so it must not be called from inside
// that window's handlers. An empty slot or one out of range is ignored.
void VedizurEditor::closeInsertWindow (int slot)
{
    if (juce::isPositiveAndBelow (slot, 58))
        insertWindows[(size_t) slot].reset();
}
