/*
 * Filters stereo audio in place through a cascade of second-order sections chosen by mode or by an
 * explicit preset index. The preset table holds coefficients for kNordVoiceRate; rebuildBank warps
 * them to the current sample rate and can put two clavinet sections in front. Setting changes go
 * through applyChange, which rewrites the active bank directly before audio has run and otherwise
 * fills the idle bank for processStereo to fade to. A change that arrives during a fade waits
 * until that fade ends. Call prepare before processing, since the bank contents depend on the
 * rate.
 */
#include "nord/engines/PianoVoicingEq.h"

#include "nord/engines/NordRateBridge.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
constexpr double kVoicingPi = 3.14159265358979323846;

// Keeps design frequencies below half the rate, so sin (w0) stays positive in the filter designs.
// At the voice rate the ceiling is about 19748 Hz, which leaves the 19000 Hz low-pass of preset 22
// untouched.
double voicingDesignFrequency (double rate, double frequency)
{
    return frequency < 20.0 ? 20.0 : std::min (frequency, 0.455 * rate);
}

PianoVoicingEq::Section voicingNormalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// Reorders to b0, b1, c1, b2, c2 and flips the feedback signs, so a1 = -1.8 is stored as c1 = 1.8.
// warpSharcStage flips them back.
SharcSection voicingStored (const PianoVoicingEq::Section& s)
{
    return { s.b0, s.b1, -s.a1, s.b2, -s.a2 };
}

SharcSection voicingGain (double g) { return { g, 0.0, 0.0, 0.0, 0.0 }; }

// A first-order high-pass with unit gain at the top: (1 + p)/2 · (1 − z⁻¹) / (1 − p·z⁻¹).
SharcSection voicingFirstOrderHighPass (double pole)
{
    // At the top of the band the numerator is 2g and the denominator 1 + pole, hence g. A pole of
    // 0.975 gives g = 0.9875. The zero b2 and c2 later select the first-order branch of
    // warpSharcStage.
    const double g = 0.5 * (1.0 + pole);
    return { g, -g, pole, 0.0, 0.0 };
}

SharcPreset voicingPreset (std::initializer_list<SharcSection> sections)
{
    // The list may hold at most ten sections, the size of p.sections; preset 22 uses all ten.
    SharcPreset p;
    p.sectionCount = (int32_t) sections.size();
    int i = 0;
    for (const auto& s : sections)
        p.sections[(size_t) i++] = s;
    return p;
}

