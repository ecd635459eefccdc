#pragma once

// Two service sessions on one machine, without a workstation: the previous one on disk beside a settings file (its
// chain, a scenes file whose scenes name pages P1 and P2, and those pages) and an imported one in a session file
// beside it (another chain, scenes naming P2, P3 and P4, the file carrying the three). P2 is shared, so an import
// adds P3 and P4 and, once it stands, lets P1 go. And a folder tree as bytes, to put back and compare.

#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"
#include "app/ServiceSessionImport.h"
#include "audio/host/ChainStateXml.h"

#include <gtest/gtest.h>

#include <map>

namespace belvarion::test::sessionimport
{

/** Every file under a folder, by its path relative to it, with its bytes. */
using FolderTree = std::map<juce::String, juce::MemoryBlock>;

inline FolderTree treeOf (const juce::File& folder)
{
    FolderTree tree;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        tree[f.getRelativePathFrom (folder)] = bytes;
    }

    return tree;
}

/** The folder holds exactly the tree afterwards (folders the tree does not need go too). */
inline void putTree (const juce::File& folder, const FolderTree& tree)
{
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        f.deleteRecursively();

    for (const auto& [path, bytes] : tree)
    {
        const auto f = folder.getChildFile (path);
        f.getParentDirectory().createDirectory();
        f.replaceWithData (bytes.getData(), bytes.getSize());
    }
}

/** Every file and folder under `folder` last modified an hour ago: what a start much later finds. */
inline void ageTree (const juce::File& folder)
{
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        f.setLastModificationTime (old);
}

/** The pages of a tree: "live-scene-pages/<id>.solmeascene" by id. */
inline std::map<juce::String, juce::MemoryBlock> pagesOf (const FolderTree& tree)
{
    std::map<juce::String, juce::MemoryBlock> pages;

    for (const auto& [path, bytes] : tree)
        if (path.startsWith ("live-scene-pages/"))
            pages[path.fromFirstOccurrenceOf ("/", false, false)] = bytes;

    return pages;
}

/** A layer engine state in the framework's binary form, as a scene page and the engine's slot hold it, marked by
    the tag: each tag its own bytes. */
inline juce::MemoryBlock pageBytes (const juce::String& tag)
{
    juce::XmlElement state ("VEDIZUR2");
    state.setAttribute ("fixture", juce::String::repeatedString (tag, 64));
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary (state, b);
    return b;
}

inline std::unique_ptr<juce::XmlElement> chainXml (double masterDb, const juce::String& slotId)
{
    belvarion::audiohost::ChainStateXml chain;
    chain.masterDb = masterDb;
    chain.masterPunchSchema = 1;
    juce::MemoryBlock pluginState;
    pluginState.append (slotId.toRawUTF8(), (size_t) slotId.getNumBytesAsUTF8());
    chain.slots.push_back ({ 0, "internal:timbres", belvarion::audiohost::encodeStateText (pageBytes (slotId)) });
    chain.slots.push_back ({ 1, slotId, belvarion::audiohost::encodeStateText (pluginState) });
    return chain.toXml();
}

inline BelvarionLive::Banco bankNaming (const juce::StringArray& ids, const juce::String& prefix)
{
    BelvarionLive::Banco bank {};

    for (int i = 0; i < ids.size(); ++i)
    {
        auto& c = bank[(size_t) i];
        c.filled = true;
        c.name = prefix + " " + juce::String (i + 1);
        c.idDeEstadoDoMotor = ids[i];
    }

    return bank;
}

struct TwoSessions
{
    juce::File settings, session;
    belvarion::servicesession::LugaresDaImportacao places;
    /** The ids of P1 … P4. */
    juce::StringArray ids;
    /** The chain's text as the settings store holds it before and after a whole import. */
    juce::String oldChain, newChain;
};

/** Writes the previous session beside `settings` and the imported one as "entrada.solmeaset.xml" beside it. */
inline TwoSessions writeTwoSessions (const juce::File& settings)
{
    using namespace belvarion::servicesession;
    TwoSessions t;
    t.settings = settings;
    t.session = settings.getSiblingFile ("entrada.solmeaset.xml");
    t.places = LugaresDaImportacao::aoLadoDe (settings);
    settings.getParentDirectory().createDirectory();

    std::vector<Pagina> pages;
    const belvarion::scenes::PaginasDeCena store (t.places.paginas);

    for (auto* tag : { "P1", "P2", "P3", "P4" })
    {
        Pagina p;
        p.bytes = pageBytes (tag);
        p.id = belvarion::scenes::PaginasDeCena::digest (p.bytes);
        t.ids.add (p.id);
        pages.push_back (std::move (p));
    }

    // The previous session: its chain, its scenes and the two pages they name.
    {
        juce::PropertiesFile s (settings, belvarionSettingsOptions());
        s.setValue ("chain", chainXml (-3.0, "VST3-Antigo").get());
        EXPECT_TRUE (s.save());
        t.oldChain = s.getValue ("chain");
    }

    BelvarionLive::Setlist previous;
    previous.name = "Ensaio";
    EXPECT_TRUE (belvarion::scenes::gravarDocumentoDeCenas (
        t.places.cenas, *belvarion::scenes::documentoDeCenas (bankNaming ({ t.ids[0], t.ids[1] }, "Antiga"), previous, 0)));

    for (size_t i : { 0u, 1u })
    {
        juce::String id;
        EXPECT_TRUE (store.gravar (pages[i].bytes, id));
    }

    // The imported one, carrying P2, P3 and P4.
    BelvarionLive::Setlist imported;
    imported.name = "Culto de domingo";
    imported.size = 1;
    imported.entradas[0] = 2;
    imported.pos = 0;
    const auto newChain = chainXml (-9.0, "VST3-Novo");
    const std::vector<Pagina> carried (pages.begin() + 1, pages.end());
    EXPECT_TRUE (gravarSessao (t.session, *documentoDaSessao (bankNaming ({ t.ids[1], t.ids[2], t.ids[3] }, "Nova"),
                                                              imported, 1, {}, *newChain, carried)));
    t.newChain = newChain->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return t;
}

} // namespace belvarion::test::sessionimport
