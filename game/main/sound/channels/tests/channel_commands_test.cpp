// The channel table's ARM7 side: the commands a tick posts for each kind of
// request, the start and stop masks with the manager's bytes, and the status
// check against the ARM7's playing mask.
#include "game/main/sound/tests/engine_fixture.h"

namespace channel_commands_test {
namespace {
using namespace soundtest;

// Words past a halfword (the timer's bit 16 and the loop start's bit 18 clear of the pan beside
// them): the commands or them in unmasked, so a narrow load shows.
constexpr u32 kTimer = 0x0001FC00, kLoopStart = 0x00040011, kLoopLength = 0x00010222;
// The volume and pan words have no range of their own: past a halfword, the commands that take them
// whole (15, 16, 20, 21) hand their upper bits on, and the shifts of command 14 drop them.
constexpr u32 kVolume = 0x00010055, kPan = 0x00020033;

class ChannelCommandsTest : public EngineTest {
protected:
    // A channel with set-up words that tell the fields apart.
    void Prepare(u32 i, u32 kind, u32 loop, u32 requests) {
        const u32 ch = Channel(i);
        Put8(ch + kChWaveKind, kind), Put8(ch + kChLoopFlag, loop), Put8(ch + kChDuty, 0x85); // a u8, past its sign
        Plant32(ch + kChData, 0x02345670), Plant32(ch + kChLoopStart, kLoopStart),
            Plant32(ch + kChLoopLength, kLoopLength);
        Plant32(ch + kChTimer, kTimer), Plant32(ch + kChVolumeWord, kVolume), Plant32(ch + kChPanWord, kPan);
        Put16(ch + kChRequests, requests);
    }
    void Commands() { Call(SndEngChannelCommands_routine, {}); }
    // The stores of the code under test within [from, to) of any of `ranges`, in order.
    static std::vector<BusStore> StoresWithin(MemoryWatch& watch, const std::vector<std::pair<u32, u32>>& ranges) {
        std::vector<BusStore> out;
        for (const BusStore& st : watch.Stores())
            for (const auto& [from, to] : ranges)
                if (st.address >= from && st.address < to) out.push_back(st);
        return out;
    }
};

TEST_F(ChannelCommandsTest, EachRequestBecomesItsCommand) {
    const u32 bit = 1u << 5;
    // clang-format off
    struct Case {
        u32 kind, loop, requests;
        std::vector<Post> expected; // before the start and stop commands
        u32 startMask, stopMaskA, alloc; // alloc was 0x0300
    } cases[] = {
        // Sampled kinds: command 14 with loop mode 1 (loop) or 2, wave kind in a3 bits 24-25.
        {0, 1, 0x1, {{14, 0xFC000005, 0x02345670, kVolume << 24 | kLoopLength, 1u << 26 | 0u << 24 | kPan << 16 | kLoopStart}}, bit, 0, 0x3FF},
        {2, 0, 0x1, {{14, 0xFC000005, 0x02345670, kVolume << 24 | kLoopLength, 2u << 26 | 2u << 24 | kPan << 16 | kLoopStart}}, bit, 0, 0x3FF},
        {3, 1, 0x1, {{15, 5, kVolume, kTimer << 8 | kPan, 0x85}}, bit, 0, 0x3FF}, // tone: duty in a3
        {4, 1, 0x1, {{16, 5, kVolume, kTimer << 8 | kPan, 0}}, bit, 0, 0x3FF},    // noise
        {5, 1, 0x1, {}, bit, 0, 0x3FF},                              // no set-up, still started
        {0, 1, 0x3, {{14, 0xFC000005, 0x02345670, kVolume << 24 | kLoopLength, 1u << 26 | kPan << 16 | kLoopStart}}, bit, 0, 0x3FF},
        {0, 1, 0x70, {{19, bit, kTimer, 0, 0}, {20, bit, kVolume, 0, 0}, {21, bit, kPan, 0, 0}}, 0, 0, 0x0300},
        {0, 1, 0x72, {}, 0, bit, 0x0300 & 0xFFFF00FF},               // a stop drops the rest
        {0, 1, 0x20, {{20, bit, kVolume, 0, 0}}, 0, 0, 0x0300},
    };
    // clang-format on
    // Another channel set up earlier in the tick, past the mask's low byte: it stays in the start mask.
    const u32 started = 1u << 12;
    for (const Case& c : cases) {
        PlantEngine();
        // The halfword before the count is another field's: the count is read as the halfword alone.
        Put16(kHeader + kHdrChannelCount - 2, 0x0001);
        Prepare(5, c.kind, c.loop, c.requests);
        Plant32(Channel(5) + kChAlloc, 0x0300);
        Put16(kHeader + kHdrStarted, 0x8001); // last tick's
        const u32 other = 1u << 11;
        const u32 startMask = c.startMask ? c.startMask | started : 0;
        std::vector<ChangedBytes> sent;
        if (c.startMask) {
            // Detached earlier in the tick: the start takes it out of both stop masks.
            Put16(kHeader + kHdrStartMask, started);
            Put16(kHeader + kHdrStopMaskA, bit), Put16(kHeader + kHdrStopMaskB, bit);
            Put8(kBlock + kBlkAlarmStart, 0x04), Put8(kBlock + kBlkUnitStart, 0x03);
            sent = {At8(kBlock + kBlkAlarmStart, 0), At8(kBlock + kBlkUnitStart, 0),
                    At16(kHeader + kHdrStopMaskB, 0)};
        }
        if (c.stopMaskA) {
            // Started earlier in the tick: the stop takes it out of the start mask.
            Put16(kHeader + kHdrStartMask, bit), Put16(kHeader + kHdrStopMaskB, other);
            Put8(kBlock + kBlkAlarmStop, 0x10), Put8(kBlock + kBlkUnitStop, 0x01);
            sent = {At8(kBlock + kBlkAlarmStop, 0), At8(kBlock + kBlkUnitStop, 0), At16(kHeader + kHdrStopMaskB, 0)};
        }
        MemoryWatch watch = WatchMemory();
        Commands();
        // The stop cancels alarm 4's messages on their way: its callback slot's sequence (+8 of 12) moves on.
        const u32 alarmSequence = kSlots + 4 * 12 + 8;
        if (c.stopMaskA) sent.push_back(At8(alarmSequence, watch.Before(alarmSequence) + 1u));
        // Requests consumed, the allocation value, the started mask kept for
        // the status check; the masks and manager bytes sent are cleared.
        watch.ExpectChanges(
            sent + std::vector<ChangedBytes>{At16(Channel(5) + kChRequests, 0), At32(Channel(5) + kChAlloc, c.alloc),
                                             At16(kHeader + kHdrStarted, startMask), At16(kHeader + kHdrStartMask, 0),
                                             At16(kHeader + kHdrStopMaskA, 0)});
        // Each mask, manager byte and the allocation word stored at its own width, where the bytes
        // alone cannot tell (a zero over a cleared neighbour).
        const u32 ch = Channel(5);
        std::vector<BusStore> widths;
        if (c.startMask)
            widths = {{ch + kChAlloc, 4, c.alloc},           {kHeader + kHdrStopMaskA, 2, 0},
                      {kHeader + kHdrStopMaskB, 2, 0},       {kHeader + kHdrStartMask, 2, startMask},
                      {kHeader + kHdrStarted, 2, startMask}, {kBlock + kBlkAlarmStart, 1, 0},
                      {kBlock + kBlkUnitStart, 1, 0},        {kHeader + kHdrStartMask, 2, 0}};
        else if (c.stopMaskA)
            widths = {{ch + kChAlloc, 4, c.alloc},       {kHeader + kHdrStartMask, 2, 0},
                      {kHeader + kHdrStopMaskA, 2, bit}, {kHeader + kHdrStarted, 2, 0},
                      {kBlock + kBlkAlarmStop, 1, 0},    {kBlock + kBlkUnitStop, 1, 0},
                      {kHeader + kHdrStopMaskA, 2, 0},   {kHeader + kHdrStopMaskB, 2, 0}};
        else
            widths = {{kHeader + kHdrStarted, 2, 0}};
        EXPECT_EQ(StoresWithin(watch, {{ch + kChAlloc, ch + kChAlloc + 4},
                                       {kHeader + kHdrStarted, kHeader + kHdrStopMaskB + 2},
                                       {kBlock + kBlkAlarmStart, kBlock + kBlkUnitStop + 1}}),
                  widths)
            << "kind " << c.kind << " requests " << std::hex << c.requests;
        std::vector<Post> got = TakePosts();
        std::vector<Post> expected = c.expected;
        if (c.startMask) expected.push_back({12, startMask, 0x03, 0x04, 0});
        if (c.stopMaskA) expected.push_back({13, c.stopMaskA | other, 0x01, 0x10, 0});
        EXPECT_EQ(got, expected) << "kind " << c.kind << " requests " << std::hex << c.requests;
        EXPECT_EQ(Peek16(Channel(5) + kChRequests), 0u) << "requests are consumed";
        EXPECT_EQ(Peek32(Channel(5) + kChAlloc) & 0xFFFF, c.alloc & 0xFFFF);
        EXPECT_EQ(Peek16(kHeader + kHdrStarted), startMask) << "the started mask is kept for the status check";
        EXPECT_EQ(Peek16(kHeader + kHdrStartMask), 0u);
        EXPECT_EQ(Peek16(kHeader + kHdrStopMaskA), 0u);
    }

    // The last channel: its bit is the mask's sign bit, handed on as the halfword it is.
    struct High {
        u32 kind, requests;
        std::vector<Post> expected;
    } high[] = {
        {0, 0x70, {{19, 0x8000, kTimer, 0, 0}, {20, 0x8000, kVolume, 0, 0}, {21, 0x8000, kPan, 0, 0}}},
        {3, 0x1, {{15, 15, kVolume, kTimer << 8 | kPan, 0x85}, {12, 0x8000, 0, 0, 0}}},
        {0, 0x2, {{13, 0x8000, 0, 0, 0}}},
    };
    for (const High& c : high) {
        PlantEngine();
        Prepare(15, c.kind, 1, c.requests);
        Plant32(Channel(15) + kChAlloc, 0x00050300);
        Commands();
        EXPECT_EQ(TakePosts(), c.expected) << std::hex << c.requests;
        EXPECT_EQ(Peek16(kHeader + kHdrStarted), c.requests == 1 ? 0x8000u : 0u);
    }
}

TEST_F(ChannelCommandsTest, MasksAndManagerBytesGoOutOnceAndAreCleared) {
    // An empty tick posts nothing.
    Commands();
    EXPECT_TRUE(TakePosts().empty());

    // A channel detached (stop mask B) and started again in the same tick
    // leaves it only in the start mask; another detached channel stops. The
    // channel's bit and the masks are past the low byte.
    Put16(kHeader + kHdrStopMaskB, 1u << 10 | 1u << 9);
    Put16(kHeader + kHdrStopMaskA, 1u << 4 | 1u << 10);
    Prepare(10, 5, 0, kReqStart);
    Put8(kBlock + kBlkAlarmStart, 0x04), Put8(kBlock + kBlkUnitStart, 0x03);
    Put8(kBlock + kBlkAlarmStop, 0x10), Put8(kBlock + kBlkUnitStop, 0x01);
    Commands();
    EXPECT_EQ(TakePosts(),
              (std::vector<Post>{{12, 1u << 10, 0x03, 0x04, 0}, {13, 1u << 4 | 1u << 9, 0x01, 0x10, 0}}));
    for (u32 off : {kBlkAlarmStart, kBlkAlarmStop, kBlkUnitStart, kBlkUnitStop}) EXPECT_EQ(Peek8(kBlock + off), 0u);
    for (u32 off : {kHdrStartMask, kHdrStopMaskA, kHdrStopMaskB}) EXPECT_EQ(Peek16(kHeader + off), 0u);

    // The manager's bytes alone post their commands with empty masks.
    Put8(kBlock + kBlkAlarmStart, 0x10);
    Put8(kBlock + kBlkUnitStop, 0x02);
    Commands();
    EXPECT_EQ(TakePosts(), (std::vector<Post>{{12, 0, 0, 0x10, 0}, {13, 0, 0x02, 0, 0}}));
    Commands();
    EXPECT_TRUE(TakePosts().empty());

    // Any one of the start or stop sources alone sends its command; the bytes
    // are u8 and go out as they are (bit 7 set), each cleared on its own.
    // clang-format off
    struct Case {
        u32 startMask, unitStart, alarmStart, stopA, stopB, unitStop, alarmStop;
        std::vector<Post> expected;
    } cases[] = {
        {0x8004, 0, 0, 0, 0, 0, 0, {{12, 0x8004, 0, 0, 0}}},
        {0, 0x83, 0, 0, 0, 0, 0, {{12, 0, 0x83, 0, 0}}},
        {0, 0, 0x90, 0, 0, 0, 0, {{12, 0, 0, 0x90, 0}}},
        {0, 0, 0, 0x8010, 0, 0, 0, {{13, 0x8010, 0, 0, 0}}},
        {0, 0, 0, 0, 0x8200, 0, 0, {{13, 0x8200, 0, 0, 0}}},
        {0, 0, 0, 0x0110, 0x8200, 0, 0, {{13, 0x8310, 0, 0, 0}}},
        {0, 0, 0, 0, 0, 0x81, 0, {{13, 0, 0x81, 0, 0}}},
        {0, 0, 0, 0, 0, 0, 0x90, {{13, 0, 0, 0x90, 0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        PlantEngine();
        Put16(kHeader + kHdrStarted, 0x4001); // last tick's
        Put16(kHeader + kHdrStartMask, c.startMask), Put8(kBlock + kBlkUnitStart, c.unitStart);
        Put8(kBlock + kBlkAlarmStart, c.alarmStart);
        Put16(kHeader + kHdrStopMaskA, c.stopA), Put16(kHeader + kHdrStopMaskB, c.stopB);
        Put8(kBlock + kBlkUnitStop, c.unitStop), Put8(kBlock + kBlkAlarmStop, c.alarmStop);
        MemoryWatch watch = WatchMemory();
        Commands();
        std::vector<ChangedBytes> rows = {At16(kHeader + kHdrStarted, c.startMask),
                                          At16(kHeader + kHdrStartMask, 0),
                                          At8(kBlock + kBlkUnitStart, 0),
                                          At8(kBlock + kBlkAlarmStart, 0),
                                          At16(kHeader + kHdrStopMaskA, 0),
                                          At16(kHeader + kHdrStopMaskB, 0),
                                          At8(kBlock + kBlkUnitStop, 0),
                                          At8(kBlock + kBlkAlarmStop, 0)};
        // A stopped alarm's messages on their way are cancelled: its slot's sequence (+8 of 12) moves on.
        for (u32 n = 0; n < 8; n++)
            if (c.alarmStop >> n & 1)
                rows.push_back(At8(kSlots + n * 12 + 8, watch.Before(kSlots + n * 12 + 8) + 1u));
        watch.ExpectChanges(rows);
        EXPECT_EQ(TakePosts(), c.expected)
            << std::hex << c.startMask << " " << c.unitStart << " " << c.alarmStart << " " << c.stopA << " "
            << c.stopB << " " << c.unitStop << " " << c.alarmStop;
    }
}

TEST_F(ChannelCommandsTest, StatusCheckResetsEndedNotesAndStopsStrayChannels) {
    struct Case {
        u32 running, playing, startedThisTick;
        bool reset, stopped;
    } cases[] = {
        {1, 0, 0, true, false},                          // the sound has ended
        {1, 1, 0, false, false},                         // still playing
        {1, 0, 1, false, false},                         // started in this tick: counts as playing
        {0, 1, 0, false, true},                          // plays without a note
        {0, 0, 0, false, false}, {2, 1, 0, false, true}, // only 1 means running
    };
    for (const Case& c : cases) {
        PlantEngine();
        Put16(kHeader + kHdrChannelCount - 2, 0x0001); // another field's, beside the count
        const u32 ch = Channel(9);
        Put8(ch + kChEnvelope + kEnvRunning, c.running), Put8(ch + kChEnvelope + kEnvRunning + 1, 0x5A);
        Put8(ch + kChEnvelope + kEnvPhase, kPhaseHeld);
        Plant32(ch + kChEnvelope + kEnvLevel, 0x12345678);
        Plant32(ch + kChAlloc, 0x00050140);
        Put16(kStatusArea + 8, c.playing << 9 | 1u << 3);
        Put16(kHeader + kHdrStarted, c.startedThisTick << 9);
        Put16(kHeader + kHdrStopMaskA, 0);
        // Channel 3 plays without a note as well: it leaves the start mask and sounds no more.
        Plant32(Channel(3) + kChAlloc, 0x00070150);
        Put16(kHeader + kHdrStartMask, 1u << 9 | 1u << 3 | 1u << 1);
        MemoryWatch watch = WatchMemory();
        Call(SndEngChannelSync_routine, {});
        // The priority byte stays.
        std::vector<ChangedBytes> rows = {At16(kHeader + kHdrStopMaskA, (c.stopped ? 1u << 9 : 0) | 1u << 3),
                                          At32(Channel(3) + kChAlloc, 0x00070050),
                                          At16(kHeader + kHdrStartMask, (c.stopped ? 0 : 1u << 9) | 1u << 1)};
        if (c.reset)
            rows.insert(rows.end(), {At8(ch + kChEnvelope + kEnvPhase, kPhaseOff),
                                     At32(ch + kChEnvelope + kEnvLevel, 0), At32(ch + kChEnvelope + kEnvTicks, 0),
                                     At8(ch + kChEnvelope + kEnvRunning, 0), At32(ch + kChAlloc, 0x00050000)});
        if (c.stopped) rows.push_back(At32(ch + kChAlloc, 0x00050040));
        watch.ExpectChanges(rows);
        // The allocation words are stored whole, though their upper halfword keeps its value.
        std::vector<BusStore> allocStores;
        for (const BusStore& st : watch.Stores())
            if (st.address == ch + kChAlloc || st.address == Channel(3) + kChAlloc) allocStores.push_back(st);
        std::vector<BusStore> wanted = {{Channel(3) + kChAlloc, 4, 0x00070050}};
        if (c.reset) wanted.push_back({ch + kChAlloc, 4, 0x00050000});
        if (c.stopped) wanted.push_back({ch + kChAlloc, 4, 0x00050040});
        EXPECT_EQ(allocStores, wanted) << c.running << c.playing;
        EXPECT_EQ(Peek8(ch + kChEnvelope + kEnvPhase), c.reset ? kPhaseOff : kPhaseHeld) << c.running << c.playing;
        EXPECT_EQ(Peek32(ch + kChEnvelope + kEnvLevel), c.reset ? 0u : 0x12345678u);
        EXPECT_EQ(Peek32(ch + kChAlloc), c.reset     ? 0x00050000u
                                         : c.stopped ? 0x00050040u
                                                     : 0x00050140u)
            << "the priority byte stays";
        EXPECT_EQ(Peek16(kHeader + kHdrStopMaskA), (c.stopped ? 1u << 9 : 0) | 1u << 3)
            << "channel 3 plays without a note as well";
    }
}

TEST_F(ChannelCommandsTest, StartedAndStopRequestKeepTheMasksOfOtherChannels) {
    // Channels 3 and 15 (its bit the mask's sign bit); every mask holds other channels' bits,
    // past the low byte, and the channel's own bit where it must go.
    struct Case {
        u32 channel;
        bool started;
        u32 alloc; // after
    } cases[] = {{3, true, 0x00C501FF}, {15, true, 0x00C501FF}, {3, false, 0x00C50047}, {15, false, 0x00C50047}};
    for (const Case& c : cases) {
        PlantEngine();
        const u32 ch = Channel(c.channel), bit = 1u << c.channel, others = 0x4A04;
        Plant32(ch + kChAlloc, 0x00C50147); // priority 0xC5, sounding, level 0x47 (its low bits all set)
        Put16(ch + kChRequests, 0x0071);
        Put16(kHeader + kHdrStartMask, others | (c.started ? 0 : bit));
        Put16(kHeader + kHdrStopMaskA, 0x2100 | (c.started ? bit : 0));
        Put16(kHeader + kHdrStopMaskB, 0x1020 | (c.started ? bit : 0));
        MemoryWatch watch = WatchMemory();
        Call(c.started ? SndChanStarted_routine : SndChanStopRequest_routine, {ch});
        std::vector<BusStore> stores;
        if (c.started)
            stores = {{ch + kChRequests, 2, kReqNoteOn},
                      {ch + kChAlloc, 4, c.alloc},
                      {kHeader + kHdrStopMaskA, 2, 0x2100},
                      {kHeader + kHdrStopMaskB, 2, 0x1020},
                      {kHeader + kHdrStartMask, 2, others | bit}};
        else
            stores = {{ch + kChAlloc, 4, c.alloc},
                      {kHeader + kHdrStartMask, 2, others},
                      {kHeader + kHdrStopMaskA, 2, 0x2100 | bit}};
        watch.ExpectStores(stores);
    }
}

TEST_F(ChannelCommandsTest, SoundingCountCountsChannelsWithALevel) {
    const u32 track = kEngineData;
    Fill(track, kTrackBytes, 0);
    Plant32(track + kTrChannels, Channel(1));
    Plant32(Channel(1) + kChNext, Channel(7));
    Plant32(Channel(7) + kChNext, Channel(3));
    Plant32(Channel(1) + kChAlloc, 0x00100100); // sounding, level 0
    Plant32(Channel(7) + kChAlloc, 0x00000001);
    Plant32(Channel(3) + kChAlloc, 0x000000FF);
    EXPECT_EQ(CallChanging(SndTrackSoundingCount_routine, {track}, {}), 2u);
    Plant32(track + kTrChannels, 0);
    EXPECT_EQ(CallChanging(SndTrackSoundingCount_routine, {track}, {}), 0u);
}

} // namespace
} // namespace channel_commands_test
