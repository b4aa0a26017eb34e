// The successor scan's collection and per-candidate tests, its reduced
// state, and the change of a member into another kind.
#include <set>

#include "game/main/roster/tests/roster_fixture.h"

namespace successors_test {
namespace {
using namespace rostertest;
using namespace roster;

constexpr u32 kResult = kData + 0x100;
// P1..P13: ends and starts of the scan, mapped kinds, ids of conditions 14 and 15 (past the sign bit of the
// cells' u16 ids, which are compared unsigned).
constexpr u32 kP[14] = {0, 100, 500, 600, 700, 650, 680, 520, 690, 530, 0, 0, 0x812D, 0x8123};

class SuccessorsTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        for (u32 i = 1; i <= 11; i++) Plant32(0x0205A1DC + 4 * (i - 1), kP[i]);
        Plant32(0x0205A208, kP[12]), Plant32(0x0205A20C, kP[13]);
        Returns(GlobalByte0Get_routine.address, 0);
        Plant32(0x02055238, 0); // no member answers the method-4 walk
        Fake(GameFindId_routine.address, [this](u32* r) { return found.count(r[0]) ? 0u : ~0u; });
        KindByte(10, kKindFlags26, 0x40);
        Successor(20, 10, 1, 5, 0);
        Successor(21, 10, 2, 3, 2);
        Successor(22, 10, 3, 0x55, 1);
        Successor(23, 10, 4, 610, 0);
        Successor(24, 10, 7, 0, 0);
        Successor(25, 10, 1, 1, 12);
        Successor(26, 11, 1, 0, 0); // another source
        Successor(27, 10, 0, 0, 0); // method 0: never a candidate
        const u32 m = Member(9);
        PlantDistinct(m, kMemberSize, 9); // no field reads as its neighbour
        PlantZero(m + kMemCells, kCellCount * kCellSize);
        Put8(m + kMemByte1, 4), Put16(m + kMemKind, 10), Put16(m + kMemHalf8, 3);
        Put8(m + kMemBytes12, 9), Put8(m + kMemBytes14, 5);
        Put8(m + kMemCells + 6, 5), Put16(m + kMemCells + 8, 93);
    }
    std::set<u32> found = {0x97, 0x36}; // the game records GameFindId finds
    void Successor(s32 kind, u32 source, u32 method, u32 param, u32 extra) {
        KindHalf(kind, 8, source), KindHalf(kind, 10, method), KindHalf(kind, 12, param), KindHalf(kind, 14, extra);
    }
    // The scan result's fields from +6 on: flags, last kind and the three lists of eight.
    static std::vector<ChangedBytes> Result(u32 flags, u32 last, std::vector<s32> a, std::vector<s32> b,
                                            std::vector<s32> c) {
        std::vector<ChangedBytes> out = {At16(kResult + 6, flags), At16(kResult + 8, last)};
        for (u32 i = 0; i < 8; i++)
            out.push_back(At16(kResult + 10 + 2 * i, a[i])), out.push_back(At16(kResult + 26 + 2 * i, b[i])),
                out.push_back(At16(kResult + 42 + 2 * i, c[i]));
        return out;
    }
    // The result's status, last kind and lists are halfwords: a status of 4 or a kind below 0x100
    // over a cleared field leaves the same bytes from a byte store.
    static void ExpectResultWidths(MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) { return a >= kResult + 6 && a < kResult + 58 && a % 2 == 0 ? 2u : 0u; });
    }
    std::vector<s32> Halves(u32 a) {
        std::vector<s32> v;
        for (u32 i = 0; i < 8; i++) v.push_back(PeekS16(a + 2 * i));
        return v;
    }
};

