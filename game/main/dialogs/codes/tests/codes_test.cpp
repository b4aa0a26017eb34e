// Dialog D: the opening, the state machine step by step (the keys on the open
// menu, the choice prompt's answers, switching with the fixed codes refused,
// the description's waits and the menu rebuilt on the same row, the end) and
// the row texts.
#include <array>
#include <cstring>
#include <set>

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace codes_test {
namespace {

using namespace dialogtest;
using namespace dialogs;

constexpr u32 kBlock = 0x02100000, kBits = 0x02100010, kRowTable = 0x02100100, kPrefixes = 0x02100200,
              kOut = 0x02100300;
// Window ids are signed bytes; these have the top bit set, as the creators hand them back.
constexpr u32 kMenuId = 0xFFFFFF86, kDetailId = 0xFFFFFF87;
constexpr u8 kHighCode = 0x89;
// The update pushes r4-r7 and lr and takes 16 bytes and a parameter block of locals below them; the
// pressed mask is its lowest local.
constexpr u32 kUpdateFrame = 20 + 16 + 80;
u32 PressedLocal() { return fentest::CallChecks().outerSp - kUpdateFrame; }

struct Answers {
    u32 menuOpen = 1, pressed = 0, item = 0, choice = 0xFFFFFFFF, detailOpen = 1, query3 = 0;
};
Answers in;
std::set<u32> bits;                    // the caller's bit array, as a host set
std::vector<std::array<u32, 4>> menus; // MenuCCreate: record +0, +4, +8, row count
std::vector<u8> lastRecord;            // MenuCCreate: the option record's bytes as it saw them

class CodesTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        in = {};
        bits = {kHighCode};
        menus.clear();
        lastRecord.clear();
        for (u32 pool : {0x02041B6Cu, 0x020420BCu, 0x02042138u, 0x02042248u}) Plant32(pool, kBlock);
        Fill(kBlock, 8, 0);
        Plant32(0x020420C0, kRowTable);
        for (u32 pool = 0x02041B70; pool <= 0x02041B78; pool += 4) Plant32(pool, 0x01000000 | pool);
        for (u32 pool = 0x020420C4; pool <= 0x020420F0; pool += 4) Plant32(pool, 0x01000000 | pool);
        PlantString(kPrefixes, "*"), PlantString(kPrefixes + 8, "+"), PlantString(kPrefixes + 16, "-");
        Plant32(0x0204224C, kPrefixes), Plant32(0x02042250, kPrefixes + 8), Plant32(0x02042254, kPrefixes + 16);
        // The group's codes: 24 (fixed, on through variable 3), 5, 57 (fixed), 0x89 (a byte with its top bit set).
        Stub(IdRowListBuild_routine, [](u32* r) {
            const u8 codes[] = {24, 5, 57, kHighCode};
            for (u32 i = 0; i < 69; i++) fen::St8(r[0] + i, i < 4 ? codes[i] : 0);
            return 4u;
        });
        Stub(MenuCCreate_routine, [](u32* r) {
            menus.push_back({fen::Ld32(r[2]), fen::Ld32(r[2] + 4), fen::Ld16(r[2] + 8), fen::StackArg(0)});
            lastRecord.clear();
            for (u32 i = 0; i < 152; i++) lastRecord.push_back(static_cast<u8>(fen::Ld8(r[2] + i)));
            return kMenuId;
        });
        Stub(MenuCIsOpen_routine, [](u32*) { return in.menuOpen; });
        Stub(MaskRecordStep_routine, [](u32* r) { fen::St16(r[1], in.pressed); });
        Stub(MenuCSelectedItem_routine, [](u32*) { return in.item; });
        Stub(ChoicePromptUpdate_routine, [](u32*) { return in.choice; });
        Answer(ChoicePromptResult_routine, 2);
        Stub(WinKindEIsOpen_routine, [](u32*) { return in.detailOpen; });
        Answer(WinKindECreate_routine, kDetailId);
        Stub(BitSetToggleInGroup_routine, [](u32* r) {
            if (!bits.erase(r[1])) bits.insert(r[1]);
        });
        Stub(BitArrayTest_routine, [](u32* r) { return bits.count(r[1]) ? 1u : 0u; });
        // Only the variable the code-24 row asks (3) gives the planted answer; any other gives the opposite.
        Stub(GameVarQuery8_routine, [](u32* r) { return r[0] == 3 ? in.query3 : 1u - in.query3; });
        for (const fen::Routine* rt :
             {&SndVeneer17c80_routine, &MenuCChooseCurrent_routine, &ChoicePromptInit_routine, &MenuCReset_routine,
              &WindowHide_routine, &MenuCClose_routine, &WinKindEClose_routine})
            Stub(*rt);
    }
    // Every call on a window names it by its id as the signed byte it was stored as.
    void ExpectLoggedCalls() override {
        const std::pair<u32, std::vector<const fen::Routine*>> windows[] = {
            {kMenuId,
             {&MenuCIsOpen_routine, &MenuCChooseCurrent_routine, &MenuCSelectedItem_routine, &MenuCReset_routine,
              &WindowHide_routine, &MenuCClose_routine}},
            {kDetailId, {&WinKindEIsOpen_routine, &WinKindEClose_routine}},
        };
        // Each takes the window alone: every call compared whole.
        for (const auto& [id, routines] : windows)
            for (const fen::Routine* rt : routines) ExpectEachOn(*rt, id);
    }
    u32 W() { return Peek32(kBlock + 4); }
    u32 State() { return Peek32(W() + 1776); }
    // The dialog's stores against its fields' widths: the state and the selection words, the row count and
    // countdown halfwords, the window bytes.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        const u32 w = W();
        if (w == 0) return;
        watch.ExpectFieldWidths([w](u32 a) -> u32 {
            using namespace dialogs::codes;
            if (a == w + kState || a == w + kSelected) return 4;
            if (a == w + kRows || a == w + kCountdown) return 2;
            if (a == w + kMenu || a == w + kDetail) return 1;
            return 0;
        });
    }
    u32 Step() { return RunCheckingWidths(DlgD840Update_routine); }
    // The list argument as a caller passes a negative halfword: sign-extended, bits above 16 set.
    static constexpr u32 kListArgument = 0xFFFF8055;
    // The group is the argument's low halfword, unsigned, its top bit and high byte set.
    static constexpr u32 kGroup = 0x8142;
    void Open(u32 noSwitch = 0) {
        Call(DlgD840Open_routine, {0x10000 | kGroup, kBits, kListArgument, noSwitch | 0x100});
    }
};

