// The capture effect: mode selection (sizes, buffers, the mode table, every
// error path), the ARM7 commands and playback channels of a start and the
// stop, the worker thread's quarters with a stand-in sleep, its creation and
// end, and the five sample routines against host models of their formulas.
#include <map>

#include "game/main/sound/tests/engine_fixture.h"

namespace capture_test {
namespace {
using namespace soundtest;

constexpr u32 kParams = kEngineData, kSamples = kEngineData + 0x100, kRoutineSpy = 0x02293000,
              kAlarmRoutine = 0x02293100, kWorkerThread = 0x02293200, kWorkerEntry = 0x02293300, kStackTag = 0x5717;
constexpr u32 kBadSlot = static_cast<u32>(-24), kBadMode = static_cast<u32>(-96), kNoMemory = static_cast<u32>(-128);
constexpr u32 kRoutineWords[6] = {0x02110000, 0x02110100, 0x02110200, 0x02110300, 0x02110400, 0x02110500};

class CaptureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Fill(kFx, 64, 0), Fill(kFxModes, 0x40, 0);
        Plant32(0x02070648, 0xFFFF); // the mode value the set-up ignores
        for (u32 i = 0; i < 6; i++) Plant32(0x02070658 + 4 * i, kRoutineWords[i]);
        Plant32(0x020706E0, kChannels);
        for (u32 w : {0x020706E4u, 0x020708E8u, 0x02070984u}) Plant32(w, kGuard);
        Plant32(0x020708EC, kBlock), Plant32(0x02070988, kBlock), Plant32(0x020708E4, kAlarmRoutine);
        Plant32(0x02070980, kFx);
    }
    u32 Set(u32 slot, u32 mode, std::vector<u8> abc) {
        posts.clear();
        if (abc.empty()) return Call(SndFxSet_routine, {slot, mode, 0}).r0;
        PlantBytes(kParams, abc);
        return Call(SndFxSet_routine, {slot, mode, kParams}).r0;
    }
    std::vector<Post> PostsOf(u32 id) {
        std::vector<Post> out;
        for (const Post& p : posts)
            if (p.id == id) out.push_back(p);
        return out;
    }
    std::vector<fentest::Call> Reports() { return CallsTo(SndMgrEntryA_routine.address); }
};

