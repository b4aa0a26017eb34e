// The engine block controls on a two-track block: volume, pan and pitch
// passed on to the track states (expectations by host integer arithmetic)
// and as dirty bits to the voices, pause, the note start step and the track
// stop through doubles of the engine's track routines, and the reciprocal
// divisions by 127 and 16129 against host division.
#include <functional>

#include "game/main/sound/tests/sound_fixture.h"

namespace engine_controls_test {
namespace {

// The master enable stand-in the locks store and put back.
inline std::vector<fentest::ChangedBytes> Ime(const fentest::MemoryWatch& watch) {
    return {watch.Kept(soundtest::kIme, 2)};
}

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
        // Distinct bytes through the block, both track states and the unused
        // third: a field stored with the wrong width, or its neighbour, shows.
        PlantDistinct(kBlock, 0x600, 9);
        Wr8(kBlock + eng::kTrackCount, 2);
        for (u32 i = 0; i < 2; i++) Wr(Track(i) + eng::kNotes, 0); // no pending notes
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
    // The voices' dirty halfwords with `bits` added to voices 0 .. n-1.
    static std::vector<ChangedBytes> Dirty(u32 bits, u32 n = 3) {
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < n; i++) rows.push_back(At16(Voice(i) + eng::kVoiceDirty, (0x0101u << i) | bits));
        return rows;
    }
    static std::vector<ChangedBytes> With(std::vector<ChangedBytes> rows, const std::vector<ChangedBytes>& more) {
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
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
        {127, 127, {127, 127}, {127, 127}}, {100, 90, {64, 127}, {120, -5}},    {255, 127, {255, 1}, {32767, -32768}},
        {127, 0x80, {127, 100}, {127, 50}}, // a volume byte above 127 is taken as signed
        {100, 0x80, {127, 100}, {127, 50}}, // the signed product shows off the scale of 127
        {0, 127, {127, 127}, {127, 127}},   {200, 100, {127, 127}, {127, 127}}, // the scale byte is unsigned: 157,
                                                                                // not -44
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume * 1000 + c.scale);
        Wr8(kBlock + eng::kScale, c.scale);
        for (u32 i = 0; i < 2; i++) {
            Wr8(Track(i) + eng::kTrackVolumeByte, c.trackByte[i]);
            Wr(Track(i) + eng::kTrackVolume, static_cast<u32>(c.trackVolume[i]) << 16 | 0xFFFF);
        }
        for (u32 i = 0; i < 3; i++) Wr16(Voice(i) + eng::kVoiceDirty, 0x0101 << i);
        MemoryWatch watch = WatchMemory();
        Run(SndEngBlockSetVolume_routine.address, {kBlock, c.volume});
        const s32 scaled = static_cast<s32>(c.scale) * static_cast<fen::s8>(c.volume) / 127;
        std::vector<ChangedBytes> want = {At8(kBlock + eng::kVolume, c.volume),
                                          At8(kBlock + eng::kScaledVolume, static_cast<u32>(scaled))};
        for (u32 i = 0; i < 2; i++) {
            const s32 out =
                static_cast<s32>(c.trackByte[i]) * c.trackVolume[i] * static_cast<fen::s8>(scaled) / 16129;
            want.push_back(At16(Track(i) + eng::kVolumeOut, static_cast<u32>(out)));
        }
        watch.ExpectChanges(Ime(watch) + With(want, Dirty(eng::kDirtyVolume)));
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
        MemoryWatch watch = WatchMemory();
        Run(SndEngBlockSetPan_routine.address, {kBlock, c.pan});
        watch.ExpectChanges(Ime(watch) + With({At8(kBlock + eng::kPan, c.pan),
                                               At16(Track(0) + eng::kPanSum, static_cast<u32>(c.sums[0])),
                                               At16(Track(1) + eng::kPanSum, static_cast<u32>(c.sums[1]))},
                                              Dirty(eng::kDirtyPan)));
        Fresh();
    }
    // The pan comes from the owner recorded in the track state.
    Wr(Track(1) + eng::kOwner, kOtherBlock);
    Wr8(kOtherBlock + eng::kPan, 0xF6); // signed there too
    Wr(Track(1) + eng::kTrackPan, 64u << 16);
    for (u32 i = 0; i < 3; i++) Wr16(Voice(i) + eng::kVoiceDirty, 0x0101 << i);
    {
        MemoryWatch watch = WatchMemory();
        Run(SndEngBlockSetPan_routine.address, {kBlock, 64});
        watch.ExpectChanges(Ime(watch) + With({At8(kBlock + eng::kPan, 64), At16(Track(0) + eng::kPanSum, 64),
                                               At16(Track(1) + eng::kPanSum, static_cast<u32>(-10))},
                                              Dirty(eng::kDirtyPan)));
    }

    // Pitch: the block's offset + the track pitch's high half + the track's offset.
    Wr(Track(0) + eng::kTrackPitch, 0xFFFE1234);
    Wr16(Track(0) + eng::kTrackPitchOffset, 0xFFF0);
    Wr(Track(1) + eng::kTrackPitch, 0x7FFF0000);
    Wr16(Track(1) + eng::kTrackPitchOffset, 0x10);
    Wr(Track(1) + eng::kVoices, 0); // no voices: only the sum changes
    for (u32 i = 0; i < 3; i++) Wr16(Voice(i) + eng::kVoiceDirty, 0x0101 << i);
    MemoryWatch watch = WatchMemory();
    Run(SndEngBlockSetPitch_routine.address, {kBlock, static_cast<u32>(-100)});
    // Track 1's sum wraps as a halfword; voice 2 is no longer on a track's list.
    watch.ExpectChanges(Ime(watch) + With({At16(kBlock + eng::kPitch, static_cast<u32>(-100)),
                                           At16(Track(0) + eng::kPitchSum, static_cast<u32>(-100 - 2 - 16)),
                                           At16(Track(1) + eng::kPitchSum, static_cast<u32>(-100 + 0x7FFF + 0x10))},
                                          Dirty(eng::kDirtyPitch, 2)));
}

