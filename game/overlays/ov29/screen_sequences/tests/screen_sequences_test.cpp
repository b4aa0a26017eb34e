// The screen sequences and the side window in call order with their
// arguments; the message prompt's naming, message and choice paths; the
// palette fade against a host model of its blend. The frame waits and the
// entity's name into its message slot run for real (down to the co-task
// yield and the creature-name formatter); the message box and the window
// system are doubled.
#include <array>

#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/main_services.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace screen_sequences_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kBoxWait = WaitMessageBoxFree_routine.address, kRows = ResetMessageRows_routine.address,
              kWaits = ModeWaitFrames_routine.address, kPrepare = MessageBoxPrepare_routine.address,
              kPortrait = MessageBoxPortraitReset_routine.address, kTextEnd = MessageBoxTextEnd_routine.address,
              kPrint = MessageBoxPrintById_routine.address, kRun = Veneer34d650_routine.address,
              kOpen = WinKindHOpen_routine.address, kClose = WinKindHClose_routine.address,
              kClear = WindowClearContent_routine.address, kFormat = TextTagFormat_routine.address,
              kDrawId = TextDrawId_routine.address, kDrawString = TextDrawString_routine.address,
              kRewind = WindowRewind_routine.address, kFaceRec = Veneer34d65c_routine.address,
              kSpecial = StateRecordSpecialCheck_routine.address, kKindName = SetArgKindName_routine.address,
              kName = FormatEntityName_routine.address, kHook = MessageBoxSetMenuHook_routine.address,
              kResult = MessageBoxResult_routine.address, kFrame = ModeWaitFrame_routine.address;
constexpr u32 kCloseTarget = 0x02001700, kShownBlock = 0x0223B000, kByte = 0x0223B100, kPair = 0x0223B104;
constexpr u32 kSideByte = 0x0223B108, kTemplate = 0x0223B200, kFormatText = 0x0223B300, kFrameFlags = 0x0223B400;
constexpr u32 kCreature = FormatCreatureName_routine.address;

// The co-task yield of the frame steps: a frame, counted and not recorded,
// so that call orders show only the routine's own callees.
inline u32 frames = 0;
inline void CountFrame() {
    frames++;
    fen::ReturnToLr();
}

class ScreenSequencesTest : public PartyAreaTest {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        Plant32(0x0234D8B0, kCloseTarget);
        Spy(kCloseTarget);
        for (u32 pool : {0x022DE604u, 0x022DE61Cu}) Plant32(pool, kShownBlock - 0x10);
        Plant32(kShownBlock - 0x10, kShownBlock);
        Put16(kShownBlock + 2, 0x111);
        Put16(kShownBlock + 4, 0x222);
        Plant32(0x022EFB7C, kByte);
        Plant32(0x022EFB80, kPair);
        Plant32(0x022F0AD4, kSideByte);
        Plant32(0x022F0B0C, kSideByte);
        Plant32(0x022F0AD8, kTemplate);
        Plant32(0x022F0ADC, 0x77);
        Plant32(0x022F0B84, kFormatText);
        Plant32(0x022F0B88, 0x5A5);
        for (u32 a : {kBoxWait, kRows, kPrepare, kPortrait, kTextEnd, kPrint, kRun, kClose, kClear, kDrawId,
                      kDrawString, kRewind, kFaceRec, kKindName, kHook})
            Ov29Double(a);
        // The frame waits take the plain step; its co-task yield counts the frames.
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrameFlags);
        Ov29Through(kFrame, &ModeWaitFrame);
        Ov29Through(kWaits, &ModeWaitFrames);
        frames = 0;
        AddRows({RegistryEntry{CoTaskYield_routine.address, 0, 29, 0, 0, &CountFrame}});
        // The name routine hands the entity's data block to the creature-name formatter.
        Ov29Through(kName, &FormatEntityName);
        Ov29Double(kCreature);
        Fake(kOpen, [](u32*) { return 3u; });
        for (u32 a : {kClose, kClear, kDrawId, kDrawString, kRewind}) Spy(a);
        Fake(kFormat, [this](u32* r) {
            formatSlotWord = Peek32(fen::StackArg(0) + 36);
            PlantString(r[0], "formatted");
        });
    }
    std::vector<std::vector<u32>> Args(u32 address, int n) {
        std::vector<std::vector<u32>> out;
        for (const auto& c : CallsTo(address)) {
            const u32 all[] = {c.r0, c.r1, c.r2, c.r3, c.stack[0]};
            out.emplace_back(all, all + n);
        }
        return out;
    }
    u32 formatSlotWord = 0;
};