TEST_F(CaptureTest, AModeStartsWithItsSizesBuffersChannelsAndCommands) {
    Put8(kFx + kFxPhase, 1); // left by an earlier effect: a start begins with the first quarter
    Through(SndEnvSetFixed_routine.address, &SndEnvSetFixed);
    Through(SndModClearOutputs_routine.address, &SndModClearOutputs);
    Through(SndFxClaimChannel_routine.address, &SndFxClaimChannel);
    Through(SndChanDetach_routine.address, &SndChanDetach);
    PlantDistinct(kFxModes, 16, 9); // the mode entry's halfwords are stored whole
    const u32 entryWord4 = Peek32(kFxModes + 4);
    // The alarm's callback slot (callback, argument, sequence byte), left by an earlier alarm.
    const u32 alarmSlot = kSlots + 12 * kFxAlarm;
    Plant32(alarmSlot, 0x5A5A5A5A), Plant32(alarmSlot + 4, 0x5A5A5A5A), Put8(alarmSlot + 8, 0x7F);
    // Every store into the effect record, the mode entry, the manager's start and stop bytes and the
    // two playback channels' own fields is
    // at its field's width: most land on cleared memory, where a narrower store of a small value
    // leaves the same bytes.
    std::map<u32, u32> widths;
    for (u32 o : {kFxCapture, kFxCaptureRight, kFxDelay, kFxDelayRight, kFxSize, kFxHalf, kFxQuarter, kFxChannels,
                  kFxChannels + 4, kFxRoutine})
        widths[kFx + o] = 4;
    for (u32 o : {kFxMode, kFxFeedback}) widths[kFx + o] = 2;
    for (u32 o : {kFxVolume, kFxC, kFxPhase, kFxA, kFxOn, kFxProcessing}) widths[kFx + o] = 1;
    for (u32 o = 0; o < kFxModeEntryBytes; o += 2) widths[kFxModes + o] = 2;
    for (u32 o : {kBlkAlarmStart, kBlkAlarmStop, kBlkUnitStart, kBlkUnitStop}) widths[kBlock + o] = 1;
    for (u32 i : {1u, 3u}) {
        const u32 ch = Channel(i);
        for (u32 o : {kChData, kChLoopStart, kChLoopLength, kChTimer, kChVolumeWord, kChPanWord}) widths[ch + o] = 4;
        for (u32 o : {kChNoteState, kChRequests}) widths[ch + o] = 2;
        for (u32 o : {kChManaged, kChWaveKind, kChLoopFlag, kChAllocPriority}) widths[ch + o] = 1;
    }
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Set(0, 0x301, {100, 4, 200}), 0u); // c past 0x7F: an unsigned strength
        watch.ExpectFieldWidths([&widths](u32 address) {
            const auto it = widths.find(address);
            return it == widths.end() ? 0u : it->second;
        });
    }
    // Each channel's own envelope and modulation block, as it is claimed and as it starts (their word
    // stores would align a wrong one).
    std::vector<std::vector<u32>> envelopes, mods;
    for (int pass = 0; pass < 2; pass++)
        for (u32 i : {1u, 3u})
            envelopes.push_back({Channel(i) + kChEnvelope, kLevelCeiling}), mods.push_back({Channel(i) + kChMod});
    ExpectCallsTo(SndEnvSetFixed_routine, envelopes);
    ExpectCallsTo(SndModClearOutputs_routine, mods);
    // (block, index, hardware channel): the left one at index 0, the right at 1.
    ExpectCallsTo(SndFxClaimChannel_routine, {{kFx, 0, 1}, {kFx, 1, 3}});
    ExpectCallsTo(SndChanDetach_routine, {{Channel(1)}, {Channel(3)}});
    // Each claim detaches its channel before setting its envelope and clearing its modulation; the start
    // sets both again, channel by channel.
    const u32 det = SndChanDetach_routine.address, env = SndEnvSetFixed_routine.address,
              mod = SndModClearOutputs_routine.address;
    std::vector<fentest::CallRow> order;
    for (u32 i : {1u, 3u})
        order.insert(
            order.end(),
            {{det, {Channel(i)}}, {env, {Channel(i) + kChEnvelope, kLevelCeiling}}, {mod, {Channel(i) + kChMod}}});
    for (u32 i : {1u, 3u})
        order.insert(order.end(), {{env, {Channel(i) + kChEnvelope, kLevelCeiling}}, {mod, {Channel(i) + kChMod}}});
    fentest::ExpectCallsAmong({det, env, mod}, order);
    // The capture and delay buffers: (size, alignment), b x 256 bytes each.
    ExpectCallsTo(SndVeneer6c9a8_routine, {{1024, 32}, {1024, 32}});
    ExpectCallsTo(SndMgrEntryA_routine, {});
    EXPECT_EQ(Peek32(kFx + kFxSize), 1024u);
    EXPECT_EQ(Peek32(kFx + kFxHalf), 512u);
    EXPECT_EQ(Peek32(kFx + kFxQuarter), 256u);
    EXPECT_EQ(Peek16(kFx + kFxMode), 0x301u);
    EXPECT_EQ(Peek8(kFx + kFxVolume), 127u);
    EXPECT_EQ(Peek8(kFx + kFxA), 100u);
    EXPECT_EQ(Peek8(kFx + kFxC), 200u);
    EXPECT_EQ(Peek16(kFx + kFxFeedback), 200u * 192 / kFeedbackDivisor + 64);
    const u32 capture = Peek32(kFx + kFxCapture), delay = Peek32(kFx + kFxDelay);
    EXPECT_NE(capture, 0u);
    EXPECT_EQ(capture % 32, 0u);
    EXPECT_EQ(Peek32(kFx + kFxCaptureRight), capture + 512);
    EXPECT_NE(delay, 0u);
    EXPECT_EQ(Peek32(kFx + kFxDelayRight), delay + 512);
    EXPECT_EQ(Peek32(kFx + kFxRoutine), kRoutineWords[1]);
    EXPECT_EQ(Peek8(kFx + kFxOn), 1u);
    EXPECT_EQ(Peek8(kFx + kFxProcessing), 1u);
    EXPECT_EQ(Peek8(kFx + kFxPhase), 0u);
    EXPECT_EQ(Peek32(kFxModes + 0), 100u << 16 | 0x301u);
    EXPECT_EQ(Peek32(kFxModes + 4), entryWord4);
    EXPECT_EQ(Peek32(kFxModes + 8), 200u << 16 | 4u);

    // Output selection, both capture units (128 words, looping), alarm 4
    // every quarter: 256 x 256 bytes' worth of ticks / 32.
    EXPECT_EQ(PostsOf(25), (std::vector<Post>{{25, 1, 2, 1, 1}}));
    EXPECT_EQ(PostsOf(17),
              (std::vector<Post>{{17, capture, 128, 0x20000000, 0}, {17, capture + 512, 128, 0xA0000000, 0}}));
    const auto alarm = PostsOf(18);
    ASSERT_EQ(alarm.size(), 1u);
    EXPECT_EQ(alarm[0].a0, kFxAlarm);
    EXPECT_EQ(alarm[0].a1, (65536u + 0x2000) >> 5);
    EXPECT_EQ(alarm[0].a2, 65536u >> 5);
    // The alarm calls the pool's routine with the effect's block; the command names the slot's new sequence.
    EXPECT_EQ(Peek32(alarmSlot), kAlarmRoutine);
    EXPECT_EQ(Peek32(alarmSlot + 4), kFx);
    EXPECT_EQ(Peek8(alarmSlot + 8), 0x80u);
    EXPECT_EQ(alarm[0].a3, 0x80u);

    const u32 channels[] = {1, 3}, data[] = {capture, capture + 512}, pan[] = {0, 127};
    for (u32 i = 0; i < 2; i++) {
        const u32 ch = Channel(channels[i]);
        EXPECT_EQ(Peek32(kFx + kFxChannels + 4 * i), ch);
        EXPECT_EQ(Peek16(ch + kChNoteState), kManagedChannel);
        EXPECT_EQ(Peek8(ch + kChManaged), 1u);
        EXPECT_EQ(Peek8(ch + kChWaveKind), 1u);
        EXPECT_EQ(Peek32(ch + kChData), data[i]);
        EXPECT_EQ(Peek32(ch + kChLoopStart), 0u);
        EXPECT_EQ(Peek32(ch + kChLoopLength), 128u);
        EXPECT_EQ(Peek8(ch + kChLoopFlag), 1u);
        EXPECT_EQ(Peek32(ch + kChTimer), 512u);
        EXPECT_EQ(Peek32(ch + kChVolumeWord), 127u);
        EXPECT_EQ(Peek32(ch + kChPanWord), pan[i]);
        EXPECT_EQ(Peek8(ch + kChAllocPriority), 16u);
        EXPECT_EQ(Peek32(ch + kChEnvelope + kEnvLevel), kLevelCeiling);
        EXPECT_EQ(Peek16(ch + kChRequests), kReqStart);
    }
    EXPECT_EQ(Peek8(kBlock + kBlkAlarmStart) & kFxAlarmBit, kFxAlarmBit);
    EXPECT_EQ(Peek8(kBlock + kBlkUnitStart) & kFxUnitBits, kFxUnitBits);
    EXPECT_EQ(Peek8(kBlock + kBlkAlarmStop) & kFxAlarmBit, 0u);
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);

    // Stop: the channels detached, alarm and units stopped, the output back;
    // a second stop does nothing.
    posts.clear();
    const u32 alarmStop = Peek8(kBlock + kBlkAlarmStop), unitStop = Peek8(kBlock + kBlkUnitStop);
    std::vector<u32> noteStates;
    for (u32 i = 0; i < kChannelCount; i++) {
        // Every other channel is another player's managed channel, which no detach of the stop may clear.
        if (i != 1 && i != 3) Put16(Channel(i) + kChNoteState, kManagedChannel);
        noteStates.push_back(Peek16(Channel(i) + kChNoteState));
    }
    ASSERT_EQ(noteStates[1], kManagedChannel);
    ASSERT_EQ(noteStates[3], kManagedChannel);
    {
        // The detaches' own bytes are the channels' and the header's masks; the guard is taken and put back.
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SndFxCaptureStop_routine, {kFx});
        watch.ExpectChanges(watch.AsLeftWithin({{kChannels, kChannels + kChannelCount * kChannelBytes},
                                                {kHeader + kHdrStartMask, kHeader + kHdrStopMaskB + 2}}) +
                            std::vector<ChangedBytes>{watch.Kept(kGuard, 2), At8(kFx + kFxProcessing, 0),
                                                      At8(kBlock + kBlkAlarmStop, alarmStop | kFxAlarmBit),
                                                      At8(kBlock + kBlkUnitStop, unitStop | kFxUnitBits)});
    }
    EXPECT_EQ(posts, (std::vector<Post>{{25, 0, 0, 0, 0}}));
    ExpectCallsTo(SndChanDetach_routine, {{Channel(1)}, {Channel(3)}}); // the left one first
    // Both playback channels detached (their note state back to 0), no other.
    for (u32 i = 0; i < kChannelCount; i++)
        EXPECT_EQ(Peek16(Channel(i) + kChNoteState), i == 1 || i == 3 ? 0u : noteStates[i]) << i;
    EXPECT_EQ(Peek8(kFx + kFxProcessing), 0u);
    EXPECT_EQ(Peek8(kFx + kFxOn), 1u) << "a pause keeps the effect";
    EXPECT_EQ(Peek8(kBlock + kBlkAlarmStop) & kFxAlarmBit, kFxAlarmBit);
    EXPECT_EQ(Peek8(kBlock + kBlkUnitStop) & kFxUnitBits, kFxUnitBits);
    EXPECT_EQ(Peek32(kFx + kFxCapture), capture);
    posts.clear();
    CallChanging(SndFxCaptureStop_routine, {kFx}, {});
    EXPECT_TRUE(posts.empty());

    // Off: stopped already, the buffers freed.
    EXPECT_EQ(Set(0, 0, {}), 0u);
    EXPECT_EQ(frees, (std::vector<u32>{capture, delay}));
    EXPECT_EQ(Peek32(kFx + kFxCapture), 0u);
    EXPECT_EQ(Peek32(kFx + kFxDelay), 0u);
    EXPECT_EQ(Peek8(kFx + kFxOn), 0u);
}

