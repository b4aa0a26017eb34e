// The kind-I panel, the touch test, the forwarders and the message process.
#include "core/arm/decode.h"
#include "game/main/prompts/tests/prompts_fixture.h"

namespace kind_i_panel_test {
namespace {

using namespace promptstest;

constexpr u32 kPanelVar = kGlobals + 0x500, kMsgVar = kGlobals + 0x504, kTextHalf = kGlobals + 0x508;
constexpr u32 kSoundRecordVar = kGlobals + 0x50C, kSoundRecord = kGlobals + 0x540;
constexpr u32 kDescriptor = 0x02158000, kCallback = 0x02158100;

class PanelTest : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        PlantGlobal({0x02046694, 0x0204672c, 0x02046790}, kPanelVar);
        PlantGlobal({0x02046890, 0x020468d0, 0x020469b4}, kMsgVar);
        PlantGlobal({0x02046828, 0x02046894}, kTextHalf);
        Plant32(0x02046824, kDescriptor);
        Plant32(0x020469b8, 0x31);
        Returns(TextBoxCreate_routine.address, 44);
        for (u32 a : {TextBoxPrintId_routine.address, TextBoxStepB_routine.address, TextBoxClose_routine.address,
                      WinKindIClose_routine.address, SndVeneer17b58_routine.address})
            Spy(a);
    }
    u32 Update() { return Call(MsgProcUpdate_routine, {}).r0; }
    // The message process's state is a word: each step stores it whole, though its values fit a byte.
    void CheckStoreWidths(MemoryWatch& watch) override {
        const u32 m = Peek32(kMsgVar);
        watch.ExpectFieldWidths([m](u32 a) -> u32 { return m != 0 && a >= m + 4 && a < m + 8 ? 4 : 0; });
    }
};

TEST_F(PanelTest, PanelCopiesTheCallersRecordAndOpensItsWindow) {
    for (u32 i = 0; i < 232; i++) Put8(kScratch + i, i + 1);
    Plant32(0x02046730, 0x7A155), Plant32(0x02046734, 0x02159000), Plant32(0x02046738, 0x66);
    Plant32(0x0204673c, 0x02159100);
    Fill(kStackTop - 0x200, 0x200, 0xEE); // the layout record is the routine's own stack
    Fake<WinKindIFn305b4_routine.address>([this](u32* r) {
        // All 152 bytes cleared but the halfword at +8 (the pool word's low half) and the word at +12.
        for (u32 i = 0; i < 152; i++) {
            const u32 want = i == 8 ? 0x55 : i == 9 ? 0xA1 : i == 12 ? 16 : 0;
            EXPECT_EQ(Peek8(r[2] + i), want) << "layout byte " << i;
        }
        return 0xFFFFFF85u; // a negative window id stays a byte
    });
    const u32 p = heapTop;
    PlantDistinct(kPanelVar, 4);
    MemoryWatch watch = WatchMemory();
    Call(WinIPanelOpen_routine, {kScratch});
    // The block: the window id's byte, three cleared bytes, the record's copy.
    watch.ExpectChanges({At32(kPanelVar, p), At8(p, 0x85), ZerosAt(p + 1, 3), {p + 4, Bytes(kScratch, 232)}});
    // The layout's word at +12 is stored whole over its cleared word (the halfword at +8 as a halfword).
    const u32 layout = To(WinKindIFn305b4_routine.address).at(0).r2;
    std::vector<BusStore> set;
    for (const BusStore& st : watch.StackStores())
        if (st.address == layout + 8 || st.address == layout + 12) set.push_back(st);
    ASSERT_GE(set.size(), 2u);
    EXPECT_EQ(std::vector<BusStore>(set.end() - 2, set.end()),
              (std::vector<BusStore>{{layout + 8, 2, 0xA155}, {layout + 12, 4, 16}}));
    ExpectCallsTo(MemAlloc_routine, {{236, 0}});
    const auto open = To(WinKindIFn305b4_routine.address).at(0);
    ExpectCallsTo(WinKindIFn305b4_routine, {{0x02159000, 0x66, open.r2, 0x02159100, 0, 0}});
    // The forwarder hands the window id on.
    Plant32(0x02046794, 0x02159200);
    Fake<0x02159200>([](u32* r) { return r[0] + 1; });
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(WinIPanelForwardId_routine, {}, {}), 0xFFFFFF86u);
    ExpectCallList({{0x02159200, {0xFFFFFF85u}}}); // the id as a signed byte
    CallChanging(WinIPanelClose_routine, {}, {ZerosAt(kPanelVar, 4)});
    CallChanging(WinIPanelClose_routine, {}, {});
    ExpectCallsTo(WinKindIClose_routine, {{0xFFFFFF85u}});
    ExpectCallsTo(MemFree_routine, {{p}});
}

