#include "files/SettingsSave.h"
#include "files/BoundedXml.h"
#include "files/DiskSyncs.h"
#include "files/RegularFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace belvarion::settingssave
{

namespace
{
    juce::String saveReasonText (const char* text) { return juce::String::fromUTF8 (text); }

    Outcome failedWith (int error)
    {
        return { false, false, error, reasonForError (error) };
    }

    bool syncFolderOf (const juce::File& file)
    {
        const int fd = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
            return false;

        const bool synced = belvarion::files::syncToDisk (fd) == 0;
        return ::close (fd) == 0 && synced;
    }

    /** Writes every byte, or the error of the call that stopped short (a call that wrote nothing on a regular
        file means there is no room). */
    int writeWhole (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return errno;
            }

            if (written == 0)
                return ENOSPC;

            data += written;
            size -= (size_t) written;
        }

        return 0;
    }

    /** A name beside the file that nothing holds, the framework's temporary name of it. (In a folder that cannot
        be looked into every name seems taken: the last one tried is opened, and its error tells why.) */
    juce::File freeTemporaryBeside (const juce::File& file)
    {
        juce::File candidate;

        for (int tries = 0; tries < 64; ++tries)
        {
            candidate = file.getSiblingFile (file.getFileNameWithoutExtension() + "_temp"
                                             + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                             + file.getFileExtension());

            if (belvarion::files::kindOf (candidate) == belvarion::files::FileKind::missing && ! candidate.isSymbolicLink())
                break;
        }

        return candidate;
    }

    /** A folder, a FIFO, a device or a socket where the settings file goes: a save must not replace it. */
    bool standsInTheWay (const juce::File& file)
    {
        using belvarion::files::FileKind;
        const auto kind = belvarion::files::kindOf (file);
        return kind != FileKind::missing && kind != FileKind::regular && kind != FileKind::other;
    }

    /** Makes the folder and its missing parents as the store would; the error of the first that cannot be made
        (no permission, a read-only disk, no room, a file in the way), 0 when the folder is there. */
    int makeFolder (const juce::File& folder)
    {
        using belvarion::files::FileKind;

        switch (belvarion::files::kindOf (folder))
        {
            case FileKind::folder:
                return 0;

            case FileKind::missing:
                break;

            case FileKind::other:
                return EACCES;

            default:
                return ENOTDIR;
        }

        if (folder.getParentDirectory() == folder)
            return ENOENT;

        if (const int error = makeFolder (folder.getParentDirectory()); error != 0)
            return error;

        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0755) == 0 || errno == EEXIST ? 0 : errno;
    }

    /** The settings file's way of replacing a file, with the flushes or without them. */
    Outcome replaceWholeFlushing (const juce::File& file, const void* data, size_t size, bool flush)
    {
        const auto temporary = freeTemporaryBeside (file);
        const auto tempPath = temporary.getFullPathName();
        const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
            return failedWith (errno);

        int error = writeWhole (fd, static_cast<const char*> (data), size);

        if (error == 0 && flush)
            error = belvarion::files::syncToDisk (fd);

        if (::close (fd) != 0 && error == 0 && errno != EINTR)
            error = errno;

        if (error == 0 && ::rename (tempPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
            error = errno;

        if (error != 0)
        {
            ::unlink (tempPath.toRawUTF8());
            return failedWith (error);
        }

        // The rename is in place; the folder's flush makes it outlast a power loss.
        if (flush)
            syncFolderOf (file);

        return { true, true, 0, {} };
    }
}

//==============================================================================
juce::String reasonForError (int errorNumber)
{
    switch (errorNumber)
    {
        case 0:            return {};
        case EACCES:
        case EPERM:        return saveReasonText ("a pasta é somente leitura");
        case EROFS:        return saveReasonText ("o disco é somente leitura");
        case ENOSPC:       return saveReasonText ("o disco está cheio");
        case EDQUOT:       return saveReasonText ("a cota de espaço em disco acabou");
        case EFBIG:        return saveReasonText ("o arquivo passou do tamanho que o sistema permite");
        case ENOENT:
        case ENOTDIR:      return saveReasonText ("a pasta não existe");
        case EISDIR:       return saveReasonText ("no lugar do arquivo há uma pasta ou outro item");
        case ENAMETOOLONG: return saveReasonText ("o caminho da pasta é longo demais");
        case ELOOP:        return saveReasonText ("o caminho da pasta tem atalhos em círculo");
        case EIO:          return saveReasonText ("o disco deu erro de gravação");
        case EMFILE:
        case ENFILE:       return saveReasonText ("há arquivos abertos demais no sistema");
        case EBUSY:
        case ETXTBSY:      return saveReasonText ("o arquivo está em uso");
        default:           break;
    }

    return saveReasonText ("o sistema recusou a gravação (erro ") + juce::String (errorNumber) + ")";
}

juce::MemoryBlock documentOf (juce::PropertiesFile& store)
{
    // The framework store's document: one VALUE per key, a value that reads as markup kept as an element. (The
    // store hands every value to the framework's parser, which recurses once per level: here only the bounded
    // reader does, and a value past the settings' limits is kept as text, which reads back the same.)
    juce::XmlElement doc ("PROPERTIES");

    {
        const juce::ScopedLock sl (store.getLock());
        auto& props = store.getAllProperties();

        for (int i = 0; i < props.size(); ++i)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", props.getAllKeys()[i]);

            if (auto child = belvarion::bounded::parseBoundedXmlText (props.getAllValues()[i], belvarion::bounded::settingsXmlLimits))
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", props.getAllValues()[i]);
        }
    }

    juce::MemoryOutputStream out (4096);
    doc.writeTo (out, {});
    return out.getMemoryBlock();
}

