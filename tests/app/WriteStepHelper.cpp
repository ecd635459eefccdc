// A second process for the crash tests of the crash-safe writers: it runs one writer and, at a chosen step of it,
// stops and waits to be killed. A step is any call the writer makes that changes files: open, write, truncate,
// sync, close, rename or unlink (this executable provides those entry points and hands each call on to the C
// library).
//
//   belvarion_write_step_helper <writer> <target file> <stop step, 0 for none> <variant> [<file size limit>]
//       writers: "settings" (the settings file with a chain, a master level and an audio device, through the
//       framework's store), "setup" (the same values in the main component's store, through the settings file's one
//       writer), "audioSetup" (the audio device host promoting the setup of a device that ran to the last good one,
//       in the main component's store), "index" (the
//       library index cache; the target is ignored, the cache lives in the data folder), "chain" (the chain as the
//       chain host stores it in the settings file, the pad synthesizer's state with it), "favourites" (the same,
//       only the pad synthesizer's favourite programs differ between the variants), "maps" (the MIDI map pair
//       saved by the MIDI side on the target settings file's folder; variant "abrir" only starts the MIDI side,
//       which finishes or undoes a pair transaction a killed save left), "plugins" (the plug-in manager's state in
//       the target settings file as start-up stores it after plug-ins crashed a scan), "problemList" (the target
//       is the problem list of crashed plug-ins: written whole, variant "novo" rewritten without system units),
//       "recoveryNotice" (the boot recovery's notices not shown yet: one, variant "novo" two), "recovery" (the
//       boot recovery itself over the target settings file, with the flag, strikes and notices of the
//       boot-recovery folder as the test left them; the variant is the start's stamp), "sessionImport" (the
//       service session "entrada.solmeaset.xml" beside the target settings file imported over the scenes, pages and
//       chain beside it, as the import of the performance panel does).
//       Only calls of the writing thread count. With a file size limit, no file may grow past that many bytes
//       while the writer writes (a disk that fills up in the middle of the write).
//       Before the stop step it prints "STEP <n> <call>" and waits; a write that ran to its end prints
//       "DONE <steps> <result>".
//
//   belvarion_write_step_helper zygote <fifo>
//       Loads once and, for every line "<writer>\t<target file>\t<stop step>\t<variant>[\t<file size limit>]" read
//       from the FIFO, forks
//       a process that runs that write as a start of its own would (the framework is started after the fork):
//       "PID <pid>" for each, then "EXIT <pid> <signal> <exit code>" once it ended. Loading the program and its
//       libraries is most of a start: the tests that kill a write at every one of hundreds of steps pay it once.

#include "app/BootRecovery.h"
#include "app/PluginListStartup.h"
#include "app/ServiceSessionImport.h"
#include "app/SettingsFileGuard.h"
#include "audio/host/AudioDeviceHost.h"
#include "audio/host/BelvarionAudioDeviceManager.h"
#include "audio/host/ChainStateXml.h"
#include "engine/content/TimbreLibrary.h"
#include "midi/MidiSide.h"
#include "midi/TargetIdentity.h"
#include "pads/PadSynthProcessor.h"
#include "plugins/PluginRoles.h"
#include "files/SettingsSave.h"
#include "plugins/ScanLocations.h"
#include "tests/app/FileSizeLimit.h"
#include "tests/scenes/SceneFakes.h"
#include "tests/support/FakeAudioDevice.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{
    // Set by the writing thread around its write: calls of other threads (the framework's own) never count, so
    // that every run of the same write takes the same steps.
    thread_local bool armed = false;
    int stopAt = 0;
    int steps = 0;
    rlim_t sizeLimit = 0;
    std::optional<belvarion::test::FileSizeLimit> limited;

    /** The writer's own calls from here on (or no longer): counted as steps, and held to the size limit. */
    void arm (bool on)
    {
        armed = on;

        if (on && sizeLimit > 0)
            limited.emplace (sizeLimit);
        else
            limited.reset();
    }

    void step (const char* call)
    {
        if (! armed)
            return;

        if (++steps == stopAt)
        {
            std::printf ("STEP %d %s\n", steps, call);
            std::fflush (stdout);

            for (;;)
                ::pause();
        }
    }

    template <typename Fn>
    Fn real (const char* name)
    {
        return reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
    }

    int openWith (const char* name, const char* path, int flags, va_list args)
    {
        mode_t mode = 0;

        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
            mode = (mode_t) va_arg (args, int);

        if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0)
            step (name);

        return real<int (*) (const char*, int, ...)> (name) (path, flags, mode);
    }

    bool flushesOnlyCache (int fd)
    {
        struct stat st {};
        return ::fstat (fd, &st) == 0 && (S_ISREG (st.st_mode) || S_ISDIR (st.st_mode));
    }
}