TEST_F(CodesTest, OpeningAndTheEnd) {
    // The object zeroed whole, then: the menu id, the codes the list builder wrote, the row count, the
    // caller's bits, group (a halfword) and argument, the prompt's attribute pointer; state, row state,
    // countdown and the no-switch byte stay 0; the parameter block as its initialiser left it.
    const u32 w = heapNext;
    std::vector<u8> object(0x840, 0);
    const auto put = [&object](u32 at, u32 v, u32 width) {
        for (u32 i = 0; i < width; i++) object[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(0, kMenuId, 1), put(100, 24, 1), put(101, 5, 1), put(102, 57, 1), put(103, kHighCode, 1);
    put(1932, 4, 2), put(1936, kBits, 4), put(1940, kGroup, 2), put(1944, kListArgument, 4), put(2044, w + 2100, 4);
    Plant32(kBlock + 4, 0x5A5A5A5A);
    fentest::MemoryWatch open = WatchMemory();
    Open();
    ASSERT_EQ(W(), w);
    open.ExpectChanges(
        std::vector<fentest::ChangedBytes>{fentest::At32(kBlock + 4, w),
                                           {w, std::vector<u8>(object.begin(), object.begin() + 20)},
                                           {w + 100, std::vector<u8>(object.begin() + 100, object.end())}} +
        open.AsLeftWithin({{w + 20, w + 100}}));
    ASSERT_FALSE(Allocations().empty());
    EXPECT_EQ(Allocations().back(), (std::pair<u32, u32>{0x840, 8}));
    ExpectCallsTo(IdRowListBuild_routine, {{w + 100, kGroup, kListArgument}});
    EXPECT_EQ(menus, (std::vector<std::array<u32, 4>>{{0, 13, 2675, 4}}));
    const fentest::Call create = Calls(MenuCCreate_routine).at(0);
    EXPECT_EQ((std::vector<u32>{create.r0, create.r1, create.r3, create.stack[1]}),
              (std::vector<u32>{0x01000000 | 0x02041B74, 0x01000000 | 0x02041B70, 0x01000000 | 0x02041B78, 8}));
    EXPECT_EQ((std::vector<u32>{Peek8(w), Peek32(w + 1776), Peek8(w + 2108), Peek32(w + 2044)}),
              (std::vector<u32>{kMenuId & 0xFF, 0, 0, w + 2100}));
    EXPECT_EQ(Peek32(w + 20 + 76), 0x60000u) << "the row texts' parameter block initialised";
    // A cancelled menu: the -1 kept as the selected word, state 8, then 1 once, then nothing.
    in.menuOpen = 0, in.item = 0xFFFFFFFF;
    EXPECT_EQ(
        CallChanging(DlgD840Update_routine, {}, {fentest::At32(w + 2104, 0xFFFFFFFF), fentest::At32(w + 1776, 8)}),
        0u);
    EXPECT_EQ((std::vector<u32>{Step(), Step()}), (std::vector<u32>{1, 0}));
    // Ended, and a state word none of the states (its low half alone would be the ending one): no call,
    // no store.
    ExpectIdleStates(DlgD840Update_routine, w + 1776, {9u, 0x10008u}, 0);
    Plant32(w + 1776, 9);
    ClearCalls();
    fentest::MemoryWatch close = WatchMemory();
    Call(DlgD840Close_routine, {});
    close.ExpectChanges({fentest::At32(kBlock + 4, 0)}); // only the object word
    ExpectCallsTo(MenuCClose_routine, {{kMenuId}});
    ExpectFreed(std::vector<u32>{w});
    // Closed again (no object): nothing is read through the null word, nothing closed or freed.
    ClearCalls();
    fentest::MemoryWatch again = WatchMemory();
    Call(DlgD840Close_routine, {});
    again.ExpectUnchanged();
    EXPECT_EQ(Count(MenuCClose_routine), 0u);
    EXPECT_TRUE(Freed().empty());
    // An object whose menu is already gone (0xFE) is freed without closing a menu.
    Open();
    const u32 w2 = W();
    Put8(w2, 0xFE);
    ClearCalls();
    fentest::MemoryWatch gone = WatchMemory();
    Call(DlgD840Close_routine, {});
    gone.ExpectChanges({fentest::At32(kBlock + 4, 0)});
    EXPECT_EQ(Count(MenuCClose_routine), 0u);
    ExpectFreed(std::vector<u32>{w2});
}

// The opening over the allocator's fill (its zeroing a double): every field the opening sets, a 0 too, shows at
// its own width; the option record's fields are stored at theirs after its clearing; every call's arguments.
TEST_F(CodesTest, OpeningStoresEachFieldAtItsWidth) {
    Spy(MemZero8_routine.address);
    const u32 w = heapNext;
    std::vector<u8> object(0x840, 0xA5);
    const auto put = [&object](u32 at, u32 v, u32 width) {
        for (u32 i = 0; i < width; i++) object[at + i] = static_cast<u8>(v >> (8 * i));
    };
    const u8 codes[] = {24, 5, 57, kHighCode};
    for (u32 i = 0; i < 69; i++) object[100 + i] = i < 4 ? codes[i] : 0;
    put(0, kMenuId, 1), put(1772, 0, 4), put(1776, 0, 4), put(1932, 4, 2), put(1934, 0, 2), put(1936, kBits, 4);
    put(1940, kGroup, 2), put(1944, kListArgument, 4), put(2044, w + 2100, 4), put(2108, 0xC5, 1);
    ClearCalls();
    fentest::MemoryWatch open = WatchMemory();
    Call(DlgD840Open_routine, {0x10000 | kGroup, kBits, kListArgument, 0x1C5});
    ASSERT_EQ(W(), w);
    open.ExpectChanges(
        std::vector<fentest::ChangedBytes>{fentest::At32(kBlock + 4, w),
                                           {w, std::vector<u8>(object.begin(), object.begin() + 20)},
                                           {w + 100, std::vector<u8>(object.begin() + 100, object.end())}} +
        open.AsLeftWithin({{w + 20, w + 100}}));
    const fentest::Call create = Calls(MenuCCreate_routine).at(0);
    const u32 record = create.r2;
    ExpectCallList({{MemAlloc_routine.address, {0x840, 8}},
                    {MemZero8_routine.address, {w, 0x840}},
                    {IdRowListBuild_routine.address, {w + 100, kGroup, kListArgument}},
                    {MenuCCreate_routine.address,
                     {0x01000000 | 0x02041B74, 0x01000000 | 0x02041B70, record, 0x01000000 | 0x02041B78, 4, 8}}});
    EXPECT_GE(record, create.sp) << "the record in the opener's own frame";
    // The record's last four stores: its fields, after the clearing.
    std::vector<BusStore> fields;
    for (const BusStore& st : open.StackStores())
        if (st.address >= record && st.address < record + 152) fields.push_back({st.address, st.width, st.value});
    ASSERT_GE(fields.size(), 4u);
    fields.erase(fields.begin(), fields.end() - 4);
    EXPECT_EQ(fields, (std::vector<BusStore>{
                          {record + 0, 4, 0}, {record + 4, 4, 13}, {record + 8, 2, 2675}, {record + 12, 4, 16}}));
    // The whole record as the menu saw it, over the frame's stale bytes: every byte the fields leave is cleared.
    std::vector<u8> seen(152, 0);
    seen[4] = 13, seen[8] = 2675 & 0xFF, seen[9] = 2675 >> 8, seen[12] = 16;
    EXPECT_EQ(lastRecord, seen);
}

TEST_F(CodesTest, SwitchingByKeyAndByPrompt) {
    Open();
    const u32 w = W();
    // The byte behind the no-switch flag is no part of it: read as a halfword, the flag would be set.
    Put8(w + 2109, 0x5A);
    // Select on the open menu: switch the row's code (row 3's, on before).
    in.pressed = 0x4, in.item = 3;
    ClearCalls();
    Plant32(w + 2104, 0x5A5A5A5A); // the selected item is stored whole over an old word
    EXPECT_EQ(CallChanging(DlgD840Update_routine, {}, {fentest::At32(w + 2104, 3), fentest::At32(w + 1776, 2)}), 0u);
    ExpectChannelZeroMasks(kUpdateFrame, {{&MaskRecordStep_routine, 1, 0}});
    ExpectCallsTo(MenuCChooseCurrent_routine, {{kMenuId}});
    ExpectCallsTo(MenuCSelectedItem_routine, {{kMenuId}});
    ClearCalls();
    EXPECT_EQ(CallChanging(DlgD840Update_routine, {}, {fentest::At32(w + 1776, 0)}), 0u);
    EXPECT_EQ(bits, (std::set<u32>{}));
    ExpectCallsTo(BitSetToggleInGroup_routine, {{kBits, kHighCode}});
    ExpectCallsTo(SndVeneer17c80_routine, {{0x01000000u | 0x020420D8}});
    ExpectCallsTo(MenuCReset_routine, {{kMenuId}});
    // The fixed codes are refused with sound 2, the menu reset all the same.
    for (u32 row : {0u, 2u}) {
        SCOPED_TRACE(row);
        in.item = row;
        ClearCalls();
        Plant32(w + 2104, 0x5A5A5A5A);
        CallChanging(DlgD840Update_routine, {}, {fentest::At32(w + 2104, row), fentest::At32(w + 1776, 2)});
        CallChanging(DlgD840Update_routine, {}, {fentest::At32(w + 1776, 0)});
        ExpectSounds(std::vector<u32>{2});
        EXPECT_EQ(Count(BitSetToggleInGroup_routine), 0u);
        ExpectCallsTo(MenuCReset_routine, {{kMenuId}});
    }
    // Start wins over Select: the description path.
    in.pressed = 0xC, in.item = 3;
    ClearCalls();
    Plant32(w + 2104, 0x5A5A5A5A);
    CallChanging(DlgD840Update_routine, {}, {fentest::At32(w + 2104, 3), fentest::At32(w + 1776, 3)});
    // The describe sound, the row taken from the menu; the switch key's sound not played too.
    ExpectCallList({{MenuCIsOpen_routine.address, {kMenuId}},
                    {MaskRecordStep_routine.address, {0, PressedLocal()}},
                    {SndVeneer17c80_routine.address, {0x01000000u | 0x020420D0}},
                    {MenuCChooseCurrent_routine.address, {kMenuId}},
                    {MenuCSelectedItem_routine.address, {kMenuId}}});
    ExpectChannelZeroMasks(kUpdateFrame, {{&MaskRecordStep_routine, 1, 0}}); // its halfword in the routine's frame
    // The prompt: an ended menu on row 3 opens the three-way choice.
    // The prompt's record and attributes start distinct: all of them are stored.
    Plant32(w + 1776, 0);
    PlantDistinct(w + 1948, 152, 7);
    PlantDistinct(w + 2100, 2, 9);
    Plant32(w + 2044, 0x5A5A5A5A);
    Plant32(w + 2104, 0x5A5A5A5A);
    in.pressed = 0, in.menuOpen = 0;
    ClearCalls();
    CallChanging(DlgD840Update_routine, {},
                 {fentest::At32(w + 2104, 3), fentest::At8(w + 2100, 0), fentest::At8(w + 2101, 0),
                  fentest::ZerosAt(w + 1948, 152), fentest::At32(w + 2044, w + 2100), fentest::At32(w + 1776, 1)});
    ExpectSounds(std::vector<u32>{0});
    // One prompt: template, print flags, menu flags, the option record, then the item table, no question and
    // no parameter block.
    ExpectCallsTo(ChoicePromptInit_routine,
                  {{0x01000000 | 0x020420C8, 0, 0x01000000 | 0x020420CC, w + 1948, 0x01000000 | 0x020420C4, 0, 0}});
    ExpectCallsTo(MenuCSelectedItem_routine, {{kMenuId}});
    // The answers: running, cancel, back, switch, describe, one past them; the prompt's row is kept.
    struct Case {
        u32 choice, state;
        std::vector<u32> sounds;
        u32 resets;
    };
    const Case cases[] = {{0xFFFFFFFF, 1, {}, 0}, {0xFFFFFFFE, 0, {}, 1}, {2, 0, {0}, 1},
                          {0, 2, {}, 0},          {1, 3, {0}, 0},         {3, 1, {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Plant32(w + 1776, 1);
        Put8(kBlock, 0x5A);
        Put8(kBlock + 1, 0x6B); // the block's byte behind the prompt row: the row is stored as a byte
        in.choice = c.choice;
        ClearCalls();
        std::vector<fentest::ChangedBytes> changes = {fentest::At8(kBlock, 2)};
        if (c.state != 1) changes.push_back(fentest::At32(w + 1776, c.state));
        EXPECT_EQ(CallChanging(DlgD840Update_routine, {}, changes), 0u);
        ExpectSounds(c.sounds);
        EXPECT_EQ(Calls(MenuCReset_routine).size(), c.resets);
        if (c.resets) ExpectCallsTo(MenuCReset_routine, {{kMenuId}});
    }
    // A fixed code or the no-switch flag bars the prompt's first item.
    in.item = 2;
    Plant32(w + 1776, 0);
    Step();
    EXPECT_EQ(Peek8(w + 2100), 3u);
}

TEST_F(CodesTest, NoSwitchFlag) {
    Open(1);
    const u32 w = W();
    EXPECT_EQ(Peek8(w + 2108), 1u);
    in.pressed = 0x4, in.item = 1;
    Plant32(w + 2104, 0x5A5A5A5A); // no row is taken: the selected word keeps an old value
    ClearCalls();
    // The switch key only plays its sound: no row chosen, nothing stored, the state stays 0.
    EXPECT_EQ(CallChanging(DlgD840Update_routine, {}, {}), 0u);
    ExpectCallList({{MenuCIsOpen_routine.address, {kMenuId}},
                    {MaskRecordStep_routine.address, {0, PressedLocal()}},
                    {SndVeneer17c80_routine.address, {0x01000000u | 0x020420D4}}});
    ExpectChannelZeroMasks(kUpdateFrame, {{&MaskRecordStep_routine, 1, 0}});
    in.pressed = 0, in.menuOpen = 0;
    Step();
    EXPECT_EQ(Peek8(w + 2100), 3u);
}

TEST_F(CodesTest, DescriptionWaitsAndRebuildsOnTheRow) {
    Open();
    const u32 w = W();
    in.pressed = 0x8, in.item = 3;
    Step();
    in.pressed = 0;
    // The detail id's byte beside the menu's, set: the menu id's 0xFE is stored as the byte it is.
    Put8(w + 1, 0x5A);
    // 3 -> 5 (refresh) with a countdown of 5 (a halfword), six steps in 5 down to -1, then 4 (menu
    // closed, its id gone), then 6 (the description's window).
    using fentest::At16, fentest::At32, fentest::At8;
    const std::vector<fentest::ChangedBytes> steps[] = {{At16(w + 1934, 5), At32(w + 1776, 5)},
                                                        {At16(w + 1934, 4)},
                                                        {At16(w + 1934, 3)},
                                                        {At16(w + 1934, 2)},
                                                        {At16(w + 1934, 1)},
                                                        {At16(w + 1934, 0)},
                                                        {At16(w + 1934, 0xFFFF), At32(w + 1776, 4), At8(w, 0xFE)},
                                                        {At8(w + 1, kDetailId), At32(w + 1776, 6)}};
    for (u32 i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CallChanging(DlgD840Update_routine, {}, steps[i]), 0u);
    }
    ExpectCallsTo(WindowHide_routine, {{kMenuId}}); // the menu redrawn before the description
    ExpectCallsTo(MenuCClose_routine, {{kMenuId}}); // once, before the description opens
    EXPECT_EQ(PeekS8(w), -2);
    const fentest::Call detail = Calls(WinKindECreate_routine).at(0);
    EXPECT_EQ((std::vector<u32>{detail.r0, detail.r1, detail.r2, detail.r3, Peek32(detail.stack[0] + 16),
                                detail.stack[1], detail.stack[2]}),
              (std::vector<u32>{0x01000000 | 0x020420DC, 0x01000000 | 0x020420E0, 0, 0x01000000 | 0x020420E4,
                                kHighCode, kHighCode + 10026, 0}));
    // The description's block is a fresh one with the code as its first reference.
    std::vector<u8> block(80, 0);
    block[16] = kHighCode, block[76 + 2] = 6; // the speaker's default, 0x60000
    EXPECT_EQ(Bytes(detail.stack[0], 80), block);
    EXPECT_EQ(Peek8(w + 1), kDetailId & 0xFF);
    Step();
    EXPECT_EQ(State(), 6u) << "while the description is open";
    in.detailOpen = 0;
    // The halfword behind the group, set: the rebuild reads the group as the halfword it is.
    Put16(w + 1942, 0x5A5B);
    // 6 -> 7 with a countdown of 8, down to -1; then the countdown cleared, state 0, the list rebuilt
    // (the builder's bytes), its row count and the new menu's id; then the menu runs.
    for (u32 i = 0; i < 11; i++) {
        SCOPED_TRACE(i);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        if (i == 0)
            watch.ExpectChanges({At32(w + 1776, 7), At16(w + 1934, 8)});
        else if (i < 9)
            watch.ExpectChanges({At16(w + 1934, 8 - i)});
        else if (i == 9)
            watch.ExpectChanges(watch.AsLeftWithin({{w + 100, w + 169}}) +
                                std::vector<fentest::ChangedBytes>{At16(w + 1934, 0), At32(w + 1776, 0),
                                                                   At16(w + 1932, 4), At8(w, kMenuId)});
        else
            watch.ExpectUnchanged();
        CheckStoreWidths(watch); // a countdown below 0x100 stored a byte wide would leave the same bytes
    }
    ExpectCallsTo(WinKindEClose_routine, {{kDetailId}});
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus.back(), (std::array<u32, 4>{3, 13, 2675, 4}));
    std::vector<u8> rebuiltRecord(152, 0); // the whole record, cleared under its fields, on row 3
    rebuiltRecord[0] = 3, rebuiltRecord[4] = 13, rebuiltRecord[8] = 2675 & 0xFF, rebuiltRecord[9] = 2675 >> 8;
    rebuiltRecord[12] = 16;
    EXPECT_EQ(lastRecord, rebuiltRecord);
    // (list, group, argument): the rebuild passes the stored words as the opening did.
    ExpectCallsTo(IdRowListBuild_routine, {{w + 100, kGroup, kListArgument}, {w + 100, kGroup, kListArgument}});
    ASSERT_FALSE(Calls(MenuCCreate_routine).empty());
    const fentest::Call rebuilt = Calls(MenuCCreate_routine).back();
    EXPECT_EQ((std::vector<u32>{rebuilt.r0, rebuilt.r1, rebuilt.r3, rebuilt.stack[1]}),
              (std::vector<u32>{0x01000000 | 0x020420EC, 0x01000000 | 0x020420E8, 0x01000000 | 0x020420F0, 8}));
    EXPECT_EQ(Peek8(w), kMenuId & 0xFF);
}

TEST_F(CodesTest, RowTexts) {
    Open();
    const u32 w = W();
    Stub(TextCopyByIdN_routine, [](u32* r) {
        const std::string s = "N" + std::to_string(r[1]);
        for (u32 i = 0; i <= s.size(); i++) fen::St8(r[0] + i, i < s.size() ? s[i] : 0);
    });
    static u32 code;
    Stub(TextTagFormat_routine, [](u32* r) {
        code = fen::Ld32(fen::StackArg(0) + 16);
        for (u32 i = 0;; i++) {
            fen::St8(r[0] + i, fen::Ld8(r[2] + i));
            if (fen::Ld8(r[2] + i) == 0) break;
        }
    });
    struct Case {
        u32 row, query3;
        const char* text;
    };
    const Case cases[] = {{0, 1, "*N9981"}, {0, 0, "-N9981"}, {1, 0, "-N9962"}, {2, 0, "-N10014"}, {3, 0, "+N10094"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClearCalls();
        in.query3 = c.query3;
        Fill(kOut, 32, 0xEE);
        Plant32(w + 36, 0x5A5A5A5A);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DlgD840RowText_routine, {kOut, c.row}), kOut);
        // The text with its terminator, and the row's code as the first reference of the block.
        std::vector<u8> text(c.text, c.text + std::strlen(c.text) + 1);
        watch.ExpectChanges({{kOut, text}, fentest::At32(w + 36, Peek8(w + 100 + c.row))});
        EXPECT_EQ(code, Peek8(w + 100 + c.row));
        // On: variable 3 for code 24, else the code's bit in the stored bit array.
        const u32 rowCode = Peek8(w + 100 + c.row);
        ExpectCallsTo(GameVarQuery8_routine,
                      rowCode == 24 ? std::vector<fentest::ArgList>{{3}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(BitArrayTest_routine, rowCode == 24 ? std::vector<fentest::ArgList>{}
                                                          : std::vector<fentest::ArgList>{{kBits, rowCode}});
        // The name copied with its bound, and the join formatted into the destination with the row block.
        const fentest::Call name = Calls(TextCopyByIdN_routine).at(0);
        EXPECT_EQ((std::vector<u32>{name.r1, name.r2}), (std::vector<u32>{rowCode + 9957, 64}));
        const fentest::Call format = Calls(TextTagFormat_routine).at(0);
        EXPECT_EQ((std::vector<u32>{format.r0, format.r1, format.r3, format.stack[0]}),
                  (std::vector<u32>{kOut, 64, 0, w + 20}));
    }
    bits.insert(57);
    Run(DlgD840RowText_routine, {kOut, 2});
    EXPECT_EQ(String(kOut), "*N10014");
}

} // namespace
} // namespace codes_test
