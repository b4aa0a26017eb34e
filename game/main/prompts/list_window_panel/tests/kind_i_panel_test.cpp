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
};

TEST_F(PanelTest, PanelCopiesTheCallersRecordAndOpensItsWindow) {
    for (u32 i = 0; i < 232; i++) Put8(kScratch + i, i + 1);
    Plant32(0x02046730, 0x70055), Plant32(0x02046734, 0x02159000), Plant32(0x02046738, 0x66);
    Plant32(0x0204673c, 0x02159100);
    Fake<WinKindIFn305b4_routine.address>([this](u32* r) {
        EXPECT_EQ(Peek16(r[2] + 8), 0x55u);
        EXPECT_EQ(Peek32(r[2] + 12), 16u);
        return 0xFFFFFF85u; // a negative window id stays a byte
    });
    Call(WinIPanelOpen_routine, {kScratch});
    const u32 p = Peek32(kPanelVar);
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().size, 236u);
    EXPECT_EQ(allocs.back().kind, 0u);
    EXPECT_EQ(Bytes(p + 4, 232), Bytes(kScratch, 232));
    EXPECT_EQ(Peek8(p), 0x85u);
    const auto open = To(WinKindIFn305b4_routine.address).at(0);
    EXPECT_EQ(open.r0, 0x02159000u);
    EXPECT_EQ(open.r1, 0x66u);
    EXPECT_EQ(open.r3, 0x02159100u);
    EXPECT_EQ(open.stack[0], 0u);
    EXPECT_EQ(open.stack[1], 0u);
    // The forwarder hands the window id on.
    Plant32(0x02046794, 0x02159200);
    Fake<0x02159200>([](u32* r) { return r[0] + 1; });
    EXPECT_EQ(Call(WinIPanelForwardId_routine, {}).r0, 0xFFFFFF86u);
    Call(WinIPanelClose_routine, {});
    EXPECT_EQ(To(WinKindIClose_routine.address).at(0).r0, 0xFFFFFF85u);
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back(), p);
    EXPECT_EQ(Peek32(kPanelVar), 0u);
    Call(WinIPanelClose_routine, {});
    EXPECT_EQ(Count(WinKindIClose_routine.address), 1u);
}

TEST_F(PanelTest, SoundByThresholdAndTouchOnlyWhileTheFlagIsClear) {
    Plant32(0x02046774, kSoundRecordVar);
    Plant32(kSoundRecordVar, kSoundRecord);
    Plant32(0x02046778, 5);
    const struct {
        s32 value;
        u32 sound;
    } sounds[] = {{5, 20}, {6, 20}, {4, 19}, {-3, 19}};
    for (auto c : sounds) {
        Put16(kSoundRecord + 94, static_cast<u32>(c.value));
        Call(WinIPanelSound_routine, {});
        ASSERT_FALSE(To(SndVeneer17b58_routine.address).empty());
        EXPECT_EQ(To(SndVeneer17b58_routine.address).back().r0, c.sound) << c.value;
    }
    Fake<TouchSnapshotGet_routine.address>([](u32* r) { RecompWrite16(r[0], 2); });
    Fake<TouchInRect_routine.address>([](u32* r) {
        EXPECT_EQ(r[1], 2u);
        return RecompRead16(r[0]) == 2 && r[2] == kScratch ? 1u : 0u;
    });
    for (u32 flag : {0u, 1u}) {
        Returns(GlobalFlagIsSet_routine.address, flag);
        EXPECT_EQ(Call(TouchRectHit_routine, {kScratch}).r0, flag ? 0u : 1u);
    }
    EXPECT_EQ(Count(TouchSnapshotGet_routine.address), 1u);
    // The forwarder of overlays 1 and 8 sets r0 from a literal word.
    Plant32(0x02046800, 40), Plant32(0x020467fc, 0x02159300);
    Fake<0x02159300>([](u32* r) { return r[0] + r[1]; });
    EXPECT_EQ(Call(ForwardLit467f0_routine, {0, 2}).r0, 42u);
}

TEST_F(PanelTest, MessageProcessPrintsWaitsAndCallsBackWhenAsked) {
    Script<ProcRequestWithParam_routine.address>({0, 1});
    EXPECT_EQ(Call(MsgProcRequest_routine, {0x10321, 5, 6}).r0, 0u);
    EXPECT_EQ(Peek16(kTextHalf), 0u) << "a refused request keeps no text";
    EXPECT_EQ(Call(MsgProcRequest_routine, {0x10321, 5, 6}).r0, kTextHalf);
    EXPECT_EQ(Peek16(kTextHalf), 0x321u);
    ASSERT_FALSE(To(ProcRequestWithParam_routine.address).empty());
    const auto request = To(ProcRequestWithParam_routine.address).back();
    EXPECT_EQ(request.r0, kDescriptor);
    EXPECT_EQ(request.r1, 5u);
    EXPECT_EQ(request.r2, 6u);
    Fake<kCallback>([](u32* r) {
        EXPECT_EQ(r[0], 0xABCu);
        EXPECT_EQ(r[1], 0u);
    });
    // The box id is a signed byte: -60 reaches every box call as -60.
    for (auto [flags, box] : {std::pair{0x100u, 44u}, {0x0FFu, 0xFFFFFFC4u}}) {
        callLog.calls.clear();
        Returns(TextBoxCreate_routine.address, box);
        Fake<ProcParamGet_routine.address>([flags](u32* r) {
            RecompWrite32(r[0] + 132, kCallback);
            RecompWrite32(r[0] + 136, 0xABC);
            return flags;
        });
        EXPECT_EQ(Call(MsgProcStart_routine, {}).r0, 1u);
        const u32 m = Peek32(kMsgVar);
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ(allocs.back().size, 168u);
        EXPECT_EQ(PeekS8(m), static_cast<s32>(box));
        EXPECT_EQ(Update(), 1u);
        const auto print = To(TextBoxPrintId_routine.address).at(0);
        EXPECT_EQ(print.r1, 0x31u);
        EXPECT_EQ(print.r2, 0x321u);
        EXPECT_EQ(print.r3, 0u);
        Script<TextBoxBusy_routine.address>({1, 0, 1, 0});
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Update(), 1u);
        EXPECT_EQ(Count(TextBoxStepB_routine.address), 1u);
        for (const auto& busy : To(TextBoxBusy_routine.address)) EXPECT_EQ(busy.r0, box);
        EXPECT_EQ(To(TextBoxStepB_routine.address).at(0).r0, box);
        EXPECT_EQ(Peek32(m + 4), 3u);
        EXPECT_EQ(Update(), 4u);
        EXPECT_EQ(Count(kCallback), flags & 0x100 ? 1u : 0u);
        EXPECT_EQ(Update(), 1u);
        EXPECT_EQ(Peek32(m + 4), 4u);
        Call(MsgProcExit_routine, {});
        EXPECT_EQ(To(TextBoxClose_routine.address).at(0).r0, box);
        EXPECT_EQ(Peek32(kMsgVar), 0u);
        Call(MsgProcExit_routine, {});
        EXPECT_EQ(Count(TextBoxClose_routine.address), 1u);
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
