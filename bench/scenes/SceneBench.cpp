// Scene pages and glides: writing a page (hash and durable write), loading it back (read and digest check) for
// states of 1, 16 and 256 MiB, one glide frame over the fourteen layers, the globals, the pad and the master, and
// what marking the sound on air costs a recall: the layer engine's state taken and fingerprinted, with organs
// playing in one to four layers.

#include "scenes/LiveScenes.h"
#include "scenes/SceneTargetAdapters.h"

#include <benchmark/benchmark.h>

using namespace belvarion::scenes;

namespace
{
    /** A scratch folder for the run, removed with everything in it when the program ends. */
    struct SceneBenchFolder
    {
        // The member initialiser below runs before this body, so the path is already set when the
        // directory is made.
        SceneBenchFolder() { folder.createDirectory(); }
        ~SceneBenchFolder() { folder.deleteRecursively(); }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("belvarion-scene-bench-" + juce::String (juce::Time::currentTimeMillis()));
    };

    // The scratch folder is built on the first call and shared by the benchmarks after that. It is
    // a static, so its removal comes after main has returned, when no page in it is in use any
    // more.
    juce::File benchFolder()
    {
        static const SceneBenchFolder scratch;
        return scratch.folder;
    }

    // Writes one random byte in every 4096, so a 1 MiB block takes 256 writes instead of a
    // million. The seed decides those bytes and nothing else in the block.
    juce::MemoryBlock stateOf (size_t bytes, int seed)
    {
        juce::MemoryBlock block (bytes);
        juce::Random random (seed);
        auto* data = static_cast<uint8_t*> (block.getData());

        for (size_t i = 0; i < bytes; i += 4096)
            data[i] = (uint8_t) random.nextInt (256);

        return block;
    }
}

static void BM_PageCapture (benchmark::State& state)
{
    const PaginasDeCena pages (benchFolder().getChildFile ("capture"));
    // Goes up with each iteration, so that consecutive pages differ in content.
    int seed = 1;

    for (auto _ : state)
    {
        state.PauseTiming();
        // The argument counts MiB: 16 << 20 is 16,777,216 bytes. Building the block stays outside
        // the timing.
        const auto block = stateOf ((size_t) state.range (0) << 20, seed++);
        state.ResumeTiming();
        juce::String id;
        benchmark::DoNotOptimize (pages.gravar (block, id));
        // Deleting the page, untimed, keeps disk use from growing by up to 256 MiB with each
        // iteration.
        state.PauseTiming();
        pages.arquivo (id).deleteFile();
        state.ResumeTiming();
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (state.range (0) << 20));
}

static void BM_PageRecall (benchmark::State& state)
{
    // The page is written once, before the loop, so that only loading is timed.
    const PaginasDeCena pages (benchFolder().getChildFile ("recall"));
    juce::String id;
    pages.gravar (stateOf ((size_t) state.range (0) << 20, 7), id);

    for (auto _ : state)
    {
        // A new block for each iteration, so the time includes allocating and freeing the memory
        // the page is loaded into.
        juce::MemoryBlock loaded;
        benchmark::DoNotOptimize (pages.carregar (id, loaded));
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (state.range (0) << 20));
}

BENCHMARK (BM_PageCapture)->Arg (1)->Arg (16)->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PageRecall)->Arg (1)->Arg (16)->Arg (256)->Unit (benchmark::kMillisecond);

namespace
{
    /** An engine of plain numbers, so the frame itself is what is measured. */
    class NumbersEngine : public SceneEngine
    {
    public:
        bool isBusyLoading() override { return false; }
        bool restoreLoadInFlight() override { return false; }
        // Reports success and leaves the block untouched.
        Capture captureState (juce::MemoryBlock&) override { return Capture::ok; }
        bool canRestoreState (const juce::MemoryBlock&) override { return true; }
        void restoreState (const juce::MemoryBlock&) override {}
        void stopForSceneChange() override {}
        VedizurProcessor::KeyboardResponse keyboardResponse() override { return {}; }
        void restoreKeyboardResponse (const VedizurProcessor::KeyboardResponse&) override {}
        bool hasParameter (const juce::String&) override { return true; }
        // Reads give 0.5 whatever was written before, so one frame's writes never change what the
        // next frame reads.
        float normalised (const juce::String&) override { return 0.5f; }
        float value (const juce::String&) override { return 0.5f; }
        void setNormalised (const juce::String&, float v) override { sink += v; }
        void setValue (const juce::String&, float v) override { sink += v; }
        uint32_t layersWithContent() override { return 0; }
        bool anyLoadedSolo() override { return false; }
        juce::String layerName (int) override { return {}; }
        void emptyAllContent() override {}
        void injectAllNotesOff() override {}
        // The sum of the values written. It gives the setters a visible effect, and the benchmark
        // reads it at the end so that their work counts as used.
        float sink = 0.0f;
    };