Outcome saveIfNeeded (juce::PropertiesFile& store, const juce::String& refusal)
{
    if (! store.needsToBeSaved())
        return {};

    if (refusal.isNotEmpty())
        return { false, false, 0, refusal };

    const auto file = store.getFile();

    if (file == juce::File())
        return failedWith (ENOENT);

    if (standsInTheWay (file))
        return failedWith (EISDIR);

    if (const int error = makeFolder (file.getParentDirectory()); error != 0)
        return failedWith (error);

    const auto bytes = documentOf (store);
    const auto outcome = replaceWhole (file, bytes.getData(), bytes.getSize());

    if (outcome.ok)
        store.setNeedsToBeSaved (false);

    return outcome;
}

Outcome replaceWhole (const juce::File& file, const void* data, size_t size)
{
    return replaceWholeFlushing (file, data, size, true);
}

Outcome replaceWholeUnflushed (const juce::File& file, const void* data, size_t size)
{
    return replaceWholeFlushing (file, data, size, false);
}

juce::String problemWithFolder (const juce::File& settings, juce::int64 bytes)
{
    if (standsInTheWay (settings))
        return reasonForError (EISDIR);

    // A first start finds no folder yet: it is made, as the first save would.
    const auto folder = settings.getParentDirectory();

    if (const int error = makeFolder (folder); error != 0)
        return reasonForError (error);

    const auto path = folder.getFullPathName();
    struct statvfs fs {};

    if (::statvfs (path.toRawUTF8(), &fs) == 0)
    {
        if ((fs.f_flag & ST_RDONLY) != 0)
            return reasonForError (EROFS);

        // What this user may still fill: the whole free room for the administrator, else the part not reserved.
        const auto blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;

        if ((juce::int64) blocks * (juce::int64) fs.f_frsize < bytes)
            return reasonForError (ENOSPC);
    }

    if (::access (path.toRawUTF8(), W_OK | X_OK) != 0)
        return reasonForError (errno);

    return {};
}

} // namespace belvarion::settingssave
