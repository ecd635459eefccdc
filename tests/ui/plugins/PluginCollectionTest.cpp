// The collection built from the known list, the favourites, the quarantine and the blacklist: one entry per
// product, failed entries last, the sort modes, and the search, location and filter tests.

#include "tests/ui/plugins/PluginPageTestSupport.h"

using namespace belvarion::test::pluginpage;
using namespace BelvarionPluginCollection;
using BelvarionPluginScan::PluginScanLocation;

namespace
{
    juce::StringArray namesOf (const std::vector<PluginItem>& items)
    {
        // The collection's order is kept, so comparing the joined names checks the sorting as well
        // as the content.
        juce::StringArray out;

        for (auto& i : items)
            out.add (i.displayName());

        return out;
    }

    CollectionSources sourcesOf (std::initializer_list<juce::PluginDescription> types, int sortId = byRelevance)
    {
        // Favourites, quarantine, blacklist and the in-use callback keep their defaults. A test
        // fills in only those it is about.
        CollectionSources s;

        for (auto& d : types)
            s.types.add (d);

        s.sortId = sortId;
        return s;
    }
}

TEST (PluginProductKey, SuffixesComeOffOnceEachInTheirOrder)
{
    // A key is the maker, the name and the role joined by colons, with the maker and the name
    // trimmed and in lower case. Formats of one product must give equal keys to share a card.
    const std::pair<const char*, const char*> cases[] = {
        { "Vintage Verb", "acme:vintage verb:effect" },
        { "  Vintage Verb (AU) ", "acme:vintage verb:effect" },
        { "Vintage Verb (VST3)", "acme:vintage verb:effect" },
        { "Vintage Verb (vst)", "acme:vintage verb:effect" },
        { "Vintage Verb - AU", "acme:vintage verb:effect" },
        { "Vintage Verb - VST3", "acme:vintage verb:effect" },
        { "Vintage Verb (vst3) (au)", "acme:vintage verb:effect" },     // " (au)" first, then " (vst3)"
        { "Vintage Verb (au) (vst3)", "acme:vintage verb (au):effect" }, // " (au)" was tested before it reached the end
        { "Vintage Verb (AU) (AU)", "acme:vintage verb (au):effect" },   // each suffix once
    };

    for (auto [name, expected] : cases)
        EXPECT_EQ (BelvarionPluginProduct::key (describe (name, " ACME ", "VST3", "/p/x.vst3")), expected) << name;

    // Without a name the key falls back to the descriptive name. The last argument marks an
    // instrument, which changes the role at the end of the key.
    auto noName = describe ({}, "Acme", "VST3", "/p/x.vst3", true);
    noName.descriptiveName = "Grand Piano";
    EXPECT_EQ (BelvarionPluginProduct::key (noName), "acme:grand piano:instrument");
}

TEST (PluginCollection, FormatsOfOneProductShareACardAndTheRepresentativeFollowsUse)
{
    const auto vst3 = describe ("Vintage Verb", "Acme", "VST3", "/p/Vintage Verb.vst3");
    const auto au = describe ("Vintage Verb (AU)", "Acme", "AudioUnit", "AudioUnit:Effects/aufx,vvrb,acme");

    {
        auto s = sourcesOf ({ au, vst3 });
        const auto items = buildCollection (s);
        ASSERT_EQ (items.size(), 1u);
        // The label lists the formats in the order of the known list, so swapping the two inputs
        // in the next block gives "VST3 / AU".
        EXPECT_EQ (items[0].formatName(), "AU / VST3");
        EXPECT_EQ (items[0].description.pluginFormatName, "VST3") << "nothing loaded: the last VST3 opens";
        EXPECT_FALSE (items[0].inUse);
    }
    {
        auto s = sourcesOf ({ vst3, au });
        s.inUseText = [&au] (const juce::PluginDescription& d)
        {
            // An empty text means not in use. Any other text marks the product as in use and is
            // passed on as usageText, here for the Audio Unit alone.
            return d.createIdentifierString() == au.createIdentifierString() ? juce::String ("Canal 2") : juce::String();
        };
        const auto items = buildCollection (s);
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].formatName(), "VST3 / AU");
        EXPECT_EQ (items[0].description.pluginFormatName, "AudioUnit") << "the loaded format represents the product";
        EXPECT_TRUE (items[0].inUse);
        EXPECT_EQ (items[0].usageText, "Canal 2");
    }
    {
        // The user's choice wins while it exists; a stale choice changes nothing.
        auto s = sourcesOf ({ vst3, au });
        // The choice is stored under the product key, which both formats share, and names the
        // chosen format by its identifier string. Without a choice the VST3 would represent this
        // product, so the switch to AudioUnit comes from the entry.
        s.preferredFormatByProduct[BelvarionPluginProduct::key (vst3)] = au.createIdentifierString();
        EXPECT_EQ (buildCollection (s)[0].description.pluginFormatName, "AudioUnit");
        s.preferredFormatByProduct[BelvarionPluginProduct::key (vst3)] = "gone";
        EXPECT_EQ (buildCollection (s)[0].description.pluginFormatName, "VST3");
    }
}

