// The screen sequences and the side window; the message prompt's naming,
// message and choice paths; the palette fade against a host model of its
// blend. The frame waits (down to the co-task yield), the message state's
// waits and row reset, the box's preparation, steps and accessors over a
// planted box block, the box veneers up to their targets, the naming down to
// the creature and kind names, the member check, the side window's opening,
// close and content over the main program's window slots and the line's tag
// format run for real. Doubled: the routines that are not translated (the
// screen mode, the box's block, print and the redraw step's overview flags)
// by their contracts, and the text prints (below).
#include <array>
#include <functional>

#include "game/main/state/layout.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace screen_sequences_test {
namespace {
using namespace party_area_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using ov29services::kWindowSlots;
using Rows = std::vector<fentest::ChangedBytes>;

constexpr u32 kWaits = ModeWaitFrames_routine.address, kMode = SetScreenMode_routine.address,
              kAlloc = MessageBoxAlloc_routine.address, kPrint = MessageBoxPrint_routine.address,
              kOverview = OverviewFlagsClear_routine.address, kDrawId = TextDrawId_routine.address,
              kDrawString = TextDrawString_routine.address, kFrame = ModeWaitFrame_routine.address;
constexpr u32 kCloseTarget = 0x02001700, kAfterPrint = 0x02001710, kBeforePrint = 0x02001720;
constexpr u32 kShownBlock = 0x0223B000, kByte = 0x0223B100, kPair = 0x0223B104;
constexpr u32 kSideByte = 0x0223B108, kTemplate = 0x0223B200, kFormatText = 0x0223B300, kFrameFlags = 0x0223B400;
constexpr u32 kBoxCell = 0x0223B500, kBox = 0x0223B600, kKeyword = 0x0223BB00, kSignedFormat = 0x0223BB10;
constexpr u32 kMenuHook = 0x02001730, kSideSlot = 4;
constexpr u32 kLayerEntries = 0x0223BC00, kColourCell = 0x0223C800, kColours = 0x0223C900, kKindHHandler = 0x02001740;

// The co-task yield of the frame steps: a frame, counted and not recorded,
// so that call orders show only the routine's own callees.
inline u32 frames = 0;
inline std::function<void()> onFrame;
inline void CountFrame() {
    frames++;
    if (onFrame) onFrame();
    fen::ReturnToLr();
}

class ScreenSequencesTest : public PartyAreaTest, public ov29names::WithCreatureNames<ScreenSequencesTest> {
protected:
    using ov29names::WithCreatureNames<ScreenSequencesTest>::SlotText,
        ov29names::WithCreatureNames<ScreenSequencesTest>::UseCreatureNames,
        ov29names::WithCreatureNames<ScreenSequencesTest>::kNameMembers,
        ov29names::WithCreatureNames<ScreenSequencesTest>::kNameRecords;
    void SetUp() override {
        PartyAreaTest::SetUp();
        UseMessageLog();
        UseCreatureNames();
        UseGameHeap();
        UseWindowSlots();
        UseWindowLayers(); // the close hides the window first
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
        Put8(kSideByte, 0xFE);
        Plant32(0x022F0AD8, kTemplate);
        Plant32(0x022F0ADC, 0x77);
        Plant32(0x022F0B84, kFormatText);
        Plant32(0x022F0B88, 0x5A5);
        // The message box's block behind every word that holds it: no
        // windows, no result yet.
        for (u32 pool : {kBoxPointerPool, kPortraitResetBoxPool, kTextEndBoxPool, kMenuHookBoxPool})
            Plant32(pool, kBoxCell);
        Plant32(kBoxCell, kBox);
        Fill(kBox, 0x480, 0);
        for (u32 field : {kBoxText, kBoxMenu, kBoxPortrait}) Put8(kBox + field, 0xFE);
        Plant32(kBox + kBoxResult, ~0u);
        Plant32(0x022F0AA0, kMenuHook);
        // The box veneers' targets: the box run after a print and the
        // descriptor's use before it (its id read as it is called).
        Plant32(0x0234D658, kAfterPrint);
        Spy(kAfterPrint);
        Plant32(0x0234D664, kBeforePrint);
        Fake(kBeforePrint, [this](u32* r) { descriptorIds.push_back(Peek16(r[0])); });
        // SetScreenMode(mode) and MessageBoxAlloc(): recorded; the overview
        // flags' clear runs recorded. MessageBoxPrint(text, parameter block,
        // choice, flags; wait byte): the text as it was handed over.
        for (u32 a : {kMode, kAlloc}) Ov29Double(a);
        Ov29Through(kOverview, &OverviewFlagsClear);
        Ov29Fake(kPrint, [this](u32* r) {
            EXPECT_LE(fen::StackArg(0) & 0xFF, 1u) << "a wait byte";
            printed.push_back(String(r[0]));
        });
        UseWindowCreation();
        // TextDrawId(window, x, y, id) and TextDrawString(window, x, y,
        // text) stay doubles: the text printer draws its glyphs from the
        // game's font data.
        for (u32 a : {kDrawId, kDrawString}) Spy(a);
        // The side window's content and its transfer through the slot table's words.
        Plant32(0x02027B18, kWindowSlots);
        Plant32(0x02027B50, kWindowSlots + windows::kSlotContent);
        Plant32(0x02027B54, kWindowSlots + windows::kSlotContentSize);
        // The side line's format: the signed-number tag over the block's second array.
        PlantString(kKeyword, "fsig");
        Plant32(0x020234C4, kKeyword);
        PlantString(kSignedFormat, "%d");
        Plant32(0x020245C8, kSignedFormat);
        ov29msg::PlantLogTags(*nds, kLogTags, kLogSeparator);
        PlantString(kFormatText, "Slot [fsig:0]");
        // The frame waits take the plain step; its co-task yield counts the frames.
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u}) Plant32(pool, kFrameFlags);
        Ov29Through(kFrame, &ModeWaitFrame);
        Ov29Through(kWaits, &ModeWaitFrames);
        frames = 0;
        onFrame = nullptr;
        AddRows({RegistryEntry{CoTaskYield_routine.address, 0, 29, 0, 0, &CountFrame}});
    }
    void TearDown() override {
        onFrame = nullptr;
        PartyAreaTest::TearDown();
    }
    // The window system's words for a window's creation: the slot table and
    // its globals, the layers' cursor entries, the colour table, the kind-H
    // handler; a 2 x 1 template on layer 1.
    void UseWindowCreation() {
        using namespace windows;
        for (u32 pool : {0x020276B8u, 0x02027898u, 0x02027970u}) Plant32(pool, kWindowSlots);
        for (u32 pool : {0x020276BCu, 0x020278A4u, 0x02027964u}) Plant32(pool, ov29services::kWindowGlobals);
        Plant32(0x020278A0, ov29services::kWindowGlobals + kGlobTileNext);
        Plant32(0x02027968, kWindowSlots + kSlotDepth);
        Plant32(0x0202796C, kWindowSlots + kSlotNext);
        Plant32(0x0202789C, kLayerEntries);
        Fill(kLayerEntries, kEntrySize * kSlotCount, 0);
        Plant32(0x020278C0, kColourCell);
        Plant32(kColourCell, kColours);
        Plant32(kColours + 224, kColours + 0x100);
        Plant32(0x0202FA58, kKindHHandler);
        Fill(kTemplate, kTplSize, 0);
        Put8(kTemplate + kTplWidth, 2), Put8(kTemplate + kTplHeight, 1), Put8(kTemplate + kTplLayer, 1);
    }
    // The bytes of the main program's services a routine reaches through its
    // callees, as they left them (their own tests check them): the heap, the
    // window system, the texts' scratch ring.
    Rows Services(fentest::MemoryWatch& watch) {
        using namespace ov29services;
        return watch.AsLeftWithin({{kHeapRecord, kHeapEntries + 24 * kHeapCapacity},
                                   {kHeapRegion, kHeapRegion + kHeapBytes},
                                   {kWindowSlots, kWindowGlobals + 96},
                                   {kLayerEntries, kLayerEntries + windows::kEntrySize * windows::kSlotCount},
                                   {kTextRing, kTextRing + 8},
                                   {kTextScratch, kTextScratch + 16 * kTextSlotBytes},
                                   // the layers' maps, cells and marks a hide clears
                                   {kWindowMaps, kWindowMaps + 0x100},
                                   {kWindowMapCells, kWindowMapCells + 3 * 0x800}});
    }
    std::vector<std::vector<u32>> Args(u32 address, int n) {
        std::vector<std::vector<u32>> out;
        for (const auto& c : CallsTo(address)) {
            const u32 all[] = {c.r0, c.r1, c.r2, c.r3, c.stack[0]};
            out.emplace_back(all, all + n);
        }
        return out;
    }
    void Forget() {
        ForgetCalls();
        frames = 0;
        printed.clear();
        descriptorIds.clear();
    }
    std::vector<std::string> printed;
    std::vector<u32> descriptorIds;
};