TEST_F(CaptureTest, TheModeTableChoosesVolumeStrengthDelayAndOutput) {
    // The plain capture's volume is parameter a, a full unsigned byte: its channels' volume words take it
    // zero-extended. b is an unsigned byte too: past 0x7F it sizes a buffer past 32 KiB, whose quarter
    // times the alarm and whose half in words sets the capture and loop lengths.
    struct Case {
        u32 mode, in, b, volume, a;
        bool delay;
        Post output;
    } cases[] = {
        {0x300, 200, 0x90, 200, 0, false, {25, 0, 0, 0, 0}},  {0x301, 90, 2, 127, 90, true, {25, 1, 2, 1, 1}},
        {0x302, 90, 0xFF, 127, 90, true, {25, 1, 2, 1, 1}},   {0x303, 90, 0x81, 127, 0, false, {25, 1, 2, 1, 1}},
        {0x304, 200, 0x90, 127, 200, true, {25, 1, 2, 1, 1}}, {0x305, 90, 2, 127, 90, true, {25, 1, 2, 1, 1}},
    };
    std::vector<u32> held; // the buffers of the effect running before each row, freed by its set-up
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Put8(kFx + kFxA, 0);
        callLog.calls.clear();
        frees.clear();
        const u32 size = c.b * 256, half = size / 2;
        const u32 capture = (heapTop + 31) / 32 * 32, delay = capture + size; // the bump heap's next blocks
        ASSERT_EQ(Set(0, c.mode, {static_cast<u8>(c.in), static_cast<u8>(c.b), 10}), 0u);
        EXPECT_EQ(frees, held);
        held = c.delay ? std::vector<u32>{capture, delay} : std::vector<u32>{capture};
        // Each buffer as (size, alignment); nothing reported.
        ExpectCallsTo(SndVeneer6c9a8_routine, c.delay ? std::vector<std::vector<u32>>{{size, 32}, {size, 32}}
                                                      : std::vector<std::vector<u32>>{{size, 32}});
        ExpectCallsTo(SndMgrEntryA_routine, {});
        EXPECT_EQ(Peek32(kFx + kFxSize), size);
        EXPECT_EQ(Peek32(kFx + kFxHalf), half);
        EXPECT_EQ(Peek32(kFx + kFxQuarter), half / 2);
        EXPECT_EQ(Peek32(kFx + kFxCapture), capture);
        EXPECT_EQ(Peek32(kFx + kFxCaptureRight), capture + half);
        EXPECT_EQ(Peek32(kFx + kFxDelay), c.delay ? delay : 0u);
        if (c.delay) {
            EXPECT_EQ(Peek32(kFx + kFxDelayRight), delay + half);
        }
        EXPECT_EQ(Peek8(kFx + kFxVolume), c.volume);
        for (u32 i = 0; i < 2; i++) {
            const u32 ch = Peek32(kFx + kFxChannels + 4 * i);
            EXPECT_EQ(Peek32(ch + kChVolumeWord), c.volume);
            EXPECT_EQ(Peek32(ch + kChData), capture + i * half);
            EXPECT_EQ(Peek32(ch + kChLoopLength), half / 4);
        }
        EXPECT_EQ(Peek8(kFx + kFxA), c.a);
        EXPECT_EQ(Peek32(kFx + kFxRoutine), kRoutineWords[c.mode - 0x300]);
        // The old effect's stop, then the new one's output, both capture units over the halves, and alarm 4
        // first after (t + 0x2000) / 32 ticks, then every t / 32, t the quarter x 256 with 9 bits cleared.
        const u32 t = half / 2 * 256 & ~0x1FFu;
        // Before the first row no effect runs: there is nothing to stop.
        std::vector<Post> commands, expected = {c.output,
                                                {17, capture, half / 4, 0x20000000, 0},
                                                {17, capture + half, half / 4, 0xA0000000, 0}};
        if (!frees.empty()) expected.insert(expected.begin(), Post{25, 0, 0, 0, 0});
        for (const Post& p : posts)
            if (p.id != 18) commands.push_back(p);
        EXPECT_EQ(commands, expected);
        const auto alarm = PostsOf(18);
        ASSERT_EQ(alarm.size(), 1u);
        EXPECT_EQ(alarm[0].a0, kFxAlarm);
        EXPECT_EQ(alarm[0].a1, (t + 0x2000) >> 5);
        EXPECT_EQ(alarm[0].a2, t >> 5);
    }
}

