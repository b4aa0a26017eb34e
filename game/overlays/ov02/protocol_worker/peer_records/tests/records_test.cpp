// The worker's message records and fixed frames on a real console with the
// real frame builder and check, copy and fill routines; the dispatch's case
// code is a double at its table's target that checks the hand-over registers.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace records_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibRecordsTest : public PeerTest {
protected:
    static constexpr u32 kBuf = 0x02160000, kValue = 0x02160400, kWords = 0x02160500, kFrame = 0x02161000,
                         kMsg = 0x02162000, kGame7 = 0x02163000, kAddr6 = 0x02163010, kFlagBlock = 0x02163100,
                         kRecordsVar = 0x02163200, kCaseTarget = 0x02331E00;
    static Bytes_ Record(u32 type, const Bytes_& value) {
        Bytes_ b = {static_cast<u8>(type >> 8), static_cast<u8>(type), 0, static_cast<u8>(value.size())};
        b.insert(b.end(), value.begin(), value.end());
        b.resize((value.size() + 11) & ~size_t{7}, 0);
        return b;
    }
    static Bytes_ Message(const std::vector<Bytes_>& records) {
        Bytes_ body;
        for (const Bytes_& rec : records) body.insert(body.end(), rec.begin(), rec.end());
        Bytes_ m = {static_cast<u8>(body.size() >> 8), static_cast<u8>(body.size()), 0, 0, 0, 0, 0, 0};
        m.insert(m.end(), body.begin(), body.end());
        return m;
    }
};

TEST_F(TlibRecordsTest, RecordsArePaddedToEightBytes) {
    PlantBytes(kValue, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case {
        u32 length, size;
    };
    for (const Case& c : {Case{5, 16}, Case{0, 8}, Case{4, 8}, Case{9, 16}}) {
        SCOPED_TRACE(c.length);
        Fill(kBuf, 32, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibRecordPut_routine, {kBuf, 0x10203, kValue, c.length}).r0, kBuf + c.size);
        // The type's low half and the length big-endian, the value, zeros to the next 8; nothing past.
        Bytes_ want = {0x02, 0x03, 0, static_cast<u8>(c.length)};
        for (u32 i = 0; i < c.size - 4; i++) want.push_back(i < c.length ? static_cast<u8>(i + 1) : 0);
        watch.ExpectChanges({{kBuf, want}});
        EXPECT_EQ(StoresIn(watch, kBuf, kBuf + 4),
                  (std::vector<std::vector<u32>>{
                      {kBuf, 2, 0}, {kBuf + 2, 2, 0}, {kBuf, 2, 0x0302}, {kBuf + 2, 2, c.length << 8}}));
    }
    Fill(kMsg, 32, 0xEE);
    MemoryWatch start = WatchMemory();
    EXPECT_EQ(Call(TlibMessageStart_routine, {kMsg, 7, kValue, 5}).r0, 24u);
    start.ExpectChanges({{kMsg, Bytes(kMsg, 24)}}); // the header and its first record, nothing past them
    EXPECT_EQ(Bytes(kMsg, 12), (Bytes_{0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 7, 0, 5})) << "the length little-endian";
    // A record of 0x100 bytes: the header length takes both bytes, as one halfword.
    Fill(kMsg, 0x110 + 8, 0xEE);
    MemoryWatch longer = WatchMemory();
    EXPECT_EQ(Call(TlibMessageStart_routine, {kMsg, 7, kValue, 0x100}).r0, 0x110u);
    longer.ExpectChanges({{kMsg, Bytes(kMsg, 0x110)}});
    EXPECT_EQ(Bytes(kMsg, 12), (Bytes_{0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 7, 1, 0}));
    EXPECT_EQ(StoresIn(longer, kMsg, kMsg + 8),
              (std::vector<std::vector<u32>>{
                  {kMsg, 2, 0}, {kMsg + 2, 2, 0}, {kMsg + 4, 2, 0}, {kMsg + 6, 2, 0}, {kMsg, 2, 0x108}}));
}

