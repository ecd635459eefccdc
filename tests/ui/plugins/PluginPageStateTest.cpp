// What the page stores: the quarantine and the known list on disabling, favourites over formats, the scan folders
// and their stored form; the collection on the page (selection across rebuilds, details controls, menus).

#include "tests/ui/plugins/PluginPageTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;

namespace
{
    /** A settings file that can no longer be saved: its path has become a folder. */
    void breakSaving (const juce::File& settingsFile)
    {
        // The file has to go first, because a folder can't be created at a path where a file still
        // exists. With a folder there, every later save to that path fails.
        settingsFile.deleteFile();
        settingsFile.createDirectory();
    }
}

// disablePlugin must leave the same path in three places: the rig's quarantine, the known list's
// blacklist and the settings file. The checks go through memory first and then the disk, and the
// last part repeats the call to show that it adds no second entry.
TEST (PluginPageQuarantine, DisablingQuarantinesFirstThenBlocksRemovesAndStoresTogether)
{
    PageRig rig;
    const auto echo = describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3");
    rig.known.addType (echo);
    rig.known.addType (describe ("Keys", "Acme", "VST3", "/p/Keys.vst3", true));
    auto& page = rig.open();

    // Keys comes first because instruments rank before other plug-ins, so Echo is at index 1. This
    // is an ASSERT because the next call picks its entry by that index.
    ASSERT_EQ (visibleNames (page).joinIntoString (","), "Keys,Echo");
    page.disablePlugin (page.getVisibleItems()[1]);

    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/Echo.vst3");
    EXPECT_EQ (rig.known.getBlacklistedFiles().joinIntoString ("|"), "/p/Echo.vst3");
    EXPECT_EQ (rig.known.getNumTypes(), 1);
    EXPECT_TRUE (rig.alerts.empty());

    // onDisk reads the file into a new PropertiesFile, so it sees what has been saved and not
    // values that rig.settings still holds in memory.
    const auto disk = rig.onDisk();
    EXPECT_EQ (disk->getValue ("pluginBlacklistMigrationQuarantine"), "/p/Echo.vst3");
    EXPECT_TRUE (disk->getBoolValue ("pluginBlacklistMigrationPending"));
    const auto stored = disk->getXmlValue ("pluginList");
    // getXmlValue gives null when the key is missing or holds no XML, and the pointer is
    // dereferenced below.
    ASSERT_NE (stored, nullptr);
    juce::KnownPluginList reread;
    // The stored XML carries both the types and the blacklist. Two types were added and Echo was
    // removed, so the reread list has one type and one blocked file.
    reread.recreateFromXml (*stored);
    EXPECT_EQ (reread.getNumTypes(), 1);
    EXPECT_EQ (reread.getBlacklistedFiles().joinIntoString ("|"), "/p/Echo.vst3");

    // The card now stands for a disabled file, under "Com erro".
    EXPECT_EQ (visibleNames (page).joinIntoString (","), "Keys,Echo");
    EXPECT_TRUE (page.getVisibleItems()[1].failed);
    EXPECT_EQ (page.filterButtons[4].getButtonText(), "Com erro     1");

    // Disabling an entry already quarantined adds nothing but still removes it.
    rig.known.addType (echo);
    // addType doesn't consult the blacklist, so Echo is back in the known list although its file
    // is blocked. The change message it sends arrives asynchronously, so the rows are rebuilt
    // directly before index 1 is used.
    page.rebuildPluginRows();
    page.disablePlugin (page.getVisibleItems()[1]);
    EXPECT_EQ (rig.quarantine.size(), 1);
    EXPECT_EQ (rig.known.getNumTypes(), 1);
}