std::array<SharcPreset, kSharcPresetCount> buildVoicingPresets()
{
    using E = PianoVoicingEq;
    constexpr double f0 = kNordVoiceRate;
    const auto peak = [] (double f, double q, double g) { return voicingStored (E::makePeaking (f0, f, q, g)); };
    const auto highShelf = [] (double f, double q, double g) { return voicingStored (E::makeHighShelf (f0, f, q, g)); };
    const auto lowShelf = [] (double f, double q, double g) { return voicingStored (E::makeLowShelf (f0, f, q, g)); };
    const auto highPass = [] (double f, double q) { return voicingStored (E::makeHighPass2 (f0, f, q)); };
    const auto lowPass = [] (double f, double q) { return voicingStored (E::makeLowPass2 (f0, f, q)); };

    // Entry 0 keeps a section count of 0, which makes it the pass-through preset that
    // resolveSharcPresetIndex falls back to.
    std::array<SharcPreset, kSharcPresetCount> t {};

    // Clavinet presets: every one cuts the deep bass.
    t[1] = voicingPreset ({ voicingGain (0.43395781517),
                            { 1.0, -1.0, 0.970519006252, 0.0, 0.0 },
                            { 0.605570018291, -1.0, 1.8536169529, 0.413067013025, -0.859049975872 } });
    t[2] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.975), highShelf (2500.0, 0.7, -3.5) });
    t[3] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.97), highShelf (2200.0, 0.7, -3.0),
                            peak (700.0, 0.8, 0.5) });
    t[4] = voicingPreset ({ highPass (60.0, 0.7), peak (1400.0, 1.2, 5.0), highShelf (4000.0, 0.7, 2.0) });
    t[5] = voicingPreset ({ highPass (70.0, 0.7), peak (1300.0, 1.3, 6.0), highShelf (4000.0, 0.7, 2.0) });
    t[6] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.96), peak (1500.0, 1.2, 6.5),
                            highShelf (4500.0, 0.7, 2.0) });
    t[7] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.95), peak (1450.0, 1.2, 7.0),
                            highShelf (4500.0, 0.7, 2.2) });
    t[8] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.97), peak (3400.0, 1.2, 6.8),
                            highShelf (6000.0, 0.7, 4.0) });
    t[9] = voicingPreset ({ voicingGain (7.09838008881), highPass (250.0, 0.7), peak (590.0, 2.0, -40.0),
                            peak (3500.0, 1.2, -8.0), highShelf (6000.0, 0.7, -10.0) });
    t[10] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.96), peak (3200.0, 1.2, 8.0),
                             highShelf (6000.0, 0.7, 5.0) });
    t[11] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.95), peak (3700.0, 1.2, 9.5),
                             highShelf (6000.0, 0.7, 6.0) });
    t[12] = voicingPreset ({ highPass (80.0, 0.7), lowShelf (150.0, 0.7, 8.0), peak (4500.0, 1.2, 2.0),
                             highShelf (6000.0, 0.7, 0.0) });
    t[13] = voicingPreset ({ highPass (90.0, 0.7), peak (4600.0, 1.2, 8.0), highShelf (7000.0, 0.7, 3.0) });
    t[14] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.9), peak (4700.0, 1.2, 9.0),
                             highShelf (7000.0, 0.7, 5.0) });
    t[15] = voicingPreset ({ voicingGain (1.0), voicingFirstOrderHighPass (0.749), peak (4400.0, 1.2, 10.0),
                             highShelf (7000.0, 0.7, 8.0) });

    // Acoustic and electric voicings.
    t[16] = voicingPreset ({ { 0.0345486402512, 0.0690972879529, 1.59479761124, 0.0345486402512, -0.664058923721 } });
    t[17] = voicingPreset ({ peak (700.0, 0.7, 7.5) });
    t[18] = voicingPreset ({ peak (6100.0, 1.0, 7.0), highShelf (4000.0, 0.7, 5.0) });
    const SharcSection electricSoft { 0.0401380583644, 2.0 * 0.0401380583644, 1.39829742908, 0.0401380583644,
                                      -0.541389763355 };
    // Each pass has a gain at DC of about 0.1606 / 0.1431 = 1.122, so the pair lifts the lowest
    // frequencies by about 2 dB while doubling the slope of the roll-off.
    t[19] = voicingPreset ({ electricSoft, electricSoft });
    const SharcSection electricMid = peak (2000.0, 0.7, 10.0);
    t[20] = voicingPreset ({ electricMid });
    t[21] = voicingPreset ({ electricMid, peak (5700.0, 0.9, 8.0) });

    // Dyno curves: repeated gentle sections add up to the steep lifts.
    const SharcSection lift = highShelf (1500.0, 0.7, 4.5);
    // The four lifts of 4.5 dB add up to 18 dB well above 1500 Hz, and the two low shelves take
    // off 2 dB below 300 Hz.
    t[22] = voicingPreset ({ highPass (40.0, 0.7), lowShelf (300.0, 0.7, -1.0), lowShelf (300.0, 0.7, -1.0),
                             lift, lift, lift, lift, peak (8000.0, 0.8, 1.0), peak (8000.0, 0.8, 1.0),
                             lowPass (19000.0, 0.7) });
    const SharcSection dynoTop = highShelf (3000.0, 0.7, 6.0);
    t[23] = voicingPreset ({ lowShelf (150.0, 0.7, 6.0), lowShelf (150.0, 0.7, 6.0), peak (700.0, 0.7, -4.0),
                             peak (2000.0, 1.0, 4.0), dynoTop, dynoTop, highShelf (9000.0, 0.7, 3.0),
                             highShelf (9000.0, 0.7, 3.0), highPass (25.0, 0.7) });
    // No mode resolves to this preset; it is reached only through setSharcPresetIndex (24).
    t[24] = voicingPreset ({ lowShelf (150.0, 0.7, 6.0), lowShelf (150.0, 0.7, 6.0), peak (500.0, 2.0, -26.0),
                             peak (2000.0, 1.0, 4.0), dynoTop, dynoTop, highShelf (9000.0, 0.7, 3.0),
                             highPass (25.0, 0.7) });
    return t;
}