TEST_F(SuccessorsTest, CandidatesAreTestedByMethodAndExtraCondition) {
    Fill(kResult, 60, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        Call(KindSuccessorScan_routine, {Member(9), kResult});
        // The last candidate that passed; the method-3 lookup failed; the input byte +4 is not written.
        watch.ExpectChanges(Result(0x01 | 0x02 | 0x08, 25, {0, 21, 0, 0, 24, 25, 0, 0}, std::vector<s32>(8, 0),
                                   {0, 0, 0x97, 0, 0, 0, 0, 0}));
        ExpectResultWidths(watch);
    }
    ExpectCallsTo(GameFindId_routine, {{0x55}, {0x97}});

    // Method 4 passes when a member of kind q or q + 600 is found.
    Plant32(0x02055238, 6);
    Plant32(0x02055234, kData + 0x300), Plant32(kData + 0x300, 0x02070D00);
    Put8(Member(5), 1), Put16(Member(5) + kMemKind, 10);
    Fake(0x02070D00, [](u32* r) { return r[1] == 610 ? 1u : 0u; });
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(PeekS16(kResult + 10 + 2 * 3), 23);

    // Either kind of the pairs at P7 and P9 scans for the successors of the pair's first.
    KindByte(520, kKindFlags26, 0x40), KindByte(530, kKindFlags26, 0x40);
    Successor(60, 520, 1, 1, 0), Successor(61, 530, 1, 1, 0);
    for (auto [kind, successor] : {std::pair{520, 60}, {521, 60}, {530, 61}, {531, 61}}) {
        SCOPED_TRACE(kind);
        Put16(Member(9) + kMemKind, kind);
        Fill(kResult, 60, 0xEE);
        Call(KindSuccessorScan_routine, {Member(9), kResult});
        EXPECT_EQ(PeekS16(kResult + 8), successor);
    }
    Put16(Member(9) + kMemKind, 10);
}