    // Offers the number engine as its one target; the pad and the master are null, so a frame has
    // neither of them to write to. The panel and notice calls do nothing, which keeps interface
    // work out of the figures.
    class NumbersHost : public SceneHost
    {
    public:
        NumbersEngine engine;
        SceneEngine* sceneEngine() override { return &engine; }
        ScenePad* scenePad() override { return nullptr; }
        SceneMaster* sceneMaster() override { return nullptr; }
        // The callback is dropped, so work scheduled through this host never runs. The clock below
        // also stands still at zero.
        void agendar (int, std::function<void()>) override {}
        double agoraMs() override { return 0.0; }
        void limparPickups() override {}
        void atualizarPainelDoPad() override {}
        void avancarPedidoDeGravacaoDoSetup() override {}
        void mostrarMasterNoFader (float) override {}
        void repintarCabecalho() override {}
        void painelAtualizar (const BelvarionLive::Banco&, int) override {}
        void painelSelecionarCenaAtiva (int) override {}
        void painelPrepararVazia (int) override {}
        void painelSemAlvo() override {}
        void painelAvisar (const juce::String&) override {}
        void avisoCurtoDeCenaVazia (int) override {}
        void avisoCurto (const juce::String&) override {}
        // The callback is dropped here too: an action that waits for a confirmation does not go
        // ahead.
        void confirmar (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                        std::function<void()>) override {}
    };
}

static void BM_GlideFrame (benchmark::State& state)
{
    // Declared before the scenes object that is built on it, so it is destroyed after it.
    NumbersHost host;
    LiveScenes scenes (host, benchFolder().getChildFile ("live-scenes.xml"), benchFolder().getChildFile ("pages"));
    BelvarionLive::Cena target;
    target.temLive = target.temMaster = true;
    LiveScenes::EstadoContinuoAntesDaCena start;
    double progress = 0.0;

    for (auto _ : state)
    {
        scenes.aplicarFrameDaTransicao (start, target, progress);
        // Progress climbs by 0.03 from 0 to about 1.02, the first value not below 1, and then
        // starts again: a cycle of 35 frames, so the start, the middle and the end of a glide all
        // enter the average.
        progress = progress >= 1.0 ? 0.0 : progress + 0.03;
    }

    benchmark::DoNotOptimize (host.engine.sink);
}

BENCHMARK (BM_GlideFrame)->Unit (benchmark::kMicrosecond);

// Times the capture of a real engine's state together with its mark. Preparing the engine and
// loading the organs happen before the loop and are not timed.
static void BM_OnAirMark (benchmark::State& state)
{
    VedizurProcessor engine;
    engine.prepareToPlay (48000.0, 256);

    // With an argument of 4, layers 0 to 3 get families 0 to 3, one each; with 1, only layer 0 is
    // loaded.
    for (int layer = 0; layer < (int) state.range (0); ++layer)
        engine.loadSolmeaOrganIntoLayer (layer, (solmeaorgan::SolmeaOrganFamily) (layer % 4), nullptr, true);

    // The state comes from the real engine through this adapter, while the scenes object below
    // sits on the number host. The two meet only in the block handed to the marking call.
    VedizurSceneEngine seam (engine);
    NumbersHost host;
    LiveScenes scenes (host, benchFolder().getChildFile ("live-scenes.xml"), benchFolder().getChildFile ("pages"));
    scenes.aplicacaoDoSetup = "0123456789abcdef0123456789abcdef";
    size_t bytes = 0;

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        seam.captureState (block);
        benchmark::DoNotOptimize (scenes.marcaParaOSetup (block));
        // The block ends with its iteration, so its size is kept here for the counter after the
        // loop.
        bytes = block.getSize();
    }

    state.counters["state_bytes"] = (double) bytes;
}

BENCHMARK (BM_OnAirMark)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Lives until main returns, so it spans every benchmark run and ends before statics such as
    // the scratch folder are destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    // Initialize has taken out the options it knows; a leftover one ends the program before
    // anything is measured.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
