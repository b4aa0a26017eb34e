// Channel allocation and release: which channel a new voice gets, and how a
// channel joins and leaves its track.
#include <optional>

#include "game/main/sound/tests/engine_fixture.h"

namespace allocation_test {
namespace {
using namespace soundtest;

constexpr u32 kTrack = kEngineData, kOtherTrack = kEngineData + 0x100, kInfo = kEngineData + 0x200,
              kEvent = kEngineData + 0x220;
constexpr u32 kOwner = 0x0C0FFEE0;

class AllocationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Fill(kTrack, 0x200, 0);
        Plant32(kTrack + kTrOwner, kOwner);
        Put8(kTrack + kTrVoiceMode, 1);
    }
    // Allocation values of channels 0..15 (missing ones busy at a high priority).
    void Values(std::vector<u32> values) {
        values.resize(kChannelCount, 0x00FF0100);
        for (u32 i = 0; i < kChannelCount; i++) Plant32(Channel(i) + kChAlloc, values[i]);
    }
    void Info(u32 limitOn, u32 voices, u32 priority, u32 low, u32 high) {
        // The unused bytes are not zero: the flag and the bounds are single bytes.
        PlantBytes(kInfo, {static_cast<u8>(limitOn), 0xA5, static_cast<u8>(voices), static_cast<u8>(priority),
                           static_cast<u8>(low), static_cast<u8>(high), 0xC3, 0x96});
    }
    // The channel index handed out, -1 for none.
    int Alloc(u32 groupKey, u32 priority) {
        const u32 ch = Call(SndChanAlloc_routine, {kTrack, kInfo, groupKey, priority}).r0;
        return ch == 0 ? -1 : static_cast<int>((ch - kChannels) / kChannelBytes);
    }
    // A channel as a detach leaves it (the level byte of its allocation
    // value `level`): note state, owner, group key, track and link cleared,
    // the envelope reset.
    std::vector<ChangedBytes> Detached(u32 i, u32 level) {
        const u32 ch = Channel(i), env = ch + kChEnvelope;
        return {At16(ch + kChNoteState, 0), At32(ch + kChOwner, 0),   At16(ch + kChGroupKey, 0),
                At32(ch + kChAlloc, level), At32(ch + kChTrack, 0),   At32(ch + kChNext, 0),
                At8(env + kEnvPhase, 0),    At32(env + kEnvLevel, 0), At32(env + kEnvTicks, 0),
                At8(env + kEnvRunning, 0)};
    }
    static std::vector<ChangedBytes> Join(std::initializer_list<std::vector<ChangedBytes>> parts) {
        std::vector<ChangedBytes> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    void Group(u32 i, u32 owner, u32 key) {
        Plant32(Channel(i) + kChOwner, owner);
        Put16(Channel(i) + kChGroupKey, key);
        Put16(Channel(i) + kChGroupKey + 2, 0x5A5A); // beside the key: not part of it
    }
};

TEST_F(AllocationTest, FreeChannelFirstThenTheWeakestBelowThePriority) {
    // clang-format off
    struct Case {
        const char* what;
        std::vector<u32> values;
        u32 priority, low, high;
        int expected;
    } cases[] = {
        {"a free channel wins over a weaker one before it", {0, 0, 0x00020180, 0x00030100, 0, 0}, 3, 2, 5, 4},
        {"the lowest value below the priority", {0, 0x00030110, 0x00020180, 0x00020170, 0x00020170}, 3, 1, 4, 3},
        {"a released voice of the same priority goes before a sounding one", {0, 0x000301FF, 0x00030010}, 3, 1, 2, 2},
        {"a voice started this tick at the same priority is kept", {0, 0x000301FF, 0x00040000}, 3, 1, 2, -1},
        {"nothing below the priority", {0, 0x00050000, 0x00040001}, 3, 1, 2, -1},
        {"the range's top is lowered to the last channel", std::vector<u32>(15, 0x00FF0100), 3, 14, 200, 15},
        {"low above high", {0, 0, 0, 0, 0, 0}, 3, 4, 2, -1},
        {"a low byte above 0x7F lies above every channel", {0, 0, 0, 0, 0, 0}, 3, 200, 255, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        PlantEngine();
        std::vector<u32> values = c.values;
        if (values.size() == 15) values.push_back(0x00000005); // channel 15 nearly silent
        Values(values);
        Info(0, 0, c.priority, c.low, c.high);
        // Other channels' bits in both masks stay as they are.
        Put16(kHeader + kHdrStartMask, 0xFFFF), Put16(kHeader + kHdrStopMaskB, 0x4001);
        Put16(kHeader + kHdrChannelCount - 2, 0x8001); // the halfword before the channel count, not part of it
        std::optional<MemoryWatch> watch;
        watch.emplace(*nds);
        const int got = Alloc(0x0102, c.priority);
        EXPECT_EQ(got, c.expected) << c.what;
        if (got < 0) {
            watch->ExpectUnchanged(); // the guard given back
            continue;
        }
        // Detached, its level byte kept, out of the start mask and into stop mask B: nothing else.
        watch->ExpectChanges(Join({Detached(got, values[got] & 0xFF),
                                   {At16(kHeader + kHdrStartMask, 0xFFFF & ~(1u << got)),
                                    At16(kHeader + kHdrStopMaskB, 0x4001 | 1u << got)}}));
        if (HasFailure()) FAIL() << c.what;
        watch.reset();
    }
}

TEST_F(AllocationTest, GroupLimitStealsTheGroupsWeakestVoice) {
    const u32 key = 0x0307;
    struct Case {
        const char* what;
        u32 voices, low, high;
        int expected;
    } cases[] = {
        // Channels 1, 4 and 6 carry the group; the walk stops at the second
        // (channel 4), the weaker of 1 and 4.
        {"full group: its weakest voice so far", 2, 0, 10, 4},
        {"three voices allowed: the walk sees all three, 6 is the weakest", 3, 0, 10, 6},
        {"four allowed: the group is not full, a free channel", 4, 0, 10, 9},
        {"a limit of 0 with nothing in range takes channel[high]", 0, 12, 11, 11},
        {"a limit above 0x7F is far from full: a free channel", 200, 0, 10, 9},
        {"a low byte above 0x7F: no channel in range, none", 2, 200, 10, -1},
    };
    // A key with its top bit set is the halfword it is.
    for (const u32 k : {key, 0x8307u})
        for (const Case& c : cases) {
            PlantEngine();
            Values({0x00300150, 0x00300100, 0x00300100, 0x00300100, 0x00300120, 0x00300100, 0x00300130, 0x00300100,
                    0x00300100, 0, 0x00300100, 0x00300100, 0x00300100});
            Group(1, kOwner, k), Group(4, kOwner, k), Group(6, kOwner, k);
            Group(2, kOwner, k + 1), Group(3, kOwner ^ 1, k); // other groups
            Plant32(Channel(1) + kChAlloc, 0x00100150);
            Plant32(Channel(4) + kChAlloc, 0x00100120);
            Plant32(Channel(6) + kChAlloc, 0x00100110);
            Info(1, c.voices, 0x10, c.low, c.high);
            EXPECT_EQ(Alloc(k, 0x10), c.expected) << c.what << " " << std::hex << k;
        }
    // A full group whose voices all lie above the threshold gives up channel[high].
    PlantEngine();
    Values({});
    Group(1, kOwner, key), Group(2, kOwner, key);
    Plant32(Channel(1) + kChAlloc, 0x00200100), Plant32(Channel(2) + kChAlloc, 0x00200100);
    Info(1, 2, 0x10, 0, 8);
    EXPECT_EQ(Alloc(key, 0x10), 8);
    EXPECT_EQ(Peek32(Channel(8) + kChOwner), 0u);
}

TEST_F(AllocationTest, VoiceModes) {
    Values({0, 0, 0, 0});
    Info(1, 0, 3, 0, 3);
    // One voice: the track's own channel, even with a group limit, not detached.
    Put8(kTrack + kTrVoiceMode, 0);
    Plant32(kTrack + kTrChannels, Channel(6));
    Plant32(Channel(6) + kChOwner, kOwner);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Alloc(0x0100, 3), 6);
        watch.ExpectUnchanged();
    }
    // One voice with no channel yet allocates; other modes get nothing.
    Plant32(kTrack + kTrChannels, 0);
    Info(0, 0, 3, 0, 3);
    EXPECT_EQ(Alloc(0x0100, 3), 0);
    Put8(kTrack + kTrVoiceMode, 2);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Alloc(0x0100, 3), -1);
    watch.ExpectUnchanged();
}