// Soft limiter: linear up to 0.7, then a tanh curve that meets the line with slope 1 and
// approaches 0.975. An input of 1.0 gives about 0.919, and the sign is kept.
double voicingLimit (double y)
{
    const double a = std::abs (y);
    if (a <= 0.7)
        return y;
    const double limited = 0.7 + 0.275 * std::tanh ((a - 0.7) / 0.275);
    return y < 0.0 ? -limited : limited;
}
} // namespace

const std::array<SharcPreset, kSharcPresetCount>& sharcBiquadPresets()
{
    static const std::array<SharcPreset, kSharcPresetCount> table = buildVoicingPresets();
    return table;
}

PianoVoicingEq::PianoVoicingEq()
{
    // Builds the shared table during construction, so later bank rebuilds only look it up.
    sharcBiquadPresets();
    updateFadeLength();
}

void PianoVoicingEq::updateFadeLength()
{
    // Five milliseconds in samples: 48000 Hz gives 240. The bounds are long literals because
    // std::clamp needs the same type as std::lround returns.
    fadeLength = (int32_t) std::clamp (std::lround (0.005 * sampleRate), 32L, 2048L);
}

void PianoVoicingEq::prepare (double rate)
{
    // The comparison is false for NaN as well, so NaN and rates of 8000 Hz or less fall back to
    // 48000 Hz.
    sampleRate = (rate > 8000.0) ? rate : 48000.0;
    updateFadeLength();
    clearState (banks[0]);
    clearState (banks[1]);
    running = crossfading = rebuildPending = false;
    fadePosition = 0;
    // Only the active bank is rebuilt for the new rate. The other one may hold old coefficients,
    // which is harmless because it is refilled before each fade.
    rebuildBank (banks[(size_t) activeBank]);
}

void PianoVoicingEq::reset()
{
    clearState (banks[0]);
    clearState (banks[1]);
    // Must be tested before the flags are cleared below, otherwise a change still in flight would
    // be lost and the old sound would stay.
    if (crossfading || rebuildPending)
    {
        // The half-built target is dropped: the active bank takes the current settings at once.
        rebuildBank (banks[(size_t) activeBank]);
    }
    running = crossfading = rebuildPending = false;
    fadePosition = 0;
}

void PianoVoicingEq::setMode (PianoVoicingMode newMode, bool isElectric, bool isClavinet, int variant, int preset)
{
    const int32_t v = std::clamp (variant, 0, 3);
    // Keeps the low four bits, so the result is 0 to 15 and 16 wraps to 0.
    const int32_t p = preset & 0x0f;

    // An unchanged request returns here and starts no fade. While an explicit preset index is set,
    // the request always goes through, because it hands the choice back to the mode.
    if (presetIndex == -1 && newMode == mode && isElectric == electric && isClavinet == clavinet && v == clavVariant
        && p == clavPreset)
        return;

    presetIndex = -1;
    mode = newMode;
    electric = isElectric;
    clavinet = isClavinet;
    clavVariant = v;
    clavPreset = p;
    applyChange();
}

void PianoVoicingEq::setSharcPresetIndex (int index)
{
    // An index outside 0 to 24 becomes -1, which returns the choice to the mode settings.
    const int32_t i = (index >= 0 && index < kSharcPresetCount) ? index : -1;
    if (i == presetIndex)
        return;
    presetIndex = i;
    applyChange();
}

