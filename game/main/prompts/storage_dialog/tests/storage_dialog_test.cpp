// The storage withdraw dialog played frame by frame through its three
// endings, with the storage list and the window services as doubles.
#include "game/main/prompts/tests/prompts_fixture.h"

namespace storage_dialog_test {
namespace {

using namespace promptstest;

constexpr u32 kBlockVar = kGlobals + 0x300, kG01 = kGlobals + 0x320;
constexpr u32 kDesc = kScratch, kOut = kScratch + 0x20;
// Window ids with their top bit set: the block keeps them as signed bytes.
constexpr u32 kBox = 0xFFFFFFB0, kMenu = 0xFFFFFFB1, kMenuEx = 0xFFFFFFB2, kDetail = 0xFFFFFFB3, kList = 0xFFFFFFB4;

#define ADDR(name) name##_routine.address
// The state entry's literal word at 0x02045a20 + i: ids, flags, templates and item lists, each a whole word
// past 16 bits.
constexpr u32 Pool(u32 i) { return 0x10900 + i; }

class DialogTest : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        PlantGlobal({0x020454dc, 0x02045a1c, 0x02045f90, 0x02046024, 0x020465d8, 0x02046620, 0x02046658}, kBlockVar);
        // The mark clear reaches the globals through the list screen's own word.
        PlantGlobal({0x020440b4, 0x020440d8, 0x020440f4, 0x02042f88}, kG01, 20);
        // Text ids, templates and item lists behind the state entry's words.
        for (u32 i = 0; i <= 0x38; i += 4) Plant32(0x02045a20 + i, Pool(i));
        Put16(kDesc + 0, 0x0392), Put16(kDesc + 2, 0xC455), Put16(kDesc + 4, 0xFFF0);
        Returns(TextBoxCreate_routine.address, kBox);
        Returns(MenuBCreate_routine.address, kMenu);
        Returns(MenuBCreateEx_routine.address, kMenuEx);
        Returns(WinKindECreate_routine.address, kDetail);
        Returns(G01WorkCreate_routine.address, kList);
        Returns(TextBoxBusy_routine.address, 0);
        Fake<GameStoreGetId_routine.address>([](u32* r) { return 0x8000 + r[0]; });
        Fake<GameStoreGetValue_routine.address>([](u32* r) { return 0x100 + r[0]; });
        Fake<GameStoreCountUsed_routine.address>([this](u32*) { return stored; });
        Fake<GameStateVeneerE_routine.address>([](u32*) { return 10u; });
        Fake<MaskRecordStep_routine.address>([this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "input channel 0";
            RecompWrite16(r[1], keys);
        });
        for (u32 a :
             {TextBoxPrintId_routine.address, TextBoxStepC_routine.address, TextBoxStepA_routine.address,
              TextBoxClose_routine.address, WindowEraseCells_routine.address, MenuBClose_routine.address,
              TextCopyByIdVeneer_routine.address, GameRecFormatNameA_routine.address, TextFormatById_routine.address,
              WinKindEClose_routine.address, G01WorkDestroy_routine.address, HalfPairClear_routine.address,
              G01PositionSetBySlot_routine.address, G01ForwardWindowId_routine.address,
              G01MenuDFinish_routine.address, SndPlayFromIdTable_routine.address, GameStoreRemoveAt_routine.address})
            Spy(a);
        Fake<TextFormatById_routine.address>([this](u32* r) {
            const u32 block = fen::StackArg(0);
            formatArgs = {Peek32(block + 16), Peek32(block + 36), Peek32(block + 40)};
            formatBlock = block;
            EXPECT_EQ(r[1], 256u);
        });
    }
    u32 Block() { return Peek32(kBlockVar); }
    // The dialog block's fields the routines store, with their widths (the texts the doubles write
    // apart).
    static FieldMap Fields(u32 block) {
        using namespace prompts;
        FieldMap f;
        for (u32 o :
             {kDlgSlot, kDlgState, kDlgNext, kDlgCountdown, kDlgLastChoice, kDlgOuter, kDlgResult, kDlgPartner})
            f[block + o] = 4;
        AddFields(f, block + kDlgParams, block + kDlgResult, 4);
        AddFields(f, block + kDlgTextBox, block + kDlgOuter, 1);
        AddFields(f, block + kDlgDesc, block + kDlgFlag, 2);
        f[block + kDlgFlag] = 1, f[block + kDlgValue] = 2;
        for (u32 i = 0; i < 3; i++) f[block + kDlgItems + 260 * i + 256] = 4; // each item's value after its text
        return f;
    }
    u32 State() { return Peek32(Block() + 4); }
    // One frame; its own stores land in the dialog's block and the storage list's globals only.
    u32 Update() {
        const u32 block = Block();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(StorageDlgUpdate_routine, {}).r0;
        for (const BusStore& st : watch.Stores()) {
            const bool inBlock = st.address >= block && st.address + st.width <= block + 1040;
            const bool inGlobals = st.address >= kG01 && st.address + st.width <= kG01 + 20;
            EXPECT_TRUE(inBlock || inGlobals) << "a store at " << std::hex << st.address;
        }
        ExpectFieldWidths(watch, Fields(block));
        // Every text-box service is handed the dialog's own box.
        for (u32 a : {TextBoxPrintId_routine.address, TextBoxStepC_routine.address, TextBoxStepA_routine.address,
                      TextBoxClose_routine.address, TextBoxBusy_routine.address})
            for (const auto& c : To(a)) EXPECT_EQ(c.r0, kBox) << fentest::detail::DescribeCall(a, {});
        return result;
    }
    // Runs updates until the dialog's inner state is `state`; returns how many.
    u32 UpdateUntil(u32 state, u32 limit = 30) {
        u32 n = 0;
        while (State() != state && n < limit) Update(), n++;
        EXPECT_EQ(State(), state);
        return n;
    }
    std::vector<u32> Prints() {
        std::vector<u32> out;
        for (const auto& c : To(TextBoxPrintId_routine.address)) out.push_back(c.r2);
        return out;
    }
    u32 stored = 3, keys = 0;
    std::vector<u32> formatArgs;
    u32 formatBlock = 0;
};

