/*
 * Turns a key strike into sounding voices. noteOn works out levels, losses and detuning from the
 * velocity and the parameters, playStrike picks the strokes, and spawnSingleVoice fills a voice
 * slot after reserveDspVoices has made room in the budget shared with the peers. A stolen voice
 * leaves its last output behind as a short tail. prepare and setBank have to come before noteOn,
 * which does nothing until a bank is playable. The offsets of the current strike travel in two
 * members that spawnSingleVoice copies into each new voice.
 */
#include "nord/engines/NordPianoEngine.h"

#include "nord/engines/NordPianoBankView.h"
#include "nord/engines/NordPianoTables.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

//==============================================================================
int computeNordTouchAtten (int velocity, int touch) noexcept
{
    const auto& t = NordPianoTables::get();
    return t.touchAtten[(size_t) std::clamp (touch, 0, 2)][(size_t) std::clamp (velocity, 1, 127)];
}

int computeNordDynamicLevel (int atten, int dynComp) noexcept
{
    // The pair holds a slope reduction in 128ths and an offset. With pair[0] at 64 and pair[1] at
    // 10, an attenuation of 100 gives 100 * 64 / 128 + 10 = 60. At the full slope the largest
    // product is 255 * 128 = 32640, which still fits 16 bits.
    const auto* pair = NordPianoTables::dynCompPair[std::clamp (dynComp, 0, 3)];
    const auto scaled = (int16_t) (std::clamp (atten, 0, 255) * (128 - pair[0]));
    return std::clamp (pair[1] + scaled / 128, 0, 249);
}

float computeNordDynamicGain (int atten, int dynComp, int voices) noexcept
{
    const auto level = computeNordDynamicLevel (atten, dynComp);
    const auto share = voices < 2 ? 1.0 : 1.0 / std::sqrt ((double) voices);
    // Each 30 levels halve the gain. Level 30 over four voices gives 0.5 * 0.5 = 0.25; the square
    // root keeps the summed power of unrelated voices constant.
    return (float) (std::pow (2.0, -2.0 * level / 60.0) * share);
}

int nordPianoTimbrePreset (const NpnoBank& bank, const NordPianoParams& params) noexcept
{
    const auto type = pianobank::bankType (bank);

    // Type 0 leaves the instrument open, so the category from the parameters decides here and
    // below.
    if (type == 4 || (type == 0 && params.category == 3))
        return NordPianoTables::clavPreset[params.voicingCode & 7];

    if (type == 2 || type == 3 || (type == 0 && params.category == 2))
    {
        auto v = params.voicing;
        const auto generation = NordPianoEngine::bankGeneration (bank);

        // Generations 1 to 5 keep only the low two bits, so voicing 5 counts as 1 and gives preset
        // 19, while voicing 4 becomes 0 and gives no preset.
        if (generation >= 1 && generation <= 5)
            v &= 3;

        return v > 0 ? v + 18 : 0;
    }

    switch (params.voicing & 3)
    {
        case 1:
            if (type == 5 || type == 6)
                return 25;
            if (type != 0)
                return 16;
            // A bank of type 0 is asked directly, since its type does not tell which of the two
            // presets fits.
            return bank.isAcousticGrandOrUpright() ? 25 : 16;
        case 2: return 17;
        case 3: return 18;
        default: return 0;
    }
}

int32_t nordPianoReadStroke (const int32_t* taps6, int phase8) noexcept
{
    const auto& tap = NordPianoTables::get().tapQ31[(size_t) (phase8 & 255)];
    int64_t sum = 0;

    for (int t = 0; t < 6; ++t)
        sum += (int64_t) taps6[t] * tap[(size_t) t];

    // The taps are Q31, so six 32-bit products need a 64-bit sum. Adding half a unit before the
    // shift rounds to nearest instead of always down.
    return (int32_t) ((sum + (int64_t (1) << 30)) >> 31);
}

