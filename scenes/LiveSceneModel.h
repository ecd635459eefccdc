#pragma once

// The ten live scenes, the service setlist and the result codes every scene operation returns, with their XML
// form in "live-scenes.xml". Plain values; message thread only (the records are never touched from the audio or
// MIDI threads).
//
// The reader never trusts the file: every text is cut to its length, every number is clamped to its range, and a
// number that is not finite ("nan", "inf") counts as missing, so that a damaged value can never slip past a clamp
// and reach a glide or a parameter.

#include <juce_core/juce_core.h>

#include <array>

namespace BelvarionLive
{

constexpr int numCenas = 10;
constexpr int numCamadas = 14;
constexpr int maxSetlist = 64;

/** One layer row of a scene: the mixer values of one of the layer engine's 14 layers. */
struct Camada
{
    bool on = true;
    bool mute = false;
    bool solo = false;
    float vol = 2.0f / 3.0f;
    int transp = 0;
    int oct = 0;
    float send = 0.0f;
    juce::String timbre;
};

/** One scene. An empty slot keeps only its details. */
struct Cena
{
    bool filled = false;
    juce::String name;
    juce::String savedAt;
    juce::String song;
    juce::String key { "C" };
    juce::String meter { "4/4" };
    juce::String section { "Cena" };
    double bpm = 120.0;
    double duration = 0.0;
    double transition = 0.35;
    juce::String idDeEstadoDoMotor;
    std::array<Camada, numCamadas> camadas {};

    bool temLive = false;
    float liveGain = 1.0f;
    int liveGtransp = 0;
    float liveRvbReturn = 0.72f;

    bool temMaster = false;
    float masterDb = 0.0f;
    bool temAutoEq = false;
    bool masterAutoEq = false;
    bool temPunch = false;
    bool masterPunch = true;

    int padKey = -1;
    float padGain = 0.9f;
    float padCutoff = 1.0f;
};

using Banco = std::array<Cena, numCenas>;

struct Setlist
{
    juce::String name { "Dezav atual" };
    std::array<int, maxSetlist> entradas {};
    int size = 0;
    int pos = -1;
};

enum class Resultado : int
{
    Ok = 0,
    Vazia = 1,
    Carregando = 2,
    NaoGravou = 3,
    MotorIndisponivel = 4,
    PaginaAusente = 5
};

/** The on-screen notice of a result for scene `index` (numbered index + 1); empty for Ok and unknown values. */
juce::String avisoDoResultado (Resultado resultado, int index);

/** Why a change was not kept because the scenes file could not be written: it is protected (`protegido`: written
    by a newer version, or damaged), or the disk did not take the new file (full, or no access). */
juce::String motivoDoArquivoNaoGravado (bool protegido);

/** 64 hexadecimal digits (either case). */
bool idDeEstadoDoMotorValido (const juce::String& text);

void escreverCena (juce::XmlElement& parent, const Cena& cena, int index);
/** Reads one SCENE element over what the record holds (missing attributes keep the current value). */
void lerCena (const juce::XmlElement& element, Cena& cena, bool migrarOitavaDoPad);
void escreverSetlist (juce::XmlElement& parent, const Setlist& setlist);
void lerSetlist (const juce::XmlElement& root, Setlist& setlist);

/** The details a panel may edit, taken within their limits (empty key, meter and section get their defaults). */
void aplicarDetalhes (Cena& target, const Cena& details);

/** Field-by-field equality of scenes (every detail, page id, layer row and block) and of setlists (name, size,
    position and the used entries; entries past the size do not count). */
bool mesmaCena (const Cena& a, const Cena& b);
bool mesmoBanco (const Banco& a, const Banco& b);
bool mesmaSetlist (const Setlist& a, const Setlist& b);

/** The text without control characters (U+0000 to U+001F and U+007F to U+009F: no line break, tab or escape
    reaches a one-line name), trimmed and cut to `maxChars` characters. */
juce::String textoNosLimites (const juce::String& text, int maxChars);

/** A scene from outside (a session another player passed on) held to the limits its texts keep here: control
    characters removed, then trimmed and cut to 42 characters for the name, 56 for the song, 8 for the key and the
    meter, 28 for the section, 40 for the recording time and 128 for each layer's content name. */
void manterNosLimites (Cena& cena);

/** A setlist as a panel may hand it in, made safe to store: the name without control characters, trimmed and cut
    to 64 characters ("Dezav atual" when empty), the size within 0..64, every used entry within 0..9 (others become 0), unused entries 0,
    and the position kept only when it is -1 or a used position. */
Setlist setlistValida (const Setlist& setlist);

/** First setlist position holding the scene, or -1. */
int primeiraPosicaoNoSetlist (const Setlist& setlist, int scene);

/** The position a recall or a capture of `scene` leaves the setlist at: the current one when it already holds the
    scene (a setlist that comes back to a scene stays where the service is), else the first one holding it; -1 when
    the setlist does not hold it (the position then stays as it is). */
int posicaoDaCenaNoSetlist (const Setlist& setlist, int scene);

/** Takes every position holding the scene out of the setlist, last to first, keeping `pos` on the entry it
    pointed at (or the new last one; -1 once empty). */
void removerDoSetlist (Setlist& setlist, int scene);

/** The tempo of two taps `intervalMs` apart (200 to 2000 ms), within 30..300; 0 when the interval is out of range. */
double bpmDoToque (juce::uint32 intervalMs);

/** Local time as ISO 8601 with milliseconds and the time-zone offset. */
juce::String carimboDeHora (juce::Time time);

/** A number attribute that is present, parses and is finite; false leaves `value` alone. */
bool lerNumero (const juce::XmlElement& element, const juce::String& name, double& value);

} // namespace BelvarionLive
