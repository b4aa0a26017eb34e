// The value record's setters, the descriptor accessors, the name store, the
// random pair (real 16-bit generator, its formula as the oracle) and the
// forwarders, each seen at its pool target by a recording double.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace value_record_test {
namespace {

using namespace fentest;
using fen::u16;
using fen::u8;

constexpr u32 kRecord = 0x021B0000, kRec12 = 0x021B1000, kName = 0x021B2000, kPairA = 0x021B3000, kPairB = 0x021B3100,
              kSeed = 0x021B3200, kTarget = 0x02310000, kFileFree = 0x02008BD4;

class ValueRecordTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 pool :
             {0x02065B4Cu, 0x02065B5Cu, 0x02065B6Cu, 0x02065B7Cu, 0x02065B90u, 0x02065BC4u, 0x02065BD4u, 0x02065C80u})
            Plant32(pool, kRecord);
        for (u32 pool : {0x02065010u, 0x0206504Cu, 0x02065B38u}) Plant32(pool, kRec12);
        Plant32(0x02065C44, kName);
        Plant32(0x02065C78, kPairA);
        Plant32(0x02065C7C, kPairB);
        Plant32(0x02002270, kSeed);
        Fill(kRecord, 0x20, 0xEE);
    }
    s16 Field(u32 offset) { return static_cast<s16>(Peek16(kRecord + offset)); }
    void Descriptor(s32 code, u32 kindWord, u16 half8) {
        const u32 at = kRec12 + static_cast<u32>(code) * 12;
        Plant32(at, kindWord);
        Put16(at + 8, half8);
    }
};