double nordPianoStep (int cents) noexcept
{
    // Whole octaves up, and the rest as a fraction of an octave below them.
    const auto octaves = (int) std::ceil (cents / 1200.0);
    // At 700 cents octaves is 1 and below is 500, so the step is 2^(-500/1200) * 2, about 1.498.
    // Keeping the fraction within one octave gives the same precision at each pitch going up.
    const auto below = 1200 * octaves - cents;   // 0..1199
    const auto fraction = (int64_t) std::llround (std::pow (2.0, -below / 1200.0) * 16777216.0);

    if (octaves <= 0)
    {
        // Steps at or below unity lose their low bits in the shift, and the cap keeps them under
        // 1: 0 cents gives 16777215 / 16777216. Past 40 octaves down the result is set to zero,
        // which also avoids a shift wider than the type.
        const auto shifted = octaves < -40 ? 0 : (fraction >> (-octaves));
        return (double) std::min<int64_t> (shifted, 0xFFFFFF) / 16777216.0;
    }

    return (double) fraction * std::ldexp (1.0, octaves) / 16777216.0;
}

//==============================================================================
void NordPianoRepeat::reset() noexcept
{
    randomState = 0x12345678u;
    walk.fill (0);
}

std::pair<int, int> NordPianoRepeat::vary (int key, int level, int repeatLevel, bool soft, int global, int keyLevelValue) noexcept
{
    randomState = 196314165u * randomState + 907633515u;
    int draw;

    if (randomState == 0)
    {
        // The state moves on to the value that would follow zero anyway, and this one draw is
        // fixed.
        randomState = 907633515u;
        draw = -1;
    }
    else
    {
        // The low byte is scaled to 0..10 and centred, so a draw lies in -5..5; a byte of 128
        // gives 1408 >> 8 = 5 and so 0.
        draw = (int) (((randomState & 255u) * 11u) >> 8) - 5;
    }

    auto& w = walk[(size_t) std::clamp (key, 0, 127)];
    w += draw;

    const auto m = std::clamp (repeatLevel, -96, 0);
    // The louder the earlier strike still rings, the lower e gets. With level 60, repeatLevel -20,
    // no soft pedal and global plus key level at 60, e is -60 + 100 - 0 - 20 = 20, so c is 0 and j
    // is 150 - 40 = 110. From e = 75 upwards j is 0 and the variation is gone.
    const auto e = (soft ? -20 : 0) - level - 5 * m - (60 - global - keyLevelValue) / 2 - 20;
    int c, j;

    if (e < 0)
    {
        c = std::max (e, -50);
        j = 150 - 10 * (-c / 5);
    }
    else
    {
        c = 0;
        j = std::max (0, 150 - 10 * (e / 5));
    }

    // Folds the walk into a triangle from 0 to 8 and back over 16 positions, so neighbouring
    // positions give neighbouring values and the wrap makes no jump: 7, 8 and 9 give 7, 8 and 7.
    const auto t = (w & 8) ? 8 - (w & 7) : (w & 7);
    const auto x = std::min (j, 100) * (t - 2);
    // The stroke choice moves four times as far as the gain. With c = 0, j capped at 100 and t =
    // 5, x is 300 and the offsets are -15 and -3; a negative offset means less attenuation.
    return { c - x / 20, c - x / 80 };
}

//==============================================================================
NordPianoEngine::NordPianoEngine()
{
    NordPianoTables::get();
    voicingEq.prepare (voiceRate);
    // One-pole coefficients at the voice rate: a time constant of 20 ms here and 4 ms for
    // smoothCoeff.
    energyCoeff = (float) (1.0 - std::exp (-1.0 / (0.02 * voiceRate)));
    releaseStep = (float) (21701.171875 / voiceRate);
    smoothCoeff = (float) (1.0 - std::exp (-1.0 / (0.004 * voiceRate)));
}

NordPianoEngine::~NordPianoEngine() = default;

