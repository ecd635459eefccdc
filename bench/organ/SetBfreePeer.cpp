/*
 * Finds the b_synth plug-in on disk, loads it and plays it through a Host that owns the instance
 * and the memory its ports point at. open() sets everything up in a fixed order, and from then on
 * each block is one Host::run(). MIDI waits in the input sequence until the next run, while worker
 * responses are queued during a run and handed back right after it. Without the LV2 headers a stub
 * is built instead, whose open() fails with a reason.
 */
#include "bench/organ/SetBfreePeer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if BELVARION_HAVE_LV2
 #include <dlfcn.h>
 #include <lv2/atom/atom.h>
 #include <lv2/atom/util.h>
 #include <lv2/core/lv2.h>
 #include <lv2/midi/midi.h>
 #include <lv2/state/state.h>
 #include <lv2/urid/urid.h>
 #include <lv2/worker/worker.h>
#endif

namespace belvarion::bench
{

#if BELVARION_HAVE_LV2

namespace
{
    // Serves as the bundle folder, the stem of the .so file and the last part of the plug-in's
    // URI.
    constexpr const char* organBundle = "b_synth";

    bool endsWith (const std::string& text, const std::string& tail)
    {
        // The length test comes first because the unsigned subtraction would wrap for a text
        // shorter than the tail.
        return text.size() >= tail.size() && text.compare (text.size() - tail.size(), tail.size(), tail) == 0;
    }

    // Tests by opening for reading, so a file this process may not read counts as absent.
    bool fileExists (const std::string& path)
    {
        if (auto* f = std::fopen (path.c_str(), "rb"))
        {
            std::fclose (f);
            return true;
        }

        return false;
    }

    /** LV2_PATH first (colon separated), then the usual system folders. */
    std::vector<std::string> lv2Folders()
    {
        std::vector<std::string> folders;

        if (const char* env = std::getenv ("LV2_PATH"))
        {
            std::string all (env);

            // Empty entries are skipped. "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4
            // to 6); start becomes 7, past the size of 6, and the loop ends. After the last colon
            // find() returns npos, which min() turns into the text's length.
            for (std::size_t start = 0; start <= all.size();)
            {
                const auto end = std::min (all.find (':', start), all.size());

                if (end > start)
                    folders.push_back (all.substr (start, end - start));

                start = end + 1;
            }
        }

        // These are added even when LV2_PATH is set; coming later, they only serve when no folder
        // named there has the plug-in.
        for (const char* f : { "/usr/lib/lv2", "/usr/lib/x86_64-linux-gnu/lv2", "/usr/lib/aarch64-linux-gnu/lv2",
                               "/usr/local/lib/lv2" })
            folders.emplace_back (f);

        return folders;
    }
}

// The plug-in gets pointers into this object (feature handles, port buffers), so a Host must stay
// at one address for as long as the instance lives, and its buffers must not be resized.
struct SetBfreePeer::Host
{
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    bool active = false;

    // The position in this list plus one is the URID, so entries are only ever appended; removing
    // or reordering one would change ids the plug-in already holds.
    std::vector<std::string> uris;
    LV2_URID_Map map {};
    LV2_Worker_Schedule schedule {};
    LV2_Feature mapFeature {}, scheduleFeature {};
    const LV2_Feature* features[3] {};

    // Copies of the worker's responses, kept until the current run is over.
    std::vector<std::vector<std::uint8_t>> responses;
    // Text offered to the plug-in by retrieveState(); it lives here so that the returned pointer
    // stays valid throughout restore().
    std::string state;

    // 64-bit words keep the atom buffers 8-byte aligned, as the atom rules ask.
    std::vector<std::uint64_t> input = std::vector<std::uint64_t> (8192);
    std::vector<std::uint64_t> notify = std::vector<std::uint64_t> ((262144 + 65536) / 8);
    float outLeft[blockSize] {}, outRight[blockSize] {};

    LV2_URID midiEvent = 0, sequenceType = 0, chunkType = 0, stringType = 0;

    // Returns the same id for the same URI each time. Ids start at 1 because LV2 reserves 0 for a
    // failed mapping.
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<Host*> (handle);

        for (std::size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);