TEST_F(ScreenSequencesTest, SequencesAToD) {
    Put8(kByte, 0);
    Call(ScreenSequenceA_routine, {1});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kBoxWait, kRows, kWaits, kPrepare}));
    EXPECT_EQ(frames, 10u);
    EXPECT_EQ(Args(kBoxWait, 1), (std::vector<std::vector<u32>>{{10}}));
    EXPECT_EQ(Args(kRows, 1), (std::vector<std::vector<u32>>{{0}}));
    EXPECT_EQ(Args(kWaits, 2), (std::vector<std::vector<u32>>{{10, 0x62}}));
    EXPECT_EQ(Peek8(kByte), 0xFEu);
    EXPECT_EQ(Peek16(kPair), 0x111u);
    EXPECT_EQ(Peek16(kPair + 2), 0x222u);
    ForgetCalls();
    Put16(kPair, 0);
    Call(ScreenSequenceA_routine, {0});
    EXPECT_EQ(CallOrder(), std::vector<u32>{kPrepare});
    EXPECT_EQ(Peek16(kPair), 0x111u);

    for (u32 wait : {0u, 1u}) {
        ForgetCalls();
        frames = 0;
        Call(ScreenSequenceB_routine, {wait});
        EXPECT_EQ(Args(kCloseTarget, 2), (std::vector<std::vector<u32>>{{0, 0}}));
        EXPECT_EQ(CallsTo(kWaits).size(), wait);
    }

    ForgetCalls();
    Put8(kSideByte, 4);
    frames = 0;
    Call(ScreenSequenceC_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kClose, kPortrait, kTextEnd, kWaits}));
    EXPECT_EQ(Args(kWaits, 2), (std::vector<std::vector<u32>>{{32, 0x62}}));
    EXPECT_EQ(frames, 32u);

    ForgetCalls();
    Call(ScreenSequenceD_routine, {0x345});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kPortrait, kPrint, kRun}));
    EXPECT_EQ(Args(kPrint, 5), (std::vector<std::vector<u32>>{{0x345, kSecondState + 0xC9C, 0, 0, 1}}));
}

TEST_F(ScreenSequencesTest, SideWindowOpensOnceClosesOnceDraws) {
    Put8(kSideByte, 0xFE);
    Call(SideWindowOpen_routine, {});
    Call(SideWindowOpen_routine, {});
    EXPECT_EQ(Args(kOpen, 2), (std::vector<std::vector<u32>>{{kTemplate, 0x77}}));
    EXPECT_EQ(Peek8(kSideByte), 3u);
    Call(SideWindowClose_routine, {});
    Call(SideWindowClose_routine, {});
    EXPECT_EQ(Args(kClose, 1), (std::vector<std::vector<u32>>{{3}}));
    EXPECT_EQ(Peek8(kSideByte), 0xFEu);

    ForgetCalls();
    PlantGameRecs({});
    Plant32(kGameState + gamestate::kSlotWords, 4321);
    Call(SideWindowDraw_routine, {6});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kClear, kFormat, kDrawId, kDrawString, kRewind}));
    EXPECT_EQ(formatSlotWord, 4321u);
    const auto format = CallsTo(kFormat)[0];
    EXPECT_EQ((std::vector<u32>{format.r1, format.r2, format.r3}), (std::vector<u32>{128, kFormatText, 0x400}));
    EXPECT_EQ(Args(kDrawId, 4), (std::vector<std::vector<u32>>{{6, 4, 4, 0x5A5}}));
    const auto line = CallsTo(kDrawString)[0];
    EXPECT_EQ((std::vector<u32>{line.r0, line.r1, line.r2, line.r3}), (std::vector<u32>{6, 10, 20, format.r0}));
    EXPECT_EQ(String(line.r3), "formatted");
    EXPECT_EQ(Args(kRewind, 1), (std::vector<std::vector<u32>>{{6}}));
}

