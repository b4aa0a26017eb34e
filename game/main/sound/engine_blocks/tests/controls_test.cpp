// The engine block controls on a two-track block: volume, pan and pitch
// passed on to the track states (expectations by host integer arithmetic)
// and as dirty bits to the voices, pause, the note start step and the track
// stop through doubles of the engine's track routines, and the reciprocal
// divisions by 127 and 16129 against host division.
#include "game/main/sound/tests/sound_fixture.h"

namespace engine_controls_test {
namespace {

using namespace soundtest;

// The compiler's reciprocals for a signed division by 127 and by 16129.
constexpr u32 kBy127 = 0x81020409, kBy16129 = 0x82061029;
constexpr u32 kBlock = kData, kVoices = kData + 0x1000, kNotes = kData + 0x2000, kList = kData + 0x3000;
constexpr u32 kOtherBlock = kData + 0x4000;

u32 Track(u32 i) { return kBlock + eng::kTracks + eng::kTrackSize * i; }
u32 Voice(u32 i) { return kVoices + 0x200 * i; }

class SndEngineControlsTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        const u32 words[][2] = {{0x020737AC, kBy127}, {0x020737B4, kBy16129}, {0x020729B4, kList},
                                {0x020737B0, kIme},   {0x02073848, kIme},     {0x020736E4, kIme},
                                {0x02073500, kIme},   {0x02073568, kIme}};
        for (const auto& w : words) Wr(w[0], w[1]);
        Zero(kBlock, 0x600);
        Wr8(kBlock + eng::kTrackCount, 2);
        // Track 0 drives voices 0 and 1, track 1 voice 2.
        Wr(Track(0) + eng::kVoices, Voice(0));
        Wr(Voice(0) + eng::kVoiceNext, Voice(1));
        Wr(Voice(1) + eng::kVoiceNext, 0);
        Wr(Track(1) + eng::kVoices, Voice(2));
        Wr(Voice(2) + eng::kVoiceNext, 0);
        for (u32 i = 0; i < 3; i++) Wr16(Voice(i) + eng::kVoiceDirty, 0x0101 << i);
        for (u32 i = 0; i < 2; i++) Wr(Track(i) + eng::kOwner, kBlock);
        Fake(SndTrackPause_routine.address, [this](u32*) { imeInside.push_back(Rd16(kIme)); });
        Fake(SndNoteStartVoices_routine.address, [this](u32*) { imeInside.push_back(Rd16(kIme)); });
        Fake(SndTrackReleaseChannels_routine.address, [](u32*) {});
    }
    void ExpectDirty(u32 bits) {
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(Rd16(Voice(i) + eng::kVoiceDirty), (0x0101u << i) | bits) << i;
        EXPECT_EQ(Rd16(kIme), 1u);
    }
    std::vector<u32> imeInside;
};

TEST_F(SndEngineControlsTest, ReciprocalDivisionsMatchHostDivisionOverTheirDomain) {
    // scale (0..255) x a signed volume byte
    for (s32 x = -255 * 128; x <= 255 * 127; x++)
        ASSERT_EQ(static_cast<s32>(DivByReciprocal(kBy127, static_cast<u32>(x), 6)), x / 127) << x;
    // volume byte x a signed track volume x a signed scaled volume: every
    // multiple of 16129 in the range, its neighbours, and a stride between.
    const fen::s64 low = -255LL * 32768 * 128, high = 255LL * 32767 * 127;
    for (fen::s64 k = low / 16129 - 1; k <= high / 16129 + 1; k++) {
        for (fen::s64 dx : {-1, 0, 1}) {
            const s32 x = static_cast<s32>(std::clamp(k * 16129 + dx, low, high));
            ASSERT_EQ(static_cast<s32>(DivByReciprocal(kBy16129, static_cast<u32>(x), 13)), x / 16129) << x;
        }
    }
    for (fen::s64 x = low; x <= high; x += 9973)
        ASSERT_EQ(static_cast<s32>(DivByReciprocal(kBy16129, static_cast<u32>(x), 13)), x / 16129) << x;
}