        self.uris.emplace_back (uri);
        return static_cast<LV2_URID> (self.uris.size());
    }

    // Copies the bytes, since the worker's data need not outlive this call.
    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data)
    {
        auto& self = *static_cast<Host*> (handle);
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        self.responses.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    /** The work runs at once on the calling thread; its responses reach the plug-in after the current run. */
    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data)
    {
        auto& self = *static_cast<Host*> (handle);

        // The worker interface is only known after instantiation, so a request made before that is
        // refused.
        if (self.worker == nullptr || self.worker->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;

        return self.worker->work (self.instance, respond, &self, size, data);
    }

    // Answers just the key whose URI ends in "#state". The range check keeps key - 1 inside the
    // list, and the reported size counts the terminating zero.
    static const void* retrieveState (LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                                      std::uint32_t* type, std::uint32_t* flags)
    {
        auto& self = *static_cast<Host*> (handle);

        if (key == 0 || key > self.uris.size() || ! endsWith (self.uris[key - 1], "#state"))
            return nullptr;

        *size = self.state.size() + 1;
        *type = self.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.state.c_str();
    }

    // Wires the callbacks to this object and maps the types used later. The feature list ends with
    // a null pointer, which is how the plug-in finds its end.
    Host()
    {
        map.handle = this;
        map.map = mapUri;
        schedule.handle = this;
        schedule.schedule_work = scheduleWork;
        mapFeature.URI = LV2_URID__map;
        mapFeature.data = &map;
        scheduleFeature.URI = LV2_WORKER__schedule;
        scheduleFeature.data = &schedule;
        features[0] = &mapFeature;
        features[1] = &scheduleFeature;
        features[2] = nullptr;
        uris.reserve (256);
        responses.reserve (16);
        midiEvent = mapUri (this, LV2_MIDI__MidiEvent);
        sequenceType = mapUri (this, LV2_ATOM__Sequence);
        chunkType = mapUri (this, LV2_ATOM__Chunk);
        stringType = mapUri (this, LV2_ATOM__String);
    }

    // The order matters: deactivate, then cleanup, then dlclose, because both calls run code
    // inside the library. It also copes with an open() that stopped halfway, as each step checks
    // what was reached.
    ~Host()
    {
        if (instance != nullptr)
        {
            if (active && descriptor->deactivate != nullptr)
                descriptor->deactivate (instance);

            descriptor->cleanup (instance);
        }

        if (library != nullptr)
            dlclose (library);
    }

    LV2_Atom_Sequence* inputSequence() noexcept { return reinterpret_cast<LV2_Atom_Sequence*> (input.data()); }

    // Must precede every run. An input size of just the sequence body means no events. The output
    // atom tells the plug-in how much it may write, here 327680 - 8 = 327672 bytes, and the
    // plug-in overwrites that header, so it has to be set again each time.
    void clearPorts() noexcept
    {
        auto* in = inputSequence();
        in->atom.type = sequenceType;
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;

        auto* out = reinterpret_cast<LV2_Atom*> (notify.data());
        out->type = chunkType;
        out->size = static_cast<std::uint32_t> (notify.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
    }

    // Queues one three-byte message at frame 0 of the next run; messages keep the order in which
    // they were added.
    void addMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        // The message bytes must directly follow the event header, because the append copies
        // header and body as one piece. Each event takes 16 + 3 bytes, padded to 24, of the 65536
        // in the buffer.
        struct
        {
            LV2_Atom_Event event;
            std::uint8_t message[8];
        } e {};

        e.event.time.frames = 0;
        e.event.body.type = midiEvent;
        e.event.body.size = 3;
        e.message[0] = status;
        e.message[1] = data1;
        e.message[2] = data2;
        lv2_atom_sequence_append_event (inputSequence(), static_cast<std::uint32_t> (input.size() * sizeof (std::uint64_t)),
                                        &e.event);
    }

    /** One run, then the worker's responses and the end of the run, as a host's worker would deliver them. */
    void run() noexcept
    {
        descriptor->run (instance, blockSize);

        if (worker != nullptr)
        {
            if (! responses.empty())
            {
                for (auto& r : responses)
                    if (worker->work_response != nullptr)
                        worker->work_response (instance, static_cast<std::uint32_t> (r.size()), r.data());

                responses.clear();
            }

            if (worker->end_run != nullptr)
                worker->end_run (instance);
        }

        // Emptying the input here makes each queued event reach the plug-in exactly once.
        clearPorts();
    }
};