TEST_F(TlibRecordsTest, TheWalkStopsAtTheEndNotInsideARecord) {
    // Records of lengths 2 and 12; the second runs past an end set 8 bytes into it. Its type has
    // both bytes and the top bit set: the whole big-endian halfword, unsigned. The second record
    // begins on a 64 KiB line, so the cursor's whole word moves.
    constexpr u32 kEdgeMsg = 0x0216FFF0;
    PlantBytes(kEdgeMsg, Message({Record(1, {0, 1}), Record(0x8109, Bytes_(12, 0xAB))}));
    const u32 cursor = kWords, type = kWords + 4, length = kWords + 8;
    Plant32(cursor, kEdgeMsg + 8);
    const u32 end = kEdgeMsg + 8 + 8 + 8;
    MemoryWatch first = WatchMemory();
    EXPECT_EQ(Call(TlibRecordNext_routine, {cursor, end, type, length}).r0, kEdgeMsg + 12);
    first.ExpectChanges({At32(type, 1), At32(length, 2), At32(cursor, kEdgeMsg + 16)});
    MemoryWatch second = WatchMemory();
    EXPECT_EQ(Call(TlibRecordNext_routine, {cursor, end, type, length}).r0, kEdgeMsg + 20)
        << "returned though it overruns";
    second.ExpectChanges({At32(type, 0x8109), At32(length, 12), At32(cursor, kEdgeMsg + 32)});
    Plant32(type, 0x55), Plant32(length, 0x66);
    MemoryWatch past = WatchMemory();
    EXPECT_EQ(Call(TlibRecordNext_routine, {cursor, end, type, length}).r0, 0u);
    past.ExpectUnchanged(); // at the end: nothing stored
    // The first record's type and length; its cursor is the routine's own local.
    EXPECT_EQ(CallChanging(TlibRecordFirst_routine, {kEdgeMsg, type, length}, {At32(type, 1), At32(length, 2)}),
              kEdgeMsg + 12);
    Put16(kEdgeMsg, 0), Plant32(type, 0x55), Plant32(length, 0x66);
    EXPECT_EQ(CallChanging(TlibRecordFirst_routine, {kEdgeMsg, type, length}, {}), 0u) << "an empty message";
}

TEST_F(TlibRecordsTest, TheTypeTwoFrameCarriesItsFixedRecords) {
    PlantBytes(kGame7, {'G', 'L', 'O', 'A', 'M', '0', '1'});
    PlantBytes(kAddr6, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
    Plant32(0x02331E94, kGame7), Plant32(0x02331E98, kRecordsVar), Plant32(0x02331E9C, kFlagBlock);
    Plant32(0x02331EA0, kAddr6), Plant32(0x02331EA4, kMsg), Plant32(kRecordsVar, kMsg + 8);
    for (u32 flag : {1u, 0x10000u, 0u}) { // any non-zero word, one with its low half 0
        SCOPED_TRACE(flag);
        Plant32(kFlagBlock + 80, flag);
        Fill(kFrame, 80, 0xEE);
        MemoryWatch watch = WatchMemory();
        const u32 total = Call(TlibType2FrameBuild_routine, {kFrame}).r0;
        // The frame (checked below) and the message built for it, nothing past either.
        watch.ExpectChanges({{kFrame, Bytes(kFrame, total)}, {kMsg, Bytes(kMsg, total - 8)}});
        EXPECT_EQ(total, flag != 0 ? 72u : 48u);
        std::vector<Bytes_> records = {Record(1, {0, 1}), Record(2, {0, 1})};
        if (flag != 0) records.push_back(Record(5, {0, 1}));
        records.push_back(Record(3, {'G', 'L', 'O', 'A', 'M', '0', '1'}));
        if (flag != 0) records.push_back(Record(4, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56}));
        const Bytes_ msg = Message(records);
        EXPECT_EQ(Bytes(kFrame, 6), (Bytes_{0, 2, 0, static_cast<u8>(msg.size()), 0, 0}));
        EXPECT_EQ(Bytes(kFrame + 6, static_cast<u32>(msg.size())), msg);
        // The real type-1 check refuses it (type 2).
        EXPECT_EQ(Call(TlibType1FrameCheck_routine, {kFrame, kWords}).r0, 0u);
    }
}

TEST_F(TlibRecordsTest, TheTypeOneCheckReadsRecordsOneTwoAndFive) {
    struct Case {
        const char* what;
        std::vector<Bytes_> records;
        u32 result, flag;
    };
    for (const Case& c : {
             Case{"1 and 2 without 5", {Record(1, {0, 1}), Record(2, {0, 1})}, 1, 0},
             Case{"with 5 set", {Record(5, {0, 3}), Record(1, {0, 1}), Record(7, {9}), Record(2, {0, 1})}, 1, 1},
             Case{"record 1 holds 2", {Record(1, {0, 2}), Record(2, {0, 1})}, 0, 0xEEEEEEEE},
             Case{"a later record wins", {Record(1, {0, 2}), Record(2, {0, 1}), Record(1, {0, 1})}, 1, 0},
             // The values are big-endian halfwords: a high byte counts.
             Case{"record 1 holds 0x101", {Record(1, {1, 1}), Record(2, {0, 1})}, 0, 0xEEEEEEEE},
             Case{"record 2 holds 0x101", {Record(1, {0, 1}), Record(2, {1, 1})}, 0, 0xEEEEEEEE},
             Case{"5 holds 1", {Record(1, {0, 1}), Record(2, {0, 1}), Record(5, {0, 1})}, 1, 1},
             Case{"5 holds 0x100", {Record(1, {0, 1}), Record(2, {0, 1}), Record(5, {1, 0})}, 1, 1},
             Case{"5 holds 0", {Record(1, {0, 1}), Record(2, {0, 1}), Record(5, {0, 0})}, 1, 0},
         }) {
        SCOPED_TRACE(c.what);
        Bytes_ msg = Message(c.records);
        PlantBytes(kMsg, msg);
        Call(TlibFrameBuild_routine, {kFrame, 1, kMsg, static_cast<u32>(msg.size())}, {0});
        Plant32(kWords, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibType1FrameCheck_routine, {kFrame, kWords}).r0, c.result);
        watch.ExpectChanges({At32(kWords, c.flag)}); // the flag word only
    }
    // A frame whose sum is off.
    Put8(kFrame + 8, 0x77);
    EXPECT_EQ(Call(TlibType1FrameCheck_routine, {kFrame, kWords}).r0, 0u);
    // Records that would pass, only the sum off: the check's 0 alone refuses it, whatever it leaves in r1-r3
    // (its type and length are stored all the same).
    const Bytes_ msg = Message({Record(1, {0, 1}), Record(2, {0, 1})});
    PlantBytes(kMsg, msg);
    Call(TlibFrameBuild_routine, {kFrame, 1, kMsg, static_cast<u32>(msg.size())}, {0});
    const u32 sum = kFrame + 6 + static_cast<u32>(msg.size());
    Put8(sum + 1, Peek8(sum + 1) ^ 1);
    MarkPassThrough(TlibFrameCheck_routine.address);
    Ov2Double(TlibFrameCheck_routine.address, [](u32* r) { RunRealSpoilt(r, &TlibFrameCheck); });
    Plant32(kWords, 0xEEEEEEEE);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TlibType1FrameCheck_routine, {kFrame, kWords}).r0, 0u);
    watch.ExpectUnchanged();
}

