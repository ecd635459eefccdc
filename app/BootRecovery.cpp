#include "app/BootRecovery.h"
#include "app/AppPaths.h"
#include "files/BoundedXml.h"
#include "files/RegularFiles.h"
#include "files/SettingsSave.h"

#include <algorithm>
#include <csignal>
#include <iterator>

namespace
{
    void logLine (const juce::String& text) { juce::Logger::writeToLog (text); }

    // Self-test only: the start ends at once, as a crash would, at the named step of the recovery
    // ("BELVARION_QA_RECOVERY_STOP"), so that a test of the started program can interrupt it there.
    void endHereForQa (const juce::String& step)
    {
        if (juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isNotEmpty()
            && juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_RECOVERY_STOP", {}) == step)
            std::raise (SIGKILL);
    }

    // The aside file for a key and stamp; when that name is taken (two starts in the same second), the first free
    // sibling "key.recovered-stamp-N.xml", so an older copy is never overwritten and the new one is never lost.
    juce::File freeAsideFile (const juce::File& settings, const juce::String& key, const juce::String& stamp)
    {
        auto folder = settings.getParentDirectory();
        auto file = folder.getChildFile (key + ".recovered-" + stamp + ".xml");

        for (int n = 2; file.exists() && n < 10000; ++n)
            file = folder.getChildFile (key + ".recovered-" + stamp + "-" + juce::String (n) + ".xml");

        return file.exists() ? juce::File() : file;
    }

    /** Saves a store of the recovery through the settings file's one writer. No window is open to say it on (the
        recovery runs before it, the promotion after it): a save that cannot be made is logged with the system's
        reason, as the main component logs its own, and the caller's step counts as not done. */
    bool saveRecoveryStore (juce::PropertiesFile& store)
    {
        const auto outcome = belvarion::settingssave::saveIfNeeded (store);

        if (! outcome.ok)
            logLine ("SETUP: configuracoes nao salvas: " + outcome.reason + " (" + store.getFile().getFullPathName() + ")");

        return outcome.ok;
    }
}

std::unique_ptr<juce::PropertiesFile> belvarionOpenSettingsStore (const juce::File& settings, juce::int64 maxBytes)
{
    // The framework's store reads the file itself, through an open that waits for a FIFO's writer: it is handed
    // only a file found regular (or absent) whose bytes were read and walked first. It never writes the file
    // itself, neither after a pause nor when it goes (its writer can leave a cut-short file on a full disk): what
    // changes is saved through the settings file's one writer.
    if (! belvarionSettingsFileIsSafeToParse (settings, maxBytes))
        return nullptr;

    auto options = belvarionSettingsOptions();
    options.millisecondsBeforeSaving = -1;
    options.doNotSave = true;
    return std::make_unique<juce::PropertiesFile> (settings, options);
}

juce::PropertiesFile::Options belvarionSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Belvarion";
    options.filenameSuffix = "settings";
    options.folderName = "Belvarion";
    options.osxLibrarySubFolder = "Application Support";

    auto qa = AppPaths::absoluteFolderFromEnvironment ("BELVARION_QA_SETTINGS_DIR");

    if (qa != juce::File())
        options.folderName = qa.getFullPathName();

    return options;
}

juce::File belvarionSettingsFile()
{
    auto qa = AppPaths::absoluteFolderFromEnvironment ("BELVARION_QA_SETTINGS_DIR");

    if (qa != juce::File())
        return qa.getChildFile ("Belvarion.settings");

    return belvarionSettingsOptions().getDefaultFile();
}