TEST (PluginCollection, RoleAndMakerKeepProductsApart)
{
    // The first two entries differ only in role, the first and the third only in maker. Either
    // difference must be enough for a card of its own.
    auto s = sourcesOf ({ describe ("Strings", "Acme", "VST3", "/p/a.vst3", true),
                          describe ("Strings", "Acme", "VST3", "/p/b.vst3", false),
                          describe ("Strings", "Other", "VST3", "/p/c.vst3", true) }, byName);
    EXPECT_EQ (buildCollection (s).size(), 3u);
}

TEST (PluginCollection, DisabledFilesBecomeFailedEntriesUnlessAKnownFormatCoversThem)
{
    auto s = sourcesOf ({ describe ("Pad", "Acme", "VST3", "/p/Pad.vst3") });
    // The first path belongs to the known Pad and is covered by it although the case differs. The
    // blank entries are dropped, which leaves Broken.
    s.quarantine = { "/P/PAD.vst3", "/p/Broken.vst3", "  ", "" };
    // The first path repeats Broken in another case and adds nothing. Seven entries in the two
    // lists thus give three failed cards, and four items together with Pad.
    s.blacklist = { "/p/broken.VST3", "/p/Old.dll", "AudioUnit:Effects/aufx,bad1,acme" };
    const auto items = buildCollection (s);

    // The last name itself contains commas: aufx,bad1,acme is one entry. The joined text alone
    // can't show that, so the size is checked too.
    EXPECT_EQ (namesOf (items).joinIntoString (","), "Pad,Broken,Old,aufx,bad1,acme");
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[1].failedFile, "/p/Broken.vst3") << "the quarantine's spelling comes first";
    EXPECT_EQ (items[1].formatName(), "VST3");
    // The format of a failed entry is read from its path: .dll counts as VST2, and an AudioUnit:
    // identifier as AU.
    EXPECT_EQ (items[2].formatName(), "VST2");
    EXPECT_EQ (items[3].formatName(), "AU");
    EXPECT_EQ (categoryLabel (items[1]), "Falha na verificacao");

    // No ending that names a format, so the label falls back to a general word.
    PluginItem plain;
    plain.failed = true;
    plain.failedFile = "/p/strange.bin";
    EXPECT_EQ (plain.formatName(), "Plugin");
}

TEST (PluginCollection, FailedEntriesFollowEveryProductInEverySortMode)
{
    // 99 is no sort mode and checks that an unknown value still keeps failed entries last. The
    // casts give the list a single element type.
    for (int mode : { (int) byName, (int) byManufacturer, (int) byCategory, (int) byFormat, (int) byRelevance, 99 })
    {
        // Zeta by Zzz would come after AAA in alphabetical order, so a sort that ignored the
        // failed state would turn the two around.
        auto s = sourcesOf ({ describe ("Zeta", "Zzz", "VST3", "/p/z.vst3") }, mode);
        s.quarantine = { "/p/AAA.vst3" };
        EXPECT_EQ (namesOf (buildCollection (s)).joinIntoString (","), "Zeta,AAA") << mode;
    }
}