extern "C"
{
    int open (const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const int fd = openWith ("open", path, flags, args);
        va_end (args);
        return fd;
    }

    int open64 (const char* path, int flags, ...)
    {
        va_list args;
        va_start (args, flags);
        const int fd = openWith ("open64", path, flags, args);
        va_end (args);
        return fd;
    }

    ssize_t write (int fd, const void* data, size_t size)
    {
        if (fd > 2)
            step ("write");

        return real<ssize_t (*) (int, const void*, size_t)> ("write") (fd, data, size);
    }

    int ftruncate (int fd, off_t size) { step ("ftruncate"); return real<int (*) (int, off_t)> ("ftruncate") (fd, size); }
    int ftruncate64 (int fd, off_t size) { step ("ftruncate64"); return real<int (*) (int, off_t)> ("ftruncate64") (fd, size); }
    // A flush is a step like any other, but a kill cannot undo what it hands to the disk: the page cache outlives
    // the killed process, so the file read after the kill is the same whether the flush reached the disk or not.
    // For a file or a folder it answers what the C library answers there, without waiting for the disk (a save
    // flushes many times, the tests make hundreds of saves); anything else goes to the C library for its answer.
    int fsync (int fd) { step ("fsync"); return flushesOnlyCache (fd) ? 0 : real<int (*) (int)> ("fsync") (fd); }
    int fdatasync (int fd) { step ("fdatasync"); return flushesOnlyCache (fd) ? 0 : real<int (*) (int)> ("fdatasync") (fd); }
    int close (int fd) { if (fd > 2) step ("close"); return real<int (*) (int)> ("close") (fd); }
    int rename (const char* from, const char* to) { step ("rename"); return real<int (*) (const char*, const char*)> ("rename") (from, to); }
    int unlink (const char* path) { step ("unlink"); return real<int (*) (const char*)> ("unlink") (path); }
    int remove (const char* path) { step ("remove"); return real<int (*) (const char*)> ("remove") (path); }
}

namespace
{
    /** Text of about `kilobytes` KiB that differs by variant, so that old and new content never share a prefix.
        (Its size is counted as it grows: asking a long string for its length walks all of it.) */
    juce::String filler (const juce::String& variant, int kilobytes)
    {
        juce::MemoryOutputStream s;

        for (int i = 0; (int) s.getDataSize() < kilobytes * 1024; ++i)
            s << "<SLOT index=\"" << i << "\" kind=\"" << variant << "\"/>";

        return s.toUTF8();
    }

    /** The options of the main component's store over a settings file that start-up read. */
    juce::PropertiesFile::Options mainStoreOptions (const juce::File& target)
    {
        SettingsFileCheck readable;
        readable.outcome = SettingsFileCheck::Outcome::readable;
        return belvarionSettingsStoreOptions (readable, target);
    }

    bool writeSettings (const juce::File& target, const juce::String& variant, bool ownWriter)
    {
        juce::PropertiesFile store (target, ownWriter ? mainStoreOptions (target) : belvarionSettingsOptions());
        store.setValue ("chain", "<CHAIN>" + filler (variant, variant == "novo" ? 96 : 40) + "</CHAIN>");
        store.setValue ("masterLevel", variant == "novo" ? 0.5 : 0.9);
        store.setValue ("audioDevice", "ALSA: " + variant);
        arm (true);
        const bool ok = ownWriter ? belvarion::settingssave::saveIfNeeded (store).ok : store.save();
        arm (false);
        return ok;
    }

