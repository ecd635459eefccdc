// The tone menu of the pad panel: learn, trigger mode, controller-button mode, computer key, "play now" and the
// pad's sound source.

#include "ui/padpanel/PadPanel.h"

#include "nord/formats/NordFormat.h"
#include "pads/PadProcessor.h"
#include "ui/padpanel/PadNordImport.h"

namespace
{
    // Result ids shared by the code that builds the menu and by `aplicarEscolhaDoMenu`. Two ranges
    // carry arithmetic: the trigger ids 10 to 12 must stay consecutive because the stored mode is
    // the id minus `padMenuToggle`, and `padMenuBundleFirst` has to stay above every fixed id
    // since bundle ids grow upward from it without a limit.
    enum PadMenuIds
    {
        padMenuLearn = 1, padMenuAssignKey = 2, padMenuRemoveKey = 3, padMenuPlayNow = 4,
        padMenuToggle = 10, padMenuSustain = 11, padMenuWhileHeld = 12,
        padMenuButtonNormal = 20, padMenuButtonLatching = 21,
        padMenuImportNord = 30, padMenuDefaultPad = 31,
        padMenuInfo = 900, padMenuBundleFirst = 10000
    };

    // Adds a disabled, unticked row that only informs. All such rows can share one id because a
    // disabled item cannot be chosen.
    void addPadMenuInfo (juce::PopupMenu& menu, const juce::String& text)
    {
        menu.addItem (padMenuInfo, text, false, false);
    }
}

// Reads the pad's and panel's state at the moment of the call, so ticks and labels are those of
// this build. It also rewrites `bundleEntryPaths`, which `aplicarEscolhaDoMenu` later needs to
// turn a bundle id back into a path. With a bad tone or no processor it returns an empty menu and
// leaves that list alone.
juce::PopupMenu PadPanel::construirMenuDoTom (int tone)
{
    juce::PopupMenu menu;

    if (tone < 0 || tone > 11 || processor == nullptr)
        return menu;

    menu.addSectionHeader ("TOM " + noteName (tone));

    // Mirrors the two branches that handle `padMenuLearn`: the learn hook counts only while learn
    // mode is on, the request hook counts at any time. The row is thus enabled exactly when
    // choosing it would call something.
    const bool learnEnabled = (midiLearnMode && onLearnTone != nullptr) || onRequestLearnTone != nullptr;
    menu.addItem (padMenuLearn, juce::String::fromUTF8 ("Aprender MIDI para este tom…"), learnEnabled, false);

    if (! learnEnabled)
        addPadMenuInfo (menu, "   ligue \"Mapear MIDI\" no topo da tela");

    const auto& mapped = teclasMapeadas[(size_t) tone];

    if (mapped.rotulo.isNotEmpty())
    {
        addPadMenuInfo (menu, "   tecla atual: " + mapped.rotulo + (mapped.tecladoLigado ? "" : "  (teclado desligado)"));

        // Device, channel and note are each optional, so only the known ones are joined. Channel 2
        // and note 60 without a device name give "canal 2 • nota 60"; when all three are unknown
        // the row is left out instead of being blank.
        if (mapped.nota >= 0 || mapped.canal > 0 || mapped.dispositivo.isNotEmpty())
        {
            juce::StringArray parts;

            if (mapped.dispositivo.isNotEmpty())
                parts.add (mapped.dispositivo);

            if (mapped.canal > 0)
                parts.add ("canal " + juce::String (mapped.canal));

            if (mapped.nota >= 0)
                parts.add ("nota " + juce::String (mapped.nota));

            addPadMenuInfo (menu, "   " + parts.joinIntoString (juce::String::fromUTF8 (" • ")));
        }

        addPadMenuInfo (menu, "   para remover: no Mapear MIDI, toque a tecla de novo");
    }

    menu.addSeparator();

    // `disparo` holds 0, 1 or 2 for toggle, sustain and while held; any other value would leave
    // all three rows unticked.
    const auto& settings = processor->tomSettings[(size_t) tone];
    juce::PopupMenu trigger;
    addPadMenuInfo (trigger, "vale para o toque e a tecla do computador");
    addPadMenuInfo (trigger, "a tecla MIDI sempre SELECIONA o tom");
    trigger.addSeparator();
    trigger.addItem (padMenuToggle, "Alternar  (liga / desliga)", true, settings.disparo == 0);
    trigger.addItem (padMenuSustain, juce::String::fromUTF8 ("Sustentar  (só Parar desliga)"), true, settings.disparo == 1);
    trigger.addItem (padMenuWhileHeld, "Enquanto pressionado", true, settings.disparo == 2);
    menu.addSubMenu ("Disparo  (toque / tecla do PC)", trigger);

    const auto& button = botoesDeCC[(size_t) tone];

    // The choice is only passed on through `onCcButtonModeChanged`, so without that hook, or
    // without a learned button, the sub-menu would have no effect and is not offered.
    if (button.mapeado && onCcButtonModeChanged != nullptr)
    {
        juce::PopupMenu latch;
        addPadMenuInfo (latch, juce::String::fromUTF8 ("vale para o pad / pedal que você mapeou"));
        latch.addSeparator();
        latch.addItem (padMenuButtonNormal, "Aperta liga, aperta desliga  (normal)", true, ! button.trava);
        latch.addItem (padMenuButtonLatching, "Meu pad tem trava (fica aceso sozinho)", true, button.trava);
        menu.addSubMenu (juce::String::fromUTF8 ("Se o pad não estiver funcionando…"), latch);
    }

    menu.addSeparator();
    menu.addItem (padMenuAssignKey, juce::String::fromUTF8 ("Atribuir tecla do computador…"), true, false);
    // A `teclaPc` of 0 means no computer key: the remove row then stays visible but disabled, with
    // a label that names no key.
    const int code = settings.teclaPc;
    menu.addItem (padMenuRemoveKey, code != 0 ? "Remover tecla " + juce::KeyPress (code).getTextDescription()
                                              : juce::String ("Remover tecla do computador"),
                  code != 0, false);

    menu.addSeparator();
    menu.addItem (padMenuPlayNow, "Tocar este tom agora", true, false);

    menu.addSeparator();
    // Must come before `addBundleMenu`, which numbers its items from the current size of this
    // list. Clearing it even when no bundle follows keeps entries of an earlier menu from matching
    // an id.
    bundleEntryPaths.clear();
    menu.addItem (padMenuImportNord, "Importar Pad Nord (.nsmp/.nsmp2/.nsmp3/.nsmp4/.ns4y/.ns4b)...", true, false);

    // A pad taken from a Nord bundle can switch to another entry of the same bundle.
    if (processor->hasCustomNordPad())
    {
        const auto path = processor->getCustomNordPadPath();
        // `juce::File` expects an absolute path, so anything else becomes an empty `File`, which
        // the `existsAsFile` test below then rejects.
        const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String());

        if (path.isNotEmpty() && file.existsAsFile()
            && belvarion::nord::detectNordFormat (file) == belvarion::nord::NordFormatKind::Bundle)
            addBundleMenu (menu, file, processor->getCustomNordPadSubpath());
    }

    if (processor->hasCustomNordPad())
    {
        const auto name = processor->getCustomNordPadName();
        menu.addItem (padMenuDefaultPad, name.isNotEmpty() ? juce::String::fromUTF8 ("Voltar ao Pad padrão (atual: ") + name + ")"
                                                           : juce::String::fromUTF8 ("Voltar ao Pad padrão"),
                      true, false);
    }

    return menu;
}

