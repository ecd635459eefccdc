/*
 * Reads a VST3 module's class list through the module's own factory and turns audio processor
 * classes into JUCE plug-in descriptions. A path is first resolved to the shared library behind
 * it; that library is then mapped, entered and asked for its factory, with the state kept per
 * library in one locked map. Later requests for the same library get the stored factory until
 * exitModule gives it back, after which a new request enters the module again without mapping it
 * again. Calls into the module are bracketed by diagnostics. A separate walk over the search
 * folders lists bundle entries that can't be opened as modules.
 */
#include "plugins/scan/Vst3ClassReader.h"
#include "plugins/scan/PluginHostDiagnostics.h"
#include "files/RegularFiles.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>
#include <map>
#include <mutex>

namespace BelvarionPluginScan::Vst3
{

namespace
{
    using Steinberg::IPluginFactory;
    using Steinberg::IPluginFactory2;
    using Steinberg::IPluginFactory3;

    /** A module stays mapped for the life of the worker: the worker is a short-lived child, and the framework's own
        hosting may hold the same library at the same time (the loader counts the references). Entering the module
        and leaving it (ModuleEntry, ModuleExit) are counted by the module itself; the worker leaves only what it
        entered, after it has given back the factory it took. */
    struct LoadedModule
    {
        /** The library file as it was checked, held open while the library is mapped: the loader is given the
            descriptor's own name, so what it opens is the regular file that was checked. */
        std::unique_ptr<belvarion::files::HeldRegularFile> file;
        // Null until the library has been mapped, and then kept for good: exitModule leaves it
        // set, so a later factoryFor only has to enter the module again.
        void* handle = nullptr;
        bool entered = false;
        // Holds the one reference that GetPluginFactory handed out. factoryFor lends the pointer
        // without adding a reference, so callers must not release it.
        IPluginFactory* factory = nullptr;
    };

    // Guards the map and the load state in its entries. The lock is also held while the module's
    // entry, factory and exit functions run, and it is not recursive, so nothing called from there
    // may come back into factoryFor or exitModule.
    std::mutex modulesLock;
    std::map<juce::String, LoadedModule> modules;
    juce::String fromUtf16 (const Steinberg::char16* text, size_t maxChars)
    {
        size_t n = 0;

        while (n < maxChars && text[n] != 0)
            ++n;

        juce::String out;

        for (size_t i = 0; i < n; ++i)
            out += juce::String::charToString ((juce::juce_wchar) (juce::uint16) text[i]);

        return out;
    }

    // N is deduced from the array, so the scan for the terminator stops at the field's end even
    // when the text fills it completely.
    template <size_t N>
    juce::String fromChars (const char (&text)[N])
    {
        return juce::String::fromUTF8 (text, (int) ::strnlen (text, N));
    }

    // The first byte is the most significant whatever the machine's byte order: 0x12, 0x34, 0x56,
    // 0x78 give 0x12345678.
    juce::uint32 makeLong (juce::uint8 a, juce::uint8 b, juce::uint8 c, juce::uint8 d)
    {
        return ((juce::uint32) a << 24) | ((juce::uint32) b << 16) | ((juce::uint32) c << 8) | (juce::uint32) d;
    }

    // Multiply by 31 and add, in unsigned arithmetic so that overflow wraps instead of being
    // undefined. The items 1, 2, 3 give 1, then 1 * 31 + 2 = 33, then 33 * 31 + 3 = 1026. A
    // negative item is converted modulo 2^32, so adding -1 lowers the value by one.
    template <typename Iterable>
    int hashRange (const Iterable& range)
    {
        juce::uint32 value = 0;

        for (const auto& item : range)
            value = (value * 31) + (juce::uint32) item;

        return (int) value;
    }