// Rebuilds with the settings as they stand, passing by the equality checks of the setters.
void PianoVoicingEq::triggerTargetRebuild() { applyChange(); }

// An explicit index wins, then the clavinet settings, then the mode. The result stays within 0 to
// 24, so rebuildBank indexes the table without a further check.
int PianoVoicingEq::resolveSharcPresetIndex() const
{
    if (presetIndex >= 0 && presetIndex < kSharcPresetCount)
        return presetIndex;

    const int m = (int) mode;

    if (clavinet)
    {
        // A non-zero clavinet preset is used as the table index itself; with 0 the mode picks one,
        // for example mode 3 gives preset 8.
        if (clavPreset != 0)
            return clavPreset;
        static constexpr int clavFallback[] = { 1, 2, 8, 12, 15 };
        return (m >= 1 && m <= 5) ? clavFallback[m - 1] : 0;
    }

    switch (m)
    {
        // The electric voicings sit three entries after the acoustic ones, so mode 1 gives 16 or
        // 19. The two dyno modes ignore the electric flag.
        case 1: return 16 + 3 * (electric ? 1 : 0);
        case 2: return 17 + 3 * (electric ? 1 : 0);
        case 3: return 18 + 3 * (electric ? 1 : 0);
        case 4: return 22;
        case 5: return 23;
        default: return 0;
    }
}

// Rewrites the coefficients only and leaves the filter state alone, so callers clear the state
// themselves.
void PianoVoicingEq::rebuildBank (CascadeBank& bank) const
{
    bank.stages.fill (Section {});
    bank.stageCount = 0;

    // The variant sections are designed directly at the current rate and need no warping. They are
    // left out when an explicit preset index is set.
    if (presetIndex < 0 && clavinet && clavVariant >= 1 && clavVariant <= 3)
    {
        const double r = sampleRate;
        switch (clavVariant)
        {
            case 1:
                bank.stages[0] = makeLowShelf (r, 240.0, 0.85, 2.8);
                bank.stages[1] = makeHighShelf (r, 5200.0, 0.8, -1.8);
                break;
            case 2:
                bank.stages[0] = makeLowShelf (r, 280.0, 0.9, -4.2);
                bank.stages[1] = makePeaking (r, 2250.0, 0.95, 2.4);
                break;
            default:
                bank.stages[0] = makeHighPass2 (r, 255.0, 0.72);
                bank.stages[1] = makePeaking (r, 1750.0, 1.05, 3.2);
                break;
        }
        bank.stageCount = 2;
    }

    const auto& preset = sharcBiquadPresets()[(size_t) resolveSharcPresetIndex()];
    // Two variant sections and ten preset sections make twelve at most, within kMaxStages.
    for (int i = 0; i < preset.sectionCount && bank.stageCount < kMaxStages; ++i)
    {
        const auto& s = preset.sections[(size_t) i];
        bank.stages[(size_t) bank.stageCount++] = warpSharcStage (s.b0, s.b1, s.c1, s.b2, s.c2, sampleRate);
    }
}