// A count byte of 128 and up (nothing bounds it) is unsigned: every routine
// over the track states visits all 128 of a big block, and not the one past.
TEST_F(SndEngineControlsTest, ACountByteAbove127VisitsEveryTrackState) {
    constexpr u32 kBig = kData + 0x8000, kBigTracks = 128;
    auto big = [](u32 i) { return kBig + eng::kTracks + eng::kTrackSize * i; };
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u32 arg;
        std::function<std::vector<ChangedBytes>(u32 track)> rows; // a visited track state's own bytes
        u32 callee;                                               // called once per track state, 0 for none
    } cases[] = {
        {"pitch", SndEngBlockSetPitch_routine, 0x0123,
         [&](u32 t) {
             const s32 sum =
                 0x0123 + (static_cast<s32>(Rd(t + eng::kTrackPitch)) >> 16) + RdS16(t + eng::kTrackPitchOffset);
             return std::vector<ChangedBytes>{At16(t + eng::kPitchSum, static_cast<u32>(sum) & 0xFFFF)};
         },
         0},
        {"volume", SndEngBlockSetVolume_routine, 100,
         [&](u32 t) {
             const s32 out = static_cast<s32>(Rd8(t + eng::kTrackVolumeByte)) *
                             (static_cast<s32>(Rd(t + eng::kTrackVolume)) >> 16) * 100 / 16129;
             return std::vector<ChangedBytes>{At16(t + eng::kVolumeOut, static_cast<u32>(out) & 0xFFFF)};
         },
         0},
        {"pan", SndEngBlockSetPan_routine, 0x30,
         [&](u32 t) {
             const s32 sum = 0x30 + static_cast<s32>(Rd(t + eng::kTrackPan) >> 16 & 0xFF) - 64;
             return std::vector<ChangedBytes>{At16(t + eng::kPanSum, static_cast<u32>(sum) & 0xFFFF)};
         },
         0},
        {"pause", SndEngBlockSetPaused_routine, 1, {}, SndTrackPause_routine.address},
        {"stop", SndEngBlockStopTracks_routine, 0, {}, SndTrackReleaseChannels_routine.address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantDistinct(kBig, eng::kTracks + eng::kTrackSize * (kBigTracks + 1), 21);
        Wr8(kBig + eng::kTrackCount, kBigTracks), Wr8(kBig + eng::kScale, 127);
        for (u32 i = 0; i <= kBigTracks; i++) Wr(big(i) + eng::kVoices, 0), Wr(big(i) + eng::kOwner, kBig);
        std::vector<ChangedBytes> rows = {};
        if (c.routine.address == SndEngBlockSetPitch_routine.address) rows.push_back(At16(kBig + eng::kPitch, c.arg));
        if (c.routine.address == SndEngBlockSetVolume_routine.address)
            rows.push_back(At8(kBig + eng::kVolume, c.arg)), rows.push_back(At8(kBig + eng::kScaledVolume, c.arg));
        if (c.routine.address == SndEngBlockSetPan_routine.address) rows.push_back(At8(kBig + eng::kPan, c.arg));
        if (c.routine.address == SndEngBlockSetPaused_routine.address)
            rows.push_back(At8(kBig + eng::kPaused, c.arg));
        std::vector<std::vector<u32>> calls;
        for (u32 i = 0; i < kBigTracks; i++) {
            if (c.rows) rows = rows + c.rows(big(i));
            if (c.callee == SndTrackPause_routine.address) calls.push_back({big(i), c.arg});
            if (c.callee == SndTrackReleaseChannels_routine.address) calls.push_back({big(i)});
        }
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Run(c.routine.address, {kBig, c.arg});
        watch.ExpectChanges(Ime(watch) + rows);
        if (c.callee) ExpectCallsTo(c.callee, calls);
    }
    // The note start: a pending note on the last track state runs, one on the state past it does not.
    constexpr u32 kBigNote = kData + 0x6000;
    PlantDistinct(kBig, eng::kTracks + eng::kTrackSize * (kBigTracks + 1), 22);
    Wr8(kBig + eng::kTrackCount, kBigTracks);
    for (u32 i = 0; i <= kBigTracks; i++) Wr(big(i) + eng::kNotes, 0);
    Wr(big(kBigTracks - 1) + eng::kNotes, kBigNote), Wr(big(kBigTracks) + eng::kNotes, kBigNote + 0x40);
    Wr(kBigNote + eng::kNoteNext, 0), Wr(kBigNote + 0x40 + eng::kNoteNext, 0);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Run(SndEngBlockStart_routine.address, {kBig});
    watch.ExpectChanges(Ime(watch));
    ExpectCallsTo(SndNoteStartVoices_routine.address, {{big(kBigTracks - 1), kBigNote}}); // (track, note event)
}