bool belvarionSettingsFileIsSafeToParse (const juce::File& settings, juce::int64 maxBytes)
{
    using namespace belvarion::bounded;

    switch (belvarion::files::kindOf (settings))
    {
        case belvarion::files::FileKind::missing: return true;
        case belvarion::files::FileKind::regular: break;
        default:                                  return false;
    }

    juce::MemoryBlock bytes;

    if (! belvarion::files::readRegularFile (settings, maxBytes, bytes))
        return false;

    if (bytes.getSize() == 0)
        return true;

    auto limits = settingsXmlLimits;
    limits.maxBytes = juce::jmin (limits.maxBytes, (int64_t) maxBytes);

    // The framework converts UTF-16 (recognised by its byte-order mark) into a string of its own before parsing,
    // and parses any other file's bytes in place as UTF-8 (past a UTF-8 byte-order mark): each is walked as it
    // will be parsed.
    const auto* data = static_cast<const char*> (bytes.getData());
    std::unique_ptr<juce::XmlElement> document;

    if (bytes.getSize() >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                                 || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
    {
        document = parseBoundedXmlText (bytes.toString(), limits);
    }
    else
    {
        const size_t mark = bytes.getSize() >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;

        if (mark == bytes.getSize())
            return true;

        document = parseBoundedXmlData (data + mark, bytes.getSize() - mark, limits);
    }

    // Not even one whole document: the store would read none of it. (A document the store does not take, another
    // root, is left to it.)
    if (document == nullptr)
        return false;

    // The store hands every value to the framework's parser again, when it is asked for it as XML and whenever it
    // saves: a value kept as text (an attribute) may hold markup the file's own nesting does not show. (A value kept
    // as an element is the text of that element, as deep as the file lets it be.)
    if (document->hasTagName ("PROPERTIES"))
        for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
            if (e->getFirstChildElement() == nullptr && ! textIsSafeForFrameworkXmlParser (e->getStringAttribute ("val"), limits))
                return false;

    return true;
}

juce::File belvarionAudioOpeningMarkerFile()
{
    return AppPaths::bootRecoveryFolder().getChildFile ("boot-recovery.audio-opening");
}

void belvarionMarkAudioOpening (bool opening)
{
    auto file = belvarionAudioOpeningMarkerFile();

    if (! opening)
    {
        file.deleteFile();
        return;
    }

    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::Time::getCurrentTime().toISO8601 (true), false, false, nullptr);
}

juce::File belvarionBootMarkerFile()
{
    return AppPaths::bootRecoveryFolder().getChildFile ("boot-recovery.flag");
}

juce::File belvarionRecoveryStrikesFile()
{
    return AppPaths::bootRecoveryFolder().getChildFile ("boot-recovery.strikes");
}

int belvarionReadRecoveryStrikes()
{
    auto file = belvarionRecoveryStrikesFile();

    if (! file.existsAsFile())
        return 0;

    // Only a bounded head is read: the count is one digit, and a damaged or foreign file of any size must cost
    // neither memory nor time at start-up.
    const auto in = belvarion::files::openRegularFile (file);

    if (in == nullptr)
        return 0;

    juce::MemoryBlock head;
    in->readIntoMemoryBlock (head, maxRecoveryStrikesFileBytes);
    auto text = juce::String::createStringFromData (head.getData(), (int) head.getSize()).trim();
    long value = 0;

    for (auto c : text)
    {
        if (c < '0' || c > '9')
            break;

        value = juce::jmin (value * 10 + (c - '0'), 1000L);
    }

    return (int) juce::jlimit (0L, 9L, value);
}

void belvarionSetRecoveryStrikes (int count)
{
    auto file = belvarionRecoveryStrikesFile();

    if (count <= 0)
    {
        file.deleteFile();
        return;
    }

    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::String (count), false, false, nullptr);
}

bool belvarionWriteBootFlag()
{
    auto file = belvarionBootMarkerFile();
    file.getParentDirectory().createDirectory();
    return file.replaceWithText (juce::Time::getCurrentTime().toISO8601 (true), false, false, nullptr);
}

bool belvarionCopySetting (const juce::File& settings, const juce::String& sourceKey, const juce::String& targetKey)
{
    if (! settings.existsAsFile())
        return false;

    auto store = belvarionOpenSettingsStore (settings);

    if (store == nullptr || ! store->isValidFile() || ! store->containsKey (sourceKey))
        return false;

    store->setValue (targetKey, store->getValue (sourceKey));
    return saveRecoveryStore (*store);
}