TEST_F(CaptureTest, AClaimClearsTheChannelsRequestsWhole) {
    // Requests and a priority an earlier sound left, past their low byte: the claim's own stores, apart
    // from its real callees', set them whole.
    const u32 ch = Channel(3);
    Put16(ch + kChRequests, 0x8201), Put8(ch + kChAllocPriority, 0x85);
    Plant32(kFx + kFxChannels, 0x5A5A5A5A), Plant32(kFx + kFxChannels + 4, 0x5A5A5A5A);
    Through(SndChanDetach_routine.address, &SndChanDetach);
    Through(SndEnvSetFixed_routine.address, &SndEnvSetFixed);
    Through(SndModClearOutputs_routine.address, &SndModClearOutputs);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(SndFxClaimChannel_routine, {kFx, 1, 3});
    EXPECT_EQ(Peek16(ch + kChRequests), 0u);
    EXPECT_EQ(Peek8(ch + kChAllocPriority), 16u);
    EXPECT_EQ(Peek32(kFx + kFxChannels), 0x5A5A5A5Au) << "the left channel's slot is not this claim's";
    EXPECT_EQ(Peek32(kFx + kFxChannels + 4), ch);
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
    // The note state beside the requests is no field of the claim's: a word store there would clear it too.
    watch.ExpectFieldWidths([&](u32 a) -> u32 {
        if (a == ch + kChRequests || a == ch + kChRequests + 1) return 2;
        if (a == ch + kChNoteState || a == ch + kChNoteState + 1) return 2;
        if (a == ch + kChAllocPriority) return 1;
        return a >= kFx + kFxChannels + 4 && a < kFx + kFxChannels + 8 ? 4 : 0;
    });
    ExpectCallList({{SndChanDetach_routine.address, {ch}},
                    {SndEnvSetFixed_routine.address, {ch + kChEnvelope, kLevelCeiling}},
                    {SndModClearOutputs_routine.address, {ch + kChMod}}});
}