TEST_F(ScreenSequencesTest, SequencesAToD) {
    // The rows are still wanted for three frames; the grid is redrawn each
    // frame, so that the rows' reset applies.
    Put8(kByte, 0);
    Put8(kFrameFlags + 3, 1);
    Plant32(kSecondState + kSsRowState, kRowsWanted);
    Put16(kSecondState + kSsWrite, 3), Put16(kSecondState + kSsRead, 1), Put16(kSecondState + kSsCountdown, 50);
    Put8(kSecondState, 0x33);
    onFrame = [this] {
        if (frames == 3) Plant32(kSecondState + kSsRowState, kRowsIdle);
    };
    fentest::MemoryWatch flushed = WatchMemory();
    Call(ScreenSequenceA_routine, {1});
    // The rows emptied (the first byte of each, the last row's too), the box
    // prepared with the rows held, the screen byte and both halves of the pair
    // at their widths; the frame steps' own bytes apart.
    Rows reset;
    for (u32 i = 0; i < kRows; i++) reset.push_back(At8(kSecondState + i * kRowBytes, 0));
    const Rows prepared{At8(kSecondState + kSsRowsHeld, 1), At8(kByte, 0xFE), At16(kPair, 0x111),
                        At16(kPair + 2, 0x222)};
    flushed.ExpectChangesWithin({{kSecondState, kSecondState + kSecondBytes}, {kByte, kByte + 8}},
                                reset +
                                    Rows{At8(kSecondState + kSsByteC8B, 0), At16(kSecondState + kSsWrite, 0),
                                         At16(kSecondState + kSsRead, 0), At16(kSecondState + kSsCountdown, 0),
                                         At16(kSecondState + kSsHalfC92, 4),
                                         At32(kSecondState + kSsRowState, kRowsIdle)} +
                                    prepared);
    EXPECT_EQ(frames, 3u + 10u) << "the box's wait, then the ten-frame flush";
    ExpectCallsTo(kFrame, std::vector<std::vector<u32>>{{10}, {10}, {10}}); // the box wait's tag
    ExpectCallsTo(kWaits, std::vector<std::vector<u32>>{{10, 0x62}});
    EXPECT_EQ(Peek8(kSecondState), 0u) << "the rows emptied";
    EXPECT_EQ(Peek16(kSecondState + kSsWrite), 0u);
    EXPECT_EQ(Peek16(kSecondState + kSsRead), 0u);
    EXPECT_EQ(Peek16(kSecondState + kSsCountdown), 0u);
    EXPECT_EQ(Peek16(kSecondState + kSsHalfC92), 4u);
    // The box prepared: screen mode 2, the rows held, the block allocated.
    ExpectCallsTo(kMode, std::vector<std::vector<u32>>{{2}});
    EXPECT_EQ(CallsTo(kAlloc).size(), 1u);
    EXPECT_EQ(Peek8(kSecondState + kSsRowsHeld), 1u);
    EXPECT_EQ(Peek8(kByte), 0xFEu);
    EXPECT_EQ(Peek16(kPair), 0x111u);
    EXPECT_EQ(Peek16(kPair + 2), 0x222u);
    // Without the flush: only the box's preparation.
    Forget();
    Put8(kFrameFlags + 3, 0);
    Put16(kPair, 0);
    Put8(kSecondState + kSsRowsHeld, 0);
    Put16(kSecondState + kSsHalfC92, 9);
    CallChanging(ScreenSequenceA_routine, {0}, prepared);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(Peek16(kSecondState + kSsHalfC92), 9u) << "the rows untouched";
    EXPECT_EQ(Peek8(kSecondState + kSsRowsHeld), 1u);
    EXPECT_EQ(Peek16(kPair), 0x111u);

    for (u32 wait : {0u, 1u}) {
        Forget();
        CallChanging(ScreenSequenceB_routine, {wait}, {}); // the close's target is recorded
        ExpectCallsTo(kCloseTarget, std::vector<std::vector<u32>>{{0, 0}});
        EXPECT_EQ(frames, 10 * wait);
    }

    // C: the side window closes, the box's portrait and text windows (none
    // here) are left, then 32 frames.
    Forget();
    HiddenWindow(kSideSlot, windows::kPanObjectSize);
    Put8(kSideByte, kSideSlot);
    fentest::MemoryWatch closed = WatchMemory();
    Call(ScreenSequenceC_routine, {});
    closed.ExpectChanges(Rows{At8(kSideByte, 0xFE)} + Services(closed));
    EXPECT_TRUE(WindowClosed(kSideSlot));
    EXPECT_EQ(Peek8(kSideByte), 0xFEu);
    ExpectCallsTo(kWaits, std::vector<std::vector<u32>>{{32, 0x62}});
    EXPECT_EQ(frames, 32u);

    // D: the message of the id printed with the message state's parameter
    // block, then the box run.
    Forget();
    fentest::MemoryWatch printedD = WatchMemory();
    Call(ScreenSequenceD_routine, {0x345});
    printedD.ExpectChanges(Services(printedD)); // nothing of its own: the text looked up
    EXPECT_EQ(printed, std::vector<std::string>{"T837"});
    ExpectCallsTo(kPrint, std::vector<std::vector<u32>>{{CallsTo(kPrint)[0].r0, kSecondState + kSsParams, 0, 0, 1}});
    EXPECT_EQ(CallsTo(kAfterPrint).size(), 1u);
}