// The envelope's bytes as the real envelope routines leave them (their own tests check them).
std::vector<ChangedBytes> EnvelopeAsLeft(MemoryWatch& watch, u32 channel) {
    return watch.AsLeftWithin({{channel + kChEnvelope, channel + kChMod}});
}

TEST_F(AllocationTest, ChannelsJoinAndLeaveTheirTrack) {
    // A note-on request bit above the low byte, kept by every change of the requests.
    constexpr u32 kHigh = 0x0400;
    // Attach: start request, sounding at the priority, envelope started, at the list's front.
    for (u32 i : {7u, 3u}) {
        Put16(Channel(i) + kChRequests, kHigh | kReqStop | kReqVolume);
        Plant32(Channel(i) + kChAlloc, 0x40);
        Put8(Channel(i) + kChEnvelope + kEnvMode, 0);
        Put8(Channel(i) + kChKey, 60 + i);
        Plant32(Channel(i) + kChNext, 0x5555), Plant32(Channel(i) + kChTrack, kOtherTrack);
        const u32 head = Peek32(kTrack + kTrChannels);
        MemoryWatch watch = WatchMemory();
        Call(SndChanAttach_routine, {kTrack, Channel(i), 9});
        watch.ExpectChanges(std::vector<ChangedBytes>{
                                At16(Channel(i) + kChRequests, kHigh | kReqStart | kReqVolume),
                                At32(Channel(i) + kChAlloc, 0x40 | 0x000901FF), At32(Channel(i) + kChNext, head),
                                At32(kTrack + kTrChannels, Channel(i)), At32(Channel(i) + kChTrack, kTrack)} +
                            EnvelopeAsLeft(watch, Channel(i)));
    }
    EXPECT_EQ(TrackChannels(kTrack), (std::vector<u32>{3, 7}));
    EXPECT_EQ(Peek32(Channel(3) + kChTrack), kTrack);
    EXPECT_EQ(Peek16(Channel(3) + kChRequests), kHigh | kReqStart | kReqVolume);
    EXPECT_EQ(Peek32(Channel(3) + kChAlloc), 0x000901FFu);
    EXPECT_EQ(Peek32(Channel(3) + kChEnvelope + kEnvLevel), kFullLevel) << "no envelope: full level";
    // Attaching again to the same track does not link it twice.
    {
        MemoryWatch watch = WatchMemory();
        Call(SndChanAttach_routine, {kTrack, Channel(3), 9});
        watch.ExpectChanges(std::vector<ChangedBytes>{At16(Channel(3) + kChRequests, kHigh | kReqStart | kReqVolume),
                                                      At32(Channel(3) + kChAlloc, 0x000901FF)} +
                            EnvelopeAsLeft(watch, Channel(3)));
    }
    EXPECT_EQ(TrackChannels(kTrack), (std::vector<u32>{3, 7}));

    // Key-off with the pedal held marks the note only.
    Put8(kTrack + kTrFlags, kTrPedal);
    Put16(Channel(3) + kChNoteState, 0x0100);
    CallChanging(SndChanRelease_routine, {kTrack, Channel(3)},
                 {At16(Channel(3) + kChNoteState, 0x0100 | kNoteReleased)});
    Put16(Channel(3) + kChNoteState, kNoteReleased);
    EXPECT_EQ(Peek16(Channel(3) + kChNoteState), kNoteReleased);
    EXPECT_EQ(Peek32(Channel(3) + kChAlloc), 0x000901FFu);
    // Without the pedal: the release ramp, the start request dropped, the level byte kept.
    Put8(kTrack + kTrFlags, 0);
    Put8(Channel(3) + kChEnvelope + kEnvPhase, kPhaseHeld);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndChanRelease_routine, {kTrack, Channel(3)});
        watch.ExpectChanges(std::vector<ChangedBytes>{At16(Channel(3) + kChNoteState, kNoteReleased),
                                                      At32(Channel(3) + kChAlloc, 0xFF),
                                                      At16(Channel(3) + kChRequests, kHigh | kReqVolume)} +
                            EnvelopeAsLeft(watch, Channel(3)));
    }
    EXPECT_EQ(Peek8(Channel(3) + kChEnvelope + kEnvPhase), kPhaseRelease);
    EXPECT_EQ(Peek32(Channel(3) + kChAlloc), 0xFFu);
    EXPECT_EQ(Peek16(Channel(3) + kChRequests), kHigh | kReqVolume);

    // Key-off by key: only the channels of the note's key.
    Put8(kEvent + kNoteKey, 67);
    Put8(Channel(7) + kChEnvelope + kEnvPhase, kPhaseHeld);
    Through(SndChanRelease_routine.address, &SndChanRelease);
    callLog.calls.clear();
    {
        // Channel 7 (key 67) only, the last of the list: the release as above, for its track.
        MemoryWatch watch = WatchMemory();
        Call(SndTrackReleaseKey_routine, {kTrack, kEvent});
        ExpectCallsTo(SndChanRelease_routine.address, {{kTrack, Channel(7)}});
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At16(Channel(7) + kChNoteState, Peek16(Channel(7) + kChNoteState)),
                                      At32(Channel(7) + kChAlloc, Peek32(Channel(7) + kChAlloc)),
                                      At16(Channel(7) + kChRequests, Peek16(Channel(7) + kChRequests))} +
            EnvelopeAsLeft(watch, Channel(7)));
        EXPECT_EQ(Peek16(Channel(7) + kChNoteState) & kNoteReleased, kNoteReleased);
        EXPECT_EQ(Peek32(Channel(7) + kChAlloc), 0xFFu);
        EXPECT_EQ(Peek16(Channel(7) + kChRequests) & kReqStart, 0u);
    }
    EXPECT_EQ(Peek8(Channel(7) + kChEnvelope + kEnvPhase), kPhaseRelease);
    // A key of 128 and up (below the lowest octave it wraps to 232) is compared unsigned.
    Put8(kEvent + kNoteKey, 232), Put8(Channel(3) + kChKey, 232), Put8(Channel(7) + kChKey, 67);
    Put8(Channel(3) + kChEnvelope + kEnvPhase, kPhaseHeld),
        Put16(Channel(3) + kChRequests, kHigh | kReqStart | kReqVolume);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndTrackReleaseKey_routine, {kTrack, kEvent});
        watch.ExpectChanges(std::vector<ChangedBytes>{At16(Channel(3) + kChNoteState, kNoteReleased),
                                                      At32(Channel(3) + kChAlloc, 0xFF),
                                                      At16(Channel(3) + kChRequests, kHigh | kReqVolume)} +
                            EnvelopeAsLeft(watch, Channel(3)));
    }
    EXPECT_EQ(Peek8(Channel(3) + kChEnvelope + kEnvPhase), kPhaseRelease);

    // Detach from the middle and the end of a list of three.
    Call(SndChanAttach_routine, {kTrack, Channel(11), 9});
    EXPECT_EQ(TrackChannels(kTrack), (std::vector<u32>{11, 3, 7}));
    Put16(kHeader + kHdrStartMask, 1u << 3 | 1u << 11);
    Put16(kHeader + kHdrStopMaskB, 1u << 14);
    // Fields the detach clears, not already 0 (a dropped clear shows).
    for (u32 i : {3u, 7u})
        Plant32(Channel(i) + kChOwner, kOwner), Put16(Channel(i) + kChNoteState, 0x0202),
            Put16(Channel(i) + kChGroupKey, 0x0305);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndChanDetach_routine, {Channel(3)});
        // Out of the middle: its predecessor skips it; its start bit goes, its stop bit comes.
        watch.ExpectChanges(Join({Detached(3, 0xFF),
                                  {At32(Channel(11) + kChNext, Channel(7)), At16(kHeader + kHdrStartMask, 1u << 11),
                                   At16(kHeader + kHdrStopMaskB, 1u << 14 | 1u << 3)}}));
    }
    EXPECT_EQ(TrackChannels(kTrack), (std::vector<u32>{11, 7}));
    Put16(kHeader + kHdrStopMaskB, 1u << 3);
    Put16(kHeader + kHdrStartMask, 1u << 11 | 1u << 7);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndChanDetach_routine, {Channel(7)});
        watch.ExpectChanges(Join({Detached(7, Peek32(Channel(7) + kChAlloc) & 0xFF),
                                  {At32(Channel(11) + kChNext, 0), At16(kHeader + kHdrStartMask, 1u << 11),
                                   At16(kHeader + kHdrStopMaskB, 1u << 3 | 1u << 7)}}));
    }
    EXPECT_EQ(TrackChannels(kTrack), (std::vector<u32>{11}));

    // Releasing the track's channels detaches all of them.
    Call(SndChanAttach_routine, {kTrack, Channel(2), 9});
    {
        // Both, the last of the list too, as a detach leaves them; the list emptied; start bits out, stop bits in.
        const u32 start = Peek16(kHeader + kHdrStartMask), stop = Peek16(kHeader + kHdrStopMaskB);
        std::vector<ChangedBytes> rows = Join(
            {Detached(2, Peek32(Channel(2) + kChAlloc) & 0xFF), Detached(11, Peek32(Channel(11) + kChAlloc) & 0xFF)});
        rows.insert(rows.end(),
                    {At32(kTrack + kTrChannels, 0), At16(kHeader + kHdrStartMask, start & ~(1u << 2 | 1u << 11)),
                     At16(kHeader + kHdrStopMaskB, stop | 1u << 2 | 1u << 11)});
        MemoryWatch watch = WatchMemory();
        Call(SndTrackReleaseChannels_routine, {kTrack});
        watch.ExpectChanges(rows);
    }
    EXPECT_TRUE(TrackChannels(kTrack).empty());
    for (u32 i : {2u, 11u}) {
        EXPECT_EQ(Peek32(Channel(i) + kChTrack), 0u);
        EXPECT_EQ(Peek32(Channel(i) + kChOwner), 0u);
        EXPECT_EQ(Peek8(Channel(i) + kChEnvelope + kEnvRunning), 0u);
        EXPECT_EQ(Peek32(Channel(i) + kChAlloc) & 0xFFFFFF00, 0u);
    }
    EXPECT_EQ(Peek16(kHeader + kHdrStartMask), 0u);
    EXPECT_EQ(Peek16(kHeader + kHdrStopMaskB), 1u << 2 | 1u << 3 | 1u << 7 | 1u << 11);
}