TEST_F(DialogTest, StatesZeroAndOnePrintTheirTextIntoTheOpenBox) {
    // A block already there, at an address whose low halfword is 0, is taken again, not allocated.
    constexpr u32 kOpenBlock = 0x02130000;
    Plant32(kBlockVar, kOpenBlock);
    PlantDistinct(kOpenBlock, 1040, 7);
    ASSERT_EQ(Call(StorageDlgOpen_routine, {kDesc, 0}).r0, 1u);
    const u32 d = Block();
    EXPECT_EQ(d, kOpenBlock);
    for (const auto& a : allocs) EXPECT_NE(a.size, 1040u) << "a second block";
    for (u32 state : {0u, 1u}) {
        SCOPED_TRACE(state);
        Plant32(d + 4, state), Plant32(d + 8, 0x77);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(StorageDlgReenter_routine, {});
        watch.ExpectChanges({At32(d + 8, 2)}); // the next state
        ExpectFieldWidths(watch, Fields(d));
        ExpectCallsTo(TextBoxCreate_routine, {});
        ExpectCallsTo(TextBoxStepC_routine, state == 1 ? std::vector<ArgList>{{kBox}} : std::vector<ArgList>{});
        ExpectCallsTo(TextBoxPrintId_routine, {{kBox, 8, state == 1 ? Pool(0x04) : Pool(0x00), d + 28}});
    }
}