TEST_F(ScreenSequencesTest, SideWindowOpensOnceClosesOnceDraws) {
    // Opened once: a kind-H window from the template in the first free
    // slot, its object holding the value.
    fentest::MemoryWatch opened = WatchMemory();
    Call(SideWindowOpen_routine, {});
    opened.ExpectChanges(Rows{At8(kSideByte, 0)} + Services(opened)); // the id's one byte
    const u32 slot0 = kWindowSlots;
    EXPECT_EQ(Peek8(kSideByte), 0u);
    EXPECT_EQ(Peek8(slot0 + windows::kSlotState), windows::kSlotStateCreated);
    EXPECT_EQ(Peek8(slot0 + windows::kSlotWidth), 2u);
    const u32 object = Peek32(slot0 + windows::kSlotObject);
    EXPECT_EQ(Peek32(object + 4), 0x77u) << "the value in the kind-H object";
    EXPECT_EQ(Peek32(slot0 + windows::kSlotRoutine), kKindHHandler);
    const u32 blocks = static_cast<u32>(LiveBlocks().size());
    CallChanging(SideWindowOpen_routine, {}, {});
    EXPECT_EQ(Peek8(kWindowSlots + windows::kSlotSize + windows::kSlotState), windows::kSlotStateFree)
        << "no second window";
    EXPECT_EQ(LiveBlocks().size(), blocks);
    // Closed once: the window's slot freed and its blocks given back.
    fentest::MemoryWatch closed = WatchMemory();
    Call(SideWindowClose_routine, {});
    closed.ExpectChanges(Rows{At8(kSideByte, 0xFE)} + Services(closed));
    EXPECT_TRUE(WindowClosed(0));
    EXPECT_TRUE(LiveBlocks().empty());
    CallChanging(SideWindowClose_routine, {}, {}); // nothing more to close

    // Drawn: the content cleared and queued again, the text of the pool's
    // id and the line with the slot word.
    Forget();
    PlantGameRecs({});
    Plant32(kGameState + gamestate::kSlotWords, 123456); // a word past a halfword, formatted whole
    HiddenWindow(kSideSlot, windows::kPanObjectSize);
    const u32 slot = kWindowSlots + windows::kSlotSize * kSideSlot;
    const u32 content = Peek32(slot + windows::kSlotContent);
    Plant32(slot + windows::kSlotContentSize, 128);
    Plant32(slot + windows::kSlotVram, 0x06001000);
    Fill(content, 128, 0x5A);
    fentest::MemoryWatch drawn = WatchMemory();
    Call(SideWindowDraw_routine, {kSideSlot});
    // Only the content cleared and the slot's transfer: the block and the
    // text are the frame's.
    drawn.ExpectChanges(Rows{fentest::ZerosAt(content, 128)} + Services(drawn));
    EXPECT_EQ(Peek32(slot + windows::kSlotSource), content);
    EXPECT_EQ(Peek32(slot + windows::kSlotDest), 0x06001000u);
    EXPECT_EQ(Peek32(slot + windows::kSlotPending), 128u);
    ExpectCallsTo(kDrawId, std::vector<std::vector<u32>>{{kSideSlot, 4, 4, 0x5A5}});
    const auto line = CallsTo(kDrawString);
    ASSERT_EQ(line.size(), 1u);
    ExpectCallsTo(kDrawString, {{kSideSlot, 10, 20}});
    EXPECT_EQ(String(line[0].r3), "Slot 123456");
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kDrawId, kDrawString}));
    // A text longer than the 128-byte buffer stops at 127 characters and its terminator.
    const std::string tail(150, 'x');
    PlantString(kFormatText, "Slot [fsig:0]" + tail);
    Forget();
    Call(SideWindowDraw_routine, {kSideSlot});
    ASSERT_EQ(CallsTo(kDrawString).size(), 1u);
    EXPECT_EQ(String(CallsTo(kDrawString)[0].r3), ("Slot 123456" + tail).substr(0, 127));
}

