// The touch channel's reply handler and the parameter record copies, on a
// console with guest memory; the user's callback and the halt are doubles.
#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace touch_replies_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kShared = 0x02100100, kBuffer = 0x02100200, kUser = 0x02300000;
constexpr u32 kParams = 0x02100400, kRecord = 0x02100500;

class TouchReplyTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Wr(0x020811E4, kState), Wr(0x020811E8, kShared);
        Wr(kState + 4, kUser), Wr(kState + 20, kBuffer);
        nds->Poke16(kState + 24, 4);
        Fake(kUser, [this](u32* r) { calls.push_back({r[0], r[1], r[2]}); });
        Fake(SysHaltForever_routine.address, [this](u32*) { halts++; });
    }
    // The ARM7 writes a sample as two halfwords.
    void Sample(u32 x, u32 y, u32 touched, u32 validity) {
        const u32 w = x | y << 12 | touched << 24 | validity << 25;
        nds->Poke16(kShared, w & 0xFFFF), nds->Poke16(kShared + 2, w >> 16);
    }
    void Reply(u32 word, u32 error = 0) { Run(TpReplyHandler_routine.address, {6, word, error}); }
    u16 H(u32 offset) { return nds->ARM9Read16(kState + offset); }
    std::vector<std::vector<u32>> calls;
    int halts = 0;
    // The state's sample, index, sampling and bit halfwords, and the sample buffer's halfwords.
    static u32 Halfwords(u32 a) {
        const bool state = a >= kState + 8 && a < kState + 60 && !(a >= kState + 20 && a < kState + 24);
        return state || (a >= kBuffer && a < kBuffer + 8 * 0x8001) ? 2 : 0;
    }
};

constexpr u32 kResult = 1u << 24;
u32 Word(u32 command, u32 result, bool carries = true) { return command << 8 | result | (carries ? kResult : 0); }

