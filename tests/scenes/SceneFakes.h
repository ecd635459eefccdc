#pragma once

// Fakes of what the live scenes act on: a layer engine whose state is its parameter values plus a content word,
// that can stay busy after a restore and refuse or throw on capture; a pad; a master; and a host whose clock and
// timers the test steps by hand, recording every panel call and notice.

#include "scenes/LiveScenes.h"

#include <map>
#include <utility>
#include <vector>

namespace belvarion::test::scenes
{

using namespace belvarion::scenes;

class FakeSceneEngine : public SceneEngine
{
public:
    struct Param
    {
        float lo, hi, value;
    };

    FakeSceneEngine()
    {
        for (int l = 0; l < 14; ++l)
        {
            const auto n = juce::String (l);
            params["vol" + n] = { 0.0f, 1.5f, 1.0f };
            params["transp" + n] = { -24.0f, 24.0f, 0.0f };
            params["oct" + n] = { -4.0f, 4.0f, 0.0f };
            params["mute" + n] = { 0.0f, 1.0f, 0.0f };
            params["solo" + n] = { 0.0f, 1.0f, 0.0f };
            params["on" + n] = { 0.0f, 1.0f, 1.0f };
            params["rvb" + n] = { 0.0f, 1.0f, 0.0f };
        }

        params["gain"] = { 0.0f, 2.0f, 1.0f };
        params["gtransp"] = { -12.0f, 12.0f, 0.0f };
        params["rvbreturn"] = { 0.0f, 1.0f, 0.72f };

        for (const auto& [id, place] : pagePlaces)
            params[id] = { 0.0f, 1.0f, 0.0f };
    }

    /** The page's other settings the fake reads (readPageSettings), with their places. */
    const std::vector<std::pair<juce::String, juce::String>> pagePlaces {
        { "eqLow0", "canal 1" }, { "eqLow2", "canal 3" }, { "gsus", "sustain" }, { "rvbpreset", "reverb" }
    };
    /** Each channel's key zone as the page holds it. */
    std::array<juce::String, 14> zones {};
    /** The page settings (indices of `pagePlaces`) the engine wrote itself since takeOwnWrites. */
    juce::Array<int> ownWrites;

    /** The engine writes `id`'s value itself, as a load's tone does. */
    void setOwn (const juce::String& id, float v)
    {
        setValue (id, v);

        if (const int i = settingIndex (id); i >= 0)
            ownWrites.addIfNotAlreadyThere (i);
    }

    /** The page's settings by their places in `pagePlaces`, each channel's volume and reverb send after them. */
    int settingIndex (const juce::String& id) override
    {
        for (int i = 0; i < (int) pagePlaces.size(); ++i)
            if (pagePlaces[(size_t) i].first == id)
                return i;

        for (int l = 0; l < 14; ++l)
            if (id == "vol" + juce::String (l) || id == "rvb" + juce::String (l))
                return 100 + 2 * l + (id.startsWith ("rvb") ? 1 : 0);

        return -1;
    }

    /** The settings inside the hosted plug-ins, by place (an insert of channel 2, channel 5's plug-in
        instrument), saved in the state; a restore brings them back in plug-ins of its own, as a recall loads them.
        A plug-in numbered 0 is none loaded; `pluginChanges` counts the plug-ins' reports of themselves. */
    std::array<juce::String, 2> pluginStates { "mix 0.5", "cutoff 80" };
    std::array<int, 2> pluginPlaying { 1, 2 };
    uint32_t pluginChanges = 0;
    int nextPlugin = 3;
    /** A restore leaves the insert waiting for its plug-in, which arrives later (arrivePlugin). */
    bool insertWaitsOnRestore = false;

    /** A plug-in changes its own settings (0: the insert, 1: the instrument) and reports it. */
    void changePlugin (int place, const juce::String& settings)
    {
        pluginStates[(size_t) place] = settings;
        ++pluginChanges;
    }

    // Behaviour switches.
    int busyPollsAfterRestore = 0;   // polls of isBusyLoading answering true after each restore
    bool alwaysBusy = false;
    bool restorePendingForever = false; // content that can never arrive: pending, but no load on its way
    bool loadInFlight = false;
    bool refuseCapture = false;
    bool throwOnRestore = false;

    // What happened.
    juce::String content { "piano" };
    int panics = 0, restores = 0, empties = 0, notesOff = 0, busyPolls = 0;
    uint32_t contentMask = 0;
    bool solo = false;
    std::array<juce::String, 14> names {};
    VedizurProcessor::KeyboardResponse response;
    std::vector<std::pair<juce::String, float>> sets;

