// The pick step's block and small routines on the real heap and the main
// program's real storage-list helpers: the creator prepares the G01 mark
// block and counters before it zero-fills its own block, the freer gives both
// back once, the getters read their bytes unsigned, the prompt clear leaves
// the item list alone, and menu C's close writes the member's slots back,
// frees the menu's work object and closes its list window, or does nothing
// while no window is open.
#include "game/main/dialogs/layout.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov03/tests/exchange_fixture.h"

namespace pick_step_test {
namespace {
using namespace ov03test;

constexpr u32 kRecord = 0x02352000, kCompanion = 0x02352100, kFirstState = 0x3123;

class Ov3PickStepTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        Plant32(kPickFirstStatePool, kFirstState);
    }
    u32 Create() {
        Call(Ov3PickCreate_routine, {kRecord, kCompanion});
        return BlockAt(kPickPtr);
    }
};

TEST_F(Ov3PickStepTest, CreatePreparesTheMarkBlockAndCountersThenItsOwnBlock) {
    Put16(kG01 + 0, 0x1234);
    Put16(kG01 + kG01Position, 0x4321);
    Plant32(kG01 + kG01Order, 0x55);
    fentest::MemoryWatch watch = WatchMemory();
    const u32 block = Create();
    ASSERT_TRUE(HeapHolds(block, 332));
    const u32 marks = Peek32(kG01 + kG01Marks);
    EXPECT_TRUE(HeapHolds(marks, 1000)) << "the 1000-byte mark block";
    std::vector<u8> expected(332, 0);
    auto word = [&](u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) expected[at + i] = v >> (8 * i) & 0xFF;
    };
    word(0, kFirstState), word(4, kRecord), word(8, kCompanion), word(16, 0xFFFFFFFF);
    expected[20] = 0xFE;
    // The block zeroed over the heap's filler, no slot marked, the order counter 9 and both halfwords 0.
    ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kPickPtr, block),
                                                {block, expected},
                                                fentest::At32(kG01 + kG01Marks, marks),
                                                fentest::ZerosAt(marks, 1000),
                                                fentest::At16(kG01, 0),
                                                fentest::At16(kG01 + kG01Position, 0),
                                                fentest::At32(kG01 + kG01Order, 9)});
    // After the zero-fill every field is stored, the zeros too, in the block's order.
    const std::vector<fentest::BusStore> fields = {{block + 0, 4, kFirstState}, {block + 12, 1, 0},
                                                   {block + 16, 4, 0xFFFFFFFF}, {block + 20, 1, kNoWindow},
                                                   {block + 4, 4, kRecord},     {block + 8, 4, kCompanion},
                                                   {block + 329, 1, 0}};
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), fields.size());
    EXPECT_EQ(std::vector<fentest::BusStore>(stores.end() - fields.size(), stores.end()), fields);
    EXPECT_EQ(Call(Ov3PickIndex_routine, {}).r0, 0u) << "nothing taken yet";
    EXPECT_EQ(Call(Ov3PickFlag_routine, {}).r0, 0u);
}

TEST_F(Ov3PickStepTest, GettersReadTheirBytesUnsigned) {
    const u32 block = Create();
    for (u32 v : {1u, 0x7Fu, 0x80u, 0xFEu}) {
        Put8(block + 12, v);
        Put8(block + 329, v ^ 1);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov3PickIndex_routine, {}).r0, v);
        EXPECT_EQ(Call(Ov3PickFlag_routine, {}).r0, v ^ 1);
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov3PickStepTest, FreeGivesBothBlocksBackOnce) {
    const auto before = LiveBlocks();
    const u32 block = Create();
    const u32 marks = Peek32(kG01 + kG01Marks);
    Through(MemFree_routine.address, &MemFree);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov3PickFree_routine, {});
    ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kPickPtr, 0), fentest::At32(kG01 + kG01Marks, 0)});
    EXPECT_EQ(LiveBlocks(), before);
    const auto frees = CallsTo(MemFree_routine.address);
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].r0, marks) << "the mark block first";
    EXPECT_EQ(frees[1].r0, block);
    // Without a block the storage list's block is left alone too.
    Plant32(kG01 + kG01Marks, 0x12345678);
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov3PickFree_routine, {});
    again.ExpectUnchanged();
    EXPECT_EQ(CallsTo(MemFree_routine.address).size(), 2u);
}

