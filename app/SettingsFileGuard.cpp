#include "app/SettingsFileGuard.h"
#include "app/Utf8.h"
#include "files/RegularFiles.h"

#include <cstdio>

namespace
{
    using belvarion::utf8;

    using belvarion::files::FileKind;

    /** What sits at the path in place of a file that the store must never open (a FIFO's open waits for a writer),
        as the notice says it: "está <this>". Empty for a regular file, a folder and what cannot be told. */
    juce::String replacedBy (FileKind kind)
    {
        switch (kind)
        {
            case FileKind::fifo:   return "trocado por uma FIFO";
            case FileKind::socket: return "trocado por um socket";
            case FileKind::device: return "trocado por um dispositivo";
            default:               return {};
        }
    }

    juce::File freeGuardAsideFile (const juce::File& settings, const juce::String& stamp)
    {
        const auto base = settings.getFileName() + ".corrupt-" + stamp;
        auto aside = settings.getSiblingFile (base);

        for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        {
            if (n > 10000)
                return {};

            aside = settings.getSiblingFile (base + "-" + juce::String (n));
        }

        return aside;
    }

    /** Why a regular file that exists was not read as settings. */
    juce::String reasonNotRead (const juce::File& settings)
    {
        const auto size = settings.getSize();

        if (size == 0)
            return "vazio";

        if (size > maxSettingsFileBytes)
            return "grande demais";

        if (belvarion::files::openRegularFile (settings) == nullptr)
            return utf8 ("sem permissão de leitura");

        return "danificado";
    }
}

SettingsFileCheck belvarionCheckSettingsFile (const juce::File& settings, const juce::String& stamp)
{
    SettingsFileCheck check;
    const auto name = settings.getFileName();

    const auto kind = belvarion::files::kindOf (settings);
    check.reason = replacedBy (kind);

    if (kind == FileKind::missing)
        return check;

    // A folder, or what cannot even be looked at: left where it is.
    if (kind != FileKind::regular && check.reason.isEmpty())
    {
        check.outcome = SettingsFileCheck::Outcome::notAFile;
        check.reason = utf8 ("não é um arquivo");
        juce::Logger::writeToLog ("SETTINGS: " + name + " nao e um arquivo; iniciando com as configuracoes padrao, "
                                  "que nao poderao ser gravadas");
        return check;
    }

    // A FIFO, a socket or a device is never opened: it is kept aside as an unreadable file is.
    if (kind == FileKind::regular && settings.getSize() > 0 && settings.getSize() <= maxSettingsFileBytes)
    {
        if (const auto probe = belvarionOpenSettingsStore (settings, maxSettingsFileBytes); probe != nullptr && probe->isValidFile())
        {
            check.outcome = SettingsFileCheck::Outcome::readable;
            return check;
        }
    }

    if (check.reason.isEmpty())
        check.reason = reasonNotRead (settings);

    const auto bytes = juce::String (settings.getSize());
    const auto aside = freeGuardAsideFile (settings, stamp);

    // A rename keeps every byte (and works for a file this process may not read); the path is then free for the
    // defaults. Only a rename: where one fails the framework's move copies instead, and a copy opens what it copies.
    // What was moved is told by its own kind: the framework's folder test reads a socket's mode as a folder's.
    if (aside != juce::File()
        && std::rename (settings.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0
        && belvarion::files::kindOf (aside) == kind && belvarion::files::kindOf (settings) == FileKind::missing)
    {
        check.outcome = SettingsFileCheck::Outcome::setAside;
        check.asideName = aside.getFileName();
        juce::Logger::writeToLog ("SETTINGS: " + name + " ilegivel (" + check.reason + ", " + bytes + " bytes); guardado em "
                                  + check.asideName + "; iniciando com as configuracoes padrao");
        return check;
    }

    check.outcome = SettingsFileCheck::Outcome::keptInPlace;
    juce::Logger::writeToLog ("SETTINGS: " + name + " ilegivel (" + check.reason + ", " + bytes + " bytes) e nao pode ser "
                              "guardado a parte; configuracoes padrao nesta sessao, sem gravar por cima do arquivo");
    return check;
}

juce::PropertiesFile::Options belvarionSettingsStoreOptions (const SettingsFileCheck& check, const juce::File& settings)
{
    // The framework's store never writes the file itself, neither after a pause nor when it goes: its writer can
    // move a cut-short file over a whole one on a full disk. The main component saves it through the one writer,
    // which is also what refuses to write a file that must stay as it is.
    auto options = belvarionSettingsOptions();
    options.millisecondsBeforeSaving = -1;
    options.doNotSave = true;

    if (check.outcome == SettingsFileCheck::Outcome::keptInPlace && ! belvarionSettingsFileIsSafeToParse (settings, maxSettingsFileBytes))
        options.filenameSuffix = "settings-nao-lido";

    return options;
}

RecoveryNotice belvarionSettingsNoticeFor (const SettingsFileCheck& check)
{
    using Outcome = SettingsFileCheck::Outcome;
    const auto title = utf8 ("Configurações não puderam ser lidas");

    switch (check.outcome)
    {
        case Outcome::setAside:
            return { title,
                     utf8 ("O arquivo de configurações do Belvarion está ") + check.reason
                         + utf8 (". Ele foi guardado como \"") + check.asideName
                         + utf8 ("\", na mesma pasta, e nada foi apagado.\n\nO Belvarion abriu com as configurações "
                                 "padrão: confira a interface de áudio, a cadeia e o volume master.") };

        case Outcome::keptInPlace:
            return { title,
                     utf8 ("O arquivo de configurações do Belvarion está ") + check.reason
                         + utf8 (" e não pôde ser guardado à parte.\n\nPara não perdê-lo, o Belvarion abriu com as "
                                 "configurações padrão e não vai gravar configurações até ser fechado.") };

        case Outcome::notAFile:
            return { title,
                     utf8 ("No lugar do arquivo de configurações do Belvarion há uma pasta ou outro item que não é um "
                           "arquivo. Nada foi mexido.\n\nO Belvarion abriu com as configurações padrão e não vai "
                           "conseguir gravá-las enquanto esse item estiver lá.") };

        case Outcome::absent:
        case Outcome::readable:
            break;
    }

    return {};
}