TEST_F(ValueRecordTest, SettersWriteTheirHalfwords) {
    struct Case {
        const fen::Routine& routine;
        std::initializer_list<u32> args;
        std::vector<std::pair<u32, s16>> fields;
    } cases[] = {
        {ValueRecSet24And22_routine, {0x10018, 0xFFFF}, {{0x18, 0x18}, {0x16, -1}}},
        {Rec24SetHalf24_routine, {0x8000}, {{0x18, -0x8000}}},
        {Rec24SetHalf22_routine, {22}, {{0x16, 22}}},
        {ValueRecSet20_routine, {20}, {{0x14, 20}}},
        {ValueRecSet16And14_routine, {16, 14}, {{0x10, 16}, {0x0E, 14}}},
        {ValueRecSet4_routine, {2, 0, 8, 6}, {{0x02, 2}, {0x00, 0}, {0x08, 8}, {0x06, 6}}},
        {ValueRecSet12_routine, {12}, {{0x0C, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine.address);
        Fill(kRecord, 0x20, 0xEE);
        std::vector<ChangedBytes> changes;
        for (auto [offset, v] : c.fields) changes.push_back(At16(kRecord + offset, static_cast<u16>(v)));
        MemoryWatch watch = WatchMemory();
        Call(c.routine, c.args);
        watch.ExpectChanges(changes);
    }
}

TEST_F(ValueRecordTest, DescriptorAccessors) {
    Descriptor(3, 0x00050001, 0xBEEF);
    // The accessors read and store nothing else.
    for (s32 kind : {4, 5, 6, 7, 8, 9, 1, -5, 0x105, 0x108}) { // past a byte: 0x105 is no 5
        SCOPED_TRACE(kind);
        Descriptor(4, 0xABCD0000 | (static_cast<u32>(kind) & 0xFFFF), 0x8001);
        EXPECT_EQ(CallChanging(Rec12KindPlain_routine, {4}, {}), kind == 5 || kind == 6 || kind == 8 ? 0u : 1u);
    }
    EXPECT_EQ(CallChanging(OvlRecord12At_routine, {3}, {}), 0x00050001u);
    EXPECT_EQ(CallChanging(OvlRecord12At_routine, {0x10003}, {}), 0x00050001u); // the code is a halfword
    EXPECT_EQ(CallChanging(Rec12Half8_routine, {3}, {}), 0xBEEFu);
    // No code: neither reads the descriptor before the table (kind 5 there).
    Descriptor(-1, 5, 0x1234);
    Descriptor(1, 5, 0x1234); // the answer's 1 read as a code would say 0
    EXPECT_EQ(CallChanging(Rec12KindPlain_routine, {0xFFFFFFFF}, {}), 1u);
    EXPECT_EQ(CallChanging(Rec12Half8_routine, {0xFFFFFFFF}, {}), 0u);
    // The code is a signed halfword: 0xFFFF is -1, the record before the table, not record 65535.
    Descriptor(-1, 0x0007FFFE, 0x1234);
    Descriptor(0xFFFF, 0x00050001, 0x1234);
    EXPECT_EQ(CallChanging(OvlRecord12At_routine, {0xFFFF}, {}), 0x0007FFFEu);
}

TEST_F(ValueRecordTest, NameStoreCopiesAndPads) {
    constexpr u32 kSource = 0x021B4000;
    for (u32 i = 0; i < 20; i++) Put8(kSource + i, 'A' + i);
    for (u32 n : {0u, 5u, 16u}) {
        SCOPED_TRACE(n);
        Fill(kName, 20, 0xEE);
        std::vector<u8> expected(16, 0);
        for (u32 i = 0; i < n; i++) expected[i] = 'A' + i;
        CallChanging(Name16Store_routine, {kSource, n}, {{kName, expected}});
    }
}

TEST_F(ValueRecordTest, RandomPairDrawsOnceAndCopiesEntryI) {
    for (u32 i = 0; i < 18; i++) {
        Plant32(kPairA + 4 * i, 0xAAAA8100 | i); // past a byte
        Plant32(kPairB + 4 * i, 0xBBBB9200 | i);
    }
    u32 state = 0x1234;
    Put16(kSeed, state);
    for (int call = 0; call < 6; call++) {
        state = (state * 109 + 1021) & 0xFFFF;
        const u32 i = (18 * state) >> 16;
        SCOPED_TRACE(call);
        MemoryWatch watch = WatchMemory();
        Call(ValueRecRandomPair_routine, {});
        // The generator's state and entry i of each table, halfwords; the record's other fields stay.
        watch.ExpectChanges({At16(kSeed, state), At16(kRecord + 0x0A, 0x8100 | i), At16(kRecord + 0x04, 0x9200 | i)});
    }
}

TEST_F(ValueRecordTest, ForwardersHandTheirArgumentsOn) {
    Spy(kTarget);
    Plant32(0x02065BEC, 0xC0057A);
    Plant32(0x02065C04, 0xC0051);
    struct Case {
        const fen::Routine& routine;
        u32 pool, r0, r1, r2;
    } cases[] = {
        {PoolJumpClear12_routine, 0x020635D4, 0x0300, 12, 0x2222},
        {PoolJumpClear24_routine, 0x0206360C, 0x0300, 24, 0x2222},
        {PoolJumpFill68_routine, 0x02065BA8, 0, 68, 0x0300},
        {PoolJumpPoolArg_routine, 0x02065BE8, 0x0300, 0xC0057A, 0x1111},
        {PoolJumpTen_routine, 0x02065C00, 0x0300, 0xC0051, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine.address);
        callLog.calls.clear();
        Plant32(c.pool, kTarget);
        CallChanging(c.routine, {0x0300, 0x1111, 0x2222}, {});
        ExpectCallsTo(kTarget, {{c.r0, c.r1, c.r2}});
        EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn); // straight back to the caller
    }
}

TEST_F(ValueRecordTest, FileBufferReleaseFreesOnlyLiveData) {
    constexpr u32 kRecordAt = 0x021B5000;
    Spy(kFileFree);
    for (u32 data : {0u, 0x02200000u}) {
        SCOPED_TRACE(data);
        callLog.calls.clear();
        Fill(kRecordAt, 16, 0x77);
        Plant32(kRecordAt, data);
        // The record's 12 bytes cleared, the buffer freed (r0 the record) only when it holds data.
        CallChanging(FileBufRelease_routine, {kRecordAt}, {ZerosAt(kRecordAt, 12)});
        ExpectCallsTo(kFileFree, data ? std::vector<ArgList>{{kRecordAt}} : std::vector<ArgList>{});
    }
}

} // namespace
} // namespace value_record_test