TEST_F(CaptureTest, ErrorsAndZeroSizes) {
    ASSERT_EQ(Set(0, 0x302, {10, 2, 10}), 0u);
    const u32 before = Peek32(kFx + kFxCapture);

    // A slot but 0, a mode without high-byte bits, the ignored mode: nothing
    // changes (but the parameters planted), the first two reported.
    struct Refusal {
        u32 slot, mode, result;
        bool reported;
    } refusals[] = {{1, 0x301, kBadSlot, true},
                    {0, 0x0042, kBadSlot, true},
                    {0, 0xFFFF, 0, false},
                    {1, 0xFFFF, 0, false}}; // ignored before the slot is looked at: 0, not the slot
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.mode);
        PlantBytes(kParams, {1, 1, 1});
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Set(c.slot, c.mode, {1, 1, 1}), c.result);
        watch.ExpectUnchanged();
        ExpectCallList(c.reported ? std::vector<CallRow>{{SndMgrEntryA_routine.address, {kBadSlot, 0, 0}}}
                                  : std::vector<CallRow>{});
    }
    EXPECT_EQ(Peek32(kFx + kFxCapture), before);

    // An unknown mode: the old effect is stopped and freed first.
    callLog.calls.clear();
    frees.clear();
    const u32 delay = Peek32(kFx + kFxDelay);
    EXPECT_EQ(Set(0, 0x306, {1, 1, 1}), kBadMode);
    EXPECT_EQ(PostsOf(25), (std::vector<Post>{{25, 0, 0, 0, 0}}));
    EXPECT_EQ(frees, (std::vector<u32>{before, delay}));
    EXPECT_EQ(Peek32(kFx + kFxCapture), 0u);
    EXPECT_EQ(Peek32(kFx + kFxDelay), 0u);
    EXPECT_EQ(Peek8(kFx + kFxOn), 0u);
    ExpectCallsTo(SndMgrEntryA_routine, {}); // no report
    // Any high-byte bit passes the slot check, the top one and the lowest alike: unknown, not refused.
    for (u32 mode : {0x8000u, 0x0100u, 0x2FFu}) {
        SCOPED_TRACE(mode);
        callLog.calls.clear();
        EXPECT_EQ(Set(0, mode, {1, 1, 1}), kBadMode);
        ExpectCallsTo(SndMgrEntryA_routine, {});
    }

    // b = 0: 0x300 starts nothing (the mode word keeps), 0x303 starts empty.
    EXPECT_EQ(Set(0, 0x300, {5, 0, 5}), 0u);
    EXPECT_EQ(Peek8(kFx + kFxOn), 0u);
    EXPECT_EQ(Peek16(kFx + kFxMode), 0x302u);
    EXPECT_TRUE(PostsOf(17).empty());
    EXPECT_EQ(Set(0, 0x303, {5, 0, 5}), 0u);
    EXPECT_EQ(Peek8(kFx + kFxOn), 1u);
    EXPECT_EQ(Peek32(kFx + kFxSize), 0u);
    EXPECT_EQ(Peek16(kFx + kFxMode), 0x303u);

    // No room for the capture buffer, then none for the delay buffer.
    Set(0, 0, {});
    frees.clear();
    failAllocAt = allocs + 1;
    callLog.calls.clear();
    EXPECT_EQ(Set(0, 0x301, {5, 2, 5}), kNoMemory);
    ExpectCallsTo(SndMgrEntryA_routine, {}); // the first has no report
    EXPECT_TRUE(frees.empty());
    failAllocAt = allocs + 2;
    const u32 capture = heapTop;
    callLog.calls.clear();
    EXPECT_EQ(Set(0, 0x301, {5, 2, 5}), kNoMemory);
    ExpectCallsTo(SndMgrEntryA_routine, {{kNoMemory, 0, 0}});
    EXPECT_EQ(frees, (std::vector<u32>{capture})) << "the capture buffer given back";
    ExpectCallsTo(SndHeapFree_routine, {{capture}});
    EXPECT_EQ(Peek32(kFx + kFxCapture), 0u);
    EXPECT_EQ(Peek8(kFx + kFxOn), 0u);
    EXPECT_TRUE(PostsOf(17).empty());

    // Off when off: nothing.
    EXPECT_EQ(Set(0, 0, {}), 0u);
    Put16(kFx + kFxMode, 0);
    callLog.calls.clear();
    MemoryWatch off = WatchMemory();
    EXPECT_EQ(Set(0, 0, {}), 0u);
    off.ExpectUnchanged(); // not even the mode entry
    ExpectCallList({});
    EXPECT_TRUE(posts.empty());
}

class CaptureWorkerTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        Plant32(0x0207027C, kStackTag), Plant32(0x02070284, kWorkerThread), Plant32(0x02070288, kWorkerEntry);
        Plant32(0x020702F4, kWorkerThread), Plant32(0x020702F0, kGuard);
        Fake(kRoutineSpy, [this](u32* r) { quarters.push_back({r[0], r[1], r[2], r[3]}); });
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "the worker sleeps on no queue";
            r[0] = 0x5EE9; // the sleep has no result: r0 comes back as it likes
            if (script.empty()) return;
            script.front()();
            script.pop_front();
        });
        Fake(SysThreadCreate_routine.address,
             [this](u32* r) { created = {r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)}; });
        Spy(SysThreadWakeupDirect_routine.address);
        Spy(SysThreadJoin_routine.address);
    }
    std::deque<std::function<void()>> script;
    std::vector<std::vector<u32>> quarters;
    std::vector<u32> created;
};

TEST_F(CaptureWorkerTest, TheWorkerRewritesAlternateQuartersWhileProcessing) {
    Plant32(kFx + kFxCapture, 0x02240000), Plant32(kFx + kFxCaptureRight, 0x02240200);
    Plant32(kFx + kFxQuarter, 0x100), Plant32(kFx + kFxRoutine, kRoutineSpy);
    Put8(kFx + kFxProcessing, 1);
    Spy(SysDCacheFlushRange_routine.address), Spy(SysWriteBufferDrain_routine.address);
    script = {[] {}, [] {}, [this] { Put8(kFx + kFxProcessing, 0); }, [this] { Put8(kFx + kFxProcessing, 1); },
              [this] { Put8(kFx + kFxStop, 1); }};
    // The phase is the worker's one store; the flags are the script's.
    CallChanging(SndFxWorker_routine, {0}, {At8(kFx + kFxPhase, 1), At8(kFx + kFxStop, 1)});
    using Q = std::vector<std::vector<u32>>;
    EXPECT_EQ(quarters, (Q{{kFx, 0x02240000, 0x02240200, 0x100},
                           {kFx, 0x02240100, 0x02240300, 0x100},
                           {kFx, 0x02240000, 0x02240200, 0x100}}))
        << "the wake-up while off processes nothing and keeps the phase";
    // After each quarter both rewritten quarters (address, the quarter's bytes) go from the cache to
    // memory, then the write buffer drains.
    ExpectCallsTo(SysDCacheFlushRange_routine, {{0x02240000, 0x100},
                                                {0x02240200, 0x100},
                                                {0x02240100, 0x100},
                                                {0x02240300, 0x100},
                                                {0x02240000, 0x100},
                                                {0x02240200, 0x100}});
    ExpectCallsTo(SysWriteBufferDrain_routine, {{}, {}, {}});
    EXPECT_EQ(Peek8(kFx + kFxPhase), 1u);
    EXPECT_TRUE(script.empty());
}