void NordPianoEngine::prepare (double newHostRate, int newBlockSize)
{
    blockSize = std::max (64, newBlockSize);
    // A rate of 8000 or less, or one that is not a number, falls back to 48000.
    hostRate = (newHostRate > 8000.0) ? newHostRate : 48000.0;
    bridge.prepare (hostRate, kNordEngineRate);
    // Four milliseconds plus 64 frames, which is 192 + 64 = 256 at 48000.
    tailFrames = (int) (hostRate * 0.004) + 64;

    // Rounded up so the voice-rate buffers cover a whole host block, with spare frames on top. The
    // doubled buffers hold two frames for each of these.
    const auto perBlock = (int) std::ceil (blockSize * voiceRate / hostRate);
    scratchL.assign ((size_t) perBlock + 8, 0.0f);
    scratchR.assign ((size_t) perBlock + 8, 0.0f);
    doubledL.assign ((size_t) (2 * perBlock + 24), 0.0f);
    doubledR.assign ((size_t) (2 * perBlock + 24), 0.0f);
    chunkL.assign ((size_t) perBlock + 8, 0.0f);
    chunkR.assign ((size_t) perBlock + 8, 0.0f);

    energyCoeff = (float) (1.0 - std::exp (-1.0 / (0.02 * voiceRate)));
    releaseStep = (float) (21701.171875 / voiceRate);
    smoothCoeff = (float) (1.0 - std::exp (-1.0 / (0.004 * voiceRate)));
    voicingEq.prepare (voiceRate);
    applyVoicing();
    // Comes last because it clears the state of the bridge and the equaliser, which have to be
    // prepared first.
    reset();
}

void NordPianoEngine::setBank (std::shared_ptr<const NpnoBank> newBank)
{
    // Voices read the bank's bytes: silence them before the old bank can go.
    reset();
    bank = std::move (newBank);
    // Has to follow the move, because the preset and the equaliser mode are worked out from the
    // bank now in place.
    applyVoicing();
}

void NordPianoEngine::setParams (const NordPianoParams& newParams)
{
    params = newParams;
    // Switching flag9 off zeroes the applied bend but keeps the request, so switching it on again
    // brings the last bend back.
    bendApplied = params.flag9 ? bendRequested : 0.0f;
    applyVoicing();
}

void NordPianoEngine::applyTimbre()
{
    applyVoicing();
}

void NordPianoEngine::setBendSemitones (float semitones)
{
    bendRequested = std::isfinite (semitones) ? semitones : 0.0f;
    bendApplied = params.flag9 ? bendRequested : 0.0f;
}

void NordPianoEngine::applyVoicing()
{
    timbrePreset = bank != nullptr ? nordPianoTimbrePreset (*bank, params) : 0;
    const auto type = bank != nullptr ? pianobank::bankType (*bank) : -1;
    const auto clavinet = type == 4 || (type == 0 && params.category == 3);
    // Only presets 16 to 25 have an entry in the tables indexed by preset minus 16; noteOn makes
    // the same test before it reads them.
    const auto voiced = timbrePreset >= 16 && timbrePreset <= 25;
    const auto mode = voiced ? NordPianoTables::timbreMode[timbrePreset - 16] : 0;
    voicingEq.setMode ((PianoVoicingMode) mode, timbrePreset >= 19 && timbrePreset <= 23, clavinet,
                       params.value18, clavinet ? timbrePreset : 0);
}

// Leaves voiceSerial and sampleClock running, so a partner serial noted before the reset cannot
// match a voice started after it.
void NordPianoEngine::reset()
{
    for (auto& v : voices)
        v = Voice();

    for (auto& t : tails)
        t = DeclickTail();

    tailCursor = 0;
    pedalState = 0;
    sostenuto = softPedal = false;
    bendRequested = bendApplied = bendSmoothed = 0.0f;
    bendInitialised = false;
    levelInitialised = false;
    levelSmoothed = params.gain;
    voicingEq.reset();
    clearOutputPath();
    tailFramesLeft = 0;
}

