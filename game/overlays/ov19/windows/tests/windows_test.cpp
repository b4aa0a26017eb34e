// The screen's window and prompt routines: the result texts cleared, the
// hand-off of a use without a change by the member's role, the choice
// prompt's option block and text block, the poll's mapping of the prompt's
// results, and the top, list and menu-C windows through the real picture,
// list and window-close routines (each harmless once the id is -2).
#include <string>
#include <vector>

#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace windows_test {
namespace {
using namespace ov19test;

constexpr u32 kTopWindow = 3, kListWindow = 6;

class Ov19WindowsTest : public RecordScreenTest {
protected:
    void SetUp() override {
        RecordScreenTest::SetUp();
        block = MakeBlock();
        ForgetCalls();
    }
    u32 block = 0;
};

TEST_F(Ov19WindowsTest, ClearResultClearsOnlyTheTextsFirstBytes) {
    Plant32(block + kStResultKind, 0x00050005); // the kind is cleared whole
    Put16(block + kStTextAFlags, 0x2001);
    Put16(block + kStTextBFlags, 0x2002);
    PlantString(block + kStTextA, "xyz");
    PlantString(block + kStTextB, "uvw");
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov19ClearResult_routine, {});
    // The rest of both texts kept.
    watch.ExpectChanges({fentest::At32(block + kStResultKind, 0), fentest::At16(block + kStTextAFlags, kTextStyle),
                         fentest::At16(block + kStTextBFlags, kTextStyle), fentest::At8(block + kStTextA, 0),
                         fentest::At8(block + kStTextB, 0)});
}

TEST_F(Ov19WindowsTest, PostMemberStatusRequestsTheStateOfTheMembersRole) {
    const u32 picture = Window(kTopWindow, windows::kPicObjectSize);
    Put8(block + kStTopWindow, kTopWindow);
    Through(WinKindGSet_routine.address, &WinKindGSet);
    Through(RosterSpecialActive_routine.address, &RosterSpecialActive);
    Through(RosterIdScanA_routine.address, &RosterIdScanA);
    for (u32 id : {0u, 1u, 2u, 3u, 7u}) Put8(Member(id), roster::kInUse);
    // Roles: members 0 and 1 in the ordinary modes (0 is role A), 2 to 4 in mode 3 (2 is role A).
    struct Case {
        u32 mode, member;
        bool inUse;
        u32 state;
    } cases[] = {{0, 0, true, kStateRoleMember},    {0, 1, true, kStateOtherMember},
                 {0, 7, true, kStateKindUnchecked}, {0, 1, false, kStateKindUnchecked},
                 {3, 2, true, kStateRoleMember},    {3, 3, true, kStateOtherMember},
                 {3, 0, true, kStateKindUnchecked}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.member));
        ForgetCalls();
        Put8(kModeByte, c.mode);
        Put8(Member(c.member), c.inUse ? roster::kInUse : 0);
        Plant32(block + kStMemberId, 0x00050000 | c.member); // only the low half counts
        Put16(block + kStFrameCounter, 9);
        Plant32(picture + windows::kPicState, 3);
        Put8(picture + windows::kPicShowRequest, 1);
        Put8(picture + windows::kPicCloseRequest, 0);
        PlantDistinct(block + kStState, 4, 5);
        PlantDistinct(block + kStMenuState, 4, 6);
        PlantDistinct(block + kStResumeState, 4, 7);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov19PostMemberStatus_routine, {});
        // The three state words, the frame counter, and the top window's picture withdrawn (its
        // pending descriptor back to the defaults).
        watch.ExpectChanges({fentest::At32(block + kStState, c.state),
                             fentest::At32(block + kStMenuState, kMenuAwaitRequest),
                             fentest::At32(block + kStResumeState, kMenuAfterUse),
                             fentest::At16(block + kStFrameCounter, 0),
                             fentest::At8(picture + windows::kPicShowRequest, 0),
                             fentest::At8(picture + windows::kPicCloseRequest, 1),
                             {picture + windows::kPicPending, {0, 0, 0xFE, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}}});
        Put8(Member(c.member), roster::kInUse);
        std::vector<u32> order{WinKindGSet_routine.address, kPromptTarget, RosterSpecialActive_routine.address};
        if (c.state != kStateKindUnchecked) order.push_back(RosterIdScanA_routine.address);
        EXPECT_EQ(CallOrder(), order);
        EXPECT_EQ(CallsTo(RosterSpecialActive_routine.address).at(0).r0, c.member);
    }
}