class TlibRecordDispatchTest : public TlibRecordsTest {
protected:
    void SetUp() override {
        TlibRecordsTest::SetUp();
        Plant32(0x02332168, 0x20);
        for (u32 k = 0; k < 10; k++) Put16(0x02332006 + 2 * k, kCaseTarget - 0x02332008);
        // The case code lies before its tables: their entries are negative (sign-extended) offsets,
        // far enough that each needs its whole halfword.
        AddRows({RegistryEntry{kCaseTarget, 1, 2, 0, 0, &CaseCode}});
        seen.clear();
    }
    static void CaseCode() {
        u32* r = recomp.regs;
        seen = {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[fen::LR], r[fen::SP]};
        // Finish as the routine's epilogue would: the locals and saved registers.
        r[fen::SP] += 24;
        r[3] = RecompRead32(r[fen::SP]), r[4] = RecompRead32(r[fen::SP] + 4), r[5] = RecompRead32(r[fen::SP] + 8);
        r[6] = RecompRead32(r[fen::SP] + 12), r[7] = RecompRead32(r[fen::SP] + 16);
        const u32 pc = RecompRead32(r[fen::SP] + 20);
        r[fen::SP] += 24;
        r[0] = 0x99;
        fen::ReturnTo(pc);
    }
    static inline std::vector<u32> seen;
};

TEST_F(TlibRecordDispatchTest, RecordsOfTheTenTypesGoToTheCaseCode) {
    // Types 0x20 to 0x29 go to the case code; the walk keeps its cursor on the stack only.
    PlantBytes(kMsg, Message({Record(1, {0, 1}), Record(0x1F, {2}), Record(0x2A, {3})}));
    EXPECT_EQ(CallChanging(TlibRecordDispatch_routine, {kMsg}, {}), 0u) << "no type of the ten";
    EXPECT_TRUE(seen.empty());
    PlantBytes(kMsg, Message({Record(1, {0, 1}), Record(0x23, {4, 5})}));
    PlantCallerRegisters("the case code sees the caller's r4, r6 and r7");
    EXPECT_EQ(CallChanging(TlibRecordDispatch_routine, {kMsg}, {}), 0x99u);
    ASSERT_EQ(seen.size(), 10u);
    const u32 sp = seen[9];
    EXPECT_EQ(seen[0], 0x20u) << "r0 the base";
    EXPECT_EQ(seen[1], kCaseTarget - 0x02332008) << "r1 the entry";
    EXPECT_EQ(seen[2], 0x23u) << "r2 the type";
    EXPECT_EQ(seen[3], sp + 12);
    EXPECT_EQ(seen[5], kMsg + 8 + 8 + 4) << "r5 the value";
    EXPECT_EQ(std::vector<u32>({seen[4], seen[6], seen[7]}),
              (std::vector<u32>{CallerRegister(4), CallerRegister(6), CallerRegister(7)}))
        << "the caller's";
    EXPECT_EQ(seen[8], 0x0233215Bu) << "LR of the later RecordNext call";
    EXPECT_EQ(Peek32(sp + 12), 2u);
    EXPECT_EQ(Peek32(sp + 20), kMsg + 8 + 16) << "the cursor past the record";
    // The first record dispatched: LR of the first call; the first and the last of the ten.
    for (u32 type : {0x20u, 0x29u}) {
        seen.clear();
        PlantBytes(kMsg, Message({Record(type, {1})}));
        Call(TlibRecordDispatch_routine, {kMsg});
        ASSERT_EQ(seen.size(), 10u);
        EXPECT_EQ(seen[2], type);
        EXPECT_EQ(seen[8], 0x02331FEBu);
    }
}

} // namespace
} // namespace records_test