TEST_F(ScreenSequencesTest, PromptNamesTheEntityAndTakesTheAnswer) {
    const u32 e = SecondActor(5), d = ActorData(5);
    Put16(d + kDataId, 0x123);
    Put16(d + kDataMember, 2);
    Put8(d + kDataLeader, 1); // beside the side byte, which alone is read
    // Member 2's state record names roster index 9; the reserved indices
    // are the words the check reads.
    Put16(kNameMembers + roster::kTeamRecSize * 2 + 8, 9);
    ov29services::texts[kKindNameText + 0x123] = "K291";
    PlantString(0x0223BB40, "%d:%s");
    Plant32(0x02052414, 0x0223BB40);
    struct Case {
        u32 side, reserved;
        bool byId;
        s32 member = 2;
    };
    // Member 0x102 (past a byte), named from its own record, roster index 9
    // as well.
    const u32 wide = kNameMembers + roster::kTeamRecSize * 0x102;
    Fill(wide, roster::kTeamRecSize, 0);
    Put16(wide + 8, 9);
    PlantString(wide + roster::kRecName, "M258");
    // No member (-1): the flags take the member sign-extended.
    for (const Case& c :
         {Case{1, 0, true}, Case{0, 9, true}, Case{0, 0, false}, Case{0, 0, false, 0x102}, Case{0, 0, false, -1}}) {
        Forget();
        Put8(d + kDataSide, c.side);
        Put16(d + kDataMember, static_cast<u32>(c.member));
        const u32 flags = c.byId ? 0x123 : static_cast<u32>(c.member) | 0x30000;
        Plant32(0x0205628C, c.reserved), Plant32(0x02056290, 0x7777);
        Plant32(kSecondState + kSsWordsCD4 + 4, 0);
        PlantDistinct(kSecondState + kSsParamFlags, 4, 8);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MessagePrompt_routine, {0x700, e, 0, 0}, {0}).r0, 1u);
        // In the message state only slot 1's name word and the flags word; the
        // box untouched without a choice.
        watch.ExpectChangesWithin(
            {{kSecondState, kSecondState + kSecondBytes}, {kBox, kBox + 0x480}},
            {At32(kSecondState + kSsWordsCD4 + 4, kNameRecords + 128), At32(kSecondState + kSsParamFlags, flags)});
        if (c.byId) {
            // The kind's name of the id in slot 1, in the kind-name style.
            EXPECT_EQ(SlotText(kSecondState, 1), "78:K291");
            EXPECT_EQ(Peek32(kSecondState + kSsParamFlags), 0x123u);
        } else if (c.member >= 0) {
            // The member's own name.
            EXPECT_EQ(SlotText(kSecondState, 1), "M" + std::to_string(c.member));
            EXPECT_EQ(Peek32(kSecondState + kSsParamFlags), 0x30000u | static_cast<u32>(c.member));
        }
        EXPECT_EQ(printed, std::vector<std::string>{"T1792"});
        ExpectCallsTo(kPrint,
                      std::vector<std::vector<u32>>{{CallsTo(kPrint)[0].r0, kSecondState + kSsParams, 0, 1, 1}});
        EXPECT_EQ(descriptorIds, std::vector<u32>{0x123}) << "the descriptor of the entity's id";
        EXPECT_EQ(CallsTo(kAfterPrint).size(), 1u);
    }

    // A prompt: the answer 1 only; the flag sets the menu hook.
    Put8(d + kDataSide, 1);
    for (u32 answer : {1u, 2u, 0u}) {
        Forget();
        Plant32(kBox + kBoxMenuHook, 0);
        Plant32(kBox + kBoxResult, answer);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MessagePrompt_routine, {0x701, e, 0, 9}, {1}).r0, answer == 1 ? 1u : 0u);
        // The menu hook the box's one store.
        watch.ExpectChangesWithin({{kBox, kBox + 0x480}}, {At32(kBox + kBoxMenuHook, kMenuHook)});
        EXPECT_EQ(Peek32(kBox + kBoxMenuHook), kMenuHook);
        const auto print = CallsTo(kPrint)[0];
        EXPECT_EQ((std::vector<u32>{print.r3, print.stack[0]}), (std::vector<u32>{1, 0}));
        EXPECT_EQ(printed, std::vector<std::string>{"T1793"});
        // The choice record: 1, 1, 1 and the value.
        EXPECT_EQ(Bytes(print.r2, 8), (std::vector<u8>{1, 1, 1, 0, 9, 0, 0, 0}));
    }
    // The entries: flag 0, value 0 for A; CloseSide closes after the box whatever the answer.
    Forget();
    const std::vector<std::pair<u32, u32>> box{{kBox, kBox + 0x480}, {kSideByte, kSideByte + 1}};
    fentest::MemoryWatch a = WatchMemory();
    Call(MessagePromptA_routine, {0x702, e, 0, 5});
    a.ExpectChangesWithin(box, {}); // no hook, the side window left
    EXPECT_EQ(CallsTo(kPrint)[0].r2, 0u) << "a message only";
    Forget();
    Plant32(kBox + kBoxMenuHook, 0);
    fentest::MemoryWatch b = WatchMemory();
    Call(MessagePromptB_routine, {0x702, e, 0, 5});
    b.ExpectChangesWithin(box, {});
    EXPECT_EQ(Peek32(kBox + kBoxMenuHook), 0u);
    ASSERT_NE(CallsTo(kPrint)[0].r2, 0u) << "a choice";
    EXPECT_EQ(Bytes(CallsTo(kPrint)[0].r2, 8), (std::vector<u8>{1, 1, 1, 0, 5, 0, 0, 0})) << "on the value passed in";
    Forget();
    HiddenWindow(2, windows::kPanObjectSize);
    Put8(kSideByte, 2);
    Plant32(kBox + kBoxResult, 1);
    fentest::MemoryWatch closing = WatchMemory();
    EXPECT_EQ(Call(MessagePromptCloseSide_routine, {0x702, e, 0, 5}).r0, 1u)
        << "the prompt's answer, kept over the close";
    closing.ExpectChangesWithin(box, {fentest::At32(kBox + kBoxMenuHook, kMenuHook), fentest::At8(kSideByte, 0xFE)});
    EXPECT_EQ(Peek32(kBox + kBoxMenuHook), kMenuHook);
    EXPECT_TRUE(WindowClosed(2));
    EXPECT_EQ(Peek8(kSideByte), 0xFEu);
}