TEST (PluginPageQuarantine, AFailedSaveOfADisablingIsToldAndKeepsThePluginOut)
{
    PageRig rig;
    rig.known.addType (describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3"));
    auto& page = rig.open();
    // The settings path is broken after the page has opened, so the failure falls on the save that
    // disablePlugin makes and not on the opening.
    breakSaving (rig.settingsFile());

    page.disablePlugin (page.getVisibleItems()[0]);

    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (rig.alerts[0].title, juce::String::fromUTF8 ("Não foi possível gravar a desativação"));
    // A failed save rolls nothing back: the path stays in the quarantine and the type stays out of
    // the known list for as long as this state lives in memory.
    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/Echo.vst3");
    EXPECT_EQ (rig.known.getNumTypes(), 0);
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN quarantine_persist_failed during=disable"), 1);
    EXPECT_TRUE (page.getVisibleItems()[0].failed);
}

TEST (PluginPageQuarantine, PersistingNormalisesAndMarksAnEmptyQuarantine)
{
    PageRig rig;
    auto& page = rig.open();
    // Of the five entries two survive. The empty one goes, "/P/a.VST3" goes as a repeat of the
    // first in other case, and the Audio Unit identifier goes because it isn't a file path. The
    // first spelling is the one kept.
    rig.quarantine = { "/p/A.vst3", "", "/P/a.VST3", "AudioUnit:Mixers/aumx,mcmx,appl", "/p/B.vst3" };

    ASSERT_TRUE (page.persistQuarantineState (false));
    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/A.vst3|/p/B.vst3");
    EXPECT_EQ (rig.onDisk()->getValue ("pluginBlacklistMigrationQuarantine"), "/p/A.vst3\n/p/B.vst3");
    // The version key stays away while the quarantine has entries. It is written further down,
    // once the quarantine is empty.
    EXPECT_FALSE (rig.onDisk()->containsKey ("pluginBlacklistSemanticsVersion"));

    rig.quarantine.clear();
    ASSERT_TRUE (page.persistQuarantineState (false));
    const auto disk = rig.onDisk();
    EXPECT_EQ (disk->getValue ("pluginBlacklistMigrationQuarantine"), "");
    // The default passed here is true, so a missing key would fail the check: the pending mark has
    // to be stored as false.
    EXPECT_FALSE (disk->getBoolValue ("pluginBlacklistMigrationPending", true));
    EXPECT_EQ (disk->getIntValue ("pluginBlacklistSemanticsVersion"), 3);
    EXPECT_FALSE (disk->containsKey ("pluginList")) << "the known list only when asked";

    // The second constructor argument leaves rig.settings null, so the page is given no settings
    // file at all.
    PageRig noSettings (false, false);
    auto& bare = noSettings.open();
    noSettings.quarantine = { "x", "X" };
    // The return value reports the save, so it is false here. The quarantine is still reduced from
    // "x", "X" to "x", so the normalising doesn't depend on having somewhere to store it.
    EXPECT_FALSE (bare.persistQuarantineState (true));
    EXPECT_EQ (noSettings.quarantine.joinIntoString ("|"), "x") << "normalised even without a settings file";
}

TEST (PluginPageFavourites, AFavouriteCoversEveryFormatOfTheProduct)
{
    PageRig rig;
    const auto vst3 = describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3");
    const auto au = describe ("Echo (AU)", "Tapeworks", "AudioUnit", "AudioUnit:Effects/aufx,echo,tape");
    rig.known.addType (vst3);
    rig.known.addType (au);
    rig.known.addType (describe ("Keys", "Acme", "VST3", "/p/Keys.vst3", true));
    // The value is saved before the page is opened. Its blank lines and its repeat shrink to one
    // id, which matches no known plug-in and must still outlive both toggles below.
    rig.store ("belvarionPluginFavourites", "\nstale-id\nstale-id\n");
    auto& page = rig.open();

    EXPECT_EQ (page.getFavourites().joinIntoString ("|"), "stale-id");
    // Three types make two cards: the VST3 and the Audio Unit share one, although the latter is
    // named "Echo (AU)".
    ASSERT_EQ (visibleNames (page).joinIntoString (","), "Keys,Echo");
    page.setSelectedItem (1);
    page.toggleFavourite (page.getVisibleItems()[1]);

    // Toggling one card stores an identifier for each of its formats, after the ids already there.
    // The Audio Unit comes before the VST3 because addType puts each new type at the front of the
    // known list.
    EXPECT_EQ (rig.onDisk()->getValue ("belvarionPluginFavourites"),
               "stale-id\n" + au.createIdentifierString() + "\n" + vst3.createIdentifierString());
    EXPECT_EQ (visibleNames (page).joinIntoString (","), "Echo,Keys") << "a favourite ranks before instruments";
    EXPECT_EQ (page.getSelectedItem(), 0) << "the same card stays selected across the rebuild";
    // fromUTF8 is needed because juce::String's plain constructor expects ASCII. The space after
    // the last escape also ends it, so no letter of the word can be read as a hex digit.
    EXPECT_EQ (page.favouriteButton.getButtonText(), juce::String::fromUTF8 ("\xe2\x98\x85  Favorito"));

    // Echo has moved up to index 0. Toggling it again takes out both of its identifiers and leaves
    // the unrelated one.
    page.toggleFavourite (page.getVisibleItems()[0]);
    EXPECT_EQ (rig.onDisk()->getValue ("belvarionPluginFavourites"), "stale-id");
    EXPECT_EQ (page.favouriteButton.getButtonText(), juce::String::fromUTF8 ("\xe2\x98\x86  Favoritar"));
}

TEST (PluginPageFolders, RestoreDropsDuplicatesMergesDefaultsAndSavesAtOnce)
{
    PageRig rig;
    rig.vst3->defaults = juce::FileSearchPath ("/home/user/.vst3;/usr/lib/vst3");
    // Each line reads switch, kind, path, split at the first two bars, so "/opt/odd|part" keeps
    // its own bar. "bad line" and the line with an empty path are dropped, a kind of "x" becomes
    // 0, and a trailing slash is removed.
    rig.store ("belvarionPluginScanLocations",
               "1|1|/data/Plugins\n0|0|/USR/LIB/VST3/\n1|1|/Data/plugins/\nbad line\n1|7|/opt/odd|part\n1|2|\n0|x|/opt/off");
    auto& page = rig.open();

    juce::StringArray shown;

    for (auto& l : page.getLocations())
        shown.add (juce::String (l.enabled ? 1 : 0) + ":" + juce::String ((int) l.kind) + ":" + l.folder.getFullPathName());

    // The second spelling of /data/Plugins goes; the stored default keeps its spelling and its switch; a kind out
    // of range is clamped; the missing default is merged in at the end.
    EXPECT_EQ (shown.joinIntoString ("\n"), "1:1:/data/Plugins\n0:0:/USR/LIB/VST3\n1:2:/opt/odd|part\n0:0:/opt/off\n1:0:/home/user/.vst3");
    // Opening the page is enough to write the cleaned list back; no folder has been edited at this
    // point.
    EXPECT_EQ (rig.onDisk()->getValue ("belvarionPluginScanLocations"),
               "1|1|/data/Plugins\n0|0|/USR/LIB/VST3\n1|2|/opt/odd|part\n0|0|/opt/off\n1|0|/home/user/.vst3");
    // Seven stored lines leave four folders, since one is a repeat and two are unusable. Of the
    // two defaults "/usr/lib/vst3" is already there in other case, so one is added and the total
    // is 5.
    EXPECT_EQ (rig.log.startingWith ("PLUGIN_SCAN locations_merged").joinIntoString ("\n"),
               "PLUGIN_SCAN locations_merged defaults_added=1 total=5");
    EXPECT_EQ (page.getSelectedLocation(), 0);
    EXPECT_EQ (page.categoryButtons[0].getButtonText(), "Todos os locais     5");
    // Button 0 counts everything and the next three count kinds 0, 1 and 2. Here kind 0 has
    // /USR/LIB/VST3, /opt/off and /home/user/.vst3, which makes 3, and the other two kinds have
    // one folder each.
    EXPECT_EQ (page.categoryButtons[1].getButtonText(), "Padrao do sistema     3");
    EXPECT_EQ (page.categoryButtons[2].getButtonText(), "Personalizado     1");
    EXPECT_EQ (page.categoryButtons[3].getButtonText(), "Downloads     1");

    // A second opening finds nothing to merge and writes nothing.
    rig.log.clear();
    // The old page is destroyed before the next one is built. open alone would construct the new
    // page first and drop the old one on assignment, so for a moment both would exist.
    rig.page.reset();
    rig.open();
    EXPECT_TRUE (rig.log.startingWith ("PLUGIN_SCAN locations_merged").isEmpty());
}

TEST (PluginPageFolders, WithoutASettingsFileTheDefaultsAreCounted)
{
    PageRig rig (false, false);
    rig.vst3->defaults = juce::FileSearchPath ("/home/user/.vst3;/usr/lib/vst3;/usr/local/lib/vst3");
    auto& page = rig.open();

    // With no stored list to restore, the format's three default folders are the whole list, and
    // all of them count as kind 0.
    EXPECT_EQ (page.getLocations().size(), 3);
    EXPECT_EQ (page.categoryButtons[0].getButtonText(), "Todos os locais     3");
    EXPECT_EQ (page.categoryButtons[1].getButtonText(), "Padrao do sistema     3");
    EXPECT_EQ (page.categoryButtons[3].getButtonText(), "Downloads     0");
}

TEST (PluginPageFolders, AddingAFolderSelectsItAndTheNextChooserStartsThere)
{
    PageRig rig;
    rig.vst3->defaults = juce::FileSearchPath ("/usr/lib/vst3");
    auto& page = rig.open();

    page.addFolderButton.triggerClick();
    // triggerClick posts its click as a message, so the chooser request is recorded once the
    // message loop has run.
    pumpMessages (50);
    ASSERT_EQ (rig.chooserAnswers.size(), 1u);
    EXPECT_EQ (rig.chooserTitles[0], "Adicionar pasta de plugins");
    EXPECT_EQ (rig.chooserStarts[0], juce::File ("/usr/lib/vst3"));

    // Calling the recorded answer stands for the user picking a folder. Until then the page has
    // asked for one but changed nothing.
    rig.chooserAnswers[0] (juce::File ("/srv/Plugins"));
    EXPECT_EQ (page.getLocations().size(), 2);
    EXPECT_EQ (page.getSelectedLocation(), 1);
    EXPECT_EQ (page.getLocations()[1].kind, BelvarionPluginScan::custom);
    EXPECT_EQ (rig.onDisk()->getValue ("belvarionPluginScanLocations"), "1|0|/usr/lib/vst3\n1|1|/srv/Plugins");

    // False means add, as in applyChosenFolder below, where true replaces the selected folder. The
    // chooser now starts at /srv/Plugins because adding that folder selected it.
    page.chooseFolder (false);
    EXPECT_EQ (rig.chooserStarts[1], juce::File ("/srv/Plugins"));

    // The same folder again adds nothing and keeps the selection; a cancelled chooser changes nothing.
    rig.chooserAnswers[1] (juce::File ("/usr/lib/vst3"));
    EXPECT_EQ (page.getLocations().size(), 2);
    // Picking a folder already in the list doesn't move the selection to it: the pick was location
    // 0 and the selection stays at 1.
    EXPECT_EQ (page.getSelectedLocation(), 1);
    // An empty juce::File is how a cancelled chooser is reported.
    page.applyChosenFolder ({}, false);
    EXPECT_EQ (page.getLocations().size(), 2);

    // Replacing keeps the kind and the switch.
    page.applyChosenFolder (juce::File ("/srv/Other"), true);
    // The selection was still at index 1, so /srv/Plugins is replaced in its place and the default
    // folder before it is untouched.
    EXPECT_EQ (rig.onDisk()->getValue ("belvarionPluginScanLocations"), "1|0|/usr/lib/vst3\n1|1|/srv/Other");
}

TEST (PluginPageCollection, SelectionFollowsTheEntryAndTheDetailsFollowTheSelection)
{
    PageRig rig;
    rig.known.addType (describe ("Alpha", "Acme", "VST3", "/p/Alpha.vst3"));
    rig.known.addType (describe ("Beta", "Acme", "VST3", "/p/Beta.vst3"));
    rig.known.addType (describe ("Beta", "Acme", "AudioUnit", "AudioUnit:Effects/aufx,beta,acme"));
    // A quarantined path with no known type still gets a card, named after its file and listed
    // last.
    rig.quarantine = { "/p/Gone.vst3" };
    auto& page = rig.open();

    ASSERT_EQ (visibleNames (page).joinIntoString (","), "Alpha,Beta,Gone");
    EXPECT_EQ (page.getSelectedItem(), 0) << "the first card is selected at opening";
    // The total counts Gone, but the effects count doesn't: Alpha and Beta make 2, with Beta's two
    // formats counted once.
    EXPECT_EQ (page.filterButtons[0].getButtonText(), "Todos os plugins     3");
    EXPECT_EQ (page.filterButtons[1].getButtonText(), "Instrumentos     0");
    EXPECT_EQ (page.filterButtons[2].getButtonText(), "Efeitos     2");
    EXPECT_EQ (page.filterButtons[0].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff3a1821u));
    EXPECT_EQ (page.filterButtons[1].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff18181eu));

    // The known list holds the newest first: the Audio Unit before the VST3, which represents the product.
    page.setSelectedItem (1);
    EXPECT_EQ (page.formatChooser.getNumItems(), 2);
    EXPECT_EQ (page.formatChooser.getItemText (0), "Formato: AudioUnit");
    EXPECT_EQ (page.formatChooser.getItemText (1), "Formato: VST3");
    // Item ids start at 1 while item indexes start at 0, so id 2 is the VST3 at index 1.
    EXPECT_EQ (page.formatChooser.getSelectedId(), 2);
    EXPECT_TRUE (page.formatChooser.isEnabled());
    EXPECT_TRUE (page.openButton.isEnabled());

    // Choosing the other format changes what this card opens, and stays chosen across a rebuild.
    page.formatChooser.setSelectedId (1, juce::sendNotificationSync);
    // sendNotificationSync runs the change handler before setSelectedId returns, so the new format
    // can be checked without pumping messages.
    EXPECT_EQ (page.getVisibleItems()[1].description.pluginFormatName, "AudioUnit");
    page.rebuildPluginRows();
    EXPECT_EQ (page.getVisibleItems()[1].description.pluginFormatName, "AudioUnit");
    EXPECT_FALSE (page.revealButton.isEnabled()) << "an Audio Unit identifier is no file";
    EXPECT_EQ (page.revealButton.getButtonText(), "Mostrar na pasta") << "the file manager's name here, not the Finder";

    // The search keeps the selected card when it stays visible, and falls back to the first card when not.
    page.searchEditor.setText ("beta", true);
    // The editor posts its text change as a message, so the list isn't filtered until the loop has
    // run.
    pumpMessages (30);
    EXPECT_EQ (visibleNames (page).joinIntoString (","), "Beta");
    // The selected card is still Beta. Its index changes from 1 to 0 because Alpha no longer comes
    // before it.
    EXPECT_EQ (page.getSelectedItem(), 0);
    EXPECT_EQ (page.filterButtons[0].getButtonText(), "Todos os plugins     3") << "counts ignore the search";
    EXPECT_TRUE (page.clearSearchButton.isVisible());

    page.searchEditor.setText ("nothing", true);
    pumpMessages (30);
    // With no visible card there is nothing to fall back to, so the selection is -1 and the
    // controls that act on a selected plug-in are disabled.
    EXPECT_EQ (page.getSelectedItem(), -1);
    EXPECT_FALSE (page.openButton.isEnabled());
    EXPECT_FALSE (page.revealButton.isEnabled());
    EXPECT_FALSE (page.favouriteButton.isEnabled());
    EXPECT_FALSE (page.formatChooser.isEnabled());

    page.clearSearchButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (page.searchEditor.getText(), "");
    EXPECT_EQ (page.getVisibleItems().size(), 3u);

    // A failed card: nothing to open or to favour, no formats.
    page.setSelectedItem (2);
    EXPECT_FALSE (page.openButton.isEnabled());
    EXPECT_FALSE (page.favouriteButton.isEnabled());
    EXPECT_EQ (page.formatChooser.getNumItems(), 0);
}