TEST (PluginCollection, SortModesCompareNaturallyWithCase)
{
    const auto a = describe ("Synth 10", "beta", "VST3", "/p/1.vst3", true);
    const auto b = describe ("Synth 2", "Alpha", "VST3", "/p/2.vst3", true);
    // A stated category takes the place of the general role label: this effect sorts under Reverb,
    // while the next one, which has none, sorts under Efeito.
    const auto c = describe ("alpha pad", "Gamma", "AudioUnit", "AudioUnit:x", false, "Reverb");
    const auto d = describe ("Zeta", "Delta", "VST3", "/p/4.vst3", false);

    const std::pair<int, const char*> cases[] = {
        { byName, "Synth 2,Synth 10,Zeta,alpha pad" },          // digits by value, upper case before lower case
        { byManufacturer, "Synth 2,Zeta,alpha pad,Synth 10" },  // "Alpha" < "Delta" < "Gamma" < "beta"
        { byCategory, "Zeta,Synth 2,Synth 10,alpha pad" },      // "Efeito" < "Instrumento" < "Reverb"
        { byFormat, "alpha pad,Synth 2,Synth 10,Zeta" },        // "AU" < "VST3", then the names
        { byRelevance, "Synth 2,Synth 10,Zeta,alpha pad" },     // instruments (4) before effects (5)
    };

    // The input order a, b, c, d matches none of the expected results, so an unsorted list can't
    // pass in any mode.
    for (auto [mode, expected] : cases)
        EXPECT_EQ (namesOf (buildCollection (sourcesOf ({ a, b, c, d }, mode))).joinIntoString (","), expected) << mode;
}

TEST (PluginCollection, RelevanceRanksNamedProductsFavouritesAndAppleLast)
{
    // Both units come from the same maker and differ in the favourites list only, which isolates
    // what a favourite does to the rank.
    const auto apple = describe ("AUDelay", "Apple", "AudioUnit", "AudioUnit:Effects/aufx,dely,appl");
    const auto appleFavourite = describe ("AUReverb", "Apple", "AudioUnit", "AudioUnit:Effects/aufx,rvb2,appl");
    auto s = sourcesOf ({ apple, describe ("Plain Fx", "Acme", "VST3", "/p/fx.vst3"),
                          describe ("Keys", "Acme", "VST3", "/p/keys.vst3", true),
                          describe ("Keyscape", "Spectra", "VST3", "/p/ks.vst3", true),
                          describe ("Pianoteq 8", "Modartt", "VST3", "/p/pt.vst3", true),
                          describe ("BigSky", "Strymon", "VST3", "/p/bs.vst3"), appleFavourite });
    s.favourites = { appleFavourite.createIdentifierString() };
    const auto items = buildCollection (s);

    // AUReverb, as a favourite, passes Keys and Plain Fx, while AUDelay stays behind every other
    // product. The three products ranked by name lead without being favourites.
    EXPECT_EQ (namesOf (items).joinIntoString (","), "BigSky,Pianoteq 8,Keyscape,AUReverb,Keys,Plain Fx,AUDelay");
    EXPECT_EQ (relevanceRank (items[0]), 0);
    EXPECT_EQ (relevanceRank (items.back()), 10);
}

TEST (PluginCollection, SearchLooksAtNamesMakersCategoriesFormatsAndFiles)
{
    // The two Echo formats share one card, so a search that matches it returns the name once.
    auto s = sourcesOf ({ describe ("Grand", "Acme", "VST3", "/p/Grand.vst3", true),
                          describe ("Echo", "Tapeworks", "AudioUnit", "AudioUnit:Effects/aufx,echo,tape", false, "Delay"),
                          describe ("Echo", "Tapeworks", "VST3", "/p/Echo.vst3", false, "Delay") });
    s.quarantine = { "/elsewhere/Broken.vst3" };
    const auto items = buildCollection (s);

    const auto found = [&items] (const juce::String& text)
    {
        juce::StringArray names;

        for (auto& i : items)
            if (matchesSearch (i, text))
                names.add (i.displayName());

        return names.joinIntoString (",");
    };

    // Text made only of spaces counts as no search and matches everything, failed entries
    // included.
    EXPECT_EQ (found ("   "), "Grand,Echo,Broken");
    EXPECT_EQ (found ("vst3"), "Grand,Echo,Broken") << "the format label covers every format; a failed file its path";
    EXPECT_EQ (found ("au"), "Echo") << "only the echo has an Audio Unit";
    // The typed text is compared without regard to case and also against the category label, which
    // reads Instrumento for an instrument with no category of its own.
    EXPECT_EQ (found ("INSTRUMENTO"), "Grand");
    EXPECT_EQ (found ("tapeworks"), "Echo");
    EXPECT_EQ (found ("delay"), "Echo");
    // The word occurs only in the folder of the failed file, so the whole path is searched and not
    // just the name.
    EXPECT_EQ (found ("elsewhere"), "Broken");
    // A failed entry is found by its category label, Falha na verificacao.
    EXPECT_EQ (found ("verificacao"), "Broken");
    EXPECT_EQ (found ("nothing like it"), "");
}

