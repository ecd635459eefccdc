// Opening the instrument picker for a layer, acting on its hooks (choose, preview, favourites, drawing) and closing
// it, plus the favourites and recents the console keeps for it.

#include "ui/console/VedizurEditor.h"

#include "engine/realtime/TimbreAudition.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/picker/PickerCatalogue.h"
#include "ui/picker/PickerCategories.h"
#include "ui/picker/PickerPreferences.h"

#include <map>

namespace
{
    juce::String pickerSideUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

//==============================================================================
void VedizurEditor::loadTimbrePickerPreferences()
{
    if (pickerPreferencesFile == juce::File())
        pickerPreferencesFile = belvarion::picker::settledPickerPreferencesFile();

    // A file that does not read whole is copied aside here, before any pick can write what was kept of it.
    belvarion::picker::PickerPreferences prefs;
    const auto check = belvarion::picker::loadPickerPreferencesKeepingDamage (
        prefs, pickerPreferencesFile, juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"));
    favoriteVedizur = prefs.favorites;
    recentVedizur = prefs.recents;
    pickerPreferencesWritable = check.mayWrite();
    pickerPreferencesNoticeTitle = check.noticeTitle();
    pickerPreferencesNoticeMessage = check.noticeMessage();
}

void VedizurEditor::saveTimbrePickerPreferences()
{
    // A damaged file that could not be copied aside is the user's only copy: it is never written over.
    if (! pickerPreferencesWritable)
        return;

    belvarion::picker::PickerPreferences prefs;
    prefs.favorites = favoriteVedizur;
    prefs.recents = recentVedizur;
    prefs.save (pickerPreferencesFile); // a failed write keeps the old file; the lists stay as they are
}

void VedizurEditor::rememberRecentTimbre (const juce::String& key)
{
    belvarion::picker::PickerPreferences prefs { favoriteVedizur, recentVedizur };

    if (! prefs.rememberRecent (key))
        return;

    recentVedizur = prefs.recents;
    saveTimbrePickerPreferences();
}

void VedizurEditor::setTimbreFavorite (const juce::String& key, bool isFavorite)
{
    belvarion::picker::PickerPreferences prefs { favoriteVedizur, recentVedizur };

    if (! prefs.setFavorite (key, isFavorite))
        return;

    favoriteVedizur = prefs.favorites;
    saveTimbrePickerPreferences();
}

//==============================================================================
void VedizurEditor::stopPickerPreview()
{
    auto* audition = engine.timbreAudition();

    if (audition == nullptr)
        return;

    auto& state = audition->sharedState();
    state.generation.fetch_add (1);
    state.stopNow.exchange (true);
    state.fadingOut.exchange (false);
    state.status.exchange (belvarion::engine::TimbreAudition::idle);
}

//==============================================================================
void VedizurEditor::openPickerFor (int n)
{
    if (! juce::isPositiveAndBelow (n, 14))
        return;

    pickerRequestedFor = n;

    // 1. A second press on the same strip closes it, but not the double trigger of one press.
    if (timbrePicker != nullptr)
    {
        if (pickerLayer == n)
        {
            if (juce::Time::getMillisecondCounter() - pickerOpenedAtMs >= 400)
                closePicker();

            return;
        }

        closePicker();
    }

    // 2. to 4.
    selectStrip (n);
    pickerLayer = n;
    pickerOpenedAtMs = juce::Time::getMillisecondCounter();
    refreshDownloadablePickerItems();

    auto& box = strips[(size_t) n].instrumentBox;
    const int currentId = box.getSelectedId();
    timbrePicker = std::make_unique<TimbrePicker> (pickerItems, currentId, favoriteVedizur, recentVedizur);
    auto& p = *timbrePicker;
    picker = &p;

    // 5. Drawing hooks.
    p.paintGlyph = [] (juce::Graphics& g, juce::Rectangle<float> area, int kind) { TimbreGlyph::paintBadge (g, area, kind); };
    p.paintArtwork = [] (juce::Graphics& g, juce::Rectangle<float> area, int kind, const juce::String& name)
    {
        TimbreGlyph::paintArtworkForName (g, area, kind, name, area);
    };
    p.colourForKind = [] (int kind) { return belvarion::picker::kindColour (kind); };

    // 6. Texts.
    p.channelName = "Canal " + juce::String (n + 1);
    p.currentName = box.getText() == "(vazio)" ? juce::String() : box.getText();

    // An empty channel a sound is loading into is not empty for long; one whose SoundFont is built again at a new
    // rate plays nothing until it lands.
    if (const auto loading = engine.layerLoadingName (n);
        (p.currentName.isEmpty() || engine.isSoundFontRebuilding (n)) && loading.isNotEmpty())
        p.currentName = belvarion::console::loadingChannelText (loading);
    p.repaint();

    // 7. The current entry's family.
    for (auto& item : pickerItems)
    {
        if (item.comboId == currentId)
        {
            if (const int filter = belvarion::picker::filterIndexForCategory (item.category); filter >= 0)
                p.selectCategory (filter);

            break;
        }
    }

    // 8. Previews: one file per timbre with local samples.
    auto previews = std::make_shared<std::map<int, juce::File>>();

    for (int i = 0; i < engine.entries.size(); ++i)
        if (auto file = belvarion::picker::previewFileFor (engine.entries.getReference (i)); file != juce::File())
            (*previews)[belvarion::picker::firstTimbreId + i] = file;

    auto nordCopy = std::make_shared<juce::Array<NordPickerEntry>> (nordPickerEntries);

    // 9. Preview and choice hooks.
    p.canAudition = [previews, nordCopy] (int id)
    {
        return previews->count (id) > 0
               || (id >= belvarion::picker::firstNordId && juce::isPositiveAndBelow (id - belvarion::picker::firstNordId, nordCopy->size()));
    };
    p.onAudition = [this, previews, nordCopy] (int id)
    {
        if (auto it = previews->find (id); it != previews->end())
        {
            if (auto* audition = engine.timbreAudition())
                audition->request (it->second);
        }
        else if (const int k = id - belvarion::picker::firstNordId; id >= belvarion::picker::firstNordId && juce::isPositiveAndBelow (k, nordCopy->size()))
        {
            const auto& entry = nordCopy->getReference (k);
            engine.requestNordAudition (entry.file, entry.entryPath);
        }
    };
    p.onStopAudition = [this] { stopPickerPreview(); };
    p.onAuditionVolume = [this] (float dB)
    {
        if (! std::isfinite (dB))
            dB = -24.0f;

        dB = juce::jlimit (-48.0f, -12.0f, dB);

        if (auto* audition = engine.timbreAudition())
            audition->sharedState().volume.exchange (std::pow (10.0f, dB / 20.0f));
    };
    p.isAuditioning = [this]
    {
        auto* audition = engine.timbreAudition();

        if (audition == nullptr)
            return false;

        const int status = audition->status();
        return status == belvarion::engine::TimbreAudition::preparing
               || (status == belvarion::engine::TimbreAudition::playing && audition->readyGeneration() == audition->generation());
    };
    p.auditionStatus = [this]() -> juce::String
    {
        auto* audition = engine.timbreAudition();
        const int status = audition != nullptr ? audition->status() : 0;

        if (status == belvarion::engine::TimbreAudition::preparing)
            return "Preparando amostra...";

        if (status == belvarion::engine::TimbreAudition::failed)
            return pickerSideUtf8 ("N\xc3\xa3o foi poss\xc3\xadvel ler esta amostra");

        if (status == belvarion::engine::TimbreAudition::playing && audition->readyGeneration() == audition->generation())
            return pickerSideUtf8 ("Ouvindo amostra \xc2\xb7 at\xc3\xa9 5 s");

        return pickerSideUtf8 ("Pr\xc3\xa9via da amostra \xc2\xb7 volume independente");
    };
    p.syncSelectionControls();

    p.onChoose = [this, n] (int id)
    {
        stopPickerPreview();

        if (id >= belvarion::picker::firstDownloadId)
            return;

        auto& combo = strips[(size_t) n].instrumentBox;

        if (id != belvarion::picker::emptyChannelId)
        {
            for (auto& item : pickerItems)
            {
                if (item.comboId == id)
                {
                    if (! item.importAction)
                        rememberRecentTimbre (item.key.isNotEmpty() ? item.key : item.section + "|" + item.name);

                    break;
                }
            }
        }

        // The combo's own change handler starts the load (or the import) now, before the picker goes.
        combo.setSelectedId (id, juce::sendNotificationSync);
        closePicker();
    };
    p.onFavoriteChanged = [this] (const juce::String& key, bool isFavorite) { setTimbreFavorite (key, isFavorite); };
    p.onDownload = [this] (const juce::String& downloadId) { startPickerDownload (downloadId); };
    p.onClose = [this] { closePicker(); };

    // 10.
    applyPickerDownloadState();

    // 11. Over the console, or over the part of the window it sits in.
    juce::Component* host = this;

    if (dynamic_cast<juce::ResizableWindow*> (getParentComponent()) == nullptr)
    {
        for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        {
            auto* parent = c->getParentComponent();
            auto* grandParent = parent != nullptr ? parent->getParentComponent() : nullptr;

            if (grandParent == nullptr || dynamic_cast<juce::ResizableWindow*> (grandParent) != nullptr)
            {
                host = c;
                break;
            }
        }
    }

    p.setBounds (0, 0, std::max (640, host->getWidth()), std::max (520, host->getHeight()));
    host->addAndMakeVisible (p);
    p.toFront (false);

    // 12. Keyboard focus to the list once it is on screen.
    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<TimbrePicker> (&p)]
    {
        if (weak == nullptr)
            return;

        if (weak->isShowing())
            weak->list.grabKeyboardFocus();

        if (const int row = weak->list.getSelectedRow(); row >= 0)
            weak->list.scrollToEnsureRowIsOnscreen (row);
    });
}

void VedizurEditor::closePicker()
{
    stopPickerPreview();

    if (juce::isPositiveAndBelow (pickerLayer, 14))
        strips[(size_t) pickerLayer].instrumentBox.hidePopup();

    pickerLayer = -1;
    picker = nullptr;

    if (timbrePicker == nullptr)
        return;

    // Out of the member and off the screen now; deleted on a later turn, so a hook may close its own picker.
    std::shared_ptr<TimbrePicker> leaving (timbrePicker.release());

    if (auto* parent = leaving->getParentComponent())
        parent->removeChildComponent (leaving.get());

    juce::MessageManager::callAsync ([leaving] {});
}