juce::String belvarionQuarantineSetting (const juce::File& settings, const juce::String& key, const juce::String& stamp)
{
    if (! settings.existsAsFile())
        return {};

    auto store = belvarionOpenSettingsStore (settings);

    if (store == nullptr || ! store->isValidFile() || ! store->containsKey (key))
        return {};

    auto aside = freeAsideFile (settings, key, stamp);

    if (aside == juce::File())
        return {};

    // The copy is written whole or not at all (a full disk must not leave the only copy cut short once the value
    // leaves the settings): the value as the framework writes an element to a file, or its text.
    juce::MemoryOutputStream copy;

    if (auto xml = belvarion::bounded::xmlValueOf (*store, key))
        xml->writeTo (copy, {});
    else
        copy << store->getValue (key);

    if (! belvarion::settingssave::replaceWhole (aside, copy.getData(), copy.getDataSize()).ok || ! aside.existsAsFile())
        return {};

    store->removeValue (key);
    saveRecoveryStore (*store);
    return aside.getFileName();
}

BootRecoveryDecision belvarionRunBootRecovery (const juce::File& settings, bool safeModeRequested, const juce::String& stamp)
{
    BootRecoveryDecision d;
    d.safeMode = safeModeRequested;

    if (! belvarionBootMarkerFile().existsAsFile())
    {
        // A mark without a flag is left over from nothing this start needs.
        belvarionAudioOpeningMarkerFile().deleteFile();
        return d;
    }

    logLine ("RECOVERY: fechamento anterior terminou de forma anormal");
    d.asideFolder = settings.getParentDirectory();

    // Where the run that ended was: inside its start's audio device opening, or anywhere else. The mark is that
    // run's alone; this start makes its own when it opens the device.
    const auto openingMark = belvarionAudioOpeningMarkerFile();
    d.duringAudioOpening = openingMark.existsAsFile();
    openingMark.deleteFile();

    if (! d.duringAudioOpening)
        logLine ("RECOVERY: a queda nao aconteceu na abertura do dispositivo de audio");

    // This start's notice goes on disk before the first move and again after each one, beside those no start has
    // shown yet: a start that dies halfway leaves the next one a notice that names what it moved.
    const auto noticeFile = belvarionPendingRecoveryNoticeFile();
    const auto unshown = belvarionReadPendingRecoveryNotices (noticeFile);
    d.notice = { "interrompida", stamp, d.asideFolder, {}, d.duringAudioOpening };
    bool told = false;

    auto tell = [&]
    {
        auto notices = unshown;
        notices.push_back (d.notice);
        told = belvarionWritePendingRecoveryNotices (noticeFile, notices);

        if (! told)
            logLine ("RECOVERY: aviso pendente nao gravado em " + noticeFile.getFullPathName());
    };

    // Each value moved aside is remembered by the name its copy got, so the log and the notice name real files.
    auto moveAside = [&] (const juce::String& key)
    {
        if (! told)
            tell();

        const auto written = belvarionQuarantineSetting (settings, key, stamp);

        if (written.isNotEmpty())
        {
            d.movedFiles.add (written);
            d.notice.movedFiles = d.movedFiles;
            tell();
            endHereForQa ("depois-de-mover-" + key);
        }

        return written;
    };

    auto backupText = [&d]
    {
        return d.movedFiles.isEmpty() ? juce::String ("nada havia para guardar")
                                      : "backup em " + d.movedFiles.joinIntoString (", ") + ", pasta "
                                            + d.asideFolder.getFullPathName();
    };

    bool pending = false;

    if (settings.existsAsFile())
    {
        auto store = belvarionOpenSettingsStore (settings);
        pending = store != nullptr && store->isValidFile() && store->getIntValue ("audioSetupPending") == 1;
    }

    if (pending)
    {
        moveAside ("audioSetup");

        if (auto store = belvarionOpenSettingsStore (settings))
        {
            store->setValue ("audioSetupPending", juce::var (0));
            saveRecoveryStore (*store);
        }

        if (belvarionCopySetting (settings, "audioSetupGood", "audioSetup"))
        {
            logLine ("RECOVERY: setup de audio pendente descartado; ultima configuracao boa restaurada (" + backupText() + ")");
            d.outcome = "restaurada";
            d.safeMode = false;
            logLine ("RECOVERY: abrindo normalmente com a ultima configuracao boa (modo seguro desligado)");
        }
        else
        {
            logLine ("RECOVERY: setup de audio pendente descartado; sem configuracao boa conhecida, abrindo com o "
                     "audio padrao (" + backupText() + ")");
            d.outcome = "descartada";
            d.safeMode = true;
        }
    }
    else
    {
        const int previous = belvarionReadRecoveryStrikes();
        belvarionSetRecoveryStrikes (previous + 1);

        if (previous == 0)
        {
            d.notice = {};
            d.safeMode = false;
            logLine ("RECOVERY: fechamento anormal (" + juce::String (previous + 1)
                     + "/2); abrindo com a configuracao salva, sem quarentena. Se o app cair de novo no proximo boot, o "
                       "setup entra em quarentena.");
            return d;
        }

        moveAside ("audioSetup");
        const bool restored = belvarionCopySetting (settings, "audioSetupGood", "audioSetup");
        moveAside ("chain");
        belvarionSetRecoveryStrikes (0);

        if (restored)
        {
            d.safeMode = false;
            d.outcome = "restaurada";
            logLine ("RECOVERY: segunda queda seguida; ultima configuracao boa restaurada (" + backupText() + ")");
        }
        else
        {
            d.safeMode = true;
            d.outcome = "quarentena";
            logLine ("RECOVERY: segunda queda seguida e sem configuracao boa conhecida; audioSetup/chain anteriores: "
                     + backupText());
        }
    }

    d.notice.outcome = d.outcome;
    tell();

    // Said once the decision is made, so the log never claims a safe mode this start does not open in.
    if (d.safeMode)
        logLine ("RECOVERY: iniciando em MODO SEGURO (audio padrao, sem restaurar cadeia/plugins; reescolha o driver em "
                 "Configuracoes de audio)");

    return d;
}

