#pragma once

#include <cstdint>

namespace belvarion::nord
{

/** The filter kernel of the Nord emulation: one voice's filter with the six types of the instrument's synth
    filter, a seventh type that only passes the signal, a drive stage with saturation tables, and a two-times
    oversampled form for the ladder.

    Types: 0 "LP12", 1 "LP24", 2 "LP M" (ladder), 3 "LP+HP", 4 "BP", 5 "HP", 6 off. The kernel runs one of 14
    routes: the type at the base rate, or the type + 7 when oversampled (only the ladder is, below 70 kHz).

    Design aims:
    - Every coefficient comes from the tables of `filterfw`, defined at the internal rate; the cutoff is mapped
      onto them from the rate the kernel runs at, so one set of tables serves every host rate.
    - A voice starts in the mono state: while its two inputs are equal the left state stands for both sides and
      half the work is done. The first stereo frame splits the state and from then on both sides run side by side
      as the two lanes of one vector.
    - No allocation, no locks, no reports: it is owned and run by the one thread that renders its voice. */
class NordSynthFilter
{
public:
    /** Two lanes of the stereo form: left and right, computed side by side with the same arithmetic. */
    struct Lanes
    {
        float l = 0.0f, r = 0.0f;
    };

    template <typename T>
    struct State
    {
        T band1 {}, prevIn1 {}, low1 {}, band2 {}, prevIn2 {}, low2 {};
        T ladderIn {}, pole1 {}, pole2 {}, pole3 {}, pole4 {}, prevSat {}, dcBlock {};
        T upIn[4] {}, upOut[4] {};     // upsampler allpass sections A1, A2, B1, B2
        T downIn[4] {}, downOut[4] {}; // downsampler allpass sections A1, A2, B1, B2
    };

    /** The 29 state variables of one side. */
    using SideState = State<float>;

    /** Prepares the kernel for a rate (a rate not above 1000 Hz is taken as 48 kHz): state cleared, mono state,
        then `setControl (0, 20000, 0, 0)`. Used by the voice filter when its voice's rate changes. */
    void prepare (double sampleRate) noexcept;

    /** Selects the type and route and computes every coefficient. A change of type clears the state and returns
        to the mono state; the same type keeps the state, so coefficient changes are heard without a reset. */
    void setControl (int type, float cutoffHz, float resonance, int drive) noexcept;

    /** The mono form: filters `left` in place with the left state; `right` is not touched. */
    template <bool Mono>
    void byRoute (float& left, float& right) noexcept;

    /** Turns the mono state into a stereo state (the right side continues from the shared state). */
    void partSides() noexcept;

    /** Zeroes every side's state and returns to the mono state; type and coefficients stay. */
    void clearState() noexcept;

    bool isMonoState() const noexcept { return monoState; }
    int getType() const noexcept { return type; }
    int getRoute() const noexcept { return route; }
    double getRunRate() const noexcept { return runRate; }

    //==============================================================================
    // Fields, in the order the kernel keeps them. Read by tests and by the voice filter; written only here.
    double baseRate = 48000.0;
    double runRate = 48000.0;
    bool oversampled = false;
    bool canOversample = true;
    bool alwaysOversample = false;
    uint8_t shaperOn = 0;
    bool monoState = true;
    int32_t type = -1;
    int32_t route = 0;
    float svfG = 0.0f, svfK = 0.0f;
    float hpG = 0.0f, hpK = 0.0f;
    float inputGain = 1.0f;
    float hpGain = 1.0f;
    float hpResKey = -1.0f;
    float ladderB0 = 0.0f, ladderB1 = 0.0f, ladderA1 = 0.0f;
    float ladderFeedback = 0.0f;
    float ladderPreScale = 1.0f, ladderPostScale = 1.0f;
    float drivePre = 1.0f, drivePost = 1.0f;
    float ladderFeedback512 = 0.0f, drivePre512 = 512.0f;
    SideState left, right;
    State<Lanes> pairs;

private:
    template <int Core, bool Oversampled>
    void aliasedSides (float& sample) noexcept;

    template <int Core, bool Oversampled, typename T>
    T runRoute (T x, State<T>& s) const noexcept;

    template <int Core, typename T>
    T runCore (T x, State<T>& s) const noexcept;

    template <typename T>
    void dispatch (T& x, State<T>& s) const noexcept;

    void dispatchAliased (float& sample) noexcept;
};

} // namespace belvarion::nord