TEST_F(AllocationTest, PauseAsksForTimerAndVolumeAgain) {
    for (u32 i : {4u, 5u}) {
        Call(SndChanAttach_routine, {kTrack, Channel(i), 1});
        // A pending note-on bit above the low byte stays with the others.
        Put16(Channel(i) + kChRequests, kReqPan | 0x0200);
        Plant32(Channel(i) + kChTimer, 0x1234), Plant32(Channel(i) + kChVolumeWord, 0x56);
    }
    Put8(kTrack + kTrFlags, 0x81 & ~kTrPaused);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndTrackPause_routine, {kTrack, 1});
        std::vector<ChangedBytes> rows = {At8(kTrack + kTrFlags, (0x81 & ~kTrPaused) | kTrPaused)};
        // Both channels, the last of the list too: timer and volume words cleared.
        for (u32 i : {4u, 5u})
            for (const auto& row : {At16(Channel(i) + kChRequests, 0x0200 | kReqPan | kReqTimer | kReqVolume),
                                    At32(Channel(i) + kChTimer, 0), At32(Channel(i) + kChVolumeWord, 0)})
                rows.push_back(row);
        watch.ExpectChanges(rows);
    }
    for (u32 i : {4u, 5u}) {
        Put16(Channel(i) + kChRequests, i == 4 ? 0x0100 : 0x0800);
        Plant32(Channel(i) + kChTimer, 0x1234);
    }
    MemoryWatch watch = WatchMemory();
    Call(SndTrackPause_routine, {kTrack, 0});
    // A resume keeps the words.
    watch.ExpectChanges({At8(kTrack + kTrFlags, 0x81 & ~kTrPaused),
                         At16(Channel(4) + kChRequests, 0x0100 | kReqTimer | kReqVolume),
                         At16(Channel(5) + kChRequests, 0x0800 | kReqTimer | kReqVolume)});
}

} // namespace
} // namespace allocation_test