void NordPianoEngine::clearOutputPath()
{
    bridge.resetState();
    upState.fill (0.0f);
    doubledRead = doubledFill = 0;
}

void NordPianoEngine::setPoolPeers (NordPianoEngine* const* engines, int count)
{
    // The old list goes first, so a null array or a count of zero leaves the engine with a budget
    // of its own. The pointers are not owned, and reserveDspVoices follows them, so the peers must
    // stay alive while they are listed.
    peerCount = 0;
    peers.fill (nullptr);

    if (engines == nullptr || count <= 0)
        return;

    for (int i = 0; i < count && peerCount < kMaxPeers; ++i)
        if (engines[i] != nullptr && engines[i] != this)
            peers[(size_t) peerCount++] = engines[i];
}

int NordPianoEngine::getDspVoicesInUse() const
{
    int total = 0;

    for (const auto& v : voices)
        if (v.active)
            total += v.dspVoices;

    return total;
}

int NordPianoEngine::getActiveVoiceCount() const
{
    int count = 0;

    for (const auto& v : voices)
        count += v.active ? 1 : 0;

    for (const auto& t : tails)
        count += t.active ? 1 : 0;

    return count;
}

bool NordPianoEngine::hasActiveAudio() const
{
    for (const auto& v : voices)
        if (v.active)
            return true;

    for (const auto& t : tails)
        if (t.active)
            return true;

    // The output path counts as audible for some frames after the last voice and tail have ended.
    return tailFramesLeft > 0;
}

bool NordPianoEngine::bankPlayable() const noexcept
{
    return bank != nullptr && bank->loaded && ! bank->zones.empty() && ! bank->strokes.empty();
}

int NordPianoEngine::bankGeneration (const NpnoBank& b) noexcept
{
    const auto v = pianobank::formatVersion (b);
    // Versions from 1000 up are divided by four first, so 560 and 2240 both give generation 5.
    // What then lies outside 100..999 counts as generation 0.
    const auto reduced = v < 1000 ? v : v / 4;
    return (reduced >= 100 && reduced <= 999) ? (reduced / 4) / 25 : 0;
}

int NordPianoEngine::meterDb (const Voice& voice, bool withPedalGain) noexcept
{
    const auto b = voice.stream.blockAttenuation();

    if (b > 105)
        return -96;

    // Brings the voice's level to a 16-bit scale. Without the pedal gain a fixed factor of 4 takes
    // its place, so that reading is about 12 dB above the other for a voice whose pedal gain is 1.
    // stealKey uses both.
    const auto a = std::pow (10.0, -b / 20.0) * voice.gain * voice.envelope * voice.releaseEnv
                 * (withPedalGain ? voice.pedalGain : 4.0f) * 32768.0;
    const auto whole = std::isfinite (a) ? (int) std::clamp (std::floor (a), 0.0, 32767.0) : 0;
    const auto q = (uint32_t) whole * 4u;

    if (q == 0)
        return -96;

    int n = 0;

    while ((q >> n) != 0)
        ++n;

    // n is the bit length of q and worth 6 dB a bit; m is the top six bits, always 32..63, so the
    // table index stays in 0..31. A whole of 1 gives q = 4, n = 3, m = 32 and so 18 - 96 = -78
    // plus the first table entry.
    const auto m = n >= 6 ? (q >> (n - 6)) : (q << (6 - n));
    return 6 * n - 96 + NordPianoTables::meterFine[m - 32];
}