// Each state's entry actions on a block of distinct bytes: every store and every call with its arguments.
TEST_F(DialogTest, ReentryActionsOfEachState) {
    constexpr u32 b = kScratch + 0x1000;
    struct Case {
        u32 state;
        bool boxOpen;
    } cases[] = {{2, true},  {3, true},   {4, true},  {5, true},  {6, true},  {7, true},   {8, true},
                 {9, true},  {10, true},  {11, true}, {12, true}, {13, true}, {14, true},  {15, true},
                 {16, true}, {16, false}, {17, true}, {18, true}, {19, true}, {19, false}, {20, true}};
    // The slot is a signed halfword past a byte, one of them negative: each callee takes it sign-extended, and
    // the doubles' answers (0x8000 and 0x100 past it) follow.
    for (const u32 slot : {0x01C5u, 0x81C5u})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "slot 0x" << std::hex << slot << std::dec << " state " << c.state
                                            << (c.boxOpen ? "" : ", no box"));
            const u32 arg = static_cast<u32>(static_cast<fen::s16>(slot)), kId = 0x8000 + arg, kPartner = 0x100 + arg;
            Plant32(kBlockVar, b);
            PlantDistinct(b, 1040, c.state);
            Plant32(b + 0, 0xABCD0000 | slot); // the slot is its low halfword
            Plant32(b + 4, c.state);
            Put8(b + 20, c.boxOpen ? kBox : 0xFE);
            Put16(b + 896, 0x0392), Put16(b + 898, 0xC455), Put16(b + 900, 0x9234);
            u32 local = 0;
            std::vector<u8> rec;
            Fake<GameRecFormatNameA_routine.address>([&](u32* r) {
                if (r[1] != b + 896) local = r[1], rec = Bytes(r[1], 6);
            });
            Fake<MenuBCreate_routine.address>([&](u32* r) {
                if (r[2] != 0) local = r[2], rec = Bytes(r[2], 4);
                r[0] = kMenu;
            });
            formatArgs.clear();
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            Call(StorageDlgReenter_routine, {});
            std::vector<ChangedBytes> rows;
            std::vector<CallRow> calls;
            const auto print = [&](u32 flags, u32 text, bool step) {
                if (!c.boxOpen) calls.push_back({ADDR(TextBoxCreate), {0}}), rows.push_back(At8(b + 20, kBox));
                if (step) calls.push_back({ADDR(TextBoxStepC), {kBox}});
                calls.push_back({ADDR(TextBoxPrintId), {kBox, flags, text, b + 28}});
            };
            const auto entry = [&] {
                calls.push_back({ADDR(GameStoreGetId), {arg}});
                calls.push_back({ADDR(GameStoreGetValue), {arg}});
                rows =
                    rows + std::vector<ChangedBytes>{At16(b + 904, kId & 0xFFFF), At32(b + 908, kPartner),
                                                     At32(b + 28 + 16, static_cast<u32>(static_cast<fen::s16>(kId)))};
            };
            switch (c.state) {
            case 2:
                calls = {{ADDR(TextCopyByIdVeneer), {b + 112, Pool(0x08)}},
                         {ADDR(GameRecFormatNameA), {b + 912, b + 896, Pool(0x0C)}},
                         {ADDR(TextFormatById), {b + 372, 256, Pool(0x10), 0}},
                         {ADDR(MenuBCreateEx), {Pool(0x14), Pool(0x18), 0, b + 112, 3}}};
                rows = {At32(b + 368, 2), At32(b + 628, 3), At8(b + 632, 0), At32(b + 888, 1), At8(b + 22, kMenuEx)};
                // The s16 at +900 with bit 16 set, the u16 at +898, the byte at +896: each read at its own width.
                EXPECT_EQ(formatArgs, (std::vector<u32>{0xFFFF9234u, 0xC455, 0x92}));
                break;
            case 6:
                rows = {At32(b + 28 + 64, b + 912), At32(b + 8, 7)};
                print(8, Pool(0x30), true);
                break;
            case 7:
            case 17:
                calls = {{ADDR(MenuBCreate), {Pool(0x14), Pool(0x1C), local, Pool(0x20), 2}}};
                rows = {At8(b + 22, kMenu)};
                EXPECT_EQ(rec, (std::vector<u8>{3, 0, 0, 0})) << "the menu's word on the stack";
                break;
            case 8:
                entry();
                calls.push_back({ADDR(GameStoreRemoveAt), {arg}});
                rows.push_back(At32(b + 4, 3));
                break;
            case 9: rows = {At32(b + 4, 4)}; break;
            case 10:
            case 11: {
                if (c.state == 10) {
                    calls = {{ADDR(TextBoxClose), {kBox}}, {ADDR(HalfPairClear), {}}};
                    rows = {At8(b + 20, 0xFE)};
                }
                const u32 r1 =
                    To(G01WorkCreate_routine.address).empty() ? 0 : To(G01WorkCreate_routine.address)[0].r1;
                calls.push_back({ADDR(G01WorkCreate), {2, r1, 8}}); // r1 is no argument
                rows.push_back(At8(b + 21, kList));
                break;
            }
            case 14:
                calls = {{ADDR(MenuBCreate), {Pool(0x34), 19, 0, Pool(0x38), 3}}};
                rows = {At8(b + 22, kMenu)};
                break;
            case 15:
                entry();
                calls.push_back({ADDR(WinKindECreate),
                                 {Pool(0x2C), Pool(0x24), 0, Pool(0x28), b + 28, (10705 + kId) & 0xFFFF, b + 28}});
                rows = rows + std::vector<ChangedBytes>{At32(b + 28 + 24, kPartner + 188), At8(b + 23, kDetail)};
                break;
            case 16:
                entry();
                calls.push_back({ADDR(GameRecFormatNameA), {b + 912, local, Pool(0x0C)}});
                // A record of kind 0 with the partner, then the id, as halfwords.
                ASSERT_EQ(rec.size(), 6u);
                EXPECT_EQ((std::vector<u8>{rec[0], rec[2], rec[3], rec[4], rec[5]}),
                          (std::vector<u8>{0, static_cast<u8>(kPartner), static_cast<u8>(kPartner >> 8),
                                           static_cast<u8>(kId), static_cast<u8>(kId >> 8)}));
                rows = rows + std::vector<ChangedBytes>{At32(b + 8, 17), At32(b + 28 + 56, b + 912)};
                print(8, 721, true);
                break;
            case 19:
                rows = {At32(b + 8, 10), At32(b + 4, 18)};
                print(24, 720, false);
                break;
            default: break; // no actions
            }
            watch.ExpectChanges(rows);
            ExpectFieldWidths(watch, Fields(b));
            if (!formatArgs.empty()) // the question's words on the stack, each stored whole
                ExpectFieldWidths(watch.StackStores(),
                                  {{formatBlock + 16, 4}, {formatBlock + 36, 4}, {formatBlock + 40, 4}});
            ExpectCallList(calls);
        }
}

