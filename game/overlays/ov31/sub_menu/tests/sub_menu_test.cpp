// The sub-screen menu: its entry under the real process sequencer, the
// update behind the runtime's menu hook from the build to the published
// result (the X shortcut and the leader's tile condition through overlay 29's
// real test), and the release, which leaves the result word.
#include <vector>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov31/tests/menus_fixture.h"

namespace sub_menu_test {
namespace {
using namespace ov31test;

constexpr u32 kDescriptor = 0x02262000;
constexpr u32 kTemplate = 0x02262100, kFlags = 0x1234, kTable = 0x02389DD4;
constexpr u32 kFirstTemplate = 0x02262200, kFirstDraw = 0x02262300, kSecondTemplate = 0x02262400,
              kSecondDraw = 0x02262500;
constexpr u32 kResult = kMenuGlobals + kMgResult;
// The menu's items: the values overlay 29 acts on.
// Item 1's value reaches past a halfword, so that it is published whole.
constexpr u32 kItems[][2] = {{0x901, 2}, {0x902, 0x00810105}, {0x903, 7}, {0x904, 3}, {0x905, 0xFFFFFFFF}};

class SubMenuTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        Descriptor(0x0238285C, kDescriptor, 0x0B000000);
        Plant32(kMenuGlobals, 0);
        Plant32(kResult, 0);
        Plant32(0x02382D90, kTemplate), Plant32(0x02382D94, kFlags), Plant32(0x02382D98, kTable);
        Plant32(0x02382D9C, kFirstDraw), Plant32(0x02382DA0, kFirstTemplate);
        Plant32(0x02382DA4, kSecondDraw), Plant32(0x02382DA8, kSecondTemplate);
        for (u32 i = 0; i < 5; i++) Plant32(kTable + 8 * i, kItems[i][0]), Plant32(kTable + 8 * i + 4, kItems[i][1]);
        Plant32(kTable + 40, 0);
        leader = Member(0, true);
        // The runtime's hook stands at the update's address in the program;
        // these tests run without the hooks, so the routine answers there.
        AddRows({RegistryEntry{Ov31MenuUpdate_routine.address, 0, 31, 0, 0, &Ov31MenuUpdate}});
    }
    // One call of the process's update, as the sequencer makes it.
    u32 Update() {
        Fields fields{{kSmMenu, 1}, {kSmSecondWindow, 1}, {kSmFirstWindow, 1}, {kSmState, 4}};
        for (u32 i = 0; i < kSmFlagCount; i++) fields.push_back({kSmFlags + i, 1});
        const u32 out = CallCheckingFields(
                            Ov31MenuUpdate_routine.address, {}, [this] { return Peek32(kMenuGlobals); }, fields)
                            .r0;
        return out;
    }
    u32 Block() { return Peek32(kMenuGlobals); }
    u32 State() { return Peek32(Block() + kSmState); }
    // The leader's tile condition as overlay 29's real test reads it.
    void TileCondition(bool on) {
        Put8(Data(leader) + 0x104, on ? 1 : 0);
        Put8(Data(leader) + 0x105, on ? 1 : 0);
    }
    u32 leader = 0;
};

TEST_F(SubMenuTest, HeadTakesAStateBlockOnlyWhenTheSequencerTakesTheRequest) {
    Plant32(kResult, 0xA1A2A3A4);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov31Head_routine, {}).r0, kMenuRunning);
    EXPECT_TRUE(Pending(kDescriptor));
    const auto blocks = LiveBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, kSmBytes);
    EXPECT_EQ(blocks[0].tag, 8u);
    EXPECT_EQ(State(), 0u);
    // The sequencer's block as its request leaves it; the pointer, the running result and the state created.
    ov29services::ExpectChangesWithHeap(watch, watch.AsLeftWithin({{kSequencer, kSequencer + 220}}) +
                                                   std::vector{fentest::At32(kMenuGlobals, blocks[0].address),
                                                               fentest::At32(kResult, kMenuRunning),
                                                               fentest::At32(blocks[0].address + kSmState, 0)});

    // The same descriptor pending: refused, nothing taken or changed.
    Plant32(kResult, 0x55);
    EXPECT_EQ(CallChanging(Ov31Head_routine, {}, {}), 0u);
    EXPECT_EQ(LiveBlocks().size(), 1u);
}