//==============================================================================
void NordPianoEngine::noteOn (int note, float velocity01, float splitGain)
{
    // The comparisons are written negated so that a value that is not a number is turned away too.
    if (! bankPlayable() || ! (splitGain > 0.0001f) || ! (velocity01 > 0.0f))
        return;

    const auto& b = *bank;
    const auto& tables = NordPianoTables::get();
    // The octave shift changes only the sounding key. The voice also keeps the note as played,
    // which is what noteOff looks for.
    const auto key = std::clamp (note + 12 * std::clamp (params.octaveShift, -4, 4), 0, 127);

    int repeatLevel = -1000;

    // Has to run before any voice of this strike starts, or the strike would meter itself. The
    // start value of -1000 stands for no earlier strike of this note.
    for (const auto& v : voices)
        if (v.active && ! v.oneShot && v.note == note)
            repeatLevel = std::max (repeatLevel, meterDb (v, true));

    const auto velocity = (int) std::clamp (std::lround (velocity01 * 127.0f), 1L, 127L);
    const auto atten = computeNordTouchAtten (velocity, params.kbTouch);
    const auto voiced = timbrePreset >= 16 && timbrePreset <= 25;
    // The shift towards softer strokes fades as the touch gets softer: a table value of 20 gives 5
    // at an attenuation of 30 and nothing from 40 on.
    const auto shift = voiced ? std::max (0, NordPianoTables::strokeShift[timbrePreset - 16] - atten / 2) : 0;
    const auto generation = bankGeneration (b);
    const auto compression = (generation >= 1 && generation <= 5) ? 0 : std::clamp (params.dynComp, 0, 3);
    const auto level = computeNordDynamicLevel (atten, compression);
    const auto type = pianobank::bankType (b);

    int strokeOffset = 0, gainOffset = 0;

    if (repeatLevel >= -999 && params.stringResonance && generation >= 4 && (type == 5 || type == 6))
    {
        const auto offsets = repeat.vary (key, level, repeatLevel, softPedal, pianobank::globalLevel (b), pianobank::keyLevel (b, key));
        strokeOffset = offsets.first;
        gainOffset = offsets.second;
    }

    const auto base = std::min (shift + atten, 200);
    const auto strokeLevel = base + (softPedal ? 20 : 0);
    // The repeat offset changes only which attack stroke is chosen; strokeLevel goes on without it
    // as the voice's dynamic level.
    const auto selection = std::max (strokeLevel + strokeOffset, 0);
    strikeDynOffset = level - base;
    // Both offsets are kept for the key-off stroke, whose level is worked out much later. At an
    // attenuation and level of 100 this one is (100 - 85) / 2 = 7.
    strikeRelOffset = (level - atten * 109 / 128) / 2;

    double lossDb = (timbrePreset == 25 ? 3.0 : 0.0) + (softPedal ? 4.0 : 0.0);

    if (voiced)
    {
        const auto p = (size_t) (timbrePreset - 16);
        // Held at zero or above, so the tables can only make a strike quieter, never louder.
        lossDb += std::max (0.0, tables.timbreKeyOffset[p][(size_t) key] / 256.0
                                     + tables.timbreKeySlope[(size_t) key] * (double) tables.timbreVel[p][(size_t) velocity] / 65536.0);
    }

    const auto voicingGain = (float) std::pow (10.0, -lossDb / 20.0);
    // Doubled because playStrike halves the gain each 60 units, while a dynamic level halves it
    // each 30.
    const auto gainLevel = 2 * std::clamp (level + gainOffset, 0, 249);

    const auto unison = std::min (params.unison, 3);
    int detune = 0;

    if (unison > 0)
    {
        const auto shifted = note + 12 * std::clamp (params.octaveShift, -4, 4);
        // The detune is in cents. The widest setting spreads low notes more: 5 below note 33, 4
        // below 51, then 3.
        detune = unison == 1 ? 1 : unison == 2 ? 2 : (shifted < 33 ? 5 : shifted < 51 ? 4 : 3);
    }

    const auto zone = b.findZoneIndexForNote (key);

    if (zone < 0)
        return;

    playStrike (zone, note, key, key, selection, strokeLevel, gainLevel, voicingGain, detune, unison > 0 ? -1.0f : 0.0f,
                true, splitGain);

    if (unison <= 0)
        return;

    const auto root = b.zones[(size_t) zone].rootKey;
    auto partnerZone = zone;

    // Up to one semitone above the root, the second strike borrows the next different zone
    // upwards, so the two sides do not play the same recording. With a root of 60, key 61 searches
    // and key 62 stays in its zone. If none is found, both share the zone.
    if (key <= root + 1)
    {
        for (int k = root + 1; k <= 127; ++k)
        {
            const auto z = b.findZoneIndexForNote (k);

            if (z >= 0 && z != zone)
            {
                partnerZone = z;
                break;
            }
        }
    }

    // The second strike goes right with the opposite detune. It sounds at the same key but reads
    // the level and tuning tables at its zone's root key.
    playStrike (partnerZone, note, key, b.zones[(size_t) partnerZone].rootKey, selection, strokeLevel, gainLevel,
                voicingGain, -detune, 1.0f, false, splitGain);
}