// Fills `bundleEntryPaths` and the group menus in one pass, then attaches them only if there is a
// real choice. It relies on the caller having cleared the list.
void PadPanel::addBundleMenu (juce::PopupMenu& menu, const juce::File& bundle, const juce::String& currentSubpath)
{
    // `entry.group` indexes both arrays unchecked, so it has to be 0, 1 or 2, in the order of
    // `groupNames`.
    juce::PopupMenu groups[3];
    int counts[3] = {};

    for (const auto& entry : belvarion::padpanel::padBundleMenuEntries (bundle))
    {
        // The id is taken before the path is appended, so the item's offset equals the path's
        // index: the first entry gets 10000 and index 0, the third 10002 and index 2. The
        // numbering runs on across groups.
        groups[entry.group].addItem (padMenuBundleFirst + bundleEntryPaths.size(), entry.text, true,
                                     entry.path.equalsIgnoreCase (currentSubpath));
        bundleEntryPaths.add (entry.path);
        ++counts[entry.group];
    }

    // With a single entry there is nothing to switch to. Its path stays in the list, but no item
    // carrying its id is shown.
    if (bundleEntryPaths.size() < 2)
        return;

    static const char* const groupNames[] = { "Samples / Pads (", "Synth Presets (", "Programs (" };
    juce::PopupMenu chooser;

    // Empty groups are skipped. Counts of 3, 0 and 2 give "Samples / Pads (3)" and "Programs (2)".
    for (int g = 0; g < 3; ++g)
        if (counts[g] > 0)
            chooser.addSubMenu (groupNames[g] + juce::String (counts[g]) + ")", groups[g]);

    menu.addSubMenu ("Escolher Pad do Bundle (" + bundle.getFileName() + ")...", chooser);
}