TEST_F(PanelTest, SoundByThresholdAndTouchOnlyWhileTheFlagIsClear) {
    Plant32(0x02046774, kSoundRecordVar);
    Plant32(kSoundRecordVar, kSoundRecord);
    // The threshold is a whole signed word.
    const struct {
        s32 value;
        u32 threshold, sound;
    } sounds[] = {{5, 5, 20},           {6, 5, 20},
                  {4, 5, 19},           {-3, 5, 19},
                  {6, 0x10005, 19},     {-3, 0xFFFFFFFD, 20},
                  {-4, 0xFFFFFFFD, 19}, {5, 0x80000005, 20},
                  {0x180, 0x100, 20},   {-0x180, 0xFFFFFF00, 19}}; // halfwords past a byte
    for (auto c : sounds) {
        Plant32(0x02046778, c.threshold);
        Put16(kSoundRecord + 94, static_cast<u32>(c.value));
        callLog.calls.clear();
        CallChanging(WinIPanelSound_routine, {}, {});
        ExpectCallsTo(SndVeneer17b58_routine, {{c.sound}});
    }
    Fake<TouchSnapshotGet_routine.address>([](u32* r) { RecompWrite16(r[0], 2); });
    Fake<TouchInRect_routine.address>([](u32* r) {
        EXPECT_EQ(r[1], 2u);
        return RecompRead16(r[0]) == 2 && r[2] == kScratch ? 1u : 0u;
    });
    for (u32 flag : {0u, 1u}) {
        Returns(GlobalFlagIsSet_routine.address, flag);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(TouchRectHit_routine, {kScratch}, {}), flag ? 0u : 1u);
        if (flag) {
            ExpectCallList({{GlobalFlagIsSet_routine.address, {}}});
            continue;
        }
        // The snapshot goes to the routine's stack; the test reads it there.
        const u32 snapshot = To(TouchSnapshotGet_routine.address).at(0).r0;
        ExpectCallList({{GlobalFlagIsSet_routine.address, {}},
                        {TouchSnapshotGet_routine.address, {snapshot}},
                        {TouchInRect_routine.address, {snapshot, 2, kScratch}}});
    }
    // The forwarder of overlays 1 and 8 sets r0 from a literal word.
    Plant32(0x02046800, 40), Plant32(0x020467fc, 0x02159300);
    Fake<0x02159300>([](u32* r) { return r[0] + r[1]; });
    // r1 to r3 go on as they came: the sum alone would not tell r0 and r1 apart.
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(ForwardLit467f0_routine, {0x77, 2, 0x33, 0x44}, {}), 42u);
    ExpectCallList({{0x02159300, {40, 2, 0x33, 0x44}}});
}