void NordPianoEngine::playStrike (int zone, int note, int key, int tableKey, int selectionLevel, int dynLevel, int gainLevel,
                                  float voicingGain, int detune, float pan, bool primary, float splitGain)
{
    const auto& b = *bank;
    const auto pedalDown = pedalState > 2;

    auto gainFor = [&] (const NpnoStrokeDesc& s)
    {
        // Each 60 units of loss halve the gain. With a stroke offset of 0, a gainLevel of 120 and
        // key plus global level at 60, the loss is 120 and the gain 0.25 * 0.25 = 0.0625 before
        // voicing.
        const auto loss = std::max (0, pianobank::strokeGainOffset (s) + gainLevel - pianobank::keyLevel (b, tableKey) - pianobank::globalLevel (b) + 60);
        return (float) (std::pow (2.0, -loss / 60.0) * voicingGain * 0.25);
    };

    auto centsFor = [&] (const NpnoStrokeDesc& s) { return (double) (pianobank::keyTune (b, tableKey) - pianobank::strokeTune (s) + detune); };

    if (params.stringResonance && params.sustainPedal && b.zones[(size_t) zone].hasPedalDown)
    {
        const auto* attack = b.selectAttackStroke (zone, selectionLevel, pedalDown);
        const auto* sibling = b.selectSiblingStroke (zone, selectionLevel, pedalDown ? 0 : 1);

        // Without a matching pair the strike falls through to the single pedal-up stroke below.
        if (attack != nullptr && sibling != nullptr && attack->kind == (pedalDown ? 1 : 0))
        {
            // Room for both is made at once, so that starting the second voice does not steal the
            // first one for the budget.
            reserveDspVoices (2);
            const auto first = spawnSingleVoice (*attack, note, key, zone, dynLevel, centsFor (*attack), gainFor (*attack),
                                                 splitGain, pan, true, false, primary, 1, ! primary);

            if (first < 0)
                return;

            const auto second = spawnSingleVoice (*sibling, note, key, zone, dynLevel, centsFor (*sibling), gainFor (*sibling),
                                                  splitGain, pan, true, false, primary, 1, ! primary);
            auto& a = voices[(size_t) first];
            const auto cls = pedalState <= 1 ? 0 : pedalState == 2 ? 1 : 2;
            a.variant = pedalDown ? 1 : 0;
            a.pedalClass = (uint8_t) cls;

            if (second < 0)
            {
                // The lone voice keeps the weight of the pair that was reserved.
                a.dspVoices = 2;
                return;
            }

            auto& s = voices[(size_t) second];
            a.partnerIndex = second;
            // The serial goes with the index because a slot can be reused; crossfadePedalPairs
            // checks it before it trusts the link.
            a.partnerSerial = s.serial;
            s.partnerIndex = first;
            s.partnerSerial = a.serial;
            s.variant = pedalDown ? 0 : 1;
            s.pedalClass = (uint8_t) cls;
            // The sibling starts silent, or at a small share in pedal state 2, and runs along so
            // that a later pedal change can fade it in.
            s.pedalGain = pedalState == 2 ? 0.0953674f : 0.0f;
            return;
        }
    }

    const auto* attack = b.selectAttackStroke (zone, selectionLevel, false);

    if (attack == nullptr)
        return;

    const auto type = pianobank::bankType (b);
    const auto weight = (type == 1 || type == 2 || type == 3 || type == 5 || type == 6) ? 2 : 1;
    spawnSingleVoice (*attack, note, key, zone, dynLevel, centsFor (*attack), gainFor (*attack), splitGain, pan, true,
                      false, primary, weight, ! primary);
}