TEST_F(ScreenSequencesTest, PromptNamesTheEntityAndTakesTheAnswer) {
    const u32 e = SecondActor(5), d = ActorData(5);
    Put16(d + kDataId, 0x123);
    Put16(d + kDataMember, 0xFFFF);
    struct Case {
        u32 side, special;
        bool byId;
    };
    for (const Case& c : {Case{1, 0, true}, Case{0, 1, true}, Case{0, 0, false}}) {
        ForgetCalls();
        Put8(d + kDataSide, c.side);
        Ov29Returns(kSpecial, c.special);
        EXPECT_EQ(Call(MessagePrompt_routine, {0x700, e, 0, 0}, {0}).r0, 1u);
        if (c.byId) {
            EXPECT_EQ(Args(kKindName, 2), (std::vector<std::vector<u32>>{{1, 0x123}}));
            EXPECT_EQ(Peek32(kSecondState + 0xCE8), 0x123u);
        } else {
            // The entity's name in argument slot 1: the creature name of its data block, style 0.
            EXPECT_EQ(Args(kName, 3), (std::vector<std::vector<u32>>{{1, e, 0}}));
            EXPECT_EQ(Args(kCreature, 4), (std::vector<std::vector<u32>>{{kSecondState + 0xC9C, 1, d, 0}}));
            EXPECT_EQ(Peek32(kSecondState + 0xCE8), 0xFFFFFFFFu) << "-1 with the tag bits already set";
        }
        EXPECT_EQ(CallsTo(kSpecial).size(), c.side ? 0u : 1u);
        EXPECT_EQ(Args(kPrint, 5), (std::vector<std::vector<u32>>{{0x700, kSecondState + 0xC9C, 0, 1, 1}}));
        EXPECT_TRUE(CallsTo(kResult).empty());
    }
    EXPECT_EQ(Peek16(CallsTo(kFaceRec)[0].r0), 0x123u);

    // A prompt: the answer 1 only; the flag sets the menu hook.
    Put8(d + kDataSide, 1);
    for (u32 answer : {1u, 2u, 0u}) {
        ForgetCalls();
        Ov29Returns(kResult, answer);
        EXPECT_EQ(Call(MessagePrompt_routine, {0x701, e, 0, 9}, {1}).r0, answer == 1 ? 1u : 0u);
        EXPECT_EQ(CallsTo(kHook).size(), 1u);
        const auto print = CallsTo(kPrint)[0];
        EXPECT_EQ((std::vector<u32>{print.r0, print.r3, print.stack[0]}), (std::vector<u32>{0x701, 1, 0}));
        // The choice record: 1, 1, 1 and the value.
        EXPECT_EQ(Bytes(print.r2, 8), (std::vector<u8>{1, 1, 1, 0, 9, 0, 0, 0}));
    }
    // The entries: flag 0, value 0 for A; CloseSide closes after the box whatever the answer.
    ForgetCalls();
    Call(MessagePromptA_routine, {0x702, e, 0, 5});
    EXPECT_EQ(CallsTo(kPrint)[0].r2, 0u) << "a message only";
    ForgetCalls();
    Call(MessagePromptB_routine, {0x702, e, 0, 5});
    EXPECT_TRUE(CallsTo(kHook).empty());
    EXPECT_NE(CallsTo(kPrint)[0].r2, 0u) << "a choice";
    ForgetCalls();
    Put8(kSideByte, 2);
    Ov29Returns(kResult, 2);
    EXPECT_EQ(Call(MessagePromptCloseSide_routine, {0x702, e, 0, 5}).r0, 0u);
    EXPECT_EQ(CallsTo(kHook).size(), 1u);
    EXPECT_EQ(CallOrder().back(), kClose);
    EXPECT_EQ(Peek8(kSideByte), 0xFEu);
}