// One frame of each state on a block of distinct bytes: every store and every call with its arguments
// (the states entered perform their own actions, those of the entry table).
TEST_F(DialogTest, EachStatesFrame) {
    constexpr u32 b = kScratch + 0x1000, kSlot = 0x1C7, kId = 0x81C7, kPartner = 0x2C7; // a slot past a byte
    constexpr u32 kRunning = b + 108, kFE = 0xFE;
    const ChangedBytes running = At32(kRunning, 1);
    const CallRow select = {ADDR(MenuBSelectedItem), {kMenu}};
    const std::vector<CallRow> menuClose = {{ADDR(WindowEraseCells), {kMenu}}, {ADDR(MenuBClose), {kMenu}}};
    const std::vector<CallRow> listOpen = {{ADDR(G01MenuDSelection), {}}, {ADDR(G01MenuDIsOpen), {}}};
    struct Case {
        const char* name;
        u32 outer, state;
        std::function<void()> setup;
        std::vector<ChangedBytes> rows;
        std::vector<CallRow> calls;
        u32 result = 1;
    };
    const auto choose = [this](u32 c) { return [this, c] { Returns(MenuBSelectedItem_routine.address, c); }; };
    const auto list = [this](u32 selection, u32 open, u32 opB, u32 pressed, u32 count) {
        return [this, selection, open, opB, pressed, count] {
            Returns(G01MenuDSelection_routine.address, selection);
            Returns(G01MenuDIsOpen_routine.address, open);
            Returns(G01WindowOpB_routine.address, opB);
            keys = pressed, stored = count;
        };
    };
    const auto print720 = CallRow{ADDR(TextBoxPrintId), {kBox, 24, 720, b + 28}};
    const auto sum = [](std::vector<CallRow> a, const std::vector<CallRow>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const Case cases[] = {
        {"starting", 0, 0, {}, {At32(b + 24, 1)}, {}},
        {"closing with the box", 2, 0, {}, {At32(b + 24, 3), At8(b + 20, kFE)}, {{ADDR(TextBoxClose), {kBox}}}},
        {"closing without a box", 2, 0, [&] { Put8(b + 20, kFE); }, {At32(b + 24, 3)}, {}},
        {"closed: the result", 3, 0, [&] { Plant32(kRunning, 0x4455); }, {}, {}, 0x4455},
        {"any other outer state", 7, 0, {}, {}, {}},
        {"3 finishes with 2",
         1,
         3,
         {},
         {At32(kRunning, 2), At32(b + 24, 2)},
         {{ADDR(WindowEraseCells), {kBox}}, {ADDR(TextBoxStepA), {kBox}}}},
        {"4 finishes with 4, no box", 1, 4, [&] { Put8(b + 20, kFE); }, {At32(kRunning, 4), At32(b + 24, 2)}, {}},
        {"5 finishes with 3",
         1,
         5,
         {},
         {At32(kRunning, 3), At32(b + 24, 2)},
         {{ADDR(WindowEraseCells), {kBox}}, {ADDR(TextBoxStepA), {kBox}}}},
        {"12 counts down", 1, 12, [&] { Plant32(b + 12, 1); }, {At8(b + 21, kFE), At32(b + 12, 0), running}, {}},
        {"12 at 0 enters the next state",
         1,
         12,
         [&] { Plant32(b + 12, 0), Plant32(b + 8, 13); },
         {At8(b + 21, kFE), At32(b + 12, 0xFFFFFFFF), At32(b + 4, 13), running},
         {}},
        {"13 counts down", 1, 13, [&] { Plant32(b + 12, 3); }, {At32(b + 12, 2), running}, {}},
        {"13 destroys the list at 1",
         1,
         13,
         [&] { Plant32(b + 12, 2); },
         {At32(b + 12, 1), At8(b + 21, kFE), running},
         {{ADDR(G01WorkDestroy), {}}}},
        {"13 destroys the list at a negative count",
         1,
         13,
         [&] { Plant32(b + 12, 0x80000001); },
         {At32(b + 12, 0x80000000), At8(b + 21, kFE), running},
         {{ADDR(G01WorkDestroy), {}}}},
        {"13 at 0 enters the next state",
         1,
         13,
         [&] { Plant32(b + 12, 1), Plant32(b + 8, 3); },
         {At32(b + 12, 0), At8(b + 21, kFE), At32(b + 4, 3), running},
         {{ADDR(G01WorkDestroy), {}}}},
        {"14 stays on 0", 1, 14, choose(0), {running}, {select}},
        {"14 stays on 3", 1, 14, choose(3), {running}, {select}},
        {"14 stays on 7", 1, 14, choose(7), {running}, {select}},
        {"14 stays on -1", 1, 14, choose(0xFFFFFFFF), {running}, {select}},
        {"14 back to the list on 1",
         1,
         14,
         choose(1),
         {At8(b + 22, kFE), At32(b + 4, 10), running},
         sum(sum({select}, menuClose), {{ADDR(G01ForwardWindowId), {}}})},
        {"14 back to the list on 6",
         1,
         14,
         choose(6),
         {At8(b + 22, kFE), At32(b + 4, 10), running},
         sum(sum({select}, menuClose), {{ADDR(G01ForwardWindowId), {}}})},
        {"14 to the text on 4",
         1,
         14,
         choose(4),
         {At8(b + 22, kFE), At8(b + 21, kFE), At32(b + 12, 2), At32(b + 8, 16), At32(b + 4, 12), running},
         sum(sum({select}, menuClose), {{ADDR(G01WorkDestroy), {}}})},
        {"14 to the detail on 5",
         1,
         14,
         choose(5),
         {At8(b + 22, kFE), At8(b + 21, kFE), At32(b + 12, 2), At32(b + 8, 15), At32(b + 4, 12), running},
         sum(sum({select}, menuClose), {{ADDR(G01WorkDestroy), {}}})},
        {"2 on 2 enters 19",
         1,
         2,
         choose(2),
         {At32(b + 16, 2), At8(b + 22, kFE), At32(b + 4, 18), At32(b + 8, 10), running},
         sum(sum({select}, menuClose), {print720})},
        {"2 on 1 enters 6, the choice not kept",
         1,
         2,
         choose(1),
         {At8(b + 22, kFE), At32(b + 4, 6), At32(b + 28 + 64, b + 912), At32(b + 8, 7), running},
         sum(sum({select}, menuClose),
             {{ADDR(TextBoxStepC), {kBox}}, {ADDR(TextBoxPrintId), {kBox, 8, Pool(0x30), b + 28}}})},
        {"2 stays on 5, kept", 1, 2, choose(5), {At32(b + 16, 5), running}, {select}},
        {"7 on 2 enters 9, then 4",
         1,
         7,
         choose(2),
         {At32(b + 16, 2), At8(b + 22, kFE), At32(b + 4, 4), running},
         sum({select}, menuClose)},
        {"7 on 3 enters 0",
         1,
         7,
         choose(3),
         {At32(b + 16, 3), At8(b + 22, kFE), At32(b + 4, 0), At32(b + 8, 2), running},
         sum(sum({select}, menuClose), {{ADDR(TextBoxPrintId), {kBox, 8, Pool(0x00), b + 28}}})},
        {"17 on 2 withdraws the entry",
         1,
         17,
         choose(2),
         {At32(b + 16, 2), At8(b + 22, kFE), At16(b + 904, kId), At32(b + 908, kPartner),
          At32(b + 28 + 16, 0xFFFF0000 | kId), At32(b + 4, 3), running},
         sum(sum({select}, menuClose),
             {{ADDR(GameStoreGetId), {kSlot}},
              {ADDR(GameStoreGetValue), {kSlot}},
              {ADDR(GameStoreRemoveAt), {kSlot}}})},
        {"17 on 1 enters 19",
         1,
         17,
         choose(1),
         {At8(b + 22, kFE), At32(b + 4, 18), At32(b + 8, 10), running},
         sum(sum({select}, menuClose), {print720})},
        {"15 while the detail is open",
         1,
         15,
         [this] { Returns(WinKindEIsOpen_routine.address, 1); },
         {running},
         {{ADDR(WinKindEIsOpen), {kDetail}}}},
        {"15 once it has closed",
         1,
         15,
         [&] {
             Returns(WinKindEIsOpen_routine.address, 0);
             Put8(b + 21, kFE);
         },
         {At8(b + 23, kFE), At32(b + 4, 11), At8(b + 21, kList), running},
         {{ADDR(WinKindEIsOpen), {kDetail}}, {ADDR(WinKindEClose), {kDetail}}, {ADDR(G01WorkCreate), {2}}}},
        {"18 while the box is busy",
         1,
         18,
         [this] { Returns(TextBoxBusy_routine.address, 1); },
         {running},
         {{ADDR(TextBoxBusy), {kBox}}}},
        {"18 once it is idle",
         1,
         18,
         {},
         {At32(b + 4, 20), running},
         {{ADDR(TextBoxBusy), {kBox}}, {ADDR(TextBoxStepC), {kBox}}, {ADDR(TextBoxStepA), {kBox}}}},
        {"20 while the box is busy",
         1,
         20,
         [this] { Returns(TextBoxBusy_routine.address, 1); },
         {running},
         {{ADDR(TextBoxBusy), {kBox}}}},
        {"0 once idle enters the next state",
         1,
         0,
         [&] { Plant32(b + 8, 12); },
         {At32(b + 4, 12), running},
         {{ADDR(TextBoxBusy), {kBox}}, {ADDR(TextBoxStepC), {kBox}}}},
        {"the list cancelled",
         1,
         10,
         list(0xFFFF, 0, 0, 0, 0),
         {At8(b + 21, kFE), At32(b + 12, 2), At32(b + 8, 1), At32(b + 4, 12), running},
         sum(listOpen, {{ADDR(G01WorkDestroy), {}}})},
        {"the list closed on a slot (a halfword)",
         1,
         11,
         [&, go = list(0x101C7, 0, 0, 0, 0)] {
             go();
             Put8(b + 22, kFE);
         },
         {At32(b + 0, kSlot), At32(b + 4, 14), At8(b + 22, kMenu), running},
         sum(listOpen,
             {{ADDR(G01PositionSetBySlot), {kSlot}}, {ADDR(MenuBCreate), {Pool(0x34), 19, 0, Pool(0x38), 3}}})},
        {"the list not taking input", 1, 10, list(0x1C7, 1, 0, 0, 0), {running}, sum(listOpen, {{ADDR(G01WindowOpB), {}}})},
        {"the list with no key and a full storage",
         1,
         10,
         list(0x1C7, 1, 1, 0x0004, 10),
         {running},
         sum(listOpen,
             {{ADDR(G01WindowOpB), {}},
              {ADDR(MaskRecordStep), {0}},
              {ADDR(GameStoreCountUsed), {}},
              {ADDR(GameStateVeneerE), {}}})},
        {"the list finishes with room in the storage",
         1,
         10,
         list(0x1C7, 1, 1, 0, 9),
         {At32(b + 12, 10), At32(b + 8, 5), At32(b + 4, 13), running},
         sum(listOpen,
             {{ADDR(G01WindowOpB), {}},
              {ADDR(MaskRecordStep), {0}},
              {ADDR(GameStoreCountUsed), {}},
              {ADDR(GameStateVeneerE), {}},
              {ADDR(G01MenuDFinish), {}}})},
        {"the list finishes on a used count below 0, compared signed",
         1,
         10,
         list(0x1C7, 1, 1, 0, 0xFFFFFFFF),
         {At32(b + 12, 10), At32(b + 8, 5), At32(b + 4, 13), running},
         sum(listOpen,
             {{ADDR(G01WindowOpB), {}},
              {ADDR(MaskRecordStep), {0}},
              {ADDR(GameStoreCountUsed), {}},
              {ADDR(GameStateVeneerE), {}},
              {ADDR(G01MenuDFinish), {}}})},
        {"the confirm key on a slot",
         1,
         10,
         list(0x101C7, 1, 1, 0x0008, 10),
         {At32(b + 0, kSlot), At16(b + 904, kId), At32(b + 908, kPartner), At8(b + 22, kFE), At8(b + 21, kFE),
          At32(b + 12, 2), At32(b + 8, 15), At32(b + 4, 12), running},
         sum(sum(listOpen,
                 {{ADDR(G01WindowOpB), {}},
                  {ADDR(MaskRecordStep), {0}},
                  {ADDR(SndPlayFromIdTable), {0}},
                  {ADDR(G01PositionSetBySlot), {kSlot}},
                  {ADDR(GameStoreGetId), {kSlot}},
                  {ADDR(GameStoreGetValue), {kSlot}}}),
             sum(menuClose,
                 {{ADDR(G01WorkDestroy), {}}, {ADDR(GameStoreCountUsed), {}}, {ADDR(GameStateVeneerE), {}}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(kBlockVar, b);
        PlantDistinct(b, 1040, c.state + 7 * c.outer);
        Plant32(b + 0, 0xABCD0000 | kSlot); // the slot is its low halfword
        Plant32(b + 4, c.state), Plant32(b + 24, c.outer);
        Put8(b + 20, kBox), Put8(b + 21, kList), Put8(b + 22, kMenu), Put8(b + 23, kDetail);
        Returns(TextBoxBusy_routine.address, 0);
        keys = 0, stored = 3;
        if (c.setup) c.setup();
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StorageDlgUpdate_routine, {}).r0, c.result);
        watch.ExpectChanges(c.rows);
        ExpectFieldWidths(watch, Fields(b));
        // The list's creation takes no second argument; the key read's buffer is the routine's stack.
        std::vector<CallRow> calls = c.calls;
        for (CallRow& row : calls) {
            if (row.address == ADDR(G01WorkCreate)) row.args = {2, To(G01WorkCreate_routine.address).at(0).r1, 8};
            if (row.address == ADDR(MaskRecordStep)) row.args = {0, To(MaskRecordStep_routine.address).at(0).r1};
        }
        ExpectCallList(calls);
    }
}

TEST_F(DialogTest, PickingAnEntryAndConfirmingWithdrawsIt) {
    {
        const u32 d = heapTop, marks = d + 1048;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StorageDlgOpen_routine, {kDesc, 0}).r0, 1u);
        // The block and the marks (cleared, the allocator's and their clear's own), the order reset, the
        // parameter block (its initialiser's) and the entry: the text box printing, the list to follow.
        watch.ExpectChanges(
            std::vector<ChangedBytes>{
                At32(kBlockVar, d), At32(kG01 + 8, marks), {d, std::vector<u8>(1040, 0xA5)}, ZerosAt(marks, 1000)} +
            watch.AsLeftWithin({{d + 28, d + 108}, {kG01 + 16, kG01 + 20}}) +
            std::vector<ChangedBytes>{At8(d + 902, 0),
                                      ZerosAt(d + 904, 2),
                                      ZerosAt(d + 908, 4),
                                      ZerosAt(d + 28, 4),
                                      ZerosAt(d + 28 + 76, 4),
                                      ZerosAt(d + 24, 4),
                                      At8(d + 20, kBox),
                                      At8(d + 21, 0xFE),
                                      At8(d + 22, 0xFE),
                                      At8(d + 23, 0xFE),
                                      {d + 896, Bytes(kDesc, 6)},
                                      ZerosAt(d + 108, 4),
                                      At32(d + 4, 18),
                                      At32(d + 8, 10),
                                      ZerosAt(kG01, 2)});
        ExpectFieldWidths(watch, Fields(d));
    }
    EXPECT_EQ(Block(), allocs.at(0).address);
    EXPECT_EQ(allocs.at(0).size, 1040u);
    EXPECT_EQ(allocs.at(0).kind, 8u);
    EXPECT_EQ(Peek32(kG01 + 16), 9u) << "the list order is reset";
    EXPECT_NE(Peek32(kG01 + 8), 0u) << "the mark array exists";
    EXPECT_EQ(State(), 18u);
    ExpectCallsTo(TextBoxPrintId_routine, {{kBox, 24, 720, Block() + 28}});
    EXPECT_EQ(Update(), 1u); // outer state 0 -> 1
    Update();                // 18: the text is idle -> 20
    EXPECT_EQ(State(), 20u);
    Update(); // 20 waits, then enters 10: the storage list
    EXPECT_EQ(State(), 10u);
    EXPECT_EQ(Count(HalfPairClear_routine.address), 1u);
    const auto create = To(G01WorkCreate_routine.address).at(0);
    EXPECT_EQ(create.r0, 2u);
    EXPECT_EQ(create.r2, 8u);
    EXPECT_EQ(PeekS8(Block() + 21), static_cast<s32>(kList));
    EXPECT_EQ(PeekS8(Block() + 20), -2) << "the text box closed for the list";
    // The list ends with slot 7 chosen: the options menu.
    Returns(G01MenuDSelection_routine.address, 7);
    Returns(G01MenuDIsOpen_routine.address, 0);
    Update();
    EXPECT_EQ(State(), 14u);
    EXPECT_EQ(Peek32(Block()), 7u);
    EXPECT_EQ(To(G01PositionSetBySlot_routine.address).at(0).r0, 7u);
    ExpectCallsTo(MenuBCreate_routine, {{Pool(0x34), 19, 0, Pool(0x38), 3}});
    // Option 4: through the countdown to the text about the entry.
    Script<MenuBSelectedItem_routine.address>({0, 4});
    Update();
    EXPECT_EQ(State(), 14u) << "0 stays";
    Update();
    EXPECT_EQ(State(), 12u);
    EXPECT_EQ(Count(G01WorkDestroy_routine.address), 1u);
    // The name is formatted from a record on the stack: kind 0, the partner, then the id.
    std::vector<u8> rec;
    Fake<GameRecFormatNameA_routine.address>([&](u32* r) {
        rec = {Peek8(r[1]), Peek8(r[1] + 2), Peek8(r[1] + 3), Peek8(r[1] + 4), Peek8(r[1] + 5)};
    });
    const u32 formatsBefore = Count(GameRecFormatNameA_routine.address);
    EXPECT_EQ(UpdateUntil(16), 3u) << "a count of 2 enters on the third frame";
    ASSERT_EQ(Count(GameRecFormatNameA_routine.address), formatsBefore + 1);
    const auto format = To(GameRecFormatNameA_routine.address).back();
    EXPECT_EQ(format.r0, Block() + 912) << "the dialog's text buffer";
    EXPECT_EQ(format.r2, Pool(0x0C)) << "the entry-format pool word";
    EXPECT_EQ(rec, (std::vector<u8>{0, 0x07, 0x01, 0x07, 0x80}));
    EXPECT_EQ(Peek16(Block() + 904), 0x8007u);
    EXPECT_EQ(Peek32(Block() + 908), 0x107u);
    ASSERT_FALSE(Prints().empty());
    EXPECT_EQ(Prints().back(), 721u);
    const auto about = To(TextBoxPrintId_routine.address).back();
    EXPECT_EQ(about.r0, kBox);
    EXPECT_EQ(about.r3, Block() + 28) << "the dialog's parameter block";
    EXPECT_EQ(Peek32(Block() + 28 + 16), 0xFFFF8007u) << "the id as a signed halfword";
    EXPECT_EQ(Peek32(Block() + 28 + 56), Block() + 912);
    Update(); // 16 waits, then the confirmation
    EXPECT_EQ(State(), 17u);
    Script<MenuBSelectedItem_routine.address>({2});
    Update();
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(To(GameStoreRemoveAt_routine.address).at(0).r0, 7u);
    EXPECT_EQ(Peek32(Block() + 16), 2u);
    EXPECT_EQ(Update(), 1u); // state 3 finishes: result 2, outer 2
    EXPECT_EQ(Peek32(Block() + 108), 2u);
    EXPECT_EQ(Peek32(Block() + 24), 2u);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(Update(), 2u);
    EXPECT_EQ(Update(), 2u);
    Plant32(kOut, 0xAAAAAAAA), Plant32(kOut + 4, 0xBBBBBBBB);
    const u32 block = Block(), marks = Peek32(kG01 + 8);
    frees.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(StorageDlgClose_routine, {kOut});
        // The id and value halfwords out, the mark array and the block let go; out+0 and out+6 stay.
        watch.ExpectChanges({At16(kOut + 4, 0x8007), At16(kOut + 2, 0x107), At32(kG01 + 8, 0), At32(kBlockVar, 0)});
    }
    EXPECT_EQ(frees, (std::vector<u32>{marks, block}));
    // With no dialog only out+4 is written.
    Plant32(kOut, 0xAAAAAAAA), Plant32(kOut + 4, 0xBBBBBBBB);
    MemoryWatch watch = WatchMemory();
    Call(StorageDlgClose_routine, {kOut});
    watch.ExpectChanges({At16(kOut + 4, 0)});
}

