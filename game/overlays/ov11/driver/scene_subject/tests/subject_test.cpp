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
        // Entry 0 of the +0x300 table in use, kind 5, value -3; entry 1 (= +0x320 entry 0) free, kind 0x87
        // (the kind byte is unsigned), value 4.
        PlantBytes(kBlock + 0x300, {1, 5, 0xFD});
        PlantBytes(kBlock + 0x320, {0, 0x87, 4});
    }
    void Subject(u32 kind, u32 id) {
        Put16(kSubject + 2, kind);
        Put16(kSubject, id);
    }
    // A query's whole effect is its result: nothing stored.
    u32 Run(const fen::Routine& routine) { return CallChanging(routine, {}, {}); }
};

TEST_F(SubjectRefTest, KindsSelectTheTwoTablesOneEntryApart) {
    struct Case {
        u32 kind, id;
        u32 entry, byte1, byte2, inUse;
    } cases[] = {
        {0, 0, kBlock + 0x300, 5, 0xFFFFFFFD, 1},
        {0, 1, kBlock + 0x320, 0x87, 4, 0},
        {1, 0, kBlock + 0x320, 0x87, 4, 0},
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
        fen::St16(r[0] + 4, 0x02C4);
    });
    Spy(ValueRecSet16And14_routine.address);
    PlantDistinct(kSubject, 4, 3);
    CallChanging(SubjectRefSet_routine, {1, 0}, {At16(kSubject + 2, 1), At16(kSubject, 0)});
    const u32 result = CallsTo(RecordKindDispatch13_routine.address).at(0).r0; // the frame's result record
    ExpectCallList({{RecordKindDispatch13_routine.address, {result, kBlock + 0x320, 0xFF}},
                    {ValueRecSet16And14_routine.address, {0x8088, 0x02C4}}}); // unsigned halfwords
    // No entry: stored, nothing handed on.
    ForgetCalls();
    CallChanging(SubjectRefSet_routine, {3, 0x8009}, {At16(kSubject + 2, 3), At16(kSubject, 0x8009)});
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(SubjectRefTest, ApplyingRunsTheForwardersUnlessTheFirstRefuses) {
    const u32 a = ForwardArea24A_routine.address, b = ForwardArea24B_routine.address,
              c = ForwardArea24C_routine.address;
    Spy(b);
    Spy(c);
    // Kind and id differ where they can, so the entry forwarded shows which field was read for which.
    struct Case {
        u32 kind, id, refused;
        u32 entry, result, forwardedEntry; // 0: not forwarded
    } cases[] = {
        {0, 0, 0, kBlock + 0x300, 1, kBlock + 0x300}, {1, 0, 0, kBlock + 0x320, 1, kBlock + 0x320},
        {0, 1, 0, kBlock + 0x320, 1, kBlock + 0x320}, {1, 0xFFFF, 0, kBlock + 0x300, 1, kBlock + 0x300},
        {0, 0, 0x100, kBlock + 0x300, 0, 0},          {2, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.kind << " " << k.id);
        ForgetCalls();
        Returns(a, k.refused);
        Subject(k.kind, k.id);
        EXPECT_EQ(Run(SubjectRefApply_routine), k.result);
        std::vector<CallRow> calls = {{a, {k.entry}}};
        if (!k.refused) calls.insert(calls.end(), {{b, {}}, {c, {}}});
        if (k.forwardedEntry) calls.push_back({kForwardTarget, {k.forwardedEntry}});
        ExpectCallList(calls);
    }
}

constexpr u32 kFlowPtr = 0x02104200, kFlow = 0x02120000;

class MsgFlowTest : public Ov11Test {
protected:
    // The box, window and entry are single bytes over a record filled with zeros, which a wider store
    // would only show by its width.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) { return a >= kFlow + 4 && a < kFlow + 7 ? 1u : 0u; });
    }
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
    std::vector<u8> expected(0x198, 0);
    expected[4] = expected[5] = 0xFE;
    expected[6] = 0xFF;
    expected[0x64] = 0x33;
    expected[0x65] = 0x01;
    const std::vector<CallRow> prepare = {
        {MemAlloc_routine.address, {0x198, 8}}, // (size, kind)
        {Rec16Init_routine.address, {kFlow + 8}},
        {Rec16InitId_routine.address, {kFlow + 8, 0x4A}},
        {Rec16SetEntry_routine.address, {kFlow + 8, 0x12}}, // (descriptor, place index)
        {GameVarReadPair_routine.address, {kFlow + 6}}};
    Pending(false);
    EXPECT_EQ(CallChanging(MsgFlowCreate_routine, {}, {At32(kFlowPtr, kFlow), {kFlow, expected}}), 0u)
        << "kept, with no windows";
    ExpectCallList(prepare);

    ForgetCalls();
    Plant32(kFlowPtr, 0);
    Fill(kFlow, 0x198, 0xA5);
    Pending(true);
    expected[6] = 9;
    EXPECT_EQ(CallChanging(MsgFlowCreate_routine, {}, {At32(kFlowPtr, kFlow), {kFlow, expected}}), 1u);
    std::vector<CallRow> started = prepare;
    started.push_back({MsgFlowEnter_routine.address, {0}});
    ExpectCallList(started);
}

TEST_F(MsgFlowTest, WindowsOpenOnceCloseOnceAndTheFlowIsReleased) {
    // Runs a flow routine: its whole effect is `changes` and `calls`; r0 back.
    auto step = [this](const fen::Routine& routine, const std::vector<ChangedBytes>& changes,
                       const std::vector<CallRow>& calls) {
        ForgetCalls();
        const u32 result = CallChanging(routine, {}, changes);
        ExpectCallList(calls);
        return result;
    };
    step(MsgFlowRelease_routine, {}, {}); // no flow
    Pending(false);
    Call(MsgFlowCreate_routine, {});
    EXPECT_EQ(step(MsgFlowBoxBusy_routine, {}, {}), 0u) << "no box";
    step(MsgFlowOpenBox_routine, {At8(kFlow + 4, 3)}, {{TextBoxCreate_routine.address, {0}}});
    step(MsgFlowOpenWindow_routine, {At8(kFlow + 5, 0x85)}, {{WinKindGCreate_routine.address, {0, 3, 1}}});
    step(MsgFlowOpenBox_routine, {}, {});
    step(MsgFlowOpenWindow_routine, {}, {});
    Returns(TextBoxBusy_routine.address, 1);
    EXPECT_EQ(step(MsgFlowBoxBusy_routine, {}, {{TextBoxBusy_routine.address, {3}}}), 1u);

    step(MsgFlowCloseWindows_routine, {At8(kFlow + 4, 0xFE), At8(kFlow + 5, 0xFE)},
         {{TextBoxClose_routine.address, {3}},
          {WinKindGClose_routine.address, {0xFFFFFF85}}}); // the id as a signed byte
    step(MsgFlowCloseWindows_routine, {}, {});

    Call(MsgFlowOpenBox_routine, {});
    step(MsgFlowRelease_routine, {At8(kFlow + 4, 0xFE), At32(kFlowPtr, 0)},
         {{TextBoxClose_routine.address, {3}}, {MemFree_routine.address, {kFlow}}});
}

} // namespace
} // namespace subject_test
