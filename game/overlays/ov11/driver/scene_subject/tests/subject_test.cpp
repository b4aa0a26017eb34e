// The subject queries over a planted entry block read by the main program's
// real entry routines, and the message flow's creation, windows and release.
#include "game/overlays/ov11/layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace subject_test {
namespace {
using namespace ov11test;

constexpr u32 kSubject = 0x02104000, kAnchor = 0x02104100, kBlock = 0x02110000;
constexpr u32 kForwardTarget = 0x02300A00;

class SubjectRefTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 pool : {0x022E8164u, 0x022E81B8u, 0x022E8254u, 0x022E82C8u}) Plant32(pool, kSubject);
        // The entry block behind the anchors of the main program's entry routines.
        for (u32 pool : {0x0205EBECu, 0x0205EC14u, 0x0205EC30u, 0x0205EC4Cu, 0x0205EC74u, 0x0205EC90u})
            Plant32(pool, kAnchor);
        Plant32(kAnchor + 0x18, kBlock);
        Plant32(0x0205EC34, kForwardTarget);
        Plant32(0x0205EC94, kForwardTarget);
        Spy(kForwardTarget);
        Fill(kBlock + 0x300, 0x80, 0);
        // Entry 0 of the +0x300 table in use, kind 5, value -3; entry 1 (= +0x320 entry 0) free, kind 7, value 4.
        PlantBytes(kBlock + 0x300, {1, 5, 0xFD});
        PlantBytes(kBlock + 0x320, {0, 7, 4});
    }
    void Subject(u32 kind, u32 id) {
        Put16(kSubject + 2, kind);
        Put16(kSubject, id);
    }
    u32 Run(const fen::Routine& routine) { return Call(routine, {}).r0; }
};

TEST_F(SubjectRefTest, KindsSelectTheTwoTablesOneEntryApart) {
    struct Case {
        u32 kind, id;
        u32 entry, byte1, byte2, inUse;
    } cases[] = {
        {0, 0, kBlock + 0x300, 5, 0xFFFFFFFD, 1},
        {0, 1, kBlock + 0x320, 7, 4, 0},
        {1, 0, kBlock + 0x320, 7, 4, 0},
        {1, 0xFFFF, kBlock + 0x300, 5, 0xFFFFFFFD, 1},
        {2, 0, 0, 13, 0, 0},
        {0xFFFF, 0, 0, 13, 0, 0},
    };
    for (const Case& c : cases) {
        Subject(c.kind, c.id);
        EXPECT_EQ(Run(SubjectRefResolve_routine), c.entry) << c.kind << " " << c.id;
        EXPECT_EQ(Run(SubjectRefByte1_routine), c.byte1) << c.kind << " " << c.id;
        EXPECT_EQ(Run(SubjectRefByte2_routine), c.byte2) << c.kind << " " << c.id;
        EXPECT_EQ(Run(SubjectRefTest_routine), c.inUse) << c.kind << " " << c.id;
    }
}

TEST_F(SubjectRefTest, SettingTheSubjectHandsItsEntrysValuesOn) {
    Fake(RecordKindDispatch13_routine.address, [](u32* r) {
        fen::St16(r[0] + 2, 0x8001 + fen::Ld8(r[1] + 1));
        fen::St16(r[0] + 4, 0x0200);
    });
    Spy(ValueRecSet16And14_routine.address);
    Call(SubjectRefSet_routine, {1, 0});
    EXPECT_EQ(Peek16(kSubject + 2), 1u);
    EXPECT_EQ(Peek16(kSubject), 0u);
    const auto d = CallsTo(RecordKindDispatch13_routine.address);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].r1, kBlock + 0x320);
    EXPECT_EQ(d[0].r2, 0xFFu);
    const auto set = CallsTo(ValueRecSet16And14_routine.address);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].r0, 0x8008u) << "unsigned";
    EXPECT_EQ(set[0].r1, 0x0200u);
    // No entry: stored, nothing handed on.
    ForgetCalls();
    Call(SubjectRefSet_routine, {3, 9});
    EXPECT_EQ(Peek16(kSubject + 2), 3u);
    EXPECT_EQ(Peek16(kSubject), 9u);
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(SubjectRefTest, ApplyingRunsTheForwardersUnlessTheFirstRefuses) {
    const u32 a = ForwardArea24A_routine.address, b = ForwardArea24B_routine.address,
              c = ForwardArea24C_routine.address;
    Spy(b);
    Spy(c);
    struct Case {
        u32 kind, id, refused;
        u32 result, forwardedEntry; // 0: not forwarded
    } cases[] = {
        {0, 0, 0, 1, kBlock + 0x300},
        {1, 0, 0, 1, kBlock + 0x320},
        {0, 0, 1, 0, 0},
        {2, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        ForgetCalls();
        Returns(a, k.refused);
        Subject(k.kind, k.id);
        EXPECT_EQ(Run(SubjectRefApply_routine), k.result) << k.kind;
        EXPECT_EQ(CallsTo(a).at(0).r0, k.kind <= 1 ? kBlock + 0x300 + 0x20 * k.kind : 0u);
        EXPECT_EQ(CallsTo(b).size(), k.refused ? 0u : 1u);
        EXPECT_EQ(CallsTo(c).size(), k.refused ? 0u : 1u);
        const auto fwd = CallsTo(kForwardTarget);
        ASSERT_EQ(fwd.size(), k.forwardedEntry ? 1u : 0u) << k.kind;
        if (k.forwardedEntry) {
            EXPECT_EQ(fwd[0].r0, k.forwardedEntry);
        }
    }
}

constexpr u32 kFlowPtr = 0x02104200, kFlow = 0x02120000;

class MsgFlowTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 pool : {0x022E83F0u, 0x022E84E0u, 0x022E86A0u, 0x022E86E0u, 0x022E8744u, 0x022E8770u})
            Plant32(pool, kFlowPtr);
        Plant32(0x022E83F4, 0x4A);
        Plant32(kFlowPtr, 0);
        Fill(kFlow, 0x198, 0xA5);
        Returns(MemAlloc_routine.address, kFlow);
        for (u32 a : {Rec16Init_routine.address, Rec16InitId_routine.address, Rec16SetEntry_routine.address,
                      MemFree_routine.address, TextBoxClose_routine.address, WinKindGClose_routine.address})
            Spy(a);
        Returns(TextBoxCreate_routine.address, 3);
        Returns(WinKindGCreate_routine.address, 0xFFFFFF85);
        Ov11Double(MsgFlowEnter_routine.address);
    }
    void Pending(bool pending) {
        Fake(GameVarReadPair_routine.address, [pending](u32* r) {
            if (pending) fen::St8(r[0], 9);
            return pending ? 1u : 0u;
        });
    }
};