TEST_F(Ov3PickStepTest, PromptClearZeroesThePromptAndAttributesAndNamesTheAttributes) {
    const u32 block = Create();
    PlantDistinct(block, 332, 3);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov3PickPromptClear_routine, {});
    // The prompt's 152 bytes with +120 the attributes' address, the six attributes; the item list and
    // what follows are kept.
    watch.ExpectChanges({fentest::ZerosAt(block + 24, 152), fentest::At32(block + 120, block + 176),
                         fentest::ZerosAt(block + 176, 6)});
}

// Menu C of the id-list path: the member's slot summary, the roster's
// 68-byte records, the slot menu's module block with its work object, and
// the list window as a hidden window with its object on the heap.
class Ov3PickMenuCTest : public Ov3PickStepTest {
protected:
    static constexpr u32 kRosterCell = 0x02353000, kRoster = 0x02353100, kSummary = 0x02353400, kModule = 0x02353500,
                         kListWindow = 6, kMember = 2;
    void SetUp() override {
        Ov3PickStepTest::SetUp();
        using namespace dialogs::slots;
        Plant32(0x0203FDE0, kRosterCell), Plant32(kRosterCell, kRoster);
        Plant32(0x0203FDE4, kSummary), Plant32(0x0203FDE8, kModule), Plant32(0x020407E8, kModule);
        Fill(kRoster, dialogs::kRec68Bytes * 4, 0xEE);
        Fill(kSummary, 0x60, 0);
        Fill(kModule, 16, 0);
        for (u32 i = 0; i < 4; i++) {
            Put8(kSummary + kEntries + kEntryBytes * i + kEntryFlags, 0x10 + i);
            Put16(kSummary + kEntries + kEntryBytes * i + kEntryId, 0x200 + i);
            Put8(kSummary + kEntries + kEntryBytes * i + kEntryCount, 0x30 + i);
        }
        UseWindowSlots();
        block = Create();
        work = Call(MemAlloc_routine, {0x3F8, 8}).r0;
        Plant32(kModule + kMenuWork, work);
        HiddenWindow(kListWindow, windows::kLwObjectSize);
        Plant32(block + 16, kMember);
        for (u32 a : {Rec68SlotsLoad_routine.address, MenuC3F8Close_routine.address, WinKindIClose_routine.address})
            MarkPassThrough(a);
        Spy(Rec68SlotsLoad_routine.address, [](u32*) { Rec68SlotsLoad(); });
        Spy(MenuC3F8Close_routine.address, [](u32*) { MenuC3F8Close(); });
        Spy(WinKindIClose_routine.address, [](u32*) { WinKindIClose(); });
    }
    u32 block = 0, work = 0;
};

TEST_F(Ov3PickMenuCTest, CloseWritesTheSlotsBackFreesTheMenuAndClosesItsWindow) {
    Put8(block + 20, kListWindow);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov3PickMenuCClose_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Rec68SlotsLoad_routine.address, MenuC3F8Close_routine.address,
                                             WinKindIClose_routine.address}));
    EXPECT_EQ(CallsTo(Rec68SlotsLoad_routine.address).at(0).r0, kMember) << "the chosen member";
    EXPECT_EQ(CallsTo(WinKindIClose_routine.address).at(0).r0, kListWindow);
    const u32 record = kRoster + dialogs::kRec68Bytes * kMember + dialogs::kRec68Slots;
    std::vector<fentest::ChangedBytes> changes = {fentest::At32(kModule + dialogs::slots::kMenuWork, 0),
                                                  fentest::At8(block + 20, kNoWindow)};
    for (u32 i = 0; i < 4; i++) {
        changes.push_back(fentest::At8(record + 6 * i, 0x10 + i));
        changes.push_back(fentest::At16(record + 6 * i + 2, 0x200 + i));
        changes.push_back(fentest::At8(record + 6 * i + 4, 0x30 + i));
    }
    // The member's four slots, the menu's work word, the step's window byte; the window's slot and both
    // heap blocks given back.
    ov29services::ExpectChangesWithHeap(watch, changes, true);
    EXPECT_FALSE(HeapHolds(work, 0x3F8));
    EXPECT_TRUE(WindowClosed(kListWindow));
    // The window byte is signed: an id past 0x7F reaches the window's close sign-extended.
    Spy(WinKindIClose_routine.address);
    ForgetCalls();
    Put8(block + 20, 0x85);
    Call(Ov3PickMenuCClose_routine, {});
    ExpectCallsTo(WinKindIClose_routine.address, {{0xFFFFFF85u}});
    EXPECT_EQ(Peek8(block + 20), kNoWindow);
}

TEST_F(Ov3PickMenuCTest, CloseDoesNothingWithoutAWindow) {
    Put8(block + 20, kNoWindow);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov3PickMenuCClose_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty());
}

} // namespace
} // namespace pick_step_test