TEST (PluginPageCollection, ArrowKeysMoveByCardAndByRow)
{
    PageRig rig;

    for (int i = 1; i <= 7; ++i)
        rig.known.addType (describe ("Plugin " + juce::String (i), "Acme", "VST3", "/p/" + juce::String (i) + ".vst3"));

    auto& page = rig.open();
    page.setSize (1240, 760);
    // The moves below are worked out for three columns, that is rows 0 to 2, 3 to 5 and 6 alone.
    // If the layout gave another number they would mean nothing, so the test stops here.
    ASSERT_EQ (BelvarionPluginCards::cardGridFor (page.getPluginViewport().getWidth(), page.getPluginViewport().getHeight(), 7).columns, 3);

    // Each press sets its own starting card, so no result depends on the press before it.
    const auto press = [&page] (int from, int key)
    {
        page.setSelectedItem (from);
        EXPECT_TRUE (page.keyPressed (juce::KeyPress (key)));
        return page.getSelectedItem();
    };

    // Up and down step by one row of three, and the result is kept within 0 to 6: 1 - 3 = -2
    // becomes 0, and 4 + 3 = 7 becomes 6.
    EXPECT_EQ (press (1, juce::KeyPress::upKey), 0);
    EXPECT_EQ (press (4, juce::KeyPress::downKey), 6) << "the step is cut at the last card";
    EXPECT_EQ (press (6, juce::KeyPress::rightKey), 6);
    EXPECT_EQ (press (0, juce::KeyPress::leftKey), 0);
    EXPECT_EQ (press (2, juce::KeyPress::downKey), 5);
    // False tells the framework that the key wasn't used, so it can be offered elsewhere.
    EXPECT_FALSE (page.keyPressed (juce::KeyPress ('a')));

    // The card moved to is scrolled into view.
    page.getPluginViewport().setViewPosition (0, 0);
    // From card 3 the step leads to card 6, alone in the third row. The view was put back to the
    // top first because the earlier presses could have scrolled it already.
    press (3, juce::KeyPress::downKey);
    const auto& card = *page.getPluginRows()[6];
    // The card's bottom edge must not lie below the visible part of the viewport, so a card that
    // is partly cut off fails.
    EXPECT_LE (card.getBottom(), page.getPluginViewport().getViewPositionY() + page.getPluginViewport().getViewHeight());

    rig.known.clear();
    page.rebuildPluginRows();
    EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::downKey))) << "no cards, no arrows";
}