TEST_F(CaptureWorkerTest, StartCreatesTheWorkerAndStopEndsIt) {
    Put8(kWork + kWorkEnginePriority, 12);
    PlantDistinct(kFx, 64, 3);
    Put8(kFx + kFxOn, 1), Put8(kFx + kFxStop, 1);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SndFxThreadStart_routine, {}).r0, 0u);
    const u32 stack = Peek32(kFx + kFxStack);
    ASSERT_NE(stack, 0u);
    // The stack from the top of the heap: (size, alignment, tag); the
    // thread: (record, entry, argument, stack top, stack size, priority).
    ExpectCallList({{SndHeapAllocTop_routine.address, {1024, 16, kStackTag}},
                    {SysThreadCreate_routine.address, {kWorkerThread, kWorkerEntry, 0, stack + 1024, 1024, 13}},
                    {SysThreadWakeupDirect_routine.address, {kWorkerThread}}});
    // The stack block as the heap's double gives it: zero-filled.
    watch.ExpectChanges({ZerosAt(stack, 1024), At32(kFx + kFxCapture, 0), At32(kFx + kFxDelay, 0),
                         At8(kFx + kFxOn, 0), At8(kFx + kFxProcessing, 0), At8(kFx + kFxStop, 0),
                         At32(kFx + kFxStack, stack)});

    ASSERT_EQ(Set(0, 0x301, {10, 2, 10}), 0u);
    callLog.calls.clear();
    {
        // The effect's switch-off is its own (its test's: the effect record and its mode entries, the
        // engine block and the header's masks); the stop request, the guard around the wake-up.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndFxThreadStop_routine, {}).r0, 0u);
        watch.ExpectChanges(watch.AsLeftWithin({{kFx, kFx + 64},
                                                {kFxModes, kStreamFlags},
                                                {kBlock, kChannels + kChannelCount * kChannelBytes},
                                                {kHeader + kHdrStartMask, kHeader + kHdrStopMaskB + 2}}) +
                            std::vector<ChangedBytes>{watch.Kept(kGuard, 2), At8(kFx + kFxStop, 1)});
    }
    EXPECT_EQ(Peek8(kFx + kFxOn), 0u) << "the effect is off before the worker ends";
    EXPECT_EQ(Peek32(kFx + kFxCapture), 0u);
    EXPECT_EQ(Peek8(kFx + kFxStop), 1u);
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back(), stack);
    const std::vector<u32> order = CallOrder();
    const auto wake = std::find(order.begin(), order.end(), SysThreadWakeupDirect_routine.address);
    const auto join = std::find(order.begin(), order.end(), SysThreadJoin_routine.address);
    ASSERT_TRUE(wake != order.end() && join != order.end());
    EXPECT_LT(wake - order.begin(), join - order.begin());
    ExpectCallsTo(SysThreadJoin_routine, {{kWorkerThread}});
    ExpectCallsTo(SysThreadWakeupDirect_routine, {{kWorkerThread}});

    // The engine's priority byte is unsigned.
    created.clear();
    Put8(kWork + kWorkEnginePriority, 0x80);
    Call(SndFxThreadStart_routine, {});
    ASSERT_EQ(created.size(), 6u);
    EXPECT_EQ(created[5], 0x81u);

    // No stack: no thread, and nothing to wake, join or free at the stop.
    created.clear();
    failAllocAt = allocs + 1;
    Call(SndFxThreadStart_routine, {});
    EXPECT_EQ(Peek32(kFx + kFxStack), 0u);
    EXPECT_TRUE(created.empty());
    callLog.calls.clear();
    frees.clear();
    Put8(kFx + kFxStop, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndFxThreadStop_routine, {}).r0, 0u);
        watch.ExpectChanges(watch.AsLeftWithin({{kFx, kFx + 64}, {kFxModes, kStreamFlags}}) +
                            std::vector<ChangedBytes>{At8(kFx + kFxStop, 1)});
    }
    EXPECT_TRUE(CallsTo(SysThreadWakeupDirect_routine.address).empty());
    EXPECT_TRUE(CallsTo(SysThreadJoin_routine.address).empty());
    EXPECT_TRUE(frees.empty());
}

// Host models of the sample routines.
s32 Clamp(s32 v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }
s16 Low(s32 v) { return static_cast<s16>(static_cast<u16>(v)); }
s32 Mul(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) * static_cast<u32>(b)); }

struct Model {
    std::vector<s16> left, right, delayL, delayR;
};

// One side of the stereo echo.
void EchoSide(s16& x, s16& d, s32 g, s32 a) {
    const s32 t = Mul(g, d);
    const s32 out = Clamp(x + (Mul(t, a) >> 7));
    d = Low(t / 256 + (x >> 8));
    x = Low(out);
}