TEST_F(SndEngineControlsTest, VolumeScalesEachTrackAndMarksItsVoices) {
    struct Case {
        u32 scale, volume, trackByte[2];
        s32 trackVolume[2];
    } cases[] = {
        {127, 127, {127, 127}, {127, 127}}, {100, 90, {64, 127}, {120, -5}}, {255, 127, {255, 1}, {32767, -32768}},
        {127, 0x80, {127, 100}, {127, 50}}, // a volume byte above 127 is taken as signed
        {0, 127, {127, 127}, {127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume * 1000 + c.scale);
        Wr8(kBlock + eng::kScale, c.scale);
        for (u32 i = 0; i < 2; i++) {
            Wr8(Track(i) + eng::kTrackVolumeByte, c.trackByte[i]);
            Wr(Track(i) + eng::kTrackVolume, static_cast<u32>(c.trackVolume[i]) << 16 | 0xFFFF);
        }
        for (u32 i = 0; i < 3; i++) Wr16(Voice(i) + eng::kVoiceDirty, 0x0101 << i);
        Run(SndEngBlockSetVolume_routine.address, {kBlock, c.volume});
        const s32 scaled = static_cast<s32>(c.scale) * static_cast<fen::s8>(c.volume) / 127;
        EXPECT_EQ(Rd8(kBlock + eng::kVolume), c.volume);
        EXPECT_EQ(Rd8(kBlock + eng::kScaledVolume), static_cast<u32>(scaled) & 0xFF);
        for (u32 i = 0; i < 2; i++) {
            const s32 out =
                static_cast<s32>(c.trackByte[i]) * c.trackVolume[i] * static_cast<fen::s8>(scaled) / 16129;
            EXPECT_EQ(RdS16(Track(i) + eng::kVolumeOut), static_cast<fen::s16>(out)) << i;
        }
        ExpectDirty(eng::kDirtyVolume);
        Fresh();
    }
}

TEST_F(SndEngineControlsTest, PanAndPitchSumsPerTrack) {
    // Pan: the owner's pan + the track pan's bits 16-23 - 64.
    struct PanCase {
        u32 pan, trackPan[2];
        s32 sums[2];
    } pans[] = {
        {64, {64u << 16, 64u << 16 | 0xFFFF}, {64, 64}},
        {0, {127u << 16, 0}, {63, -64}},
        {127, {0xFF7F0000, 0x00400000}, {190, 127}}, // only bits 16-23 of the track pan
        {0xC0, {64u << 16, 64u << 16}, {-64, -64}},  // the owner's pan is a signed byte
    };
    for (const PanCase& c : pans) {
        SCOPED_TRACE(c.pan);
        for (u32 i = 0; i < 2; i++) Wr(Track(i) + eng::kTrackPan, c.trackPan[i]);
        for (u32 i = 0; i < 3; i++) Wr16(Voice(i) + eng::kVoiceDirty, 0x0101 << i);
        Run(SndEngBlockSetPan_routine.address, {kBlock, c.pan});
        EXPECT_EQ(Rd8(kBlock + eng::kPan), c.pan);
        for (u32 i = 0; i < 2; i++) EXPECT_EQ(RdS16(Track(i) + eng::kPanSum), c.sums[i]) << i;
        ExpectDirty(eng::kDirtyPan);
        Fresh();
    }
    // The pan comes from the owner recorded in the track state.
    Wr(Track(1) + eng::kOwner, kOtherBlock);
    Wr8(kOtherBlock + eng::kPan, 10);
    Wr(Track(1) + eng::kTrackPan, 64u << 16);
    Run(SndEngBlockSetPan_routine.address, {kBlock, 64});
    EXPECT_EQ(RdS16(Track(1) + eng::kPanSum), 10);

    // Pitch: the block's offset + the track pitch's high half + the track's offset.
    Wr(Track(0) + eng::kTrackPitch, 0xFFFE1234);
    Wr16(Track(0) + eng::kTrackPitchOffset, 0xFFF0);
    Wr(Track(1) + eng::kTrackPitch, 0x7FFF0000);
    Wr16(Track(1) + eng::kTrackPitchOffset, 0x10);
    Wr(Track(1) + eng::kVoices, 0); // no voices: only the sum changes
    for (u32 i = 0; i < 3; i++) Wr16(Voice(i) + eng::kVoiceDirty, 0x0101 << i);
    Run(SndEngBlockSetPitch_routine.address, {kBlock, static_cast<u32>(-100)});
    EXPECT_EQ(RdS16(kBlock + eng::kPitch), -100);
    EXPECT_EQ(RdS16(Track(0) + eng::kPitchSum), -100 - 2 - 16);
    EXPECT_EQ(RdS16(Track(1) + eng::kPitchSum), static_cast<fen::s16>(-100 + 0x7FFF + 0x10)) << "a halfword";
    EXPECT_EQ(Rd16(Voice(0) + eng::kVoiceDirty), 0x0101u | eng::kDirtyPitch);
    EXPECT_EQ(Rd16(Voice(1) + eng::kVoiceDirty), 0x0202u | eng::kDirtyPitch);
    EXPECT_EQ(Rd16(Voice(2) + eng::kVoiceDirty), 0x0404u) << "no longer on a track's list";
}

TEST_F(SndEngineControlsTest, PauseStartAndStopVisitEveryTrackState) {
    Run(SndEngBlockSetPaused_routine.address, {kBlock, 1});
    EXPECT_EQ(Rd8(kBlock + eng::kPaused), 1u);
    auto calls = CallsTo(SndTrackPause_routine.address);
    ASSERT_EQ(calls.size(), 2u);
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(calls[i].r0, Track(i));
        EXPECT_EQ(calls[i].r1, 1u);
    }
    // Notes: two on track 0, one on track 1, each started with its track state.
    Wr(Track(0) + eng::kNotes, kNotes);
    Wr(kNotes + eng::kNoteNext, kNotes + 0x40);
    Wr(kNotes + 0x40 + eng::kNoteNext, 0);
    Wr(Track(1) + eng::kNotes, kNotes + 0x80);
    Wr(kNotes + 0x80 + eng::kNoteNext, 0);
    Run(SndEngBlockStart_routine.address, {kBlock});
    calls = CallsTo(SndNoteStartVoices_routine.address);
    ASSERT_EQ(calls.size(), 3u);
    const u32 expect[3][2] = {{Track(0), kNotes}, {Track(0), kNotes + 0x40}, {Track(1), kNotes + 0x80}};
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(calls[i].r0, expect[i][0]);
        EXPECT_EQ(calls[i].r1, expect[i][1]);
    }
    EXPECT_EQ(imeInside, (std::vector<u32>{0, 0, 0, 0, 0})) << "interrupts masked for the whole walk";
    EXPECT_EQ(Rd16(kIme), 1u);

    Run(SndEngBlockStopTracks_routine.address, {kBlock});
    calls = CallsTo(SndTrackReleaseChannels_routine.address);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].r0, Track(1));

    // No track states: only the block's own field.
    callLog.calls.clear();
    Wr8(kBlock + eng::kTrackCount, 0);
    Run(SndEngBlockSetPaused_routine.address, {kBlock, 0});
    Run(SndEngBlockStart_routine.address, {kBlock});
    Run(SndEngBlockStopTracks_routine.address, {kBlock});
    EXPECT_EQ(Rd8(kBlock + eng::kPaused), 0u);
    EXPECT_TRUE(CallsTo(SndTrackPause_routine.address).empty());
    EXPECT_TRUE(CallsTo(SndNoteStartVoices_routine.address).empty());
    EXPECT_TRUE(CallsTo(SndTrackReleaseChannels_routine.address).empty());

    Wr(kList, 0xDEAD);
    Run(SndEngListInit_routine.address, {});
    EXPECT_EQ(Rd(kList), 0u);
}

} // namespace
} // namespace engine_controls_test