    // Gathers a ClassRecord from the oldest factory interface first, then adds what the newer ones
    // know, and lets fillDescription do the rest. The description is left untouched when the class
    // is not an audio processor.
    bool findDescriptionForClass (IPluginFactory& factory, const juce::File& file, int classIndex,
                                  juce::PluginDescription& description)
    {
        using Diag = juce::PluginHostDiagnostics;
        const auto indexText = juce::String (classIndex);
        Steinberg::PClassInfo info {};
        Steinberg::tresult result;
        {
            const auto start = juce::Time::getMillisecondCounter();
            // The begin event goes out before the plug-in's code runs, so a call that never
            // returns leaves a begin without an end.
            Diag::report (Diag::EventKind::begin, "discovery_class", "VST3 IPluginFactory::getClassInfo", true, 0,
                          true, 0, indexText);
            result = factory.getClassInfo (classIndex, &info);
            // The unsigned subtraction stays right when the millisecond counter wraps: a start of
            // 4294967290 and an end of 4 give 10.
            Diag::report (Diag::EventKind::end, "discovery_class", "VST3 IPluginFactory::getClassInfo",
                          result == Steinberg::kResultOk, (long long) result, true,
                          (long long) (juce::uint32) (juce::Time::getMillisecondCounter() - start), indexText);
        }

        // A module lists its controller classes in the same factory under another category; they
        // are passed over here.
        if (result != Steinberg::kResultOk || fromChars (info.category) != "Audio Module Class")
            return false;

        ClassRecord record;
        record.name = fromChars (info.name).trim();
        record.category = fromChars (info.category);
        std::memcpy (record.cid, info.cid, 16);

        Diag::report (Diag::EventKind::info, "discovery_class", "VST3 audio class selected", true, classIndex, false,
                      0, record.name);

        Steinberg::PFactoryInfo factoryInfo {};
        // The result is not needed: the structure starts zeroed, so a factory that fills in
        // nothing leaves the vendor empty and the class's own vendor is used below.
        factory.getFactoryInfo (&factoryInfo);
        record.vendor = fromChars (factoryInfo.vendor).trim();

        Steinberg::IPluginFactory2* f2 = nullptr;
        Steinberg::IPluginFactory3* f3 = nullptr;

        // The newest interface is asked first, and IPluginFactory2 only when this one is not
        // offered. A successful queryInterface adds a reference, which each branch gives back with
        // release.
        if (factory.queryInterface (IPluginFactory3::iid, (void**) &f3) == Steinberg::kResultOk && f3 != nullptr)
        {
            Steinberg::PClassInfoW w {};

            if (f3->getClassInfoUnicode (classIndex, &w) == Steinberg::kResultOk)
            {
                record.version = fromUtf16 (w.version, Steinberg::PClassInfo2::kVersionSize).trim();
                record.subCategories = fromChars (w.subCategories).trim();
                // The factory's vendor wins over the one of the class, in both branches.
                record.vendor = record.vendor.isNotEmpty() ? record.vendor
                                                           : fromUtf16 (w.vendor, Steinberg::PClassInfo2::kVendorSize).trim();
            }

            f3->release();
        }
        else if (factory.queryInterface (IPluginFactory2::iid, (void**) &f2) == Steinberg::kResultOk && f2 != nullptr)
        {
            Steinberg::PClassInfo2 i2 {};

            if (f2->getClassInfo2 (classIndex, &i2) == Steinberg::kResultOk)
            {
                record.version = fromChars (i2.version).trim();
                record.subCategories = fromChars (i2.subCategories).trim();

                if (record.vendor.isEmpty())
                    record.vendor = fromChars (i2.vendor).trim();
            }

            f2->release();
        }

        Diag::ScopedCall create ("discovery_class", "VST3 create PluginDescription", true, record.name);
        fillDescription (description, file, record);
        // A unique ID of 0 counts as no description, and the caller then drops the object.
        create.finish (description.uniqueId != 0, description.uniqueId != 0 ? 0 : -1, record.name);
        return description.uniqueId != 0;
    }
}

juce::File moduleBinaryFor (const juce::String& path)
{
    // juce::File expects an absolute path, so a relative one is turned away before a File is made
    // from it.
    if (! juce::File::isAbsolutePath (path))
        return {};

    using belvarion::files::FileKind;
    const juce::File file (path);
    const auto kind = belvarion::files::kindOf (file);

    // Only a regular file is a library: opening a FIFO in its place would wait for a writer that never comes.
    if (kind == FileKind::regular)
        return file.hasFileExtension (".so") || file.hasFileExtension (".vst3") ? file : juce::File();

    if (kind == FileKind::folder && file.hasFileExtension (".vst3"))
    {
        // Only the last extension is cut off: "My.Synth.vst3" must contain "My.Synth.so".
        const auto so = file.getChildFile ("Contents/x86_64-linux").getChildFile (file.getFileNameWithoutExtension() + ".so");
        return belvarion::files::kindOf (so) == FileKind::regular ? so : juce::File();
    }

    return {};
}

namespace
{
    void collectUnusableBundles (const juce::File& folder, int depth, juce::StringArray& out)
    {
        using belvarion::files::FileKind;

        // As deep as any folder of plug-ins goes; a deeper tree is not searched further.
        if (depth > 32)
            return;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();
            const auto kind = belvarion::files::kindOf (file);

            // Tested before the folder case, so the walk never goes down into a bundle.
            if (file.hasFileExtension (".vst3"))
            {
                if (kind != FileKind::folder && kind != FileKind::regular)
                    out.add (file.getFullPathName());
            }
            else if (kind == FileKind::folder && ! file.isSymbolicLink())
            {
                // The start folder has depth 0, so folders down to depth 32 are listed. Linked
                // folders were ruled out above, which keeps a link to a parent from sending the
                // walk round in circles.
                collectUnusableBundles (file, depth + 1, out);
            }
        }
    }
}