TEST_F(TouchReplyTest, ResultRepliesKeepBusyErrorAndSamplingState) {
    constexpr u16 kKept = 0x105; // the sampling word before: both bytes set, so a clear shows at its width
    // clang-format off
    struct Case {
        u32 word, error;
        u16 sampling, errors, busy; // afterwards, from sampling kKept, errors 0x10, busy 0x17 (their high bits apart)
        std::vector<u32> callback;  // empty: not called
    } cases[] = {
        {Word(0, 0), 0, 0, 0x10, 0x16, {0, 0, 0}},
        {Word(1, 0), 0, 2, 0x10, 0x15, {1, 0, 0}},
        {Word(0x81, 0), 0, 2, 0x10, 0x15, {1, 0, 0}}, // seven bits of command
        {Word(2, 0), 0, 0, 0x10, 0x13, {2, 0, 0}},
        {Word(4, 0), 0, kKept, 0x10, 0x07, {4, 0, 0}},   // other commands store nothing else
        {Word(1, 2), 0, kKept, 0x12, 0x15, {1, 1, 0}},
        {Word(1, 3), 0, kKept, 0x12, 0x15, {1, 2, 0}},
        {Word(2, 4), 0, kKept, 0x14, 0x13, {2, 3, 0}},
        {Word(0, 0, false), 0, kKept, 0x10, 0x17, {}},   // no result carried: nothing at all
        {Word(0, 2, false), 0, kKept, 0x10, 0x17, {}},
        {Word(2, 0), 1, kKept, 0x14, 0x17, {2, 4, 0}},   // FIFO error: busy stays set
        {Word(1, 3), 1, kKept, 0x12, 0x17, {1, 4, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " error " << c.error);
        Sample(0xFFF, 0xFFF, 1, 3);
        for (u32 o = 8; o < 16; o += 2) nds->Poke16(kState + o, 0x7777);
        // Command bits above a byte set too: the bit words are read and stored whole.
        nds->Poke16(kState + 54, kKept), nds->Poke16(kState + 56, 0x8010), nds->Poke16(kState + 58, 0x4017);
        calls.clear();
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Reply(c.word, c.error);
        std::vector<ChangedBytes> changes{At16(kState + 54, c.sampling), At16(kState + 56, 0x8000 | c.errors),
                                          At16(kState + 58, 0x4000 | c.busy)};
        if (c.word == Word(0, 0) && !c.error) // the single sample, decoded: x, y, touched, validity
            for (ChangedBytes field :
                 {At16(kState + 8, 0xFFF), At16(kState + 10, 0xFFF), At16(kState + 12, 1), At16(kState + 14, 3)})
                changes.push_back(field);
        watch.ExpectChanges(changes);
        watch.ExpectFieldWidths(Halfwords);
        if (c.callback.empty()) {
            EXPECT_TRUE(calls.empty());
        } else {
            EXPECT_EQ(calls, std::vector<std::vector<u32>>{c.callback});
        }
        ExpectCallsTo(kUser, c.callback.empty() ? std::vector<ArgList>{} : std::vector<ArgList>{c.callback}, from);
        EXPECT_EQ(halts, 0);
    }
}

TEST_F(TouchReplyTest, SingleSampleIsDecodedFromTheSharedHalfwords) {
    struct Case {
        u32 x, y, touched, validity;
    } cases[] = {{0x123, 0xABC, 1, 2}, {0, 0, 0, 0}, {0xFFF, 0x001, 0, 3}, {0x800, 0xFFF, 1, 1}};
    for (const Case& c : cases) {
        Sample(c.x, c.y, c.touched, c.validity);
        nds->Poke16(kShared + 2, nds->ARM9Read16(kShared + 2) | 0xF800); // bits above validity are dropped
        MemoryWatch watch = WatchMemory();
        Reply(Word(0, 0));
        // The word is put together in the handler's lowest stack slot from the two halfwords, as the ARM7
        // wrote them.
        std::vector<BusStore> slot, stack = watch.StackStores();
        ASSERT_FALSE(stack.empty());
        u32 lowest = stack[0].address;
        for (const BusStore& st : stack) lowest = std::min(lowest, st.address);
        for (const BusStore& st : stack)
            if (st.address < lowest + 4) slot.push_back(st);
        EXPECT_EQ(slot, (std::vector<BusStore>{{lowest, 2, nds->ARM9Read16(kShared)},
                                               {lowest + 2, 2, nds->ARM9Read16(kShared + 2)}}));
        EXPECT_EQ(H(8), c.x);
        EXPECT_EQ(H(10), c.y);
        EXPECT_EQ(H(12), c.touched);
        EXPECT_EQ(H(14), c.validity);
    }
}

TEST_F(TouchReplyTest, PeriodicSamplesAdvanceAndWrapTheBufferIndex) {
    nds->Poke16(kState + 56, 0x3), nds->Poke16(kState + 58, 0x5);
    const u32 starts[] = {3, 0, 1, 2, 3, 9};
    for (u32 start : starts) {
        SCOPED_TRACE(start);
        nds->Poke16(kState + 16, start);
        const u32 index = start + 1 >= 4 ? 0 : start + 1;
        Sample(10 + start, 20 + start, 1, 2);
        for (u32 o = 0; o < 32; o += 4) Wr(kBuffer + o, 0xEEEEEEEE);
        calls.clear();
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Reply(Word(16, 0x5A, false)); // the periodic announcement ignores result bits
        // The index at its width and the one entry's four halfwords; nothing else of the state.
        const u32 entry = kBuffer + 8 * index;
        watch.ExpectChanges({At16(kState + 16, index), At16(entry, 10 + start), At16(entry + 2, 20 + start),
                             At16(entry + 4, 1), At16(entry + 6, 2)});
        watch.ExpectFieldWidths(Halfwords);
        ExpectCallsTo(kUser, {{16, 0, index}}, from);
        EXPECT_EQ(H(16), index);
        for (u32 e = 0; e < 4; e++) {
            const u32 at = kBuffer + 8 * e;
            if (e == index) {
                EXPECT_EQ(nds->ARM9Read16(at), 10 + start);
                EXPECT_EQ(nds->ARM9Read16(at + 2), 20 + start);
                EXPECT_EQ(nds->ARM9Read16(at + 4), 1u);
                EXPECT_EQ(nds->ARM9Read16(at + 6), 2u);
            } else {
                EXPECT_EQ(Rd(at), 0xEEEEEEEEu) << e;
            }
        }
        EXPECT_EQ(calls, (std::vector<std::vector<u32>>{{16, 0, index}}));
        EXPECT_EQ(H(56), 0x3);
        EXPECT_EQ(H(58), 0x5);
    }
    // A buffer past 256 entries: the index and the count compare as halfwords; the callback gets the index's
    // low byte.
    nds->Poke16(kState + 24, 0x180);
    for (const auto& [start, index] : {std::pair<u32, u32>{0x7F, 0x80}, {0xFF, 0x100}, {0x17F, 0}}) {
        SCOPED_TRACE(start);
        nds->Poke16(kState + 16, start);
        Sample(0x111, 0x222, 1, 2);
        calls.clear();
        Reply(Word(16, 0x5A, false));
        EXPECT_EQ(H(16), index);
        EXPECT_EQ(nds->ARM9Read16(kBuffer + 8 * index), 0x111u);
        EXPECT_EQ(nds->ARM9Read16(kBuffer + 8 * index + 2), 0x222u);
        EXPECT_EQ(calls, (std::vector<std::vector<u32>>{{16, 0, index & 0xFF}}));
    }
    // Past the sign bit of a halfword: 0x8000 is below a count of 0x8001, and its entry lies 256 KiB up.
    nds->Poke16(kState + 24, 0x8001), nds->Poke16(kState + 16, 0x7FFF);
    Sample(0x333, 0x444, 1, 2);
    calls.clear();
    MemoryWatch watch = WatchMemory();
    Reply(Word(16, 0x5A, false));
    const u32 entry = kBuffer + 8 * 0x8000;
    watch.ExpectChanges({At16(kState + 16, 0x8000), At16(entry, 0x333), At16(entry + 2, 0x444), At16(entry + 4, 1),
                         At16(entry + 6, 2)});
    watch.ExpectFieldWidths(Halfwords);
    EXPECT_EQ(calls, (std::vector<std::vector<u32>>{{16, 0, 0}}));
}

TEST_F(TouchReplyTest, UnknownResultCodesHaltAndAMissingCallbackIsSkipped) {
    for (u32 result : {1u, 5u, 0xFFu}) {
        halts = 0;
        calls.clear();
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        Reply(Word(0, result));
        EXPECT_EQ(halts, 1) << result;
        EXPECT_TRUE(calls.empty());
        // The halt and nothing else: no bit changed, no callback.
        watch.ExpectUnchanged();
        ExpectCallsTo(SysHaltForever_routine, {{}}, from);
        ExpectCallsTo(kUser, {}, from);
    }
    Wr(kState + 4, 0);
    nds->Poke16(kState + 56, 0), nds->Poke16(kState + 58, 0x2); // no error yet
    Reply(Word(1, 0));
    Reply(Word(16, 0, false));
    Reply(Word(3, 0), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(H(58), 0);
    EXPECT_EQ(H(56), 0x8);
}

// The fixture's check of every call: r4-r11 and SP as they went in.
TEST_F(TouchReplyTest, HandlerLeavesCalleeSavedRegistersAndStack) {
    OnGame([&] { Call(TpReplyHandler_routine.address, {6, Word(0, 0), 0}); });
}

TEST_F(TouchReplyTest, ParameterRecordsCopyOutMaskedAndInUnmasked) {
    Wr(0x02080F2C, kParams), Wr(0x02080F68, kParams);
    for (u32 i = 0; i < 64; i++) nds->ARM9Write8(kParams + i, 0x40 + i);
    nds->Poke16(kParams, 0xFFFE), nds->Poke16(kParams + 48, 0xFFFF);
    for (u32 i = 0; i < 28; i++) nds->ARM9Write8(kRecord + i, 0xCC);
    std::vector<u8> head(16), tail(8);
    for (u32 i = 0; i < 16; i++) head[i] = nds->ARM9Read8(kParams + i);
    for (u32 i = 0; i < 8; i++) tail[i] = nds->ARM9Read8(kParams + 56 + i);
    // The record whole: the first 16 bytes, the 8 from +56, and the two flags from the first halfword's bits.
    RunChanging(SysParamRecordGet_routine.address, {kRecord},
                {{kRecord, head}, {kRecord + 16, tail}, At16(kRecord + 24, 2), At16(kRecord + 26, 1)});
    EXPECT_EQ(nds->ARM9Read16(kRecord), 0xFFFEu);
    for (u32 i = 2; i < 16; i++) EXPECT_EQ(nds->ARM9Read8(kRecord + i), 0x40 + i) << i;
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(nds->ARM9Read8(kRecord + 16 + i), 0x40 + 56 + i) << i;
    EXPECT_EQ(nds->ARM9Read16(kRecord + 24), 2u);
    EXPECT_EQ(nds->ARM9Read16(kRecord + 26), 1u);

    for (u32 i = 0; i < 28; i++) nds->ARM9Write8(kRecord + i, 0x80 + i);
    nds->Poke16(kRecord + 24, 0xABCD), nds->Poke16(kRecord + 26, 0x1234);
    std::vector<u8> body(14), end(8);
    for (u32 i = 0; i < 14; i++) body[i] = static_cast<u8>(0x80 + 2 + i);
    for (u32 i = 0; i < 8; i++) end[i] = static_cast<u8>(0x80 + 16 + i);
    // The mode halfword first, the record's next 14 bytes, the second halfword at +48, the 8 bytes at +56.
    RunChanging(SysParamRecordSet_routine.address, {kRecord},
                {At16(kParams, 0xABCD), {kParams + 2, body}, At16(kParams + 48, 0x1234), {kParams + 56, end}});
    EXPECT_EQ(nds->ARM9Read16(kParams), 0xABCDu) << "the mode halfword replaces the first one";
    for (u32 i = 2; i < 16; i++) EXPECT_EQ(nds->ARM9Read8(kParams + i), 0x80 + i) << i;
    EXPECT_EQ(nds->ARM9Read16(kParams + 48), 0x1234u);
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(nds->ARM9Read8(kParams + 56 + i), 0x80 + 16 + i) << i;
    EXPECT_EQ(nds->ARM9Read8(kParams + 16), 0x40 + 16u) << "bytes between are not written";
    EXPECT_EQ(nds->ARM9Read8(kParams + 50), 0x40 + 50u);
}

} // namespace
} // namespace touch_replies_test