void belvarionPromoteHealthyAudioSetup (const juce::File& settings, const std::function<bool()>& mayWrite)
{
    if (! settings.existsAsFile())
        return;

    auto store = belvarionOpenSettingsStore (settings);

    if (store == nullptr || ! store->isValidFile() || store->getIntValue ("audioSetupHealthy") != 1
        || ! store->containsKey ("audioSetup"))
        return;

    store->setValue ("audioSetupGood", store->getValue ("audioSetup"));
    store->setValue ("audioSetupPending", juce::var (0));

    if (store->needsToBeSaved() && mayWrite != nullptr && ! mayWrite())
        return;

    if (saveRecoveryStore (*store))
        logLine ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa");
}

RecoveryNotice belvarionRecoveryNoticeFor (const juce::String& outcome, bool duringAudioOpening)
{
    // Each outcome's title, its message when the run that ended was opening the audio device, and its message when
    // the crash came anywhere else (which must not blame the driver). Which files were kept aside, and where, is
    // added by the notice of the recovery that moved them. Any other outcome reads as the last one.
    struct Words
    {
        const char* outcome;
        const char* title;
        const char* inOpening;
        const char* elsewhere;
    };

    static constexpr Words words[] = {
        // A start that died while it moved files aside: the next one says so, whatever that start would have said.
        { "interrompida", "Uma recuperação anterior foi interrompida",
          "Uma abertura anterior do Belvarion fechou enquanto guardava à parte o setup de áudio e a cadeia de plugins, "
          "antes de poder avisar. Confira a interface de áudio e a cadeia; o que foi guardado está listado abaixo.",
          nullptr },
        { "restaurada", "Abrimos com o seu áudio anterior",
          "O driver escolhido na última vez travou a abertura, então voltamos para a configuração que funcionava antes. "
          "Se quiser tentar de novo, abra Configurações de áudio.",
          "O Belvarion fechou de forma anormal, mas não enquanto abria o driver de áudio. Por segurança, voltamos para "
          "a configuração de áudio que funcionava antes. Se quiser conferir, abra Configurações de áudio." },
        { "descartada", "Abrimos com o áudio padrão",
          "O driver escolhido na última vez travou a abertura e não tinha uma configuração anterior salva. Escolha o "
          "driver em Configurações de áudio.",
          "O Belvarion fechou de forma anormal pouco depois de uma troca do setup de áudio, mas não enquanto abria o "
          "driver. Por segurança, esse setup foi deixado de lado e, sem uma configuração anterior salva, abrimos com o "
          "áudio padrão. Escolha o driver em Configurações de áudio." },
        { "quarentena", "Abrimos em modo seguro",
          "A última abertura terminou de forma anormal, então abrimos em modo seguro, sem restaurar o setup de áudio "
          "nem a cadeia de plugins. Reescolha o driver em Configurações de áudio.",
          "O Belvarion fechou de forma anormal duas vezes seguidas, mas não enquanto abria o driver de áudio. Por "
          "segurança, abrimos em modo seguro, sem restaurar o setup de áudio nem a cadeia de plugins. Confira o driver "
          "em Configurações de áudio." },
    };

    if (outcome.isEmpty())
        return {};

    const auto* w = &words[std::size (words) - 1];

    for (const auto& candidate : words)
        if (outcome == candidate.outcome)
            w = &candidate;

    const auto* message = duringAudioOpening || w->elsewhere == nullptr ? w->inOpening : w->elsewhere;
    return { juce::String::fromUTF8 (w->title), juce::String::fromUTF8 (message) };
}