TEST_F(Ov19WindowsTest, OpenChoiceBuildsTheOptionAndTextBlocks) {
    constexpr u32 kEntries = 0x02212000, kStyle = 0x70000;
    for (u32 i = 0; i < 4; i++) {
        Plant32(kEntries + 8 * i, 0x100 + i);
        Plant32(kEntries + 8 * i + 4, 0x200 + i);
    }
    struct Seen {
        u32 r0, r1, r2, r3, entries, d, params;
        std::vector<u8> options;
        u32 style, speakerless;
    };
    std::vector<Seen> seen;
    Fake(ChoicePromptInit_routine.address, [&](u32* r) {
        const u32 params = fen::StackArg(2);
        seen.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), params, Bytes(r[3], 152),
                        fen::Ld32(params + 76), fen::Ld32(params)});
    });
    struct Case {
        u32 index, initial;
    } cases[] = {{2, 0x202}, {0, 0x200}, {0xFF, 0}, {0xFFFFFFFF, 0}, {0x103, 0x203}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        seen.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov19OpenChoice_routine, {0x11, 0x3000, kEntries, 0x44}, {c.index, kStyle});
        watch.ExpectUnchanged(); // the options and the text block lie in the frame
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].r0, 0x11u);
        EXPECT_EQ(seen[0].r1, 0x3000u);
        EXPECT_EQ(seen[0].r2, 51u);
        EXPECT_EQ(seen[0].entries, kEntries);
        EXPECT_EQ(seen[0].d, 0x44u);
        std::vector<u8> options(152, 0);
        for (u32 k = 0; k < 4; k++) options[k] = static_cast<u8>(c.initial >> (8 * k));
        EXPECT_EQ(seen[0].options, options) << "the initial choice, the rest zero";
        EXPECT_EQ(seen[0].style, kStyle);
        EXPECT_EQ(seen[0].speakerless, 0u) << "a fresh text block";
    }
}

TEST_F(Ov19WindowsTest, PollChoiceMapsTheRunningAndCancelledResults) {
    struct Case {
        u32 prompt, result;
    } cases[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFE, 10}, {0xFFFFFFFD, 10}, {0xFFFFFFFC, 0xFFFFFFFC},
                 {0, 0},          {4, 4},           {10, 10}};
    for (const Case& c : cases) {
        Returns(ChoicePromptUpdate_routine.address, c.prompt);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov19PollChoice_routine, {}).r0, c.result) << std::hex << c.prompt;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov19WindowsTest, TopWindowRedrawAndResetThroughThePictureWindow) {
    const u32 picture = Window(kTopWindow, windows::kPicObjectSize);
    Through(WinKindGUpdate_routine.address, &WinKindGUpdate);
    Through(WinKindGSet_routine.address, &WinKindGSet);
    // No top window: neither reaches it.
    Put8(block + kStTopWindow, kNoWindow);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov19RedrawTopWindow_routine, {});
        Call(Ov19ResetTopWindow_routine, {});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(CallOrder().empty());
    // The top window shows the block's descriptor.
    Put8(block + kStTopWindow, kTopWindow);
    for (u32 i = 0; i < 16; i++) Put8(block + kStTopWindowDesc + i, 0x40 + i);
    Plant32(picture + windows::kPicState, 0);
    Call(Ov19RedrawTopWindow_routine, {});
    EXPECT_EQ(Bytes(picture + windows::kPicPending, 16), Bytes(block + kStTopWindowDesc, 16));
    EXPECT_EQ(Peek8(picture + windows::kPicShowRequest), 1u);
    EXPECT_EQ(Peek32(picture + windows::kPicState), 1u) << "a hidden window starts opening";
    Call(Ov19ResetTopWindow_routine, {});
    EXPECT_EQ(Peek8(picture + windows::kPicShowRequest), 0u);
    EXPECT_EQ(Peek16(picture + windows::kPicPending), 0u) << "the empty descriptor";
    EXPECT_EQ(Peek8(picture + windows::kPicCloseRequest), 1u);
    ExpectCallsTo(WinKindGUpdate_routine, {{kTopWindow, block + kStTopWindowDesc}});
    ExpectCallsTo(WinKindGSet_routine, {{kTopWindow}});
}