TEST (PluginCollection, LocationsPlaceAudioUnitsWithTheSystemAndFilesInTheirFolders)
{
    // A real folder made for the test, used both as a scan location and as the parent of two of
    // the entries.
    const auto custom = belvarion::test::freshFolder ("custom-plugins");
    auto s = sourcesOf ({ describe ("Inside", "Acme", "VST3", custom.getChildFile ("Inside.vst3").getFullPathName()),
                          describe ("Outside", "Acme", "VST3", "/opt/other/Outside.vst3"),
                          describe ("Unit", "Acme", "AudioUnit", "AudioUnit:Effects/aufx,unit,acme") }, byName);
    s.quarantine = { custom.getChildFile ("Failed.vst3").getFullPathName() };
    const auto items = buildCollection (s);

    juce::Array<PluginScanLocation> locations;
    // Only this folder is listed. Outside.vst3 lies in none of the locations and so appears under
    // category 0 alone.
    locations.add ({ custom, BelvarionPluginScan::custom, false });   // the enabled flag plays no part

    const auto shown = [&] (int category)
    {
        juce::StringArray names;

        for (auto& i : items)
            if (matchesLocation (i, category, locations))
                names.add (i.displayName());

        return names.joinIntoString (",");
    };

    EXPECT_EQ (shown (0), "Inside,Outside,Unit,Failed");
    EXPECT_EQ (shown (1), "Unit") << "no system folder is listed, yet every Audio Unit counts as the system's";
    // A failed entry has no description to go by, so it is placed by the path of its file.
    EXPECT_EQ (shown (2), "Inside,Failed");
    EXPECT_EQ (shown (3), "");
}

TEST (PluginCollection, FiltersAndTheirCountsIgnoreSearchAndLocation)
{
    const auto favourite = describe ("Loved", "Acme", "VST3", "/p/loved.vst3");
    auto s = sourcesOf ({ favourite, describe ("Keys", "Acme", "VST3", "/p/keys.vst3", true),
                          describe ("Organ", "Acme", "VST3", "/p/organ.vst3", true) });
    s.favourites = { favourite.createIdentifierString() };
    s.quarantine = { "/p/broken.vst3" };
    const auto items = buildCollection (s);

    const auto counts = filterCounts (items);
    // In order: everything, instruments, effects, favourites, failed. The broken file counts in
    // the total and under failed but not as an effect, and Loved counts twice, as an effect and as
    // a favourite.
    EXPECT_EQ ((std::vector<int> (counts.begin(), counts.end())), (std::vector<int> { 4, 2, 1, 1, 1 }));

    // The filter numbers are the positions in the counts above, and the names listed for each add
    // up to the same 4, 2, 1, 1 and 1. A button's count must agree with what its filter shows.
    const std::pair<int, const char*> cases[] = { { 0, "Loved,Keys,Organ,broken" }, { 1, "Keys,Organ" }, { 2, "Loved" },
                                                  { 3, "Loved" }, { 4, "broken" } };

    for (auto [filter, expected] : cases)
    {
        juce::StringArray names;

        for (auto& i : items)
            if (matchesFilter (i, filter))
                names.add (i.displayName());

        EXPECT_EQ (names.joinIntoString (","), expected) << filter;
    }
}