class SampleRoutinesTest : public CaptureTest {
protected:
    static constexpr u32 kLeft = kSamples, kRight = kSamples + 0x100, kDelayL = kSamples + 0x200,
                         kDelayR = kSamples + 0x300;
    void Plant(const Model& m, u32 phaseOffset) {
        for (size_t i = 0; i < m.left.size(); i++) {
            Put16(kLeft + 2 * i, m.left[i]), Put16(kRight + 2 * i, m.right[i]);
            Put16(kDelayL + phaseOffset + 2 * i, m.delayL[i]), Put16(kDelayR + phaseOffset + 2 * i, m.delayR[i]);
        }
    }
    // The samples `v` as they lie from `at` on.
    static std::vector<ChangedBytes> Rows(u32 at, const std::vector<s16>& v) {
        std::vector<ChangedBytes> out;
        for (size_t i = 0; i < v.size(); i++)
            out.push_back(At16(at + 2 * static_cast<u32>(i), static_cast<u16>(v[i])));
        return out;
    }
    static std::vector<ChangedBytes> Join(std::initializer_list<std::vector<ChangedBytes>> parts) {
        std::vector<ChangedBytes> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    std::vector<s16> Read(u32 at, size_t n) {
        std::vector<s16> out;
        for (size_t i = 0; i < n; i++) out.push_back(static_cast<s16>(Peek16(at + 2 * i)));
        return out;
    }
    Model Sample() {
        return {{100, -3, 20000, 30000, -32768, 32767, 5, 12000},
                {-100, 7, -20000, -30000, 32767, -32768, 0, -12000},
                {1000, -2000, 32767, -32768, 16000, -16000, -7, 9},
                {-1000, 2000, -32768, 32767, -16000, 16000, 3, -9}};
    }
};

TEST_F(SampleRoutinesTest, GainScalesWithoutClamping) {
    for (u32 c : {128u, 0u, 255u, 37u}) {
        SCOPED_TRACE(c);
        Model m = Sample();
        Plant(m, 0);
        Put8(kFx + kFxC, c);
        MemoryWatch watch = WatchMemory();
        Call(SndFxGain_routine, {kFx, kLeft, kRight, 2 * static_cast<u32>(m.left.size())});
        for (auto* side : {&m.left, &m.right})
            for (s16& x : *side) x = Low(Mul(x, static_cast<s32>(c) + 128) / 256);
        // The last pair too, and nothing past it.
        watch.ExpectChanges(Join({Rows(kLeft, m.left), Rows(kRight, m.right)}));
    }
    Put16(kLeft, static_cast<u16>(-3)), Put8(kFx + kFxC, 0);
    Call(SndFxGain_routine, {kFx, kLeft, kRight, 2});
    EXPECT_EQ(static_cast<s16>(Peek16(kLeft)), -1) << "halved toward zero";
    Put16(kLeft, 20000), Put8(kFx + kFxC, 255);
    Call(SndFxGain_routine, {kFx, kLeft, kRight, 3}); // an odd byte count: one pair
    EXPECT_EQ(static_cast<s16>(Peek16(kLeft)), 29921);
    Put16(kLeft, 77);
    Call(SndFxGain_routine, {kFx, kLeft, kRight, 1});
    EXPECT_EQ(Peek16(kLeft), 77u) << "a single byte holds no sample";
}

TEST_F(SampleRoutinesTest, EchoesFollowTheirFormulasInBothPhases) {
    enum Kind { kStereo, kStereoInv, kMono, kMonoInv };
    struct Case {
        const fen::Routine& routine;
        Kind kind;
    } cases[] = {{SndFxEchoStereo_routine, kStereo},
                 {SndFxEchoStereoInv_routine, kStereoInv},
                 {SndFxEchoMono_routine, kMono},
                 {SndFxEchoMonoInv_routine, kMonoInv}};
    struct Params {
        u32 g, a, phase;
    } params[] = {{160, 100, 0}, {250, 255, 1}, {64, 0, 0}, {1000, 127, 1}};
    for (const Case& c : cases)
        for (const Params& p : params) {
            SCOPED_TRACE(testing::Message() << c.kind << " g " << p.g << " a " << p.a << " phase " << p.phase);
            Model m = Sample();
            const u32 q = 2 * static_cast<u32>(m.left.size());
            const u32 offset = p.phase == 1 ? q : 0;
            Fill(kSamples, 0x400, 0);
            Plant(m, offset);
            Plant32(kFx + kFxDelay, kDelayL), Plant32(kFx + kFxDelayRight, kDelayR);
            Put16(kFx + kFxFeedback, p.g), Put8(kFx + kFxA, p.a), Put8(kFx + kFxPhase, p.phase);
            MemoryWatch watch = WatchMemory();
            Call(c.routine, {kFx, kLeft, kRight, q});
            const s32 g = static_cast<s32>(p.g), a = static_cast<s32>(p.a);
            for (size_t i = 0; i < m.left.size(); i++) {
                if (c.kind == kStereo || c.kind == kStereoInv) {
                    EchoSide(m.left[i], m.delayL[i], g, a);
                    EchoSide(m.right[i], m.delayR[i], g, a);
                    if (c.kind == kStereoInv) m.right[i] = Low(-m.right[i]);
                } else {
                    const s32 xl = m.left[i], xr = m.right[i], t = Mul(g, m.delayL[i]);
                    const s32 u = c.kind == kMono ? Mul(a, t) / 128 : Mul(a, t) >> 7;
                    m.delayL[i] = Low(t / 256 + ((xl + xr) >> 9));
                    m.left[i] = Low(Clamp(xl + u));
                    m.right[i] = Low(c.kind == kMono ? Clamp(xr + u) : -Clamp(xr + u));
                }
            }
            // Mono uses one delay line; the other phase's quarter stays.
            watch.ExpectChanges(Join({Rows(kLeft, m.left), Rows(kRight, m.right), Rows(kDelayL + offset, m.delayL),
                                      Rows(kDelayR + offset, m.delayR)}));
            if (p.a == 0 && c.kind == kStereo) {
                EXPECT_EQ(Read(kLeft, m.left.size()), Sample().left);
            }
        }
}

} // namespace
} // namespace capture_test