TEST_F(DialogTest, OptionsOneAndSixGoBackToTheListStillOpen) {
    Call(StorageDlgOpen_routine, {kDesc, 0});
    UpdateUntil(10);
    const u32 lists = Count(G01WorkCreate_routine.address);
    Returns(G01MenuDSelection_routine.address, 7);
    Returns(G01MenuDIsOpen_routine.address, 0);
    u32 forwards = 0;
    for (u32 option : {1u, 6u}) {
        SCOPED_TRACE(option);
        Update();
        ASSERT_EQ(State(), 14u);
        Script<MenuBSelectedItem_routine.address>({option});
        Update();
        EXPECT_EQ(State(), 10u);
        EXPECT_EQ(Count(G01ForwardWindowId_routine.address), ++forwards);
        EXPECT_EQ(Count(G01WorkCreate_routine.address), lists) << "no entry actions: the list is not made again";
    }
}

TEST_F(DialogTest, TheFirstQuestionsSecondAnswerFinishesWithResult4) {
    Call(StorageDlgOpen_routine, {kDesc, 1});
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Prints(), std::vector<u32>{Pool(0x00)});
    EXPECT_EQ(Peek32(Block() + 28 + 76), 0u);
    Update();
    Update(); // 0 waits, then the question
    EXPECT_EQ(State(), 2u);
    const u32 b = Block();
    EXPECT_EQ(Peek32(b + 368), 2u);
    EXPECT_EQ(Peek32(b + 628), 3u);
    EXPECT_EQ(Peek8(b + 632), 0u);
    EXPECT_EQ(Peek32(b + 888), 1u);
    EXPECT_EQ(formatArgs, (std::vector<u32>{0xFFFFFFF0u, 0xC455, 0x92})) << "+900 signed with bit 16, +898, +896";
    const auto menu = To(MenuBCreateEx_routine.address).at(0);
    EXPECT_EQ(menu.r3, b + 112);
    EXPECT_EQ(menu.stack[0], 3u);
    EXPECT_EQ(PeekS8(b + 22), static_cast<s32>(kMenuEx));
    // 5 stays but is remembered; 1 moves on and is not.
    Script<MenuBSelectedItem_routine.address>({5, 1});
    Update();
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Peek32(b + 16), 5u);
    Update();
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(Peek32(b + 16), 5u);
    EXPECT_EQ(Peek32(b + 28 + 64), b + 912);
    Update();
    EXPECT_EQ(State(), 7u);
    Script<MenuBSelectedItem_routine.address>({2});
    Update();
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(Peek32(b + 108), 4u);
    Update();
    EXPECT_EQ(Update(), 4u);
    EXPECT_EQ(Count(GameStoreRemoveAt_routine.address), 0u);
}