TEST_F(PanelTest, MessageProcessPrintsWaitsAndCallsBackWhenAsked) {
    Script<ProcRequestWithParam_routine.address>({0, 1});
    PlantDistinct(kTextHalf, 4);
    // A refused request keeps no text; a taken one the halfword alone.
    EXPECT_EQ(CallChanging(MsgProcRequest_routine, {0x10321, 5, 6}, {}), 0u);
    EXPECT_EQ(CallChanging(MsgProcRequest_routine, {0x10321, 5, 6}, {At16(kTextHalf, 0x321)}), kTextHalf);
    ExpectCallsTo(ProcRequestWithParam_routine, {{kDescriptor, 5, 6}, {kDescriptor, 5, 6}});
    Fake<kCallback>([](u32* r) {
        EXPECT_EQ(r[0], 0x80AB0ABCu); // the callback's word whole
        EXPECT_EQ(r[1], 0u);
    });
    // The box id is a signed byte: -60 reaches every box call as -60; a text id with its top bit set
    // stays a halfword.
    const struct { u32 flags, box, text; } cases[] = {{0x100, 44, 0x321}, {0x0FF, 0xFFFFFFC4, 0x8321}};
    for (const auto& [flags, box, text] : cases) {
        callLog.calls.clear();
        Put16(kTextHalf, text);
        Returns(TextBoxCreate_routine.address, box);
        Fake<ProcParamGet_routine.address>([flags](u32* r) {
            RecompWrite32(r[0] + 132, kCallback);
            RecompWrite32(r[0] + 136, 0x80AB0ABC);
            return flags;
        });
        const u32 m = heapTop;
        std::vector<ChangedBytes> started = {At32(kMsgVar, m), {m, std::vector<u8>(168, 0xA5)}};
        started = started +
                  std::vector<ChangedBytes>{At8(m, box),         At32(m + 4, 0),           At16(m + 8, text),
                                            At32(m + 12, flags), At32(m + 148, kCallback), At32(m + 152, 0x80AB0ABC)};
        EXPECT_EQ(CallChanging(MsgProcStart_routine, {}, started), 1u);
        ExpectCallsTo(MemAlloc_routine, {{168, 8}});
        ExpectCallsTo(ProcParamGet_routine, {{m + 16}});
        ExpectCallsTo(TextBoxCreate_routine, {{0}});
        EXPECT_EQ(CallChanging(MsgProcUpdate_routine, {}, {At32(m + 4, 1)}), 1u);
        ExpectCallsTo(TextBoxPrintId_routine, {{box, 0x31, text, 0}});
        Script<TextBoxBusy_routine.address>({1, 0, 1, 0});
        for (u32 state : {1u, 2u, 2u, 3u})
            EXPECT_EQ(CallChanging(MsgProcUpdate_routine, {}, {At32(m + 4, state)}), 1u);
        ExpectCallsTo(TextBoxBusy_routine, {{box}, {box}, {box}, {box}});
        ExpectCallsTo(TextBoxStepB_routine, {{box}});
        EXPECT_EQ(CallChanging(MsgProcUpdate_routine, {}, {At32(m + 4, 4)}), 4u);
        EXPECT_EQ(Count(kCallback), flags & 0x100 ? 1u : 0u);
        EXPECT_EQ(CallChanging(MsgProcUpdate_routine, {}, {}), 1u) << "ended: nothing more";
        CallChanging(MsgProcExit_routine, {}, {ZerosAt(kMsgVar, 4)});
        CallChanging(MsgProcExit_routine, {}, {});
        ExpectCallsTo(TextBoxClose_routine, {{box}});
        ExpectCallsTo(MemFree_routine, {{m}});
    }
}

// States 1 and 2 wait on the text box each with a BL of its own: the state-2
// wait must return after the second one, not the first.
TEST_F(PanelTest, MessageProcessWaitsReturnAfterTheirOwnBl) {
    using Tessarin::ArmDecode::EncodeBl;
    const u32 self = MsgProcUpdate_routine.address, busy = TextBoxBusy_routine.address;
    const u32 bl1 = self + 0x4C, bl2 = self + 0x74;
    nds->Poke32(bl1, EncodeBl(bl1, busy));
    nds->Poke32(bl2, EncodeBl(bl2, busy));
    Returns(ProcParamGet_routine.address, 0);
    Call(MsgProcStart_routine, {});
    const u32 m = Peek32(kMsgVar);
    Returns(busy, 0);
    const struct { u32 state, lr; } cases[] = {{1, bl1 + 4}, {2, bl2 + 4}};
    for (auto c : cases) {
        Plant32(m + 4, c.state);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(), 1u);
        watch.ExpectStores({{m + 4, 4, c.state + 1}}); // the state word, whole
        ASSERT_FALSE(To(busy).empty());
        EXPECT_EQ(To(busy).back().lr, c.lr) << "state " << c.state;
    }
}

} // namespace
} // namespace kind_i_panel_test