//==============================================================================
namespace
{
    constexpr int pendingNoticeVersion = 1;

    juce::String describeAsideFile (const juce::String& name)
    {
        if (name.startsWith ("audioSetup."))
            return name + juce::String::fromUTF8 (" (setup de áudio)");

        if (name.startsWith ("chain."))
            return name + " (cadeia de plugins)";

        return name;
    }

    juce::String messageFor (const PendingRecoveryNotice& n, const juce::StringArray& copies)
    {
        auto text = belvarionRecoveryNoticeFor (n.outcome, n.duringAudioOpening).message;

        if (! copies.isEmpty())
        {
            text << juce::String::fromUTF8 ("\n\nGuardado à parte na pasta ") << n.asideFolder.getFullPathName() << ":";

            for (const auto& name : copies)
                text << juce::String::fromUTF8 ("\n• ") << describeAsideFile (name);
        }

        return text;
    }

    // A stamp as the recovery writes it ("%Y%m%d-%H%M%S"): only such a stamp is looked for among file names.
    bool isStamp (const juce::String& stamp)
    {
        return stamp.length() == 15 && stamp[8] == '-' && stamp.removeCharacters ("-").containsOnly ("0123456789");
    }

    /** The copies in a notice's folder that carry its start's stamp: "key.recovered-<stamp>.xml" or, beside an
        older copy of the same second, "key.recovered-<stamp>-N.xml". */
    juce::StringArray copiesOnDiskOf (const PendingRecoveryNotice& notice)
    {
        juce::StringArray found;

        if (! isStamp (notice.stamp) || ! notice.asideFolder.isDirectory())
            return found;

        for (const auto& f : notice.asideFolder.findChildFiles (juce::File::findFiles, false, "*.recovered-" + notice.stamp + "*.xml"))
        {
            const auto rest = f.getFileName().fromFirstOccurrenceOf (".recovered-" + notice.stamp, false, false);

            if (rest == ".xml" || (rest.startsWithChar ('-') && rest.dropLastCharacters (4).substring (1).containsOnly ("0123456789")))
                found.add (f.getFileName());
        }

        found.sort (true);
        return found;
    }

    /** The notices, the newest `maxPendingRecoveryNotices` kept: the copies of each one dropped go to the oldest
        one kept, so that none of them goes unnamed. */
    std::vector<PendingRecoveryNotice> newestNotices (std::vector<PendingRecoveryNotice> notices)
    {
        while ((int) notices.size() > maxPendingRecoveryNotices)
        {
            auto copies = belvarionRecoveredCopiesOf (notices)[0];
            copies.addArray (notices[1].movedFiles);
            copies.removeDuplicates (false);
            notices[1].movedFiles = copies;
            notices.erase (notices.begin());
        }

        return notices;
    }
}

std::vector<juce::StringArray> belvarionRecoveredCopiesOf (const std::vector<PendingRecoveryNotice>& notices)
{
    juce::StringArray named;

    for (const auto& n : notices)
        named.addArray (n.movedFiles);

    std::vector<juce::StringArray> copies;

    for (const auto& n : notices)
    {
        auto own = n.movedFiles;

        for (const auto& name : copiesOnDiskOf (n))
        {
            if (! named.contains (name))
            {
                own.add (name);
                named.add (name);
            }
        }

        copies.push_back (own);
    }

    return copies;
}

juce::File belvarionPendingRecoveryNoticeFile()
{
    return AppPaths::bootRecoveryFolder().getChildFile ("boot-recovery.notice");
}