int NordPianoEngine::spawnSingleVoice (const NpnoStrokeDesc& stroke, int note, int key, int zone, int dynLevel,
                                       double pitchCents, float gain, float splitGain, float pan, bool loop,
                                       bool releasing, bool primary, int reserve, bool partnerDecay)
{
    // Goes before the slot search because a voice stolen here may free a slot in this engine.
    reserveDspVoices (reserve);

    int slot = -1;

    for (int i = 0; i < kVoiceCount; ++i)
    {
        if (! voices[(size_t) i].active)
        {
            slot = i;
            break;
        }
    }

    if (slot < 0)
    {
        uint32_t smallest = 0;

        for (int i = 0; i < kVoiceCount; ++i)
        {
            const auto k = stealKey (voices[(size_t) i]);

            if (slot < 0 || k < smallest)
            {
                slot = i;
                smallest = k;
            }
        }

        auto& victim = voices[(size_t) slot];
        // Must come before stopVoice, which zeroes the last output that the tail starts from.
        pushStolenDeclickTail (victim.lastL, victim.lastR);
        stopVoice (victim);
    }

    auto& v = voices[(size_t) slot];
    v = Voice();

    // A stroke that cannot be opened leaves the slot empty, and callers have to check for -1.
    if (! v.stream.init (*bank, stroke, loop))
    {
        v = Voice();
        return -1;
    }

    v.active = 1;
    v.releasing = v.oneShot = releasing ? 1 : 0;
    v.primary = primary ? 1 : 0;
    v.note = note;
    v.key = key;
    v.zone = zone;
    v.dynLevel = dynLevel;
    v.strokeLevel = std::max (stroke.level, dynLevel);
    v.strikeDynOffset = strikeDynOffset;
    v.strikeRelOffset = strikeRelOffset;
    v.dspVoices = reserve;
    v.serial = ++voiceSerial;
    v.startClock = sampleClock;

    // Key 62 on a root of 60 with 5 cents of tuning gives 205, so the step is taken at 205 - 373 =
    // -168 cents, about 0.908.
    const auto cents = (int) std::lround (100.0 * (key - (int) stroke.rootKey) + pitchCents);
    v.step = nordPianoStep (cents - 373);

    int32_t frame[2];
    v.stream.nextFrameInt (frame);
    // The first frame takes the newest place in the history; the five older taps start at zero.
    v.historyL[5] = frame[0];
    v.historyR[5] = frame[1];

    // Turns a decay per step, at 21701.171875 steps a second, into one per voice frame. At twice
    // that rate the exponent is 0.5 and a decay of 0.81 becomes 0.9.
    const auto perStep = 21701.171875 / voiceRate;
    v.decay = std::pow (pianobank::strokeKeyDecay (stroke, partnerDecay ? 0 : (int) stroke.rootKey - key), perStep);

    if (loop && pianobank::strokeLoops (stroke) && stroke.loopDecay > 0.0 && stroke.loopDecay < 1.0)
    {
        v.loopDecays = true;
        v.loopDecay = std::pow (stroke.loopDecay, perStep);
        v.loopStartFrames = (int32_t) std::min<uint32_t> (stroke.loopStart, 0x7fffffffu);
    }

    v.gain = gain;
    v.splitGain = splitGain;
    v.panL = pan < 0.0f ? 0.703125f : pan > 0.0f ? 0.296875f : 0.875f;
    v.panR = pan < 0.0f ? 0.296875f : pan > 0.0f ? 0.703125f : 0.875f;
    v.releaseEnv = 1.0f;
    v.releaseIndexNormal = stroke.releaseModeA;
    v.releaseIndexSoft = stroke.releaseModeB;

    const auto l = frame[0] / 4096.0f, r = frame[1] / 4096.0f;
    // Seeded from the first frame, so a key-off right after the strike has an energy to work with.
    v.energy = (l * l + r * r) / 2.0f * gain * gain;
    return slot;
}