TEST_F(DialogTest, MenuCloseClosesOnlyAnOpenMenu) {
    Call(StorageDlgOpen_routine, {kDesc, 0});
    const u32 b = Block();
    Put8(b + 22, 0xFE);
    {
        MemoryWatch watch = WatchMemory();
        Call(StorageDlgMenuClose_routine, {});
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Count(WindowEraseCells_routine.address) + Count(MenuBClose_routine.address), 0u) << "-2: no menu";
    // The id is a signed byte: -1 is not "no menu" and reaches both calls as -1.
    for (const u32 menu : {kMenu, 0xFFFFFFFFu}) {
        const size_t before = Count(MenuBClose_routine.address);
        Put8(b + 22, menu);
        MemoryWatch watch = WatchMemory();
        Call(StorageDlgMenuClose_routine, {});
        watch.ExpectChanges({At8(b + 22, 0xFE)}); // the id byte alone
        ASSERT_EQ(Count(WindowEraseCells_routine.address), before + 1);
        ASSERT_EQ(Count(MenuBClose_routine.address), before + 1);
        EXPECT_EQ(To(WindowEraseCells_routine.address).back().r0, menu);
        EXPECT_EQ(To(MenuBClose_routine.address).back().r0, menu);
        EXPECT_EQ(PeekS8(b + 22), -2);
    }
}