    bool writeIndex (const juce::String& variant)
    {
        using Library = VedizurTimbreLibrary;
        juce::Array<Library::LibraryDef> libraries;
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-index-" + variant);
        libraries.add ({ "Solmea Live", folder });
        juce::Array<Library::TimbreEntry> entries;

        for (int i = 0; i < (variant == "novo" ? 900 : 300); ++i)
        {
            Library::TimbreEntry e;
            e.name = variant + " timbre " + juce::String (i);
            e.category = "PIANOS";
            e.library = "Solmea Live";
            e.files.add (folder.getChildFile (e.name + "/C3.wav"));
            entries.add (e);
        }

        Library::entriesCacheFile().getParentDirectory().createDirectory();
        arm (true);
        Library::saveEntriesCache (libraries, entries);
        arm (false);
        return Library::entriesCacheFile().existsAsFile();
    }
}

namespace
{
    /** The chain element the chain host stores under "chain", with a pad synthesizer's state among its values. */
    bool writeChain (const juce::File& target, const juce::String& variant, bool onlyFavourites)
    {
        const bool novo = variant == "novo";
        const bool slotsChange = novo && ! onlyFavourites;

        PadSynthProcessor padSynth;

        for (size_t i = 0; i < padSynth.favourites.size(); ++i)
            padSynth.favourites[i] = novo ? (i % 3 == 0) : (i % 5 == 1);

        juce::MemoryBlock padSynthState;
        padSynth.getStateInformation (padSynthState);

        belvarion::audiohost::ChainStateXml chain;
        chain.inputEnabled = slotsChange;
        chain.masterDb = slotsChange ? -6.0 : -1.5;
        chain.masterPunchSchema = 1;
        chain.padSynthState = belvarion::audiohost::encodeStateText (padSynthState);

        for (int s = 0; s < 4; ++s)
        {
            juce::MemoryBlock state;

            for (int i = 0; i < (slotsChange ? 4000 : 1500); ++i)
                state.append (slotsChange ? "novo" : "velh", 4);

            chain.slots.push_back ({ s, s == 0 ? juce::String ("internal:timbres")
                                               : "VST3-Efeito " + juce::String (s) + (slotsChange ? "-novo" : "-velho"),
                                     belvarion::audiohost::encodeStateText (state) });
        }

        juce::PropertiesFile store (target, belvarionSettingsOptions());
        store.setValue ("audioDevice", "ALSA: placa");
        store.setValue ("chain", chain.toXml().get());
        arm (true);
        const bool ok = belvarion::settingssave::saveIfNeeded (store).ok;
        arm (false);
        return ok;
    }

    class MapsHost : public BelvarionMidiMapping::MidiSideHost
    {
    public:
        juce::PropertySet* userSettings() override { return &settings; }
        juce::AudioProcessor* masterProcessor() override { return nullptr; }
        juce::PropertySet settings;
    };

    /** The MIDI side on the target's folder: "antigo" maps CC 20 of channel 1 to the master, "novo" adds CC 21 and
        CC 22 of channel 2; "abrir" only starts the side. */
    bool writeMaps (const juce::File& target, const juce::String& variant)
    {
        using namespace BelvarionMidiMapping;
        MapsHost host;
        MidiSide side (host, target, nullptr);
        side.restoreAtStartup();

        if (variant == "abrir")
            return true;

        {
            auto& st = side.state();
            const juce::ScopedLock l (st.midiMapLock);
            PersistedCCTarget master;
            master.slot = targetSlotMaster;
            master.name = "Master";
            master.id = "master";
            master.pluginId = masterProcessorIdentity();
            st.controllerMap[{ "midi:teclado", 1, 20, false, "Teclado" }] = master;

            if (variant == "novo")
            {
                st.controllerMap[{ "midi:teclado", 1, 21, false, "Teclado" }] = master;
                st.controllerMap[{ "midi:teclado", 2, 22, false, "Teclado" }] = master;
            }

            st.ccMapDirtyEpoch.fetch_add (1);
        }

        arm (true);
        const bool ok = side.store().saveMidiMapPair();
        arm (false);
        return ok;
    }
}

