#include "app/BootRecovery.h"
#include "app/AppPaths.h"

namespace
{
    void logLine (const juce::String& text) { juce::Logger::writeToLog (text); }

    /** The settings store over the file, or none when its bytes cannot be parsed safely (callers treat that as a
        file that cannot be read, and leave it alone). */
    std::unique_ptr<juce::PropertiesFile> openStore (const juce::File& settings)
    {
        if (! belvarionSettingsFileIsSafeToParse (settings))
            return nullptr;

        return std::make_unique<juce::PropertiesFile> (settings, belvarionSettingsOptions());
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
    if (! settings.exists())
        return true;

    const auto size = settings.getSize();

    if (! settings.existsAsFile() || size > maxBytes)
        return false;

    juce::MemoryBlock bytes;

    if (size > 0 && ! settings.loadFileAsData (bytes))
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    auto length = (int) bytes.getSize();

    // The framework converts UTF-16 (recognised by its byte-order mark) into a string of its own before parsing.
    if (length >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                        || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return true;

    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        length -= 3;
    }

    return length == 0 || juce::CharPointer_UTF8::isValidString (data, length);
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
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return 0;

    juce::MemoryBlock head;
    in.readIntoMemoryBlock (head, maxRecoveryStrikesFileBytes);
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

    auto store = openStore (settings);

    if (store == nullptr || ! store->isValidFile() || ! store->containsKey (sourceKey))
        return false;

    store->setValue (targetKey, store->getValue (sourceKey));
    return store->save();
}

juce::String belvarionQuarantineSetting (const juce::File& settings, const juce::String& key, const juce::String& stamp)
{
    if (! settings.existsAsFile())
        return {};

    auto store = openStore (settings);

    if (store == nullptr || ! store->isValidFile() || ! store->containsKey (key))
        return {};

    auto aside = freeAsideFile (settings, key, stamp);

    if (aside == juce::File())
        return {};

    bool written = false;

    if (auto xml = store->getXmlValue (key))
        written = xml->writeTo (aside);
    else
        written = aside.replaceWithText (store->getValue (key), false, false, nullptr);

    if (! written || ! aside.existsAsFile())
        return {};

    store->removeValue (key);
    store->save();
    return aside.getFileName();
}

BootRecoveryDecision belvarionRunBootRecovery (const juce::File& settings, bool safeModeRequested, const juce::String& stamp)
{
    BootRecoveryDecision d;
    d.safeMode = safeModeRequested;

    if (! belvarionBootMarkerFile().existsAsFile())
        return d;

    logLine ("RECOVERY: fechamento anterior terminou de forma anormal; iniciando em MODO SEGURO (audio padrao, sem "
             "restaurar cadeia/plugins; reescolha o driver em Configuracoes de audio)");
    d.safeMode = true;

    const auto defaultAsideName = "audioSetup.recovered-" + stamp + ".xml";
    auto asideNameOr = [&defaultAsideName] (const juce::String& written)
    { return written.isNotEmpty() ? written : defaultAsideName; };

    bool pending = false;

    if (settings.existsAsFile())
    {
        auto store = openStore (settings);
        pending = store != nullptr && store->isValidFile() && store->getIntValue ("audioSetupPending") == 1;
    }

    if (pending)
    {
        auto aside = belvarionQuarantineSetting (settings, "audioSetup", stamp);

        if (auto store = openStore (settings))
        {
            store->setValue ("audioSetupPending", juce::var (0));
            store->save();
        }

        if (belvarionCopySetting (settings, "audioSetupGood", "audioSetup"))
        {
            logLine ("RECOVERY: setup de audio pendente descartado; ultima configuracao boa restaurada (backup em "
                     + asideNameOr (aside) + ")");
            d.outcome = "restaurada";
            d.safeMode = false;
            logLine ("RECOVERY: abrindo normalmente com a ultima configuracao boa (modo seguro desligado)");
        }
        else
        {
            logLine ("RECOVERY: setup de audio pendente descartado; sem configuracao boa conhecida, abrindo com o "
                     "audio padrao (backup em " + asideNameOr (aside) + ")");
            d.outcome = "descartada";
        }

        return d;
    }

    const int previous = belvarionReadRecoveryStrikes();
    belvarionSetRecoveryStrikes (previous + 1);

    if (previous == 0)
    {
        d.safeMode = false;
        logLine ("RECOVERY: fechamento anormal (" + juce::String (previous + 1)
                 + "/2); abrindo com a configuracao salva, sem quarentena. Se o app cair de novo no proximo boot, o "
                   "setup entra em quarentena.");
        return d;
    }

    auto aside = belvarionQuarantineSetting (settings, "audioSetup", stamp);
    const bool restored = belvarionCopySetting (settings, "audioSetupGood", "audioSetup");
    belvarionQuarantineSetting (settings, "chain", stamp);
    belvarionSetRecoveryStrikes (0);

    if (restored)
    {
        d.safeMode = false;
        d.outcome = "restaurada";
        logLine ("RECOVERY: segunda queda seguida; ultima configuracao boa restaurada (backup em " + asideNameOr (aside) + ")");
    }
    else
    {
        d.outcome = "quarentena";
        logLine ("RECOVERY: segunda queda seguida e sem configuracao boa conhecida; audioSetup/chain anteriores "
                 "preservados em *.recovered-" + stamp + ".xml");
    }

    return d;
}

void belvarionPromoteHealthyAudioSetup (const juce::File& settings)
{
    if (! settings.existsAsFile())
        return;

    auto store = openStore (settings);

    if (store == nullptr || ! store->isValidFile() || store->getIntValue ("audioSetupHealthy") != 1
        || ! store->containsKey ("audioSetup"))
        return;

    store->setValue ("audioSetupGood", store->getValue ("audioSetup"));
    store->setValue ("audioSetupPending", juce::var (0));

    if (store->save())
        logLine ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa");
}

RecoveryNotice belvarionRecoveryNoticeFor (const juce::String& outcome)
{
    if (outcome.isEmpty())
        return {};

    if (outcome == "restaurada")
        return { juce::String::fromUTF8 ("Abrimos com o seu áudio anterior"),
                 juce::String::fromUTF8 ("O driver escolhido na última vez travou a abertura, então voltamos para a "
                                         "configuração que funcionava antes. Se quiser tentar de novo, abra "
                                         "Configurações de áudio.") };

    if (outcome == "descartada")
        return { juce::String::fromUTF8 ("Abrimos com o áudio padrão"),
                 juce::String::fromUTF8 ("O driver escolhido na última vez travou a abertura e não tinha uma "
                                         "configuração anterior salva. Escolha o driver em Configurações de áudio.") };

    return { juce::String::fromUTF8 ("Abrimos em modo seguro"),
             juce::String::fromUTF8 ("A última abertura terminou de forma anormal, então o setup de áudio e a cadeia "
                                     "de plugins foram preservados em arquivos *.recovered-* e não foram restaurados. "
                                     "Reescolha o driver em Configurações de áudio.") };
}
