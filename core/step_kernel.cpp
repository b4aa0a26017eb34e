// The resampler's step kernel, built once at start-up from a Kaiser-windowed
// sinc. A few rows of the console's kernel are known exactly; they are kept as
// they are and the generated rows between them are bent towards them, so the
// table stays smooth across phases and hits every known row.
#include <cmath>
#include <cstdlib>

#include "core/step_buffer.h"

namespace Tessarin {
namespace {

struct KnownRow {
    int phase;
    s16 taps[kStepHalfWidth];
};

// Rows of the reference kernel, in phase order.
// clang-format off
constexpr KnownRow kKnownRows[] = {
    {0, {43, -115, 350, -488, 1136, -914, 5861, 21022}},
    {1, {44, -118, 348, -473, 1076, -799, 5274, 21001}},
    {2, {45, -121, 344, -454, 1011, -677, 4706, 20936}},
    {16, {32, -61, 115, 34, -60, 1006, -683, 16001}},
    {31, {1, 40, -110, 350, -499, 1190, -1021, 6464}},
    {32, {0, 43, -115, 350, -488, 1136, -914, 5861}},
};
// clang-format on

// Cut-off (fraction of the output Nyquist rate) and Kaiser shape that bring
// the plain windowed sinc closest to the known rows.
constexpr double kCutoff = 0.695;
constexpr double kKaiserBeta = 9.75;

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; k++) {
        term *= (x / 2) * (x / 2) / (double(k) * k);
        sum += term;
    }
    return sum;
}

// Impulse of the band-limited step at t output samples from its centre.
double Impulse(double t) {
    const double pi = 3.14159265358979323846;
    double x = kCutoff * t;
    double sinc = x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
    double r = t / kStepHalfWidth;
    double window = r * r >= 1.0 ? 0.0 : BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / BesselI0(kKaiserBeta);
    return 32768.0 * kCutoff * sinc * window;
}

struct Kernel {
    StepKernelRows rows;

    Kernel() {
        double gen[kStepPhaseCount + 1][kStepHalfWidth];
        for (int p = 0; p <= kStepPhaseCount; p++)
            for (int k = 0; k < kStepHalfWidth; k++) gen[p][k] = Impulse(k - 7 - p / double(kStepPhaseCount));

        // Correction known at each known row, interpolated linearly between them.
        constexpr int known = sizeof(kKnownRows) / sizeof(kKnownRows[0]);
        for (int i = 0; i + 1 < known; i++) {
            const KnownRow& a = kKnownRows[i];
            const KnownRow& b = kKnownRows[i + 1];
            for (int p = a.phase; p <= b.phase; p++) {
                double f = double(p - a.phase) / (b.phase - a.phase);
                for (int k = 0; k < kStepHalfWidth; k++) {
                    double ca = a.taps[k] - gen[a.phase][k];
                    double cb = b.taps[k] - gen[b.phase][k];
                    rows[p][k] = s16(std::lround(gen[p][k] + ca + (cb - ca) * f));
                }
            }
        }
        for (const KnownRow& row : kKnownRows)
            for (int k = 0; k < kStepHalfWidth; k++) rows[row.phase][k] = row.taps[k];

        // Each phase's taps (row p and row 32 - p) must add up to exactly one
        // step, or a constant input would drift. The rounding error goes to
        // the largest tap of the generated row.
        for (int p = 0; p < kStepPhaseCount / 2; p++) {
            int q = kStepPhaseCount - p;
            bool pKnown = IsKnown(p), qKnown = IsKnown(q);
            if (pKnown && qKnown) continue;
            int fix = qKnown ? p : q;
            int sum = 0;
            for (int k = 0; k < kStepHalfWidth; k++) sum += rows[p][k] + rows[q][k];
            int largest = 0;
            for (int k = 1; k < kStepHalfWidth; k++)
                if (std::abs(rows[fix][k]) > std::abs(rows[fix][largest])) largest = k;
            rows[fix][largest] = s16(rows[fix][largest] + (32768 - sum));
        }
    }

    static bool IsKnown(int phase) {
        for (const KnownRow& row : kKnownRows)
            if (row.phase == phase) return true;
        return false;
    }
};

struct Paired {
    StepKernelPairs pairs;

    explicit Paired(const StepKernelRows& k) {
        for (int p = 0; p < kStepPhaseCount; p++) {
            for (int i = 0; i < kStepHalfWidth; i++) {
                pairs.taps[p][i][0] = k[p][i];
                pairs.taps[p][i][1] = k[p + 1][i];
                pairs.taps[p][kStepHalfWidth + i][0] = k[kStepPhaseCount - p][kStepHalfWidth - 1 - i];
                pairs.taps[p][kStepHalfWidth + i][1] = k[kStepPhaseCount - 1 - p][kStepHalfWidth - 1 - i];
            }
        }
    }
};

} // namespace

const StepKernelRows& StepKernel() {
    static const Kernel kernel;
    return kernel.rows;
}

const StepKernelPairs& StepKernelPaired() {
    static const Paired paired(StepKernel());
    return paired.pairs;
}

} // namespace Tessarin