// Constructor and destructor are defined here rather than in the header because unique_ptr needs
// the complete Host to delete it.
SetBfreePeer::SetBfreePeer() = default;
SetBfreePeer::~SetBfreePeer() = default;

std::string SetBfreePeer::pluginBinary()
{
    // The first folder holding the file wins.
    for (const auto& folder : lv2Folders())
    {
        const auto path = folder + "/" + organBundle + "/" + organBundle + ".so";

        if (fileExists (path))
            return path;
    }

    return {};
}

// Each failure returns at once with its reason in why; whatever was already loaded stays in host
// and is released by the next open() or the destructor.
bool SetBfreePeer::open (const Settings& settings, std::string& why)
{
    const auto binary = pluginBinary();

    if (binary.empty())
    {
        why = "the setbfree package is not installed (no b_synth LV2 plug-in found)";
        return false;
    }

    host = std::make_unique<Host>();
    auto& h = *host;
    // RTLD_NOW makes a missing symbol fail here instead of during rendering, and RTLD_LOCAL keeps
    // the plug-in's symbols from resolving those of libraries loaded later.
    h.library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (h.library == nullptr)
    {
        why = std::string ("the plug-in could not be loaded: ") + dlerror();
        return false;
    }

    const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (h.library, "lv2_descriptor"));

    // A library may hold several plug-ins; LV2 numbers them from 0 and ends the list with null. A
    // missing entry point skips the loop and ends in the error below.
    for (std::uint32_t i = 0; entry != nullptr && h.descriptor == nullptr; ++i)
    {
        const auto* d = entry (i);

        if (d == nullptr)
            break;

        if (d->URI != nullptr && endsWith (d->URI, std::string ("/") + organBundle))
            h.descriptor = d;
    }

    if (h.descriptor == nullptr)
    {
        why = "the plug-in offers no organ";
        return false;
    }

    // Keeps the trailing slash, as LV2 asks of a bundle path: "/usr/lib/lv2/b_synth/b_synth.so"
    // gives "/usr/lib/lv2/b_synth/".
    const auto bundle = binary.substr (0, binary.rfind ('/') + 1);
    h.instance = h.descriptor->instantiate (h.descriptor, sampleRate, bundle.c_str(), h.features);

    if (h.instance == nullptr)
    {
        why = "the plug-in refused to start";
        return false;
    }

    // Fetched before the state is restored, so that work requested by the restore can be carried
    // out.
    if (h.descriptor->extension_data != nullptr)
        h.worker = static_cast<const LV2_Worker_Interface*> (h.descriptor->extension_data (LV2_WORKER__interface));

    // Ports are connected by fixed index: MIDI in, notifications out, left, right.
    h.descriptor->connect_port (h.instance, 0, h.input.data());
    h.descriptor->connect_port (h.instance, 1, h.notify.data());
    h.descriptor->connect_port (h.instance, 2, h.outLeft);
    h.descriptor->connect_port (h.instance, 3, h.outRight);
    h.clearPorts();

    if (settings.rotaryBypassed)
    {
        const auto* stateInterface = h.descriptor->extension_data != nullptr
            ? static_cast<const LV2_State_Interface*> (h.descriptor->extension_data (LV2_STATE__interface)) : nullptr;

        if (stateInterface == nullptr || stateInterface->restore == nullptr)
        {
            why = "the plug-in keeps no state, so its rotary cannot be bypassed";
            return false;
        }

        h.state = "C whirl.bypass=1\n";

        if (stateInterface->restore (h.instance, Host::retrieveState, &h, 0, nullptr) != LV2_STATE_SUCCESS)
        {
            why = "the plug-in refused its state";
            return false;
        }
    }

    if (h.descriptor->activate != nullptr) // optional in LV2, as deactivate is
        h.descriptor->activate (h.instance);

    // Set even when the plug-in has no activate; the destructor tests deactivate separately.
    h.active = true;
    h.run(); // a restored state is built by the worker and taken over here

    // Upper manual: every drawbar fully out (controller 0 is drawbar position 8), percussion (normal, fast, third)
    // and overdrive as asked (each switch is on from 64 up), chorus-vibrato 3 on the upper manual, full swell, no
    // reverb, the rotary at the asked speed.
    for (int cc = 70; cc <= 78; ++cc)
        h.addMidi (0xB0, static_cast<std::uint8_t> (cc), 0);

    const std::uint8_t percussion = settings.percussion ? 127 : 0, overdrive = settings.overdrive ? 127 : 0;
    const std::uint8_t controls[][2] = { { 80, percussion }, { 82, 0 }, { 83, 0 }, { 65, overdrive }, { 92, 127 },
                                         { 95, 80 }, { 31, 127 }, { 7, 127 }, { 11, 127 }, { 91, 0 } };

    for (const auto& c : controls)
        h.addMidi (0xB0, c[0], c[1]);

    // The rotary controller is a three-way switch: its middle stops both rotors, its low end is slow and its high
    // end fast (the plug-in's saved state shows the rotor speeds each value selects).
    const std::uint8_t speed = settings.rotarySpeed <= 0 ? 64 : (settings.rotarySpeed == 1 ? 0 : 127);
    h.addMidi (0xB0, 1, speed);
    // Gives the controllers a block of their own, so the settings are in place before the first
    // key goes down.
    h.run();

    // The mask keeps the key a valid 7-bit data byte.
    for (const auto key : settings.keys)
        h.addMidi (0x90, static_cast<std::uint8_t> (key & 0x7F), 100);

    // Rounds down to whole blocks: 0.5 s is 187.5 blocks, so 187 are run. The first of them
    // carries the note-ons; with a warm-up below one block they wait for the first render().
    const auto warmUp = static_cast<int> (settings.warmUpSeconds * sampleRate / blockSize);

    for (int b = 0; b < warmUp; ++b)
        h.run();

    return true;
}