// Moves a section designed at the voice rate to another rate by an all-pass substitution for the
// unit delay, then pulls in poles that end up too close to the unit circle. Returns feedback terms
// in the usual sign, as voicingRunBank expects.
PianoVoicingEq::Section PianoVoicingEq::warpSharcStage (double b0, double b1, double c1, double b2, double c2,
                                                        double rate)
{
    constexpr double f0 = kNordVoiceRate;

    if (std::abs (rate - f0) < 0.5)
        return { b0, b1, b2, -c1, -c2 };

    // A pure gain has no frequency to move and holds at any rate.
    if (b1 == 0.0 && c1 == 0.0 && b2 == 0.0 && c2 == 0.0)
        return { b0, 0.0, 0.0, 0.0, 0.0 };

    const double a1 = -c1, a2 = -c2;
    const bool firstOrder = (b2 == 0.0 && c2 == 0.0);

    // Replaces z⁻¹ by (z⁻¹ − α) / (1 − α·z⁻¹) and divides by the new leading denominator term d.
    // DC maps to DC and the top of the band to the top, so the gains at both ends survive. Returns
    // false when d is too close to zero to divide by.
    const auto substitute = [&] (double alpha, Section& out) -> bool
    {
        const double d = 1.0 + c1 * alpha + a2 * alpha * alpha;
        if (std::abs (d) < 1.0e-15)
            return false;
        out.b0 = (b0 - b1 * alpha + b2 * alpha * alpha) / d;
        out.b1 = (-2.0 * alpha * b0 + b1 * (1.0 + alpha * alpha) - 2.0 * alpha * b2) / d;
        out.b2 = (b0 * alpha * alpha - alpha * b1 + b2) / d;
        out.a1 = (-2.0 * alpha + a1 * (1.0 + alpha * alpha) - 2.0 * alpha * a2) / d;
        out.a2 = (alpha * alpha - alpha * a1 + a2) / d;
        return true;
    };

    // Symmetric low-pass: keep the pole frequency where it was.
    if (b2 != 0.0 && c2 < 0.0 && std::abs (b0 - b2) < 1.0e-5 && std::abs (b1 - 2.0 * b0) < 1.0e-4)
    {
        // For a pole pair of radius r and angle θ, c1 = 2r·cos θ and a2 = r², and c2 < 0 keeps the
        // root real. Preset 16 gives cos θ of about 0.9785, a pole frequency near 1434 Hz. The
        // clamp covers real poles, where the quotient can leave the range of acos.
        const double cosTheta = std::clamp (c1 / (2.0 * std::sqrt (a2)), -1.0, 1.0);
        const double fp = std::acos (cosTheta) * f0 / (2.0 * kVoicingPi);
        // The upper limits keep fc below half of both rates, so both tangents in the next step
        // stay finite and positive.
        const double fc = fp < 20.0 ? 20.0 : std::min (fp, std::min (0.44 * rate, 20000.0));
        // With this ratio the substitution puts fc at the new rate exactly where fc was at the
        // voice rate.
        const double k = std::tan (kVoicingPi * fc / f0) / std::tan (kVoicingPi * fc / rate);
        const double alpha = (k - 1.0) / (k + 1.0);
        Section out;
        return substitute (alpha, out) ? out : Section {};
    }

    // Exact towards low frequencies, with a growing shift higher up. At 48000 Hz alpha is about
    // 0.0503, and a feature at 8000 Hz lands near 8160 Hz.
    const double alpha = (rate - f0) / (rate + f0);

    if (firstOrder)
    {
        const double d = 1.0 + c1 * alpha;
        if (std::abs (d) < 1.0e-15)
            return {};
        Section out;
        // The pole is -a1, and the clamp keeps it inside the unit circle. At 48000 Hz a pole of
        // 0.975 moves to about 0.9774.
        out.a1 = std::clamp ((-c1 - alpha) / d, -0.99995, 0.99995);
        out.b0 = (b0 - alpha * b1) / d;
        out.b1 = (b1 - alpha * b0) / d;
        return out;
    }

    Section out;
    if (! substitute (alpha, out))
        return {};

    // The denominator at DC, kept so that the gain there can be restored if the poles are moved.
    const double before = 1.0 + out.a1 + out.a2;
    bool changed = false;

    // A negative discriminant means a complex pair with radius √a2; otherwise the two real poles
    // are checked one by one.
    if (out.a1 * out.a1 - 4.0 * out.a2 < 0.0)
    {
        if (out.a2 > 0.9999000025)
        {
            // The limit tested above is 0.99995 squared. Scaling a1 by g and a2 by g² shortens the
            // radius to 0.99995 without changing the pole angle.
            const double g = 0.99995 / std::sqrt (out.a2);
            out.a1 *= g;
            out.a2 *= g * g;
            changed = true;
        }
    }
    else
    {
        const double root = std::sqrt (out.a1 * out.a1 - 4.0 * out.a2);
        double r1 = 0.5 * (-out.a1 + root), r2 = 0.5 * (-out.a1 - root);
        if (std::abs (r1) > 0.99995 || std::abs (r2) > 0.99995)
        {
            r1 = std::clamp (r1, -0.99995, 0.99995);
            r2 = std::clamp (r2, -0.99995, 0.99995);
            out.a1 = -(r1 + r2);
            out.a2 = r1 * r2;
            changed = true;
        }
    }

    // Scaling the numerator by the change in the DC denominator keeps the gain at DC. It is
    // skipped when that denominator was almost zero, as the quotient would blow up.
    if (changed && std::abs (before) > 1.0e-12)
    {
        const double scale = (1.0 + out.a1 + out.a2) / before;
        out.b0 *= scale;
        out.b1 *= scale;
        out.b2 *= scale;
    }

    return out;
}