TEST (PluginPageMenus, TheSettingsMenuAndACardMenuOfferWhatApplies)
{
    PageRig rig (true);
    rig.known.addType (describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3"));
    auto& page = rig.open();

    page.showOptionsMenu();
    ASSERT_EQ (rig.menus.size(), 1u);
    // The "!" marks a disabled entry: with nothing quarantined the count is 0 and revalidating
    // can't be chosen.
    EXPECT_EQ (menuTexts (rig.menus[0]).joinIntoString ("|"),
               "Limpar lista de plugins|Remover plugins selecionados|!Revalidar desativados (0)|-|Escanear AudioUnit|Escanear VST3");

    // Nothing disabled but a problem list on disk: the entry is offered.
    rig.problemList().replaceWithText ("x");
    rig.known.addToBlacklist ("/p/One.vst3");
    rig.quarantine = { "/P/ONE.vst3", "/p/Two.vst3", " " };
    page.showOptionsMenu();
    // The count is of distinct paths: "/P/ONE.vst3" and the blocked "/p/One.vst3" are one file in
    // different case, "/p/Two.vst3" is the second, and the blank entry is ignored.
    EXPECT_EQ (menuTexts (rig.menus[1])[2], "Revalidar desativados (2)");

    // A product's card menu; a failed card's menu.
    page.rebuildPluginRows();
    // The rebuild before this brings in the quarantined files, so card 0 is Echo and card 1 is a
    // failed one. Index 9 below lies past the last card.
    page.showPluginMenu (0);
    EXPECT_EQ (menuTexts (rig.menus[2]).joinIntoString ("|"), juce::String::fromUTF8 ("Adicionar aos favoritos|Mostrar arquivo|-|Desativar com segurança"));
    page.showPluginMenu (1);
    // Opening a card's menu also selects that card.
    EXPECT_EQ (page.getSelectedItem(), 1);
    EXPECT_EQ (menuTexts (rig.menus[3]).joinIntoString ("|"), "Revalidar este plugin");
    page.showPluginMenu (9);
    EXPECT_EQ (rig.menus.size(), 4u) << "an index outside the cards does nothing";

    // "Limpar lista de plugins" empties the known list at once.
    rig.menuChoices[0] (1);
    // The callback recorded with the first settings menu was run with 1. A popup menu keeps 0 for
    // being dismissed, so ids start at 1, which is the first entry here.
    EXPECT_EQ (rig.known.getNumTypes(), 0);
    // getAllItems ignores filter and search. Echo is gone with the known list, and the two
    // disabled files remain because their cards come from the quarantine.
    EXPECT_EQ (page.getAllItems().size(), 2u) << "the disabled files stay listed";
}

TEST (PluginPageMenus, RevealingAFileOrExplainingAnIdentifier)
{
    PageRig rig;
    // The plug-in is a real folder in the rig's own directory, so its path names something that
    // exists on disk.
    const auto bundle = rig.folder.getChildFile ("Echo.vst3");
    bundle.createDirectory();
    rig.known.addType (describe ("Echo", "Tapeworks", "VST3", bundle.getFullPathName()));
    rig.known.addType (describe ("Unit", "Tapeworks", "AudioUnit", "AudioUnit:Effects/aufx,unit,tape"));
    auto& page = rig.open();

    ASSERT_EQ (visibleNames (page).joinIntoString (","), "Echo,Unit");
    // No card is selected by hand: the first one, Echo, is selected when the page opens.
    page.revealSelectedPlugin();
    EXPECT_EQ (rig.revealed.size(), 1);
    EXPECT_EQ (rig.revealed[0], bundle);

    page.setSelectedItem (1);
    page.revealSelectedPlugin();
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Local do plugin");
    EXPECT_EQ (rig.alerts[0].text, juce::String::fromUTF8 ("Este formato usa um identificador do sistema e não possui um arquivo que possa ser mostrado em uma pasta."));
}

TEST (PluginPageCollection, TheSearchFieldsReturnOpensAndEscapeClearsThenCloses)
{
    PageRig rig;
    rig.known.addType (describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3"));
    auto& page = rig.open();
    int closes = 0;
    page.onClose = [&closes] { ++closes; };

    page.searchEditor.setText ("echo", true);
    pumpMessages (30);
    // The handlers are called directly, so the test needs neither keyboard focus nor real key
    // events.
    page.searchEditor.onReturnKey();
    pumpMessages (30);
    // The fake format counts a creation before it answers. It has no makeInstance here and returns
    // no instance, so this shows that opening was attempted, not that it succeeded.
    EXPECT_EQ (rig.vst3->creations, 1) << "Return opens the selected plug-in";

    page.searchEditor.onEscapeKey();
    pumpMessages (30);
    EXPECT_EQ (page.searchEditor.getText(), "");
    EXPECT_EQ (closes, 0) << "the first Escape only clears the text";
    page.searchEditor.onEscapeKey();
    EXPECT_EQ (closes, 1);

    // While a batch runs an empty search field's Escape closes nothing.
    rig.holdSearches = true;
    // holdSearches is set before the scan starts, so the search waits in its loop and the batch
    // can't end before Escape is tried.
    page.scanSingleFormat (*rig.vst3);
    page.searchEditor.onEscapeKey();
    EXPECT_EQ (closes, 1);
    // During a batch this call cancels instead of closing. The held search leaves its loop when it
    // is cancelled or when the hold is released, and the next line does the latter as well.
    page.closeOrCancel();
    rig.holdSearches = false;
}

TEST (PluginPagePainting, DetailsTextGivesWayBeforeTheControlsOnAShortPanel)
{
    PageRig rig;
    // The long name makes the details text take more room, which puts more pressure on the space
    // above the controls.
    rig.known.addType (describe ("A Rather Long Plug-in Name", "Tapeworks", "VST3", "/p/Echo.vst3", false, "Delay"));

    for (int height : { 760, 620 })
    {
        auto& page = rig.open();
        page.setSize (1240, height);
        // The page's own drawing alone: the controls are taken out of the picture.
        for (auto* c : std::initializer_list<juce::Component*> { &page.formatChooser, &page.openButton, &page.favouriteButton, &page.revealButton })
            c->setVisible (false);

        // At a scale of 1.0 one image pixel is one page unit, so layout coordinates can be used to
        // read pixels directly.
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), false, 1.0f);
        const auto& l = page.getPageLayout();
        // The band starts 8 above the format chooser and ends at the favourite button's bottom
        // edge. With a chooser at y = 500 and a button bottom at 620, it would run from 492 with a
        // height of 620 - 500 + 8 = 128.
        const juce::Rectangle<int> band (l.formatChooser.getX(), l.formatChooser.getY() - 8, l.formatChooser.getWidth(),
                                         l.favouriteButton.getBottom() - l.formatChooser.getY() + 8);
        // This counts the pixels in the band that differ from the plain background colour. Text
        // reaching into the space of the hidden controls would raise it above zero.
        int foreign = 0;

        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                foreign += image.getPixelAt (x, y) != juce::Colour (0xff1c1c23u) ? 1 : 0;

        EXPECT_EQ (foreign, 0) << "nothing of the page's own drawing under the controls at height " << height;
    }
}