juce::StringArray unusableBundleEntries (const juce::FileSearchPath& folders)
{
    juce::StringArray out;

    for (int i = 0; i < folders.getNumPaths(); ++i)
        collectUnusableBundles (folders[i], 0, out);

    return out;
}

IPluginFactory* factoryFor (const juce::String& path)
{
    const auto binary = moduleBinaryFor (path);

    if (binary == juce::File())
        return nullptr;

    const std::lock_guard<std::mutex> l (modulesLock);
    // Keyed by the library and not by the path given, so a bundle folder and the library inside it
    // share one entry. A new key gets an empty entry, which stays when loading fails; the next
    // call then tries again.
    auto& m = modules[binary.getFullPathName()];

    if (m.factory != nullptr)
        return m.factory;

    if (! m.entered)
    {
        // Opening the library and entering the module are one step of loading it, as in the framework's hosting.
        juce::PluginHostDiagnostics::ScopedCall load ("factory", "VST3 load module", true, path);

        // Already set when the module was left by exitModule, or when its entry function refused
        // earlier; then only the entry is repeated.
        if (m.handle == nullptr)
        {
            auto held = std::make_unique<belvarion::files::HeldRegularFile> (binary);

            // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a later call;
            // RTLD_LOCAL keeps the module's symbols from being used to resolve those of libraries
            // loaded later.
            if (held->isOpen())
                m.handle = ::dlopen (held->nameForLibrary().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (m.handle != nullptr)
                m.file = std::move (held);
        }

        using Entry = bool (*) (void*);

        if (m.handle != nullptr)
        {
            const auto entry = reinterpret_cast<Entry> (::dlsym (m.handle, "ModuleEntry"));
            // A module without ModuleEntry counts as entered; one whose ModuleEntry returns false
            // does not, and gets no ModuleExit.
            m.entered = entry == nullptr || entry (m.handle);
        }

        load.finish (m.entered, m.entered ? 0 : -1, path);

        if (! m.entered)
            return nullptr;
    }

    juce::PluginHostDiagnostics::ScopedCall get ("factory", "VST3 GetPluginFactory", true, path);
    using GetFactory = IPluginFactory* (*)();

    // Without the symbol the factory stays null while the module remains entered, so exitModule
    // still has to leave it.
    if (auto fn = reinterpret_cast<GetFactory> (::dlsym (m.handle, "GetPluginFactory")))
        m.factory = fn();

    get.finish (m.factory != nullptr, m.factory != nullptr ? 0 : -1, path);
    return m.factory;
}

void exitModule (const juce::String& path)
{
    const auto binary = moduleBinaryFor (path);
    const std::lock_guard<std::mutex> l (modulesLock);
    const auto it = modules.find (binary.getFullPathName());

    // An entry that is mapped but not entered is skipped, so a second call in a row does nothing.
    if (binary == juce::File() || it == modules.end() || ! it->second.entered)
        return;

    auto& m = it->second;
    juce::PluginHostDiagnostics::ScopedCall scope ("unload", "VST3 module exit", false, path);

    // The factory goes back before the module is left; the library itself stays mapped.
    if (m.factory != nullptr)
        m.factory->release();

    // Cleared before ModuleExit runs and whatever it returns: the module is left once per entry.
    // Pointers that factoryFor gave out earlier are invalid from here on.
    m.factory = nullptr;
    m.entered = false;

    using Exit = bool (*)();
    const auto fn = reinterpret_cast<Exit> (::dlsym (m.handle, "ModuleExit"));
    const bool ok = fn == nullptr || fn();
    scope.finish (ok, ok ? 0 : -1, path);
}

int uniqueIdForClassId (const juce::uint8 (&cid)[16])
{
    // Hashes four big-endian words and not sixteen bytes, so the result differs from
    // deprecatedUidForClassId. The words 1, 2, 0, 0 give 1, 33, 1023 and finally 31713.
    const std::array<juce::uint32, 4> longs { makeLong (cid[0], cid[1], cid[2], cid[3]),
                                              makeLong (cid[4], cid[5], cid[6], cid[7]),
                                              makeLong (cid[8], cid[9], cid[10], cid[11]),
                                              makeLong (cid[12], cid[13], cid[14], cid[15]) };
    return hashRange (longs);
}

int deprecatedUidForClassId (const juce::uint8 (&cid)[16])
{
    // The framework hashes the class ID as signed chars.
    std::array<char, 16> chars;

    // The sign matters to the hash: a byte of 0xFF adds -1 and not 255.
    for (size_t i = 0; i < 16; ++i)
        chars[i] = (char) cid[i];

    return hashRange (chars);
}

void fillDescription (juce::PluginDescription& d, const juce::File& file, const ClassRecord& r)
{
    // This path is what runHostCalls later hands to factoryFor, so it must be one that
    // moduleBinaryFor can resolve.
    d.fileOrIdentifier = file.getFullPathName();
    d.lastFileModTime = file.getLastModificationTime();
    d.lastInfoUpdateTime = juce::Time::getCurrentTime();
    d.manufacturerName = r.vendor;
    d.name = r.name;
    d.descriptiveName = r.name;
    d.pluginFormatName = "VST3";
    d.numInputChannels = 0;
    d.numOutputChannels = 0;
    d.deprecatedUid = deprecatedUidForClassId (r.cid);
    d.uniqueId = uniqueIdForClassId (r.cid);
    d.version = r.version;
    // With subcategories such as "Instrument|Synth" the class is marked as an instrument below.
    // Without them the general "Audio Module Class" stands in, which never marks one.
    d.category = r.subCategories.isNotEmpty() ? r.subCategories : r.category.trim();
    d.isInstrument = d.category.containsIgnoreCase ("Instrument");
}

int getNumClassesForFile (const juce::String& path)
{
    auto* factory = factoryFor (path);

    if (factory == nullptr)
        return -1;

    return juce::jmax (0, (int) factory->countClasses());
}

void findTypeForFileAtClassIndex (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& path,
                                  int classIndex)
{
    // Checked before factoryFor, so a negative index does not load the module.
    if (classIndex < 0)
        return;

    auto* factory = factoryFor (path);

    if (factory == nullptr || classIndex >= factory->countClasses())
        return;

    // The framework names a bundled module by its bundle folder.
    auto description = std::make_unique<juce::PluginDescription>();

    // The array takes ownership only on success; otherwise the unique_ptr deletes the description.
    if (findDescriptionForClass (*factory, juce::File (path), classIndex, *description))
        results.add (description.release());
}

} // namespace BelvarionPluginScan::Vst3