std::vector<PendingRecoveryNotice> belvarionReadPendingRecoveryNotices (const juce::File& file)
{
    std::vector<PendingRecoveryNotice> notices;

    juce::MemoryBlock bytes;

    if (! belvarion::files::readRegularFile (file, maxPendingRecoveryNoticeFileBytes, bytes))
        return notices;

    // A few notices of a few moved files each: nothing deeper than the three levels the writer makes.
    constexpr belvarion::bounded::BoundedXmlLimits limits { maxPendingRecoveryNoticeFileBytes, 4, 1024, 4096, 16384,
                                                            16384 };
    auto xml = belvarion::bounded::parseBoundedXmlText (
        juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), limits);

    if (xml == nullptr || ! xml->hasTagName ("RECOVERYNOTICES") || xml->getIntAttribute ("version", 0) < 1
        || xml->getIntAttribute ("version") > pendingNoticeVersion)
        return notices;

    for (auto* entry : xml->getChildWithTagNameIterator ("NOTICE"))
    {
        PendingRecoveryNotice n;
        n.outcome = entry->getStringAttribute ("outcome");
        n.stamp = entry->getStringAttribute ("stamp");
        n.duringAudioOpening = entry->getStringAttribute ("audio", "abrindo") == "abrindo";
        const auto folder = entry->getStringAttribute ("folder");

        if (n.outcome.isEmpty() || (folder.isNotEmpty() && ! juce::File::isAbsolutePath (folder)))
            continue;

        if (folder.isNotEmpty())
            n.asideFolder = juce::File (folder);

        for (auto* moved : entry->getChildWithTagNameIterator ("MOVED"))
            if (const auto name = moved->getStringAttribute ("file"); name.isNotEmpty() && ! name.containsAnyOf ("/\\"))
                n.movedFiles.add (name);

        notices.push_back (std::move (n));
    }

    return newestNotices (std::move (notices));
}

bool belvarionWritePendingRecoveryNotices (const juce::File& file, const std::vector<PendingRecoveryNotice>& given)
{
    if (given.empty())
        return file.deleteFile();

    const auto notices = newestNotices (given);
    juce::XmlElement xml ("RECOVERYNOTICES");
    xml.setAttribute ("version", pendingNoticeVersion);

    for (const auto& n : notices)
    {
        auto* entry = xml.createNewChildElement ("NOTICE");
        entry->setAttribute ("outcome", n.outcome);
        entry->setAttribute ("stamp", n.stamp);
        entry->setAttribute ("folder", n.asideFolder.getFullPathName());

        // Written only when the crash came elsewhere: a notice without it (and every older one) blames the opening.
        if (! n.duringAudioOpening)
            entry->setAttribute ("audio", "aberto");

        for (const auto& name : n.movedFiles)
            entry->createNewChildElement ("MOVED")->setAttribute ("file", name);
    }

    if (! file.getParentDirectory().createDirectory())
        return false;

    // The framework's temporary sibling, replaced over the file once it is complete and synced.
    juce::TemporaryFile temp (file);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        out.writeText (xml.toString(), false, false, "\n");
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

std::vector<PendingRecoveryNotice> belvarionRecoveryNoticesToShow (const BootRecoveryDecision& decision)
{
    auto notices = belvarionReadPendingRecoveryNotices (belvarionPendingRecoveryNoticeFile());

    // Kept in memory as well, so a file that cannot be written still gets this start's notice.
    if (decision.notice.outcome.isNotEmpty()
        && std::find (notices.begin(), notices.end(), decision.notice) == notices.end())
        notices.push_back (decision.notice);

    return newestNotices (std::move (notices));
}

RecoveryNotice belvarionRecoveryNoticeFor (const std::vector<PendingRecoveryNotice>& notices)
{
    if (notices.empty())
        return {};

    RecoveryNotice notice { belvarionRecoveryNoticeFor (notices.back().outcome, notices.back().duringAudioOpening).title, {} };
    const auto copies = belvarionRecoveredCopiesOf (notices);
    juce::StringArray paragraphs;

    for (auto i = notices.size(); i-- > 0;)
        paragraphs.add (messageFor (notices[i], copies[i]));

    notice.message = paragraphs.joinIntoString ("\n\n");
    return notice;
}