TEST_F(MsgFlowTest, CreationStartsOnlyForAPendingEntry) {
    Pending(false);
    EXPECT_EQ(Call(MsgFlowCreate_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kFlowPtr), kFlow) << "kept, with no windows";
    const auto alloc = CallsTo(MemAlloc_routine.address).at(0);
    EXPECT_EQ(std::vector<u32>({alloc.r0, alloc.r1}), std::vector<u32>({0x198, 8}));
    std::vector<u8> expected(0x198, 0);
    expected[4] = expected[5] = 0xFE;
    expected[6] = 0xFF;
    expected[0x64] = 0x33;
    expected[0x65] = 0x01;
    EXPECT_EQ(Bytes(kFlow, 0x198), expected);
    EXPECT_EQ(CallsTo(Rec16InitId_routine.address).at(0).r1, 0x4Au);
    ExpectCallsTo(Rec16SetEntry_routine, {{kFlow + 8, 0x12}}); // (descriptor, place index)
    EXPECT_EQ(CallsTo(MsgFlowEnter_routine.address).size(), 0u);

    ForgetCalls();
    Pending(true);
    EXPECT_EQ(Call(MsgFlowCreate_routine, {}).r0, 1u);
    EXPECT_EQ(Peek8(kFlow + 6), 9u);
    EXPECT_EQ(CallsTo(MsgFlowEnter_routine.address).at(0).r0, 0u);
}

TEST_F(MsgFlowTest, WindowsOpenOnceCloseOnceAndTheFlowIsReleased) {
    Call(MsgFlowRelease_routine, {});
    EXPECT_TRUE(CallOrder().empty()) << "no flow";
    Pending(false);
    Call(MsgFlowCreate_routine, {});
    EXPECT_EQ(Call(MsgFlowBoxBusy_routine, {}).r0, 0u) << "no box";
    for (int i = 0; i < 2; i++) {
        Call(MsgFlowOpenBox_routine, {});
        Call(MsgFlowOpenWindow_routine, {});
    }
    EXPECT_EQ(CallsTo(TextBoxCreate_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(TextBoxCreate_routine.address).at(0).r0, 0u);
    const auto win = CallsTo(WinKindGCreate_routine.address);
    ASSERT_EQ(win.size(), 1u);
    EXPECT_EQ(std::vector<u32>({win[0].r0, win[0].r1, win[0].r2}), std::vector<u32>({0, 3, 1}));
    EXPECT_EQ(Peek8(kFlow + 4), 3u);
    EXPECT_EQ(Peek8(kFlow + 5), 0x85u);
    Returns(TextBoxBusy_routine.address, 1);
    EXPECT_EQ(Call(MsgFlowBoxBusy_routine, {}).r0, 1u);
    EXPECT_EQ(CallsTo(TextBoxBusy_routine.address).at(0).r0, 3u);

    Call(MsgFlowCloseWindows_routine, {});
    Call(MsgFlowCloseWindows_routine, {});
    ExpectCallsTo(TextBoxClose_routine, {{3}});
    EXPECT_EQ(CallsTo(WinKindGClose_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(WinKindGClose_routine.address).at(0).r0, 0xFFFFFF85u) << "the id as a signed byte";
    EXPECT_EQ(Peek8(kFlow + 4), 0xFEu);

    Call(MsgFlowOpenBox_routine, {});
    ForgetCalls();
    Call(MsgFlowRelease_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{TextBoxClose_routine.address, MemFree_routine.address}));
    ExpectCallsTo(MemFree_routine, {{kFlow}});
    EXPECT_EQ(Peek32(kFlowPtr), 0u);
}

} // namespace
} // namespace subject_test