    bool isBusyLoading() override
    {
        ++busyPolls;

        if (alwaysBusy)
            return true;

        if (busyLeft > 0)
        {
            --busyLeft;
            return true;
        }

        return false;
    }

    bool restoreLoadInFlight() override { return loadInFlight; }

    Capture captureState (juce::MemoryBlock& out) override
    {
        juce::XmlElement e ("FAKE");
        e.setAttribute ("content", content);
        e.setAttribute ("curve", response.activeCurve);

        for (auto& [id, p] : params)
            e.setAttribute (id, p.value);

        for (int l = 0; l < 14; ++l)
            e.setAttribute ("zone" + juce::String (l), zones[(size_t) l]);

        for (size_t p = 0; p < pluginStates.size(); ++p)
            e.setAttribute ("plugin" + juce::String ((int) p), pluginStates[p]);

        const auto text = e.toString();
        out.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return refuseCapture ? Capture::incomplete : Capture::ok;
    }

    /** The fake's reader takes its own states only. */
    bool canRestoreState (const juce::MemoryBlock& block) override { return block.toString().contains ("<FAKE "); }

    void restoreState (const juce::MemoryBlock& block) override
    {
        ++restores;

        if (throwOnRestore)
            throw std::runtime_error ("bad page");

        if (auto e = juce::parseXML (block.toString()))
        {
            content = e->getStringAttribute ("content");
            response.activeCurve = e->getIntAttribute ("curve"); // a page carries its own curve

            for (auto& [id, p] : params)
                p.value = (float) e->getDoubleAttribute (id, p.value);

            for (int l = 0; l < 14; ++l)
                zones[(size_t) l] = e->getStringAttribute ("zone" + juce::String (l));

            for (size_t p = 0; p < pluginStates.size(); ++p)
            {
                pluginStates[p] = e->getStringAttribute ("plugin" + juce::String ((int) p));
                pluginPlaying[p] = p == 0 && insertWaitsOnRestore ? 0 : nextPlugin++;
            }
        }

        busyLeft = busyPollsAfterRestore;
    }

    void stopForSceneChange() override { ++panics; }
    VedizurProcessor::KeyboardResponse keyboardResponse() override { return response; }
    void restoreKeyboardResponse (const VedizurProcessor::KeyboardResponse& r) override { response = r; }

    bool hasParameter (const juce::String& id) override { return params.count (id) > 0; }

    float normalised (const juce::String& id) override
    {
        const auto& p = params.at (id);
        return (p.value - p.lo) / (p.hi - p.lo);
    }

    float value (const juce::String& id) override { return params.count (id) ? params.at (id).value : 0.0f; }

    void setNormalised (const juce::String& id, float v) override
    {
        if (auto it = params.find (id); it != params.end())
        {
            it->second.value = it->second.lo + juce::jlimit (0.0f, 1.0f, v) * (it->second.hi - it->second.lo);
            sets.push_back ({ id, it->second.value });
        }
    }

    void setValue (const juce::String& id, float v) override
    {
        if (auto it = params.find (id); it != params.end())
        {
            it->second.value = juce::jlimit (it->second.lo, it->second.hi, v);
            sets.push_back ({ id, it->second.value });
        }
    }

    uint32_t layersWithContent() override { return contentMask; }
    bool anyLoadedSolo() override { return solo; }
    juce::String layerName (int layer) override { return names[(size_t) layer]; }
    void emptyAllContent() override { ++empties; content = {}; contentMask = 0; }
    void injectAllNotesOff() override { ++notesOff; }

    void readPageSettings (PageSettings& out) override
    {
        out.values.clear();

        for (const auto& [id, place] : pagePlaces)
            out.values.push_back (params.at (id).value);

        out.texts.clearQuick();

        for (const auto& zone : zones)
            out.texts.add (zone);
    }

    juce::String pageSettingPlace (bool text, int index) override
    {
        return text ? "canal " + juce::String (index + 1) : pagePlaces[(size_t) index].second;
    }

    juce::Array<int> takeOwnWrites() override { return std::exchange (ownWrites, {}); }

    void readHostedPluginStates (const juce::MemoryBlock& block, HostedPluginStates& out) override
    {
        out = {};

        if (auto e = juce::parseXML (block.toString()))
            for (size_t p = 0; p < pluginStates.size(); ++p)
            {
                out.states.add (e->getStringAttribute ("plugin" + juce::String ((int) p)));
                out.playing.push_back (reinterpret_cast<const void*> ((intptr_t) pluginPlaying[p]));   // never followed
            }
    }