TEST_F(SuccessorsTest, EachMethodAndExtraConditionDecidesOneCandidate) {
    // One candidate, kind 50 of source 12; cells: 0 in use with P13, 1 in use with 93, 2 idle with 105,
    // 3 (the last) in use with P12. Method 4 walks member 5 (kind 10) through the predicate.
    KindByte(12, kKindFlags26, 0x40);
    Plant32(0x02055238, 6);
    Plant32(0x02055234, kData + 0x300), Plant32(kData + 0x300, 0x02070D00);
    Put8(Member(5), 1), Put16(Member(5) + kMemKind, 10);
    Fake(0x02070D00, [](u32* r) { return r[1] == 610 ? 1u : 0u; });
    const u32 m = Member(9);
    Put16(m + kMemKind, 12);
    Put8(m + kMemCells, 0x81), Put16(m + kMemCells + 2, kP[13]);
    Put8(m + kMemCells + 12, 0x80), Put16(m + kMemCells + 14, 105);
    Put8(m + kMemCells + 18, 1), Put16(m + kMemCells + 20, kP[12]);
    struct Row {
        u32 method, param, extra, half8, b12, b14, input;
        std::set<u32> found;
        u32 status, atParams, atGameRecs;
        std::vector<u32> finds, predicate;
        int idle = -1; // cell 0 (P13) or 1 (93) idle for the row
    };
    const std::set<u32> usual = {0x97, 0x36};
    const Row rows[] = {
        {1, 4, 0, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}}, // byte +1 = 4 at the parameter
        {1, 5, 0, 3, 9, 5, 0xEE, usual, 0x02, 0, 0, {}, {}},
        {2, 3, 0, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {2, 4, 0, 3, 9, 5, 0xEE, usual, 0x10, 0, 0, {}, {}},
        {2, 0xFFFE, 0, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},      // 3 >= -2
        {2, 0xFFFE, 0, 0xFFFD, 9, 5, 0xEE, usual, 0x10, 0, 0, {}, {}}, // -3 < -2
        {3, 0x97, 0, 3, 9, 5, 0xEE, usual, 0x01, 0x97, 0, {0x97}, {}},
        {3, 0x55, 0, 3, 9, 5, 0xEE, usual, 0x08, 0, 0, {0x55}, {}},
        {4, 610, 0, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {10, 610}},
        {4, 0xFD9E, 0, 3, 9, 5, 0xEE, usual, 0x00, 0, 0, {}, {0xFFFFFFF6, 590}}, // -610 mod 600 is -10
        {5, 0, 1, 3, 9, 5, 0xEE, usual, 0x01, 0, 0x97, {0x97}, {}},
        {5, 0, 1, 3, 9, 5, 0xEE, {}, 0x08, 0, 0, {0x97}, {}},
        {5, 0, 5, 3, 9, 5, 0xEE, {0x37}, 0x01, 0, 0x37, {0x37}, {}},
        {5, 0, 5, 3, 9, 5, 0xEE, usual, 0x08, 0, 0, {0x37}, {}},
        {5, 0, 6, 3, 9, 5, 0xEE, {0x38}, 0x01, 0, 0x38, {0x38}, {}},
        {5, 0, 6, 3, 9, 5, 0xEE, usual, 0x08, 0, 0, {0x38}, {}},
        {5, 0, 7, 3, 9, 5, 0xEE, usual, 0x01, 0, 0x36, {0x36}, {}},
        {5, 0, 7, 3, 9, 5, 0xEE, {}, 0x00, 0, 0, {0x36}, {}}, // a failure without a status bit
        {5, 0, 2, 3, 0x89, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 2, 3, 9, 9, 0xEE, usual, 0x00, 0, 0, {}, {}},
        {5, 0, 3, 3, 5, 0x89, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 3, 3, 9, 9, 0xEE, usual, 0x00, 0, 0, {}, {}},
        {5, 0, 4, 3, 0x89, 0x89, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 4, 3, 9, 5, 0xEE, usual, 0x00, 0, 0, {}, {}},
        {5, 0, 8, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 8, 3, 9, 5, 0x01, usual, 0x00, 0, 0, {}, {}},
        {5, 0, 9, 3, 9, 5, 0x01, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 9, 3, 9, 5, 0xEE, usual, 0x00, 0, 0, {}, {}},
        {5, 0, 10, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 11, 3, 9, 5, 0xEE, usual, 0x00, 0, 0, {}, {}},
        {5, 0, 12, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 12, 3, 9, 5, 0xEE, usual, 0x00, 0, 0, {}, {}, 1}, // 93 in no cell in use
        {5, 0, 13, 3, 9, 5, 0xEE, usual, 0x00, 0, 0, {}, {}},    // 105 sits in an idle cell
        {5, 0, 14, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},    // the last cell
        {5, 0, 15, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},    // the first cell
        {5, 0, 15, 3, 9, 5, 0xEE, usual, 0x00, 0, 0, {}, {}, 0}, // P13 in no cell in use
        {5, 0, 16, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},    // above 15: none
        // The method and the condition are whole halfwords: 0x101 is no method 1, 0x102 no condition 2.
        {0x101, 5, 0, 3, 9, 5, 0xEE, usual, 0x01, 0, 0, {}, {}},
        {5, 0, 0x102, 3, 9, 9, 0xEE, usual, 0x01, 0, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "method " << row.method << " param " << row.param << " extra " << row.extra
                                        << " +8 " << row.half8);
        Successor(50, 12, row.method, row.param, row.extra);
        Put16(m + kMemHalf8, row.half8), Put8(m + kMemBytes12, row.b12), Put8(m + kMemBytes14, row.b14);
        Put8(m + kMemCells, row.idle == 0 ? 0x80 : 0x81), Put8(m + kMemCells + 6, row.idle == 1 ? 4 : 5);
        found = row.found;
        Fill(kResult, 60, 0xEE);
        Put8(kResult + 4, row.input);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(KindSuccessorScan_routine, {m, kResult});
        const s32 kept = row.status & 1 ? 50 : 0;
        const std::vector<s32> none(7, 0);
        auto first = [&](s32 v) {
            std::vector<s32> out = {v};
            out.insert(out.end(), none.begin(), none.end());
            return out;
        };
        watch.ExpectChanges(Result(row.status, kept, first(kept), first(S(row.atParams)), first(S(row.atGameRecs))));
        ExpectResultWidths(watch);
        std::vector<ArgList> finds, predicate;
        for (u32 id : row.finds) finds.push_back({id});
        for (u32 v : row.predicate) predicate.push_back({10, v});
        ExpectCallsTo(GameFindId_routine, finds);
        ExpectCallsTo(0x02070D00, predicate);
    }

    // Byte +1 past the sign bit compares unsigned, +8 as a signed halfword past a byte; a method above 4
    // (0x101, not method 1 in its low byte) tests nothing; a found parameter past a byte is kept whole.
    Put8(m + kMemByte1, 0x85);
    const struct {
        u32 method, param, half8;
        std::set<u32> found;
        u32 status, atParams;
    } wide[] = {{1, 0x80, 3, usual, 0x01, 0},     {1, 0x86, 3, usual, 0x02, 0},
                {2, 0x90, 0x103, usual, 0x01, 0}, {2, 0x104, 0x103, usual, 0x10, 0},
                {0x101, 0x86, 3, usual, 0x01, 0}, {3, 0x197, 3, {0x197}, 0x01, 0x197}};
    for (const auto& w : wide) {
        SCOPED_TRACE(testing::Message() << "method " << w.method << " param " << w.param);
        Successor(50, 12, w.method, w.param, 0);
        Put16(m + kMemHalf8, w.half8);
        found = w.found;
        Fill(kResult, 60, 0xEE);
        Put8(kResult + 4, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(KindSuccessorScan_routine, {m, kResult});
        const s32 kept = w.status & 1 ? 50 : 0;
        std::vector<s32> first(8, 0), params(8, 0);
        first[0] = kept, params[0] = S(w.atParams);
        watch.ExpectChanges(Result(w.status, kept, first, params, std::vector<s32>(8, 0)));
        ExpectResultWidths(watch);
    }
}

TEST_F(SuccessorsTest, TheCollectionRulesAroundX) {
    // Kinds of 600 and above scan P3 .. P4 - 1; X = 1440 - P6 = 760, P10 + 912 = 912 unless a row moves P10.
    struct Row {
        s32 k, p10, p11;
        std::vector<s32> successors; // kinds naming k as their source
        std::vector<s32> candidates;
    };
    const Row rows[] = {
        {759, 0, 0, {600, 699}, {600, 699}},  // below X: every successor, first and last of the scan
        {760, 0, S(-100), {600, 660}, {660}}, // at X: only j = P11 + k - P10
        {761, 0, 0, {600, 699}, {600, 699}},  // above X, up to P10 + 912
        {912, 0, 0, {600, 699}, {}},          // at P10 + 912: only j = k + 452, outside the scan
        {913, 0, 0, {600, 699}, {600, 699}},  // above both
        {1000, 0, 0, {650}, {650}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.k);
        Plant32(0x0205A1DC + 4 * 9, row.p10), Plant32(0x0205A1DC + 4 * 10, row.p11);
        for (u32 j = 600; j < 700; j++) KindHalf(S(j), 10, 0);
        for (s32 j : row.successors) Successor(j, row.k, 5, 0, 0);
        KindByte(row.k, kKindFlags26, 0x40);
        Put16(Member(9) + kMemKind, row.k);
        Call(KindSuccessorScan_routine, {Member(9), kResult});
        std::vector<s32> want = row.candidates;
        want.resize(8, 0);
        EXPECT_EQ(Halves(kResult + 10), want);
        EXPECT_EQ(Peek16(kResult + 6), row.candidates.empty() ? 4u : 1u);
    }
    // A candidate past a byte that fails its condition is cleared whole (105 is in no cell).
    Plant32(0x0205A1DC + 4 * 9, 0), Plant32(0x0205A1DC + 4 * 10, 0);
    for (u32 j = 600; j < 700; j++) KindHalf(S(j), 10, 0);
    Successor(600, 759, 5, 0, 0), Successor(699, 759, 5, 0, 13);
    KindByte(759, kKindFlags26, 0x40);
    Put16(Member(9) + kMemKind, 759);
    Fill(kResult, 60, 0xEE);
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(Halves(kResult + 10), (std::vector<s32>{600, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Peek16(kResult + 8), 600u);
    for (u32 j = 600; j < 700; j++) KindHalf(S(j), 10, 0);

    // Kind P6 looks at P6 - 600 below P1, and j = P10 + 844 turns into j + 600.
    Plant32(0x0205A1DC + 4 * 9, S(-800));
    KindByte(kP[6] - 600, kKindFlags26, 0x40);
    Successor(44, kP[6] - 600, 5, 0, 0), Successor(45, kP[6] - 600, 5, 0, 0);
    Put16(Member(9) + kMemKind, kP[6]);
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(Halves(kResult + 10), (std::vector<s32>{644, 45, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SuccessorsTest, NoChangeAndTheMappedKinds) {
    KindByte(10, kKindFlags26, 0);
    Fill(kResult, 60, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        Call(KindSuccessorScan_routine, {Member(9), kResult});
        const std::vector<s32> none(8, 0);
        watch.ExpectChanges(Result(4, 0, none, none, none)); // flag bit 6 clear: all emptied
        ExpectResultWidths(watch);
    }

    KindByte(12, kKindFlags26, 0x40);
    Put16(Member(9) + kMemKind, 12);
    {
        MemoryWatch watch = WatchMemory();
        Call(KindSuccessorScan_routine, {Member(9), kResult});
        EXPECT_EQ(Peek16(kResult + 6), 4u) << "no kind names 12 as its source";
        ExpectResultWidths(watch);
    }
    // The plain scan covers kinds 1 up to P1: kind 0 and P1 itself are not reached.
    Successor(0, 12, 5, 0, 0), Successor(kP[1], 12, 5, 0, 0);
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(Peek16(kResult + 6), 4u) << "kinds 0 and P1 are outside the scan";
    Successor(1, 12, 5, 0, 0), Successor(kP[1] - 1, 12, 5, 0, 0);
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(Halves(kResult + 10), (std::vector<s32>{1, kP[1] - 1, 0, 0, 0, 0, 0, 0})) << "its first and last kind";

    // Kinds P2 .. P2 + 2 look for successors of P2.
    KindByte(kP[2], kKindFlags26, 0x40);
    Successor(30, kP[2], 5, 0, 0);
    Put16(Member(9) + kMemKind, kP[2] + 2);
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(Peek16(kResult + 6), 1u);
    EXPECT_EQ(Halves(kResult + 10)[0], 30);
    // Kinds P9 .. P9 + 1 look for successors of P9, also where that range overlaps P2's.
    Plant32(0x0205A1DC + 4 * 8, kP[2] + 2);
    KindByte(kP[2] + 2, kKindFlags26, 0x40);
    Successor(31, kP[2] + 2, 5, 0, 0);
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(Halves(kResult + 10), (std::vector<s32>{31, 0, 0, 0, 0, 0, 0, 0}));
    Plant32(0x0205A1DC + 4 * 8, kP[9]);
    // Kind P8 tests its own flag and looks for successors of P8 - 600 below P8 - 500.
    KindByte(kP[8], kKindFlags26, 0x40);
    Successor(40, kP[8] - 600, 5, 0, 11);
    Successor(195, kP[8] - 600, 5, 0, 0); // past the range
    Put16(Member(9) + kMemKind, kP[8]);
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    EXPECT_EQ(Halves(kResult + 10), (std::vector<s32>{40, 0, 0, 0, 0, 0, 0, 0}))
        << "condition 11: a kind of 600 and above";

    // A kind below 0 is a signed halfword: below P3, its own flag is asked for the whole word and the plain
    // scan finds the successor whose source is that kind.
    Fake(KindDefFlag26Bit6_routine.address, [](u32*) { return 1u; });
    Successor(33, 0xFFFB, 5, 0, 0);
    Put16(Member(9) + kMemKind, 0xFFFB);
    callLog.calls.clear();
    Call(KindSuccessorScan_routine, {Member(9), kResult});
    ExpectCallsTo(KindDefFlag26Bit6_routine, {{0xFFFFFFFB}});
    EXPECT_EQ(Halves(kResult + 10), (std::vector<s32>{33, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SuccessorsTest, StateReducesTheScan) {
    Returns(IdIs215Class_routine.address, 0);
    Returns(GameVarQuery8_routine.address, 0);
    Put8(Member(9) + kMemByte2, 0xD5);
    // The scan runs for real into a record of the state's own frame, at its SP.
    Through(KindSuccessorScan_routine.address, &KindSuccessorScan);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(KindSuccessorState_routine, {Member(9)}, {}), 1u);
    const auto scans = CallsTo(KindSuccessorScan_routine.address);
    ASSERT_EQ(scans.size(), 1u);
    ExpectCallsTo(KindSuccessorScan_routine, {{Member(9), scans[0].sp}});
    ExpectCallsTo(IdIs215Class_routine, {{0xD5}}); // (member byte +2)
    EXPECT_TRUE(CallsTo(GameVarQuery8_routine.address).empty());
    Returns(IdIs215Class_routine.address, 2);
    EXPECT_EQ(CallChanging(KindSuccessorState_routine, {Member(9)}, {}), 0u) << "the 215 class waits for query 10";
    Returns(IdIs215Class_routine.address, 0);
    callLog.calls.clear();
    Put8(Member(9) + kMemByte2, 214);
    EXPECT_EQ(CallChanging(KindSuccessorState_routine, {Member(9)}, {}), 0u) << "214 waits for query 10";
    Returns(GameVarQuery8_routine.address, 1);
    EXPECT_EQ(CallChanging(KindSuccessorState_routine, {Member(9)}, {}), 1u);
    ExpectCallsTo(GameVarQuery8_routine, {{10}, {10}});
    EXPECT_TRUE(CallsTo(IdIs215Class_routine.address).empty()) << "214 is not asked about";
    KindByte(10, kKindFlags26, 0);
    EXPECT_EQ(CallChanging(KindSuccessorState_routine, {Member(9)}, {}), 2u);
    KindByte(10, kKindFlags26, 0x40);
    for (s32 k = 21; k <= 25; k++) KindHalf(k, 10, 1), KindHalf(k, 12, 50);
    EXPECT_EQ(CallChanging(KindSuccessorState_routine, {Member(9)}, {}), 0u) << "candidates, none passing";
}

class KindChangeTest : public RosterTest {
protected:
    static constexpr u32 kQ = 77, kCache = kData + 0x800, kSteps = kData + 0x900;
    void SetUp() override {
        RosterTest::SetUp();
        FakeTextById();
        Plant32(0x0205A33C, kQ);
        Plant32(0x02053844, kCache), Plant32(0x02053848, kSteps);
        Put16(kCache, 0);
        Fake(PackLoadEntry_routine.address, [this](u32* r) {
            loadedEntry = r[1];
            Plant32(r[2], kData + 0x600), Plant32(r[2] + 4, 36);
        });
        Fake(Res56UnpackVeneer_routine.address, [this](u32* r) {
            for (u32 n = 0; n < 3; n++) Plant32(r[0] + 12 * n, 0x10000 * (loadedEntry + 1) + n);
        });
        Fake(StateBlockEntryAt_routine.address, [](u32* r) { return Member(r[0]); });
        Spy(RosterMemberPut_routine.address, [this](u32* r) { put = Bytes(r[1], kMemberSize); });
        Spy(RosterMemberAdd_routine.address, [this](u32* r) {
            added = Bytes(r[0], kMemberSize);
            r[0] = addResult;
        });
        Spy(SeenBitSet_routine.address);
        const u32 m = Member(9);
        Fill(m, kMemberSize, 0x11);
        Put16(m + kMemKind, 30), Put8(m + kMemByte1, 2), Put8(m + kMemByte6, 0), Put8(m + kMemByte7, 0);
        Fill(m + kMemName, 10, 0);
        PlantString(m + kMemName, TextOf(0x221F + 30));
        Put16(kData, 9);
    }
    u32 loadedEntry = 0, addResult = 40;
    std::vector<u8> put, added;
    // The step file's cache and records and the text scratch buffers: the file loader's and the text
    // module's own bytes. Every member the change makes goes to the table through its doubles.
    void ExpectOnlyCallees(MemoryWatch& watch) {
        watch.ExpectChanges(watch.AsLeftWithin(
            {{kCache, kCache + 2}, {kSteps, kSteps + 36}, {kTexts, kTexts + kTextSlots * kTextSlotBytes}}));
    }
    std::string Name(const std::vector<u8>& m) {
        return std::string(m.begin() + kMemName, m.begin() + kMemName + 10).c_str();
    }
    u32 Word(const std::vector<u8>& m, u32 o) { return m[o] | m[o + 1] << 8 | m[o + 2] << 16 | m[o + 3] << 24; }
};

TEST_F(KindChangeTest, ChangingIntoQAddsAKind320CopyOfTheMemberAsItWas) {
    Through(TextCopyUnescapeBounded_routine.address, &TextCopyUnescapeBounded);
    Through(TextCopyUnescape_routine.address, &TextCopyUnescape);
    Through(TextCompareN_routine.address, &TextCompareN);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(RosterKindChangeApply_routine, {kData, kQ + 600}).r0, 1u);
    ExpectOnlyCallees(watch);
    ASSERT_EQ(put.size(), kMemberSize);
    EXPECT_EQ(CallsTo(RosterMemberPut_routine.address)[0].r0, 9u);
    EXPECT_EQ(put[kMemKind] | put[kMemKind + 1] << 8, kQ + 600);
    EXPECT_EQ(Name(put), TextOf(0x221F + kQ)) << "named after its kind, so renamed";
    EXPECT_EQ(put[kMemByte6], 2u);
    EXPECT_EQ(put[kMemByte7], 0u);
    EXPECT_EQ(Word(put, kMemWord16), 0x10000u * kQ + 1) << "step record n = byte +1, the second";

    ASSERT_EQ(added.size(), kMemberSize);
    EXPECT_EQ(added[kMemKind] | added[kMemKind + 1] << 8, 320u);
    EXPECT_EQ(Name(added), TextOf(0x221F + 320));
    EXPECT_EQ(added[kMemByte1], 2u);
    EXPECT_EQ(added[kMemByte6], 2u);
    EXPECT_EQ(Word(added, kMemWord16), 0x10000u * 320 + 1);
    ASSERT_EQ(CallsTo(SeenBitSet_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(SeenBitSet_routine.address)[0].r0, 320u);
    // The changed member goes to the table from a record of the change's own frame: put back at the record's
    // index, the copy added from the same place; the member looked up by the record's index once.
    const u32 changed = CallsTo(RosterMemberPut_routine.address)[0].r1;
    EXPECT_LE(changed + kMemberSize, CallChecks().outerSp);
    EXPECT_GT(changed, CallChecks().outerSp - 0x400);
    ExpectCallsTo(RosterMemberPut_routine, {{9, changed}});
    ExpectCallsTo(RosterMemberAdd_routine, {{changed}});
    ExpectCallsTo(StateBlockEntryAt_routine, {{9}});
    // The copy named after kind 320 (the bounded copy after the change's own renaming of the member): its
    // name field, the kind's text, ten bytes at most.
    const auto copies = CallsTo(TextCopyUnescapeBounded_routine.address);
    ASSERT_EQ(copies.size(), 2u);
    // The renaming first: the new kind's text into the member's name field, ten bytes at most.
    EXPECT_EQ(copies[0].r0, changed + kMemName);
    EXPECT_EQ(String(copies[0].r1), TextOf(0x221F + kQ));
    EXPECT_EQ(copies[0].r2, 10u);
    EXPECT_GT(copies[1].r0, changed);
    EXPECT_LT(copies[1].r0, CallChecks().outerSp);
    EXPECT_EQ(String(copies[1].r1), TextOf(0x221F + 320));
    EXPECT_EQ(copies[1].r2, 10u);
    // Each change (the member's, then its copy's) unescapes the old kind's text into its frame and holds it
    // against the member's ten-byte name field.
    const auto unescaped = CallsTo(TextCopyUnescape_routine.address);
    ASSERT_EQ(unescaped.size(), 2u);
    for (const fentest::Call& c : unescaped) EXPECT_EQ(String(c.r1), TextOf(0x221F + 30));
    ExpectCallsTo(TextCompareN_routine,
                  {{unescaped[0].r0, changed + kMemName, 10}, {unescaped[1].r0, changed + kMemName, 10}});

    // A copy added at an index past 0xFF (its low byte 0xFF is not -1) is still marked seen.
    callLog.calls.clear();
    addResult = 0x1FF;
    Call(RosterKindChangeApply_routine, {kData, kQ});
    ExpectCallsTo(SeenBitSet_routine, {{320}});
}

TEST_F(KindChangeTest, OwnNamesStayAndAFullTableDropsTheCopy) {
    Fill(Member(9) + kMemName, 10, 0);
    PlantString(Member(9) + kMemName, "Rover");
    Put8(Member(9) + kMemByte6, 7);
    addResult = 0xFFFFFFFF;
    MemoryWatch watch = WatchMemory();
    Call(RosterKindChangeApply_routine, {kData, kQ});
    ExpectOnlyCallees(watch);
    EXPECT_EQ(Name(put), "Rover");
    EXPECT_EQ(put[kMemByte6], 7u);
    EXPECT_EQ(put[kMemByte7], 2u) << "+7 takes byte +1 when +6 is set";
    EXPECT_TRUE(CallsTo(SeenBitSet_routine.address).empty());

    // The cell takes the added copy's index; a full table leaves it at -1, and the result is the cell's
    // value: -1 as a whole word.
    for (const u32 added : {41u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(added);
        Put16(kData + 0x40, 0xFFFF);
        addResult = added;
        MemoryWatch change = WatchMemory();
        EXPECT_EQ(Call(RosterMemberChangeKind_routine, {kData + 0x40, Member(9), 31}).r0, added);
        change.ExpectChanges(
            std::vector<ChangedBytes>{At16(kData + 0x40, added & 0xFFFF)} +
            change.AsLeftWithin(
                {{kCache, kCache + 2}, {kSteps, kSteps + 36}, {kTexts, kTexts + kTextSlots * kTextSlotBytes}}));
    }
    addResult = 41;
    put.clear();
    Call(RosterKindChangeApply_routine, {kData, 31});
    EXPECT_EQ(CallsTo(RosterMemberAdd_routine.address).size(), 3u) << "only Q adds a copy";

    // Member indexes past a byte (of 555): the record's member is looked up and put back by its whole index.
    constexpr u32 kFar = 0x109;
    PlantBytes(Member(kFar), Bytes(Member(9), kMemberSize));
    Put8(Member(kFar) + kMemByte6, 0), Put8(Member(kFar) + kMemByte7, 5); // +6 empty, +7 set: +6 takes +1
    Put16(kData, kFar);
    callLog.calls.clear();
    put.clear();
    Call(RosterKindChangeApply_routine, {kData, 31});
    ExpectCallsTo(StateBlockEntryAt_routine, {{kFar}});
    ASSERT_EQ(CallsTo(RosterMemberPut_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(RosterMemberPut_routine.address)[0].r0, kFar);
    ASSERT_EQ(put.size(), kMemberSize);
    EXPECT_EQ(put[kMemByte6], 2u);
    EXPECT_EQ(put[kMemByte7], 5u);
    Put16(kData + 0x40, kFar);
    EXPECT_EQ(Call(RosterMemberChangeKind_routine, {kData + 0x40, Member(kFar), 31}).r0, kFar);
}

TEST_F(KindChangeTest, KindsPastAByteKeepTheirWholeIds) {
    constexpr u32 kOld = 0x12C, kNew = 0x12D;
    Call(RosterKindChangeApply_routine, {kData, kNew}); // loads and caches the new kind's steps
    ASSERT_EQ(CallsTo(PackLoadEntry_routine.address).size(), 1u);
    // A member of a kind past a byte, still named after it, changed into the cached kind: renamed, and the
    // cache's whole id matches (no load).
    const u32 m = Member(9);
    Put16(m + kMemKind, kOld);
    Fill(m + kMemName, 10, 0);
    PlantString(m + kMemName, TextOf(0x221F + kOld));
    callLog.calls.clear();
    put.clear();
    Call(RosterKindChangeApply_routine, {kData, kNew});
    ExpectCallsTo(PackLoadEntry_routine, {});
    ASSERT_EQ(put.size(), kMemberSize);
    EXPECT_EQ(put[kMemKind] | put[kMemKind + 1] << 8, kNew);
    EXPECT_EQ(Name(put), TextOf(0x221F + kNew)) << "named after its old kind, so renamed";

    // An old kind below 0: the name it is compared with is the signed kind's (-10 gives text 0x221F - 10).
    Put16(m + kMemKind, 0xFFF6);
    Fill(m + kMemName, 10, 0);
    PlantString(m + kMemName, TextOf(0x221F - 10));
    put.clear();
    Call(RosterKindChangeApply_routine, {kData, kNew});
    ASSERT_EQ(put.size(), kMemberSize);
    EXPECT_EQ(Name(put), TextOf(0x221F + kNew)) << "named after its old kind -10, so renamed";

    // A step byte past 0x7F picks its own step record (n - 1 = 0x80), not record 0 of a negative step.
    Put8(m + kMemByte1, 0x81);
    Plant32(kSteps, 0x0BADF00D), Plant32(kSteps + 12 * 0x80, 0x00C0FFEE);
    put.clear();
    Call(RosterKindChangeApply_routine, {kData, kNew});
    ExpectCallsTo(PackLoadEntry_routine, {});
    ASSERT_EQ(put.size(), kMemberSize);
    EXPECT_EQ(Word(put, kMemWord16), 0x00C0FFEEu);
    EXPECT_EQ(put[kMemByte1], 0x81u);
}

} // namespace
} // namespace successors_test