TEST_F(Ov19WindowsTest, ListWindowReleasedOnce) {
    const u32 object = Window(kListWindow, 0x200);
    Put8(block + kStListWindow, kListWindow);
    const size_t blocks = LiveBlocks().size();
    Call(Ov19ReleaseListWindow_routine, {});
    EXPECT_TRUE(WindowClosed(kListWindow));
    EXPECT_EQ(Peek8(block + kStListWindow), kNoWindow);
    EXPECT_EQ(LiveBlocks().size(), blocks - 2) << "the list object and the window's content freed";
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov19ReleaseListWindow_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty()) << std::hex << object;
}

TEST_F(Ov19WindowsTest, MenuCWindowClosedAfterTheSlotsAreStoredBack) {
    namespace slots = dialogs::slots;
    constexpr u32 kSlotModule = 0x02212000, kSummary = 0x02212100;
    Window(kListWindow, 0x1C4);
    Put8(block + kStListWindow, kListWindow);
    Plant32(block + kStMemberId, 0x00030005);
    // The slot menu's module with its work object, and the slot summary whose
    // four entries go back into the member's record.
    Plant32(0x020407E8, kSlotModule);
    Plant32(0x0203FDE8, kSlotModule);
    Plant32(0x0203FDE0, kMembersCell);
    Plant32(0x0203FDE4, kSummary);
    const u32 work = Call(MemAlloc_routine, {0x40, 8}).r0;
    Plant32(kSlotModule + slots::kMenuWork, work);
    for (u32 i = 0; i < 4; i++) {
        const u32 e = kSummary + slots::kEntries + slots::kEntryBytes * i;
        Put8(e + slots::kEntryFlags, 1 + i);
        Put16(e + slots::kEntryId, 0x300 + i);
        Put8(e + slots::kEntryCount, 10 + i);
    }
    Through(Rec68SlotsLoad_routine.address, &Rec68SlotsLoad);
    Through(MenuC3F8Close_routine.address, &MenuC3F8Close);
    Through(WinKindIClose_routine.address, &WinKindIClose);
    const size_t blocks = LiveBlocks().size();
    Call(Ov19CloseMenuCWindow_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Rec68SlotsLoad_routine.address, MenuC3F8Close_routine.address,
                                             WinKindIClose_routine.address}));
    for (u32 i = 0; i < 4; i++) {
        const u32 e = Member(5) + dialogs::kRec68Slots + dialogs::kRec68SlotBytes * i;
        EXPECT_EQ(Peek8(e + dialogs::kRec68SlotFlags), 1 + i) << "member 5's slot " << i;
        EXPECT_EQ(Peek16(e + dialogs::kRec68SlotId), 0x300 + i);
        EXPECT_EQ(Peek8(e + dialogs::kRec68SlotCount), 10 + i);
    }
    EXPECT_EQ(Peek32(kSlotModule + slots::kMenuWork), 0u);
    EXPECT_TRUE(WindowClosed(kListWindow));
    EXPECT_EQ(Peek8(block + kStListWindow), kNoWindow);
    EXPECT_EQ(LiveBlocks().size(), blocks - 3) << "the menu's work, the list object and the content";
    CallDoingNothing(Ov19CloseMenuCWindow_routine, {});
}

} // namespace
} // namespace windows_test