PianoVoicingEq::Section PianoVoicingEq::makeLowPass2 (double rate, double frequency, double q)
{
    const double w0 = 2.0 * kVoicingPi * voicingDesignFrequency (rate, frequency) / rate;
    // The floor on q prevents a division by zero and bounds the damping.
    const double alpha = std::sin (w0) / (2.0 * std::max (q, 0.15));
    const double c = std::cos (w0);
    return voicingNormalised ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

PianoVoicingEq::Section PianoVoicingEq::makeHighPass2 (double rate, double frequency, double q)
{
    const double w0 = 2.0 * kVoicingPi * voicingDesignFrequency (rate, frequency) / rate;
    const double alpha = std::sin (w0) / (2.0 * std::max (q, 0.15));
    const double c = std::cos (w0);
    return voicingNormalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

PianoVoicingEq::Section PianoVoicingEq::makeLowShelf (double rate, double frequency, double q, double gainDb)
{
    const double w0 = 2.0 * kVoicingPi * voicingDesignFrequency (rate, frequency) / rate;
    const double alpha = std::sin (w0) / (2.0 * std::max (q, 0.1));
    const double c = std::cos (w0);
    // The square root of the linear gain: the shelf reaches a² at DC and 1 at the top. For 6 dB, a
    // is about 1.413 and a² about 1.995.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double s = 2.0 * std::sqrt (a) * alpha;
    return voicingNormalised (a * ((a + 1.0) - (a - 1.0) * c + s), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                              a * ((a + 1.0) - (a - 1.0) * c - s), (a + 1.0) + (a - 1.0) * c + s,
                              -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - s);
}

PianoVoicingEq::Section PianoVoicingEq::makeHighShelf (double rate, double frequency, double q, double gainDb)
{
    const double w0 = 2.0 * kVoicingPi * voicingDesignFrequency (rate, frequency) / rate;
    const double alpha = std::sin (w0) / (2.0 * std::max (q, 0.1));
    const double c = std::cos (w0);
    // Mirror of the low shelf: a² at the top and 1 at DC. With 0 dB, a is 1 and the section passes
    // audio unchanged, as in preset 12.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double s = 2.0 * std::sqrt (a) * alpha;
    return voicingNormalised (a * ((a + 1.0) + (a - 1.0) * c + s), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                              a * ((a + 1.0) + (a - 1.0) * c - s), (a + 1.0) - (a - 1.0) * c + s,
                              2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - s);
}

PianoVoicingEq::Section PianoVoicingEq::makePeaking (double rate, double frequency, double q, double gainDb)
{
    const double w0 = 2.0 * kVoicingPi * voicingDesignFrequency (rate, frequency) / rate;
    const double alpha = std::sin (w0) / (2.0 * std::max (q, 0.1));
    const double c = std::cos (w0);
    // The gain is a² at the centre and 1 at both ends of the band; a negative gainDb makes a dip.
    const double a = std::pow (10.0, gainDb / 40.0);
    return voicingNormalised (1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c,
                              1.0 - alpha / a);
}

void PianoVoicingEq::applyChange()
{
    updateFadeLength();

    // No audio has passed since prepare or reset, so the active bank can be rewritten without an
    // audible jump.
    if (! running)
    {
        rebuildBank (banks[(size_t) activeBank]);
        clearState (banks[(size_t) activeBank]);
        crossfading = rebuildPending = false;
        fadePosition = 0;
    }
    else if (crossfading)
    {
        // Both banks are sounding, so neither may be rewritten now. Several changes during one
        // fade collapse into one rebuild, which reads the latest settings.
        rebuildPending = true;
    }
    else
    {
        auto& target = banks[(size_t) (1 - activeBank)];
        rebuildBank (target);
        clearState (target);
        fadePosition = 0;
        crossfading = true;
        rebuildPending = false;
    }
}

namespace
{
inline double voicingRunBank (PianoVoicingEq::CascadeBank& bank, double x, int channel)
{
    // Each channel owns 28 doubles, two per stage, so channel 1 starts at offset 28. The
    // coefficients are shared by both channels.
    double* st = bank.state.data() + channel * PianoVoicingEq::kMaxStages * 2;
    for (int i = 0; i < bank.stageCount; ++i)
    {
        const auto& s = bank.stages[(size_t) i];
        double& s1 = st[2 * i];
        double& s2 = st[2 * i + 1];
        const double y = s.b0 * x + s1;
        // The order matters: s1 takes the old s2 before the next line overwrites it.
        s1 = s.b1 * x - s.a1 * y + s2;
        s2 = s.b2 * x - s.a2 * y;
        x = y;
    }
    return x;
}

inline float voicingToFloat (double y)
{
    const float f = (float) y;
    return std::isfinite (f) ? f : 0.0f;
}
} // namespace

void PianoVoicingEq::processStereo (float* left, float* right, int frames)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return;

    // Set even when the call returns early below, so a later change fades in from the pass-through
    // sound instead of jumping.
    running = true;

    if (! crossfading && ! rebuildPending && banks[(size_t) activeBank].stageCount == 0)
        return;

    // Follows the mode and not the resolved preset, so an explicit index keeps the limiter of the
    // last mode set.
    const bool limit = (mode == PianoVoicingMode::dyno1 || mode == PianoVoicingMode::dyno2);

    for (int n = 0; n < frames; ++n)
    {
        const double xL = left[n], xR = right[n];
        // Fetched anew for each sample, because a fade can end and swap the banks in the middle of
        // a block.
        auto& active = banks[(size_t) activeBank];
        double yL = voicingRunBank (active, xL, 0);
        double yR = voicingRunBank (active, xR, 1);

        if (crossfading)
        {
            auto& other = banks[(size_t) (1 - activeBank)];
            const double oL = voicingRunBank (other, xL, 0);
            const double oR = voicingRunBank (other, xR, 1);
            ++fadePosition;
            // The position is advanced first, so the last sample of the fade has weight exactly 1.
            // With a length of 240, position 120 gives 0.5.
            const double w = 0.5 * (1.0 - std::cos (kVoicingPi * fadePosition / std::max (fadeLength, 1)));
            yL = (1.0 - w) * yL + w * oL;
            yR = (1.0 - w) * yR + w * oR;

            if (fadePosition >= fadeLength)
            {
                const int previous = activeBank;
                activeBank = 1 - activeBank;
                crossfading = false;
                fadePosition = 0;

                // Only after the swap is the previous bank silent and free to be refilled. The
                // next fade starts with the following sample.
                if (rebuildPending)
                {
                    rebuildPending = false;
                    auto& next = banks[(size_t) previous];
                    rebuildBank (next);
                    clearState (next);
                    crossfading = true;
                }
            }
        }

        if (limit)
        {
            yL = voicingLimit (yL);
            yR = voicingLimit (yR);
        }

        left[n] = voicingToFloat (yL);
        right[n] = voicingToFloat (yR);
    }
}

} // namespace belvarion::nord