    juce::String hostedPluginPlace (int index) override { return index == 0 ? "canal 2" : "canal 5"; }
    uint32_t hostedPluginChanges() override { return pluginChanges; }

    std::map<juce::String, Param> params;
    int busyLeft = 0;
};

class FakeScenePad : public ScenePad
{
public:
    int playing = -1, resume = -1, transpose = 0;
    float vol = 0.9f, cut = 1.0f;

    int key() override { return playing; }
    void setKey (int k, bool alsoResume) override
    {
        playing = k < 0 ? -1 : juce::jmin (k, 11);

        if (playing >= 0 && alsoResume)
            resume = playing;
    }
    float volume() override { return vol; }
    void setVolume (float v) override { vol = v; }
    float cutoff() override { return cut; }
    void setCutoff (float c) override { cut = c; }
    void setTranspose (int s) override { transpose = s; }
};

class FakeSceneMaster : public SceneMaster
{
public:
    float level = 0.0f;
    bool eq = false, punchOn = true;

    float db() override { return level; }
    bool autoEq() override { return eq; }
    bool punch() override { return punchOn; }
    void setDb (float d) override { if (std::isfinite (d)) level = juce::jlimit (-60.0f, 10.0f, d); }
    void setAutoEq (bool on) override { eq = on; }
    void setPunch (bool on) override { punchOn = on; }
};

class FakeSceneHost : public SceneHost
{
public:
    FakeSceneEngine engine;
    FakeScenePad pad;
    FakeSceneMaster master;
    bool hasEngine = true;

    double clock = 1000.0;
    struct Task
    {
        double due;
        int order;
        std::function<void()> fn;
    };
    std::vector<Task> tasks;
    int order = 0;

    int panelRefreshes = 0, pickupClears = 0, setupSaveAdvances = 0, setupSaveRequests = 0;
    int lastRefreshActive = -2, selectedActive = -2, preparedEmpty = -1;
    juce::StringArray notices, toasts;
    std::vector<int> emptyToasts;
    std::function<void()> pendingConfirm;
    juce::String confirmTitle, confirmMessage;

    SceneEngine* sceneEngine() override { return hasEngine ? &engine : nullptr; }
    ScenePad* scenePad() override { return &pad; }
    SceneMaster* sceneMaster() override { return &master; }

    void agendar (int ms, std::function<void()> fn) override { tasks.push_back ({ clock + ms, order++, std::move (fn) }); }
    double agoraMs() override { return clock; }

    void limparPickups() override { ++pickupClears; }
    void atualizarPainelDoPad() override {}
    void avancarPedidoDeGravacaoDoSetup() override { ++setupSaveAdvances; }
    void agendarGravacaoDoSetup() override { ++setupSaveRequests; }
    void mostrarMasterNoFader (float) override {}
    void repintarCabecalho() override {}
    void painelAtualizar (const BelvarionLive::Banco&, int ativa) override { ++panelRefreshes; lastRefreshActive = ativa; }
    void painelSelecionarCenaAtiva (int index) override { selectedActive = index; }
    void painelPrepararVazia (int index) override { preparedEmpty = index; }
    void painelSemAlvo() override { selectedActive = -1; }
    void painelAvisar (const juce::String& text) override { notices.add (text); }
    void avisoCurtoDeCenaVazia (int index) override { emptyToasts.push_back (index); }
    void avisoCurto (const juce::String& text) override { toasts.add (text); }
    void confirmar (const juce::String& title, const juce::String& message, const juce::String&, const juce::String&,
                    std::function<void()> onConfirm) override
    {
        confirmTitle = title;
        confirmMessage = message;
        pendingConfirm = std::move (onConfirm);
    }

    /** Runs every task due within `ms` from now, in time order, moving the clock with them. */
    void advance (double ms)
    {
        const double end = clock + ms;

        for (;;)
        {
            auto next = tasks.end();

            for (auto it = tasks.begin(); it != tasks.end(); ++it)
                if (it->due <= end && (next == tasks.end() || it->due < next->due
                                       || (it->due == next->due && it->order < next->order)))
                    next = it;

            if (next == tasks.end())
                break;

            clock = std::max (clock, next->due);
            auto fn = std::move (next->fn);
            tasks.erase (next);
            fn();
        }

        clock = end;
    }

    /** Runs what is due now. */
    void settle() { advance (0.0); }
};

} // namespace belvarion::test::scenes