void NordPianoEngine::stopVoice (Voice& v) noexcept
{
    v.active = 0;
    v.lastL = v.lastR = 0.0f;
}

uint32_t NordPianoEngine::stealKey (const Voice& v) const noexcept
{
    auto levelValue = [] (int db) { return (uint32_t) std::clamp (db + 100, 0, 127); };
    const auto plain = levelValue (meterDb (v, false));
    const auto heard = levelValue (meterDb (v, true));
    // The smallest key is stolen first. A start within the last 3 ms protects most, then a level
    // of 30 or more (-70 dB), then any level above zero, then a key not yet released. A held voice
    // at -80 dB therefore goes before a releasing one at -40 dB. The meter values settle what is
    // left.
    uint32_t k = plain | (heard << 8);

    if (heard != 0) k |= 1u << 28;
    if (heard >= 30) k |= 1u << 29;
    if ((double) (sampleClock - v.startClock) < 0.003 * voiceRate) k |= 1u << 30;
    if (! v.releasing && ! v.oneShot) k |= 1u << 27;

    return k;
}

void NordPianoEngine::reserveDspVoices (int n)
{
    // One voice goes per round, since a victim may free less than n asks for.
    for (;;)
    {
        int total = getDspVoicesInUse();

        for (int p = 0; p < peerCount; ++p)
            total += peers[(size_t) p]->getDspVoicesInUse();

        if (n + total <= kDspBudget)
            return;

        NordPianoEngine* owner = nullptr;
        int index = -1;
        uint32_t smallest = 0;
        uint64_t serial = 0;

        for (int e = -1; e < peerCount; ++e)
        {
            auto* engine = e < 0 ? this : peers[(size_t) e];

            for (int i = 0; i < kVoiceCount; ++i)
            {
                const auto& v = engine->voices[(size_t) i];

                if (! v.active)
                    continue;

                const auto k = engine->stealKey (v);
                // Serials are counted per engine, so age settles a tie only within one engine.
                // Between engines the first one looked at keeps the place, starting with this one.
                const auto better = owner == nullptr || k < smallest
                                 || (k == smallest && owner == engine && v.serial < serial);

                if (better)
                {
                    owner = engine;
                    index = i;
                    smallest = k;
                    serial = v.serial;
                }
            }
        }

        if (owner == nullptr)
            return;

        auto& victim = owner->voices[(size_t) index];
        // The tail goes to the engine that owned the voice, so the fade comes out of the same
        // output.
        owner->pushStolenDeclickTail (victim.lastL, victim.lastR);
        owner->stopVoice (victim);
    }
}

void NordPianoEngine::pushStolenDeclickTail (float left, float right)
{
    if (std::abs (left) <= 0.000001f && std::abs (right) <= 0.000001f)
        return;

    const auto length = (int32_t) std::clamp (std::lround (0.003 * voiceRate), 32L, 1024L);
    int slot = -1;

    for (int i = 0; i < kTailCount; ++i)
    {
        if (! tails[(size_t) i].active)
        {
            slot = i;
            break;
        }
    }

    if (slot < 0)
    {
        slot = tailCursor;
        tailCursor = (tailCursor + 1) % kTailCount;
    }

    auto& t = tails[(size_t) slot];

    // A reused tail hands over what it still had to fade, so its cut makes no step: halfway
    // through, half of its value is added.
    if (t.active && t.length > 0)
    {
        const auto remain = (float) (t.length - t.position) / (float) t.length;
        left += t.valueL * remain;
        right += t.valueR * remain;
    }

    t.active = true;
    t.valueL = left;
    t.valueR = right;
    t.position = 0;
    t.length = length;
}

} // namespace belvarion::nord