// Needs a successful open(), since it uses the instance without checking.
std::string SetBfreePeer::savedState()
{
    auto& h = *host;
    const auto* stateInterface = h.descriptor->extension_data != nullptr
        ? static_cast<const LV2_State_Interface*> (h.descriptor->extension_data (LV2_STATE__interface)) : nullptr;

    if (stateInterface == nullptr || stateInterface->save == nullptr)
        return {};

    struct Saved
    {
        Host* host;
        std::string text;
    } saved { &h, {} };

    // Has no captures, so it converts to the plain function pointer LV2 expects; the target
    // travels through the handle instead.
    const auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                           std::uint32_t type, std::uint32_t) -> LV2_State_Status
    {
        auto& s = *static_cast<Saved*> (handle);

        // strnlen stops at the terminator if there is one and otherwise at the given size.
        if (type == s.host->stringType && key > 0 && key <= s.host->uris.size() && endsWith (s.host->uris[key - 1], "#state"))
            s.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));

        // Other keys are accepted but dropped, so the plug-in goes on saving.
        return LV2_STATE_SUCCESS;
    };

    if (stateInterface->save (h.instance, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS)
        return {};

    return saved.text;
}

// Rendering and both output pointers need a host, so open() comes first. Each render() overwrites
// the samples behind left() and right().
void SetBfreePeer::render() noexcept { host->run(); }
const float* SetBfreePeer::left() const noexcept { return host->outLeft; }
const float* SetBfreePeer::right() const noexcept { return host->outRight; }

#else

// Empty, but still needed as a complete type for the destructor.
struct SetBfreePeer::Host
{
};

SetBfreePeer::SetBfreePeer() = default;
SetBfreePeer::~SetBfreePeer() = default;

std::string SetBfreePeer::pluginBinary() { return {}; }

// Always fails, which tells callers to go without the peer; the null outputs below must not be
// read.
bool SetBfreePeer::open (const Settings&, std::string& why)
{
    why = "built without the LV2 headers (package lv2-dev)";
    return false;
}

std::string SetBfreePeer::savedState() { return {}; }

void SetBfreePeer::render() noexcept {}
const float* SetBfreePeer::left() const noexcept { return nullptr; }
const float* SetBfreePeer::right() const noexcept { return nullptr; }

#endif

} // namespace belvarion::bench