void PadPanel::mostrarMenuDoTom (int tone)
{
    if (tone < 0 || tone > 11 || processor == nullptr)
        return;

    auto menu = construirMenuDoTom (tone);
    const auto tile = areasDosTons[(size_t) tone].getSmallestIntegerContainer();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (localAreaToGlobal (tile))
                             .withMinimumWidth (compact ? 210 : 240);

    // The call returns at once and the answer comes later, when the panel may already be deleted;
    // the weak reference turns that case into a no-op.
    menu.showMenuAsync (options, [safe = juce::WeakReference<PadPanel> (this), tone] (int id)
    {
        if (auto* self = safe.get())
            self->aplicarEscolhaDoMenu (tone, id);
    });
}

void PadPanel::aplicarEscolhaDoMenu (int tone, int id)
{
    // JUCE reports 0 when the menu is dismissed without a choice.
    if (tone < 0 || tone > 11 || id == 0 || processor == nullptr)
        return;

    auto& p = processor->tomSettings[(size_t) tone];

    switch (id)
    {
        case padMenuLearn:
            if (midiLearnMode && onLearnTone)
                onLearnTone (tone);
            else if (onRequestLearnTone)
                onRequestLearnTone (tone);
            return;

        case padMenuAssignKey:
            toneAwaitingKey = tone;
            atualizarFocoDeTeclado();

            // JUCE requires a component to be on screen before it may take keyboard focus.
            if (isShowing())
                grabKeyboardFocus();

            repaint();
            return;

        case padMenuRemoveKey:
            p.teclaPc = 0;
            atualizarFocoDeTeclado();
            repaint();
            return;

        case padMenuPlayNow:
            // Goes straight to `select` instead of through `handleUserSelection`.
            marcarPressionado (tone);
            select (tone);
            return;

        case padMenuToggle:
        case padMenuSustain:
        case padMenuWhileHeld:
            // The id's offset is the mode: `padMenuWhileHeld` gives 12 - 10 = 2, the value the
            // menu tests for its tick.
            p.disparo = id - padMenuToggle;
            repaint();
            return;

        case padMenuButtonNormal:
        case padMenuButtonLatching:
            if (onCcButtonModeChanged)
                onCcButtonModeChanged (tone, id == padMenuButtonLatching);
            return;

        case padMenuImportNord:
            importarPadNord ({});
            return;

        case padMenuDefaultPad:
            processor->clearNordPadFile();

            if (onStateChanged)
                onStateChanged();

            repaint();
            return;

        default:
            break;
    }

    // Bundle ids have no `case` of their own and arrive here through `default`. Both bounds guard
    // the index: with three entries, 10002 picks the last one and 10003 is ignored.
    if (id >= padMenuBundleFirst && id - padMenuBundleFirst < bundleEntryPaths.size())
    {
        // The path is fetched and tested again because the file may have been moved or deleted
        // while the menu was open.
        const auto path = processor->getCustomNordPadPath();

        // The entry is read off the message thread; the panel hears when it plays.
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            processor->requestNordPadFile (juce::File (path), bundleEntryPaths[id - padMenuBundleFirst],
                                           [safe = juce::Component::SafePointer<PadPanel> (this)] (bool installed, const juce::String&)
            {
                auto* self = safe.getComponent();

                // A failed load leaves the panel as it was and does not call `onStateChanged`.
                if (self == nullptr || ! installed)
                    return;

                if (self->onStateChanged)
                    self->onStateChanged();

                self->repaint();
            });
    }
}

// Both outcomes are reported through `done`, which may be empty, as it is when the menu calls
// this.
void PadPanel::importarPadNord (std::function<void (bool)> done)
{
    if (processor == nullptr || ! nordPadImporter)
    {
        if (done)
            done (false);

        return;
    }

    // Held by shared pointer so that copies of the completion lambda, which `std::function` may
    // make, all refer to one `done` and its state.
    auto shared = std::make_shared<std::function<void (bool)>> (std::move (done));
    nordPadImporter (*processor, [safe = juce::WeakReference<PadPanel> (this), shared] (bool installed)
    {
        auto* self = safe.get();

        if (self != nullptr && installed && self->onStateChanged)
            self->onStateChanged();

        if (self != nullptr)
            self->repaint();

        // Runs even if the panel is gone, so the caller still gets an answer, but reports false in
        // that case whatever `installed` says. With the panel alive, `onStateChanged` has already
        // run by now.
        if (*shared)
            (*shared) (self != nullptr && installed);
    });
}
