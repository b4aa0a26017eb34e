// The sound ROM: the ARM9 requests a 440 Hz square wave over the IPC FIFO and
// the ARM7 plays it on a PSG channel; measured in the sound unit's output
// ring as the front end would drain it.
#include <cmath>
#include <iterator>
#include <vector>

#include "core/tests/console/test_rom.h"

namespace Tessarin::console_test {
namespace sound_rom_test {
namespace {

constexpr const char* kArm9Checks[] = {"request acknowledged"};
constexpr const char* kArm7Checks[] = {"master enable", "channel running", "still running"};

// 16756991 Hz channel clock / 4760 timer steps / 8 steps per period.
constexpr double kToneHz = 33513982.0 / 2.0 / 4760.0 / 8.0;
constexpr u32 kSettleFrames = 5;
constexpr u32 kMeasureFrames = 60;

struct Capture {
    std::vector<s16> left, right;
    double rate = 0;
};

// Rising zero crossings located between samples by linear interpolation; the
// frequency is the number of whole periods over the time they span.
double MeasuredFrequency(const std::vector<s16>& s, double rate, int* crossings) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            count++;
        }
    }
    *crossings = count;
    if (count < 2) return 0;
    return (count - 1) * rate / (last - first);
}

class SoundRom : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rom_ = new TestRom("sound");
        capture_ = new Capture;
        if (!rom_->Booted()) return;
        SPU& spu = rom_->Console().spu;
        capture_->rate = spu.outputRate;
        std::vector<s16> frames;
        for (u32 f = 0; f < kSettleFrames + kMeasureFrames; f++) {
            rom_->RunFrames(1);
            frames.resize(2 * size_t(spu.OutputAvailable()));
            int got = spu.ReadOutput(frames.data(), int(frames.size() / 2));
            if (f < kSettleFrames) continue;
            for (int i = 0; i < got; i++) {
                capture_->left.push_back(frames[2 * i]);
                capture_->right.push_back(frames[2 * i + 1]);
            }
        }
    }
    static void TearDownTestSuite() {
        delete rom_;
        delete capture_;
    }
    void SetUp() override { ASSERT_TRUE(rom_->Booted()) << "the sound ROM did not build or boot"; }

    static TestRom* rom_;
    static Capture* capture_;
};
TestRom* SoundRom::rom_ = nullptr;
Capture* SoundRom::capture_ = nullptr;

TEST_F(SoundRom, BothProgramsPass) {
    ExpectAllPassed(rom_->Results(kArm9Results), 0x1, kArm9Checks, std::size(kArm9Checks), "ARM9");
    ExpectAllPassed(rom_->Results(kArm7Results), 0x7, kArm7Checks, std::size(kArm7Checks), "ARM7");
}

TEST_F(SoundRom, OutputRingCarriesAboutOneSecondAtTheOutputRate) {
    double seconds = kMeasureFrames / 59.8261;
    EXPECT_NEAR(double(capture_->left.size()), seconds * capture_->rate, capture_->rate * 0.01);
}

TEST_F(SoundRom, ToneFrequencyOnBothSides) {
    struct Side {
        const char* name;
        const std::vector<s16>* samples;
    } sides[] = {{"left", &capture_->left}, {"right", &capture_->right}};
    for (const Side& side : sides) {
        int crossings = 0;
        double hz = MeasuredFrequency(*side.samples, capture_->rate, &crossings);
        EXPECT_NEAR(hz, kToneHz, 0.5) << side.name << " over " << crossings << " periods";
        s16 peak = 0;
        for (s16 v : *side.samples) peak = std::max<s16>(peak, s16(std::abs(v)));
        EXPECT_GT(peak, 2000) << side.name << " is nearly silent";
    }
}

TEST_F(SoundRom, CentredPanGivesEqualSides) {
    ASSERT_EQ(capture_->left.size(), capture_->right.size());
    size_t differing = 0;
    for (size_t i = 0; i < capture_->left.size(); i++)
        differing += std::abs(capture_->left[i] - capture_->right[i]) > 2;
    EXPECT_EQ(differing, 0u);
}

} // namespace
} // namespace sound_rom_test
} // namespace Tessarin::console_test