namespace
{
    /** The plug-in manager's state in the settings file (the known list, its quarantine and the scan folders) as
        start-up stores it after plug-ins crashed a scan: "novo" has more folders and more crashed plug-ins. */
    bool writePluginState (const juce::File& target, const juce::String& variant)
    {
        using namespace BelvarionPluginScan;
        const bool novo = variant == "novo";
        juce::PropertiesFile store (target, mainStoreOptions (target));
        store.setValue ("pluginBlacklistSemanticsVersion", 3);

        juce::Array<PluginScanLocation> folders;

        for (int i = 0; i < (novo ? 60 : 20); ++i)
            folders.add ({ juce::File ("/opt/vst3/" + variant + "/pasta " + juce::String (i)), custom, i % 2 == 0 });

        store.setValue ("belvarionPluginScanLocations", escreverPastasDeScan (folders));

        juce::StringArray crashed;

        for (int i = 0; i < (novo ? 600 : 200); ++i)
            crashed.add ("/opt/vst3/" + variant + "/Trava " + juce::String (i) + ".vst3");

        if (! escreverListaUtf16 (target.getSiblingFile ("PluginsComProblema.txt"), crashed))
            return false;

        juce::KnownPluginList list;
        juce::StringArray quarantine;
        arm (true);
        belvarionRestorePluginList (list, store, quarantine, target);
        arm (false);
        return ! store.needsToBeSaved() && quarantine.size() >= crashed.size();
    }

    /** The audio setup as the device side stores it once the device has run: the host promotes the open device's
        setup to the last good one. "novo" is another device, beside a longer chain. */
    bool writeAudioSetup (const juce::File& target, const juce::String& variant)
    {
        using belvarion::audiohost::AudioDeviceHost;
        const bool novo = variant == "novo";
        belvarion::test::FakeDeviceSpec device;
        device.name = novo ? "Placa Nova" : "Placa Antiga";
        belvarion::test::FakeAudioWorld world ({ device });
        world.install();

        juce::PropertiesFile store (target, mainStoreOptions (target));
        store.setValue ("chain", "<CHAIN>" + filler (variant, novo ? 96 : 40) + "</CHAIN>");

        struct Owner : AudioDeviceHost::Owner
        {
            explicit Owner (juce::PropertiesFile& s) : settings (s) {}
            juce::PropertiesFile* audioSettings() override { return &settings; }
            bool settleBetweenDriverTypes() override { return false; }
            juce::PropertiesFile& settings;
        } owner (store);

        std::atomic<bool> authorised { false };
        belvarion::audiohost::BelvarionAudioDeviceManager manager;
        AudioDeviceHost host (manager, authorised, owner);

        if (! host.openAtStartup (false).deviceOpen || ! world.runBlocks (2))
            return false;

        arm (true);
        const bool ok = host.promoteGoodAudioNow();
        arm (false);
        return ok;
    }

    /** The problem list a crashed scan leaves, written whole ("antigo", with system Audio Units among its entries)
        and rewritten by start-up without them ("novo"). */
    bool writeProblemList (const juce::File& target, const juce::String& variant)
    {
        using namespace BelvarionPluginScan;

        if (variant == "novo")
        {
            arm (true);
            const int removed = removerAudioUnitsDeSistemaDoDeadMansPedal (target);
            arm (false);
            return removed > 0;
        }

        juce::StringArray lines;

        for (int i = 0; i < 400; ++i)
            lines.add (i % 4 == 0 ? "AudioUnit:Mixers/aumx,mcm" + juce::String (i) + ",appl"
                                  : "/opt/vst3/Trava " + juce::String (i) + ".vst3");

        arm (true);
        const bool ok = escreverListaUtf16 (target, lines);
        arm (false);
        return ok;
    }

    /** The boot recovery's notices not shown yet: one recovery ("antigo"), then a second one added ("novo"). */
    bool writeRecoveryNotices (const juce::File& target, const juce::String& variant)
    {
        std::vector<PendingRecoveryNotice> notices { { "quarentena", "20260104-100000", target.getParentDirectory(),
                                                       { "audioSetup.recovered-20260104-100000.xml",
                                                         "chain.recovered-20260104-100000.xml" } } };

        if (variant == "novo")
            notices.push_back ({ "restaurada", "20260104-101500", target.getParentDirectory(),
                                 { "audioSetup.recovered-20260104-101500.xml" } });

        arm (true);
        const bool ok = belvarionWritePendingRecoveryNotices (target, notices);
        arm (false);
        return ok;
    }
}