// The snapshot comes from the main program's real heap.
class PaletteFadeTest : public ov29services::WithMainServices<ScreenSequencesTest> {
protected:
    static constexpr u32 kObjectCell = 0x0223C000, kObject = 0x0223C100, kTarget = 0x0223D000;
    void SetUp() override {
        WithMainServices::SetUp();
        UseGameHeap();
        Plant32(0x022F0980, kObjectCell);
        Plant32(kObjectCell, kObject);
        for (u32 i = 0; i < 1024; i++) {
            Put8(kObject + 0x1E0 + i, (i * 37 + 11) & 0xFF);
            Put8(kTarget + i, (i * 91 + 200) & 0xFF);
        }
        // What the snapshot held when it was given back.
        ov29services::onRelease = [this](u32 pointer) {
            released.push_back(pointer);
            snapshot = Bytes(pointer, 1024);
            for (const ov29services::Block& b : LiveBlocks())
                if (b.address == pointer) releasedBlock = b;
        };
    }
    void TearDown() override {
        ov29services::onRelease = nullptr;
        WithMainServices::TearDown();
    }
    std::array<u8, 1024> Live() {
        std::array<u8, 1024> out{};
        for (u32 i = 0; i < 1024; i++) out[i] = Peek8(kObject + 0x1E0 + i);
        return out;
    }
    // The last step's channel: (snapshot + (N - 1) target) / N, byte 3 untouched.
    static std::array<u8, 1024> Model(const std::array<u8, 1024>& start, u32 s) {
        std::array<u8, 1024> out = start;
        const u32 n = 1u << s;
        for (u32 i = 0; i < 1024; i++)
            if (i % 4 != 3) out[i] = static_cast<u8>((start[i] + (n - 1) * ((i * 91 + 200) & 0xFF)) / n);
        return out;
    }
    std::vector<u32> released;
    std::vector<u8> snapshot;
    ov29services::Block releasedBlock{};
};

TEST_F(PaletteFadeTest, StepsTowardTheTarget) {
    for (u32 s : {0u, 1u, 3u}) {
        ForgetCalls();
        released.clear();
        const auto start = Live();
        Call(PaletteFadeTo_routine, {kTarget, s | 0x100});
        EXPECT_EQ(Live(), Model(start, s)) << s;
        EXPECT_EQ(CallsTo(kFrame).size(), 1u << s);
        EXPECT_EQ(CallsTo(kFrame)[0].r0, 37u);
        EXPECT_EQ(Peek8(kShownBlock + 80), 1u);
        // A 1,024-byte snapshot of the start, given back at the end.
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(releasedBlock, (ov29services::Block{released[0], 1024, 0}));
        EXPECT_EQ(snapshot, std::vector<u8>(start.begin(), start.end()));
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_TRUE(ov29services::strayFrees.empty());
    }
    // 32 steps or more: nothing blended, the snapshot still taken and freed.
    ForgetCalls();
    released.clear();
    const auto start = Live();
    Call(PaletteFadeTo_routine, {kTarget, 40});
    EXPECT_EQ(Live(), start);
    EXPECT_TRUE(CallsTo(kFrame).empty());
    EXPECT_EQ(released.size(), 1u);
    EXPECT_EQ(snapshot, std::vector<u8>(start.begin(), start.end()));
    EXPECT_TRUE(LiveBlocks().empty());
    // No snapshot (the heap has no room): nothing happens.
    ForgetCalls();
    released.clear();
    Double(HeapAlloc_routine.address, [] {
        recomp.regs[0] = 0;
        fen::ReturnToLr();
    });
    Call(PaletteFadeTo_routine, {kTarget, 1});
    EXPECT_EQ(Live(), start);
    EXPECT_TRUE(CallsTo(kFrame).empty());
    EXPECT_TRUE(released.empty());
}

} // namespace
} // namespace screen_sequences_test