TEST_F(SndEngineControlsTest, PauseStartAndStopVisitEveryTrackState) {
    {
        MemoryWatch watch = WatchMemory();
        Run(SndEngBlockSetPaused_routine.address, {kBlock, 1});
        watch.ExpectChanges({watch.Kept(kIme, 2), At8(kBlock + eng::kPaused, 1)});
        ExpectCallsTo(SndTrackPause_routine.address, {{Track(0), 1}, {Track(1), 1}}); // (track, pause)
    }
    // Notes: two on track 0, one on track 1, each started with its track state.
    Wr(Track(0) + eng::kNotes, kNotes);
    Wr(kNotes + eng::kNoteNext, kNotes + 0x40);
    Wr(kNotes + 0x40 + eng::kNoteNext, 0);
    Wr(Track(1) + eng::kNotes, kNotes + 0x80);
    Wr(kNotes + 0x80 + eng::kNoteNext, 0);
    {
        MemoryWatch watch = WatchMemory();
        Run(SndEngBlockStart_routine.address, {kBlock});
        watch.ExpectChanges({watch.Kept(kIme, 2)}); // the master enable restored
        // (track, note event)
        ExpectCallsTo(SndNoteStartVoices_routine.address,
                      {{Track(0), kNotes}, {Track(0), kNotes + 0x40}, {Track(1), kNotes + 0x80}});
    }
    EXPECT_EQ(imeInside, (std::vector<u32>{0, 0, 0, 0, 0})) << "interrupts masked for the whole walk";

    {
        MemoryWatch watch = WatchMemory();
        Run(SndEngBlockStopTracks_routine.address, {kBlock});
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        ExpectCallsTo(SndTrackReleaseChannels_routine.address, {{Track(0)}, {Track(1)}}); // (track)
    }

    // No track states: only the block's own field.
    callLog.calls.clear();
    Wr8(kBlock + eng::kTrackCount, 0);
    {
        MemoryWatch watch = WatchMemory();
        Run(SndEngBlockSetPaused_routine.address, {kBlock, 0});
        Run(SndEngBlockStart_routine.address, {kBlock});
        Run(SndEngBlockStopTracks_routine.address, {kBlock});
        watch.ExpectChanges({watch.Kept(kIme, 2), At8(kBlock + eng::kPaused, 0)});
        ExpectCallList({});
    }

    Wr(kList, 0x0DEADBEF);
    MemoryWatch watch = WatchMemory();
    Run(SndEngListInit_routine.address, {});
    watch.ExpectChanges({watch.Kept(kIme, 2), At32(kList, 0)});
}

} // namespace
} // namespace engine_controls_test