namespace
{
    /** The session beside the settings file imported over what the scenes and the settings hold now. */
    bool writeSessionImport (const juce::File& target)
    {
        using namespace belvarion::servicesession;
        const auto places = LugaresDaImportacao::aoLadoDe (target);
        juce::PropertiesFile store (target, belvarionSettingsOptions());
        belvarion::test::scenes::FakeSceneHost host;
        belvarion::scenes::LiveScenes scenes (host, places.cenas, places.paginas);
        scenes.restaurarCenas (nullptr);

        const auto file = target.getSiblingFile ("entrada.solmeaset.xml");
        auto reading = lerSessao (file, [&scenes] (const juce::String& id)
        {
            juce::MemoryBlock probe;
            return scenes.paginas().carregar (id, probe);
        });

        if (! reading.ok())
            return false;

        const auto& session = reading.sessao;
        arm (true);
        const auto result = importarArquivosDaSessao (store, places, file.getFileName(), scenes.cenas, session, [&]
        {
            return scenes.importarSessao (session.cenas, session.setlist, session.ativa, session.noAr);
        });
        arm (false);
        return result.ok();
    }

    int runWrite (const juce::String& writer, const juce::File& target, int stop, const juce::String& variant)
    {
        stopAt = stop;
        bool ok = false;

        if (writer == "settings" || writer == "setup")
            ok = writeSettings (target, variant, writer == "setup");
        else if (writer == "index")
            ok = writeIndex (variant);
        else if (writer == "chain" || writer == "favourites")
        {
            const juce::ScopedJuceInitialiser_GUI framework;
            ok = writeChain (target, variant, writer == "favourites");
        }
        else if (writer == "audioSetup")
        {
            const juce::ScopedJuceInitialiser_GUI framework;
            ok = writeAudioSetup (target, variant);
        }
        else if (writer == "plugins")
        {
            const juce::ScopedJuceInitialiser_GUI framework;
            ok = writePluginState (target, variant);
        }
        else if (writer == "problemList")
            ok = writeProblemList (target, variant);
        else if (writer == "recoveryNotice")
            ok = writeRecoveryNotices (target, variant);
        else if (writer == "sessionImport")
        {
            const juce::ScopedJuceInitialiser_GUI framework;
            ok = writeSessionImport (target);
        }
        else if (writer == "recovery")
        {
            arm (true);
            ok = belvarionRunBootRecovery (target, false, variant).outcome.isNotEmpty();
            arm (false);
        }
        else if (writer == "maps")
        {
            const juce::ScopedJuceInitialiser_GUI framework;
            ok = writeMaps (target, variant);
        }
        else
            return 2;

        std::printf ("DONE %d %d\n", steps, ok ? 1 : 0);
        std::fflush (stdout);
        return 0;
    }

    int runZygote (const char* fifoPath)
    {
        FILE* commands = std::fopen (fifoPath, "r");

        if (commands == nullptr)
            return 2;

        char line[8192];

        while (std::fgets (line, sizeof (line), commands) != nullptr)
        {
            const auto fields = juce::StringArray::fromTokens (juce::String::fromUTF8 (line).trimCharactersAtEnd ("\r\n"),
                                                               "\t", {});

            if (fields.size() != 4 && fields.size() != 5)
                return 2;

            std::fflush (stdout);
            const pid_t pid = ::fork();

            if (pid < 0)
                return 2;

            if (pid == 0)
            {
                std::fclose (commands);
                sizeLimit = (rlim_t) fields[4].getLargeIntValue();
                std::exit (runWrite (fields[0], juce::File (fields[1]), fields[2].getIntValue(), fields[3]));
            }

            std::printf ("PID %d\n", (int) pid);
            std::fflush (stdout);
            int status = 0;

            if (::waitpid (pid, &status, 0) != pid)
                return 2;

            std::printf ("EXIT %d %d %d\n", (int) pid, WIFSIGNALED (status) ? WTERMSIG (status) : 0,
                         WIFEXITED (status) ? WEXITSTATUS (status) : -1);
            std::fflush (stdout);
        }

        std::fclose (commands);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "zygote") == 0)
        return runZygote (argv[2]);

    if (argc < 5)
        return 2;

    if (argc > 5)
        sizeLimit = (rlim_t) std::atoll (argv[5]);

    return runWrite (argv[1], juce::File (juce::String::fromUTF8 (argv[2])), std::atoi (argv[3]), argv[4]);
}