TEST_F(DialogTest, ConfirmKeyShowsTheDetailAndRoomInTheStorageEndsWithResult3) {
    Call(StorageDlgOpen_routine, {kDesc, 0});
    Update();
    UpdateUntil(10);
    Returns(G01MenuDSelection_routine.address, 4);
    Returns(G01MenuDIsOpen_routine.address, 1);
    Fake<G01WindowOpB_routine.address>([](u32* r) { return r[1] = 0x5CA7C400, 0u; }); // junk in r1, as a callee may
    stored = 20;
    keys = 0x0008;
    Update();
    EXPECT_EQ(State(), 10u) << "not waiting for input: a held confirm key does nothing";
    EXPECT_EQ(Count(SndPlayFromIdTable_routine.address), 0u);
    Returns(G01WindowOpB_routine.address, 1);
    keys = 0x0008;
    Update();
    EXPECT_EQ(To(SndPlayFromIdTable_routine.address).at(0).r0, 0u);
    EXPECT_EQ(Peek32(Block()), 4u);
    EXPECT_EQ(Peek32(Block() + 8), 15u);
    EXPECT_EQ(State(), 12u);
    keys = 0;
    UpdateUntil(15);
    const auto detail = To(WinKindECreate_routine.address).at(0);
    EXPECT_EQ(detail.stack[1], (10705u + 0x8004u) & 0xFFFF);
    EXPECT_EQ(detail.stack[0], Block() + 28);
    EXPECT_EQ(Peek32(Block() + 28 + 24), 0x104u + 188);
    Script<WinKindEIsOpen_routine.address>({1, 0});
    Update();
    EXPECT_EQ(State(), 15u);
    Update();
    EXPECT_EQ(State(), 11u);
    EXPECT_EQ(To(WinKindEClose_routine.address).at(0).r0, kDetail);
    // Back in the list with room in the storage: the list finishes.
    stored = 9;
    const u32 destroys = Count(G01WorkDestroy_routine.address);
    Update();
    EXPECT_EQ(State(), 13u);
    EXPECT_EQ(Count(G01MenuDFinish_routine.address), 1u);
    EXPECT_EQ(UpdateUntil(5), 10u);
    EXPECT_EQ(Count(G01WorkDestroy_routine.address) - destroys, 2u) << "the last two frames destroy the list";
    Update();
    EXPECT_EQ(Peek32(Block() + 108), 3u);
    Update();
    EXPECT_EQ(Update(), 3u);
}

#undef ADDR

} // namespace
} // namespace storage_dialog_test