// The snapshot comes from the main program's real heap.
class PaletteFadeTest : public ScreenSequencesTest {
protected:
    static constexpr u32 kObjectCell = 0x0223C000, kObject = 0x0223C100, kTarget = 0x0223D000;
    void SetUp() override {
        ScreenSequencesTest::SetUp();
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
        ScreenSequencesTest::TearDown();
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
        Put8(kShownBlock + 80, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(PaletteFadeTo_routine, {kTarget, s | 0x100});
        // The table blended (every entry, the last included; byte 3 of each
        // kept), the redraw flag, the snapshot's copy and the heap's record.
        const auto model = Model(start, s);
        watch.ExpectChanges(
            Rows{{kObject + 0x1E0, std::vector<u8>(model.begin(), model.end())}, At8(kShownBlock + 80, 1)} +
            Services(watch));
        EXPECT_EQ(Live(), model) << s;
        ExpectCallsTo(kFrame, std::vector<fentest::ArgList>(1u << s, {37})); // every step's wait tag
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
    fentest::MemoryWatch still = WatchMemory();
    Call(PaletteFadeTo_routine, {kTarget, 40});
    still.ExpectChanges(Services(still)); // the snapshot alone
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
    CallChanging(PaletteFadeTo_routine, {kTarget, 1}, {});
    EXPECT_EQ(Live(), start);
    EXPECT_TRUE(CallsTo(kFrame).empty());
    EXPECT_TRUE(released.empty());
}

} // namespace
} // namespace screen_sequences_test