TEST_F(SubMenuTest, UpdateBuildsTheMenuAndPublishesTheConfirmedAction) {
    struct Case {
        const char* name;
        MenuPlan plan;
        u32 result;
    } cases[] = {
        {"item 1", {2, 1, 0, 1}, 0x00810105},
        {"the item whose action is -1", {0, 4, 0, 4}, 0xFFFFFFFF},
        {"closed with no item confirmed", {1, -1, 0, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kSequencer, 220, 0);
        Plant32(kMenuGlobals, 0);
        windows.clear(), made.clear(), ForgetCalls();
        Put8(kWindowGlobalBytes + 5, 3);                 // the cursor the menu had last time
        PlantZero(Data(leader) + grid::kDataByte104, 2); // the leader not in the low-points state
        menuPlans = {c.plan};
        ASSERT_EQ(Call(Ov31Head_routine, {}).r0, kMenuRunning);
        // The state block at a test record: the heap's first block lies in
        // the window the watch leaves to the stack. Every field distinct but
        // the state word.
        PlantDistinct(kRecords, kSmBytes, 0x80);
        Plant32(kRecords + kSmState, 0);
        Plant32(kMenuGlobals, kRecords);
        for (u32 i = 0; i < 7; i++) Put8(Block() + kSmFlags + i, 0xEE);

        fentest::MemoryWatch created = WatchMemory();
        EXPECT_EQ(Update(), kProcRunning);
        created.ExpectStores({{Block() + kSmState, 4, 1}});
        EXPECT_TRUE(made.empty());
        CacheLeader(0);
        fentest::MemoryWatch building = WatchMemory();
        EXPECT_EQ(Update(), kProcRunning);
        std::vector<fentest::BusStore> buildStores;
        for (u32 i = 0; i < 7; i++) buildStores.push_back({Block() + kSmFlags + i, 1, 0});
        buildStores.push_back({0x0239BF00, 4, leader}); // GetPartyLeader's cache, emptied before
        buildStores.push_back({Block() + kSmMenu, 1, Made(0).id});
        buildStores.push_back({Block() + kSmFirstWindow, 1, Made(1).id});
        buildStores.push_back({Block() + kSmSecondWindow, 1, Made(2).id});
        buildStores.push_back({Block() + kSmState, 4, 2});
        building.ExpectStores(buildStores);
        ASSERT_EQ(made.size(), 3u);
        const Window& menu = Made(0);
        EXPECT_EQ(menu.creator, MenuAOpenTextIds_routine.address);
        EXPECT_EQ(menu.r0, kTemplate);
        EXPECT_EQ(menu.r1, kFlags);
        EXPECT_EQ(menu.r3, kTable);
        ASSERT_EQ(menu.items.size(), 5u);
        for (const Item& item : menu.items) EXPECT_EQ(item.flag, 0u) << "no item greyed";
        EXPECT_EQ(Bytes(Block() + kSmFlags, 7), std::vector<u8>(7, 0));
        const auto build = CallsTo(MenuAOpenTextIds_routine.address);
        ASSERT_EQ(build.size(), 1u);
        // (template, flags, the parameter record, the item table)
        ExpectCallsTo(MenuAOpenTextIds_routine, {{kTemplate, kFlags, build[0].r2, kTable}});
        EXPECT_GE(build[0].r2, build[0].sp) << "the parameter record in the update's own frame";
        EXPECT_EQ(build.at(0).r2 % 4, 0u) << "the parameter record, a record of words";
        EXPECT_EQ(Peek32(build.at(0).r2 + kParInitial), 3u) << "the cursor of window slot 5";
        EXPECT_EQ(Peek32(build.at(0).r2 + kParAttributes), Block() + kSmFlags);
        EXPECT_EQ(Peek8(Block() + kSmMenu), menu.id);
        EXPECT_EQ(Made(1).r0, kFirstTemplate);
        EXPECT_EQ(Made(1).r1, kFirstDraw);
        EXPECT_EQ(Peek8(Block() + kSmFirstWindow), Made(1).id);
        EXPECT_EQ(Made(2).r0, kSecondTemplate);
        EXPECT_EQ(Made(2).r1, kSecondDraw);
        EXPECT_EQ(Peek8(Block() + kSmSecondWindow), Made(2).id);
        // (template, draw routine): the first side window, then the second.
        ExpectCallsTo(WinKindHOpen_routine, {{kFirstTemplate, kFirstDraw}, {kSecondTemplate, kSecondDraw}});

        u32 calls = 0;
        while (State() == 2 && calls++ < 10) EXPECT_EQ(Update(), kProcRunning);
        EXPECT_EQ(State(), 3u);
        // The second side window, then the first, by their signed ids.
        ExpectCallsTo(WinKindHSetA_routine, {{Sx(Made(2).id)}, {Sx(Made(1).id)}});
        // Every poll and cursor read asks the menu it opened, by its signed id.
        for (const fen::Routine* asked : {&MenuAIsOpen_routine, &MenuACursor_routine}) {
            const size_t n = CallsTo(asked->address).size();
            EXPECT_EQ(n == 0, asked == &MenuACursor_routine && c.plan.polls == 0) << std::hex << asked->address;
            ExpectCallsTo(*asked, std::vector<fentest::ArgList>(n, {Sx(menu.id)}));
        }
        EXPECT_EQ(Peek8(kWindowGlobalBytes + 5), c.plan.polls > 0 ? static_cast<u32>(c.plan.cursor) : 3u)
            << "the cursor kept for next time while the menu runs";
        EXPECT_EQ(Peek32(kResult), kMenuRunning);
        fentest::MemoryWatch finish = WatchMemory();
        EXPECT_EQ(Update(), kProcDone);
        finish.ExpectStores({{kResult, 4, c.result}, {Block() + kSmState, 4, 4}});
        ExpectCallsTo(MenuASelectedItem_routine, {{Sx(menu.id)}}); // the menu's chosen value, by its signed id
        EXPECT_EQ(Update(), kProcRunning) << "state 4 is past the table";
        EXPECT_EQ(State(), 4u);
        // So is a state word past a halfword, whose low half is the created state's.
        Plant32(Block() + kSmState, 0x00010000);
        ForgetCalls();
        fentest::MemoryWatch past = WatchMemory();
        EXPECT_EQ(Update(), kProcRunning);
        past.ExpectUnchanged();
        ExpectCallList({});
    }
}

TEST_F(SubMenuTest, XTakesItemZeroUnlessTheLeadersTileConditionHolds) {
    for (bool condition : {false, true}) {
        SCOPED_TRACE(condition ? "condition" : "no condition");
        Fill(kSequencer, 220, 0);
        Plant32(kMenuGlobals, 0);
        windows.clear(), made.clear(), ForgetCalls();
        TileCondition(condition);
        // The real test, seen: (entity, notify flag) at the build and at X.
        OverlayThrough(29, EntityStatus104Notice_routine.address, &EntityStatus104Notice);
        menuPlans = {{100, -1, 0, 2}}; // stays open
        ASSERT_EQ(Call(Ov31Head_routine, {}).r0, kMenuRunning);
        Update(), Update();
        const std::vector<u8> greyed = condition ? std::vector<u8>{3, 3, 3, 0, 3, 0, 0} : std::vector<u8>(7, 0);
        EXPECT_EQ(Bytes(Block() + kSmFlags, 7), greyed);
        for (u32 i = 0; i < 5; i++) EXPECT_EQ(Made(0).items[i].flag, greyed[i]) << i;

        ExpectCallsTo(EntityStatus104Notice_routine, {{leader, 1}});
        ForgetCalls();
        Keys(kKeyX);
        EXPECT_EQ(Update(), kProcRunning);
        ExpectCallsTo(EntityStatus104Notice_routine, {{leader, 1}});
        if (condition) {
            EXPECT_EQ(State(), 2u) << "X ignored";
            EXPECT_TRUE(CallsTo(MenuBChooseCurrent_routine.address).empty());
            continue;
        }
        EXPECT_EQ(State(), 3u);
        ExpectCallsTo(MenuASetIndex_routine, {{Sx(Made(0).id), 0}}); // (menu, index)
        ExpectCallsTo(MenuBChooseCurrent_routine, {{Sx(Made(0).id)}});
        // The second window, then the first, as a choice sets them.
        ExpectCallsTo(WinKindHSetA_routine, {{Sx(Made(2).id)}, {Sx(Made(1).id)}});
        EXPECT_EQ(Update(), kProcDone);
        EXPECT_EQ(Peek32(kResult), kItems[0][1]) << "as choosing item 0 would";
    }
}

TEST_F(SubMenuTest, ReleaseClosesWhatTheMenuOpenedAndKeepsTheResult) {
    Call(Ov31MenuRelease_routine, {});
    EXPECT_TRUE(CallOrder().empty()) << "no block";

    const u32 block = Call(MemAlloc_routine, {kSmBytes, 8}).r0;
    Plant32(kMenuGlobals, block);
    Put8(block + kSmMenu, 0xF5), Put8(block + kSmSecondWindow, 0x87), Put8(block + kSmFirstWindow, 0xFE);
    Plant32(kResult, 5);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov31MenuRelease_routine, {});
    // The second side window, the first, the menu: ids as signed bytes.
    ExpectCallList({{WinKindHClose_routine.address, {0xFFFFFF87}},
                    {WinKindHClose_routine.address, {0xFFFFFFFE}},
                    {MenuAClose_routine.address, {0xFFFFFFF5}}});
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_FALSE(stores.empty());
    EXPECT_EQ(stores.back(), (fentest::BusStore{kMenuGlobals, 4, 0})) << "the block's word, after the free";
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Peek32(kMenuGlobals), 0u);
    EXPECT_EQ(Peek32(kResult), 5u);
}

} // namespace
} // namespace sub_menu_test
