#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runtime/hooks/hooks.h"
#include "runtime/settings_block.h"
#include "test_console.h"

namespace {

using namespace fentest;
using fen::s32;
using fen::u32;

constexpr u32 kCallerLr = 0x02001234;
constexpr u32 kTextBuffer = 0x02210000;

// ---- the game's menu routines as scripted doubles ---------------------------
constexpr u32 kACreate = 0x0202A5CC, kAIsOpen = 0x0202AB40, kASelected = 0x0202ABB0, kAClose = 0x0202AABC;
constexpr u32 kBCreate = 0x0202B0EC, kBIsOpen = 0x0202B4F0, kBSelected = 0x0202B57C, kBClose = 0x0202B4C4;
constexpr u32 kVCreate = 0x0202D1F0, kVIsOpen = 0x0202D57C, kVConfirmed = 0x0202D5E4, kVRead = 0x0202D5B0,
              kVClosing = 0x0202D55C, kVClose = 0x0202D530;

struct GameCall {
    u32 address, r0, r1, r2, r3, stack0, stack1;
};
struct ListAnswer {
    bool confirmed;
    std::vector<u32> values;
};

struct GameMenus {
    std::vector<GameCall> calls;
    std::deque<u32> selections;   // kind A and B, in order
    std::deque<ListAnswer> lists; // value lists, in order
    u32 handle = 5;               // what the constructors return
    int openPolls = 0, closingPolls = 0;
    std::vector<u32> textIds;     // ids the game's own text lookup was asked for
    std::vector<u32> mainCursors; // initial cursor of each main page
    int handlerCalls = 0;
    u32 handlerR0 = 0;
} game;

void Record(u32 address) {
    u32* r = recomp.regs;
    game.calls.push_back({address, r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
}
void Return(u32 value) {
    recomp.regs[0] = value;
    fen::ReturnToLr();
}
void Create(u32 address) {
    Record(address);
    game.openPolls = 1;
    game.closingPolls = 1;
    Return(game.handle);
}
void IsOpen(u32 address) {
    Record(address);
    Return(game.openPolls-- > 0 ? 1 : 0);
}
void Selected(u32 address) {
    Record(address);
    u32 v = 1;
    if (!game.selections.empty()) v = game.selections.front(), game.selections.pop_front();
    Return(v);
}

template <u32 A>
void Plain() {
    Record(A);
    Return(0);
}

const std::vector<RegistryEntry>& MenuRegistry() {
    static const std::vector<RegistryEntry> rows = {
        {kACreate, 0, 0xFF, 0, 0, HookMainMenu},
        {kAIsOpen, 0, 0xFF, 0, 0, [] { IsOpen(kAIsOpen); }},
        {kASelected, 0, 0xFF, 0, 0, [] { Selected(kASelected); }},
        {kAClose, 0, 0xFF, 0, 0, Plain<kAClose>},
        {kBCreate, 0, 0xFF, 0, 0, [] { Create(kBCreate); }},
        {kBIsOpen, 0, 0xFF, 0, 0, [] { IsOpen(kBIsOpen); }},
        {kBSelected, 0, 0xFF, 0, 0, [] { Selected(kBSelected); }},
        {kBClose, 0, 0xFF, 0, 0, Plain<kBClose>},
        {kVCreate, 0, 0xFF, 0, 0, [] { Create(kVCreate); }},
        {kVIsOpen, 0, 0xFF, 0, 0, [] { IsOpen(kVIsOpen); }},
        {kVConfirmed, 0, 0xFF, 0, 0,
         [] {
             Record(kVConfirmed);
             // Only the low byte counts.
             Return(!game.lists.empty() && game.lists.front().confirmed ? 0x201 : 0x200);
         }},
        {kVRead, 0, 0xFF, 0, 0,
         [] {
             Record(kVRead);
             if (!game.lists.empty())
                 for (size_t i = 0; i < game.lists.front().values.size(); i++)
                     RecompWrite32(recomp.regs[1] + 4 * i, game.lists.front().values[i]);
             Return(0);
         }},
        {kVClosing, 0, 0xFF, 0, 0,
         [] {
             Record(kVClosing);
             Return(game.closingPolls-- > 0 ? 1 : 0);
         }},
        {kVClose, 0, 0xFF, 0, 0,
         [] {
             Record(kVClose);
             if (!game.lists.empty()) game.lists.pop_front();
             Return(0);
         }},
    };
    return rows;
}

} // namespace

// The routines the hooks wrap, by their names.
void MenuAOpenTextIds() {
    game.mainCursors.push_back(RecompRead32(recomp.regs[2]));
    Create(kACreate);
}
void TextLoadById() {
    game.textIds.push_back(recomp.regs[1]);
    fen::ReturnToLr();
}
void TaskSceneMenuStep() {
    game.handlerCalls++;
    game.handlerR0 = recomp.regs[0];
    Return(0x0E);
}
void Ov31MenuUpdate() { TaskSceneMenuStep(); }

namespace {

class MenuTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        nds->arm9Target = ~0ull;
        saved = SettingsBlock;
        SettingsBlock = Settings{};
        u32* flags = &SettingsBlock.any_starter;
        for (int i = 0; i < 6; i++) flags[i] = 0;
        game = GameMenus{};
        RecompMenuClose();
        RecompMenu = RecompMenuState{};
        InstallRegistry(MenuRegistry());
        r = recomp.regs;
        r[13] = 0x023FF004;
    }
    void TearDown() override {
        SettingsBlock = saved;
        RuntimeTest::TearDown();
    }
    std::string GuestString(u32 at) {
        std::string s;
        while (char c = static_cast<char>(nds->ARM9Read8(at++))) s += c;
        return s;
    }
    u32 Frame(void (*handler)()) {
        r[0] = 0xA0, r[1] = 0xA1, r[2] = 0xA2, r[3] = 0xA3;
        r[14] = kCallerLr;
        recomp.nextPc = 0;
        handler();
        EXPECT_EQ(recomp.nextPc, kCallerLr);
        EXPECT_EQ(r[13], 0x023FF004u) << "the guest stack is balanced";
        return r[0];
    }
    // Runs frames until the menu has closed; returns the frame count.
    int RunUntilClosed(void (*handler)(), int limit = 200) {
        int frames = 0;
        do Frame(handler), frames++;
        while (RecompMenuIsOpen() && frames < limit);
        return frames;
    }
    std::vector<GameCall> CallsTo(u32 address) {
        std::vector<GameCall> out;
        for (const GameCall& c : game.calls)
            if (c.address == address) out.push_back(c);
        return out;
    }
    u32* r = nullptr;
    Settings saved;
};

TEST_F(MenuTest, TextHookServesTheMenusTextsAndTheReplacedOnes) {
    const struct {
        u32 id;
        u32 teamControl, anyStarter;
        const char* text; // null: the game's own lookup
    } cases[] = {
        {0x7F00, 0, 0, "Recomp Options"},
        {0x7F04, 0, 0, "Exit to Windows"},
        {0x7F0F, 0, 0, "DS Screen"},
        {0x7F17, 0, 0, "3840x2160"},
        {0x7F1B, 0, 0, "Keep Items on Defeat"},
        {0x7F24, 0, 0, "Switch slot? (restarts)"},
        {0x17F25, 0, 0, "Autosave"}, // only the low 16 bits are the id
        {0x7F26, 0, 0, nullptr},
        {0x7EFF, 0, 0, nullptr},
        {296, 1, 0, "[CS:S]Control mode set to[CR] [CS:C]automatic[CR][CS:S].[CR]"},
        {297, 1, 0, "[CS:S]Control mode set to[CR] [CS:E]manual[CR][CS:S].[CR]"},
        {296, 0, 1, nullptr},
        {2613, 0, 1, "Then, who would you like to be?"},
        {2613, 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        SettingsBlock.team_control = c.teamControl;
        SettingsBlock.any_starter = c.anyStarter;
        game.textIds.clear();
        nds->ARM9Write8(kTextBuffer, 0x55);
        r[0] = kTextBuffer, r[1] = c.id, r[14] = kCallerLr;
        HookTextById();
        EXPECT_EQ(recomp.nextPc, kCallerLr);
        if (c.text) {
            EXPECT_EQ(GuestString(kTextBuffer), c.text) << std::hex << c.id;
            EXPECT_TRUE(game.textIds.empty());
        } else {
            EXPECT_EQ(game.textIds, std::vector<u32>{c.id}) << std::hex << c.id;
            EXPECT_EQ(nds->ARM9Read8(kTextBuffer), 0x55);
        }
    }
}

class MainMenuTableTest : public MenuTest {
protected:
    void Table(u32 at, std::vector<std::pair<u32, u32>> items) {
        for (size_t i = 0; i < items.size(); i++) {
            nds->Poke32(at + 8 * i, items[i].first);
            nds->Poke32(at + 8 * i + 4, items[i].second);
        }
    }
    std::vector<std::pair<u32, u32>> Copy(int count) {
        std::vector<std::pair<u32, u32>> out;
        for (int i = 0; i < count; i++)
            out.push_back({nds->Peek32(0x01FFC000 + 8 * i), nds->Peek32(0x01FFC004 + 8 * i)});
        return out;
    }
    void Construct(u32 rect, u32 table) {
        r[0] = rect, r[1] = 0x33, r[2] = 0x02260000, r[3] = table, r[14] = kCallerLr;
        HookMainMenu();
        ASSERT_EQ(game.calls.size(), 1u);
        EXPECT_EQ(game.calls[0].r1, 0x33u);
        EXPECT_EQ(game.calls[0].r2, 0x02260000u);
        EXPECT_EQ(recomp.nextPc, kCallerLr);
    }
};

TEST_F(MainMenuTableTest, ExtraItemGoesBeforeTheClosingItem) {
    const u32 object = 0x02240000;
    nds->Poke32(0x02324D34, object);
    for (u32 i = 0; i < 6; i++) nds->ARM9Write8(object + 8 + i, 0x10 + i);
    Table(0x023225FC, {{0x110, 1}, {0x111, 2}, {0x112, 7}, {0x20000, 0xAB}});
    Construct(0, 0x023225FC);
    EXPECT_EQ(game.calls[0].r3, 0x01FFC000u);
    EXPECT_EQ(game.calls[0].r0, 0u);
    const std::vector<std::pair<u32, u32>> want = {{0x110, 1}, {0x111, 2}, {0x7F00, 9}, {0x112, 7}, {0x20000, 0xAB}};
    EXPECT_EQ(Copy(5), want);
    // The closing item's per-item byte follows it; the new item's starts clear.
    EXPECT_EQ(nds->ARM9Read8(object + 8 + 3), 0x12);
    EXPECT_EQ(nds->ARM9Read8(object + 8 + 2), 0);
}

TEST_F(MainMenuTableTest, LongTablesKeepTheirFirstTenItems) {
    std::vector<std::pair<u32, u32>> items;
    for (u32 i = 0; i < 12; i++) items.push_back({0x200 + i, i});
    items.push_back({0, 0xEE});
    Table(0x0232262C, items);
    Construct(0, 0x0232262C);
    const auto copy = Copy(12);
    for (u32 i = 0; i < 10; i++) EXPECT_EQ(copy[i], (std::pair<u32, u32>{0x200 + i, i}));
    EXPECT_EQ(copy[10], (std::pair<u32, u32>{0x7F00, 9}));
    EXPECT_EQ(copy[11], (std::pair<u32, u32>{0, 0xEE})) << "the table's own end marker";
}

TEST_F(MainMenuTableTest, OverlayThirtyOneMenuGetsATallerWindow) {
    nds->Poke32(0x0238A260, 0);
    Table(0x02389DD4, {{0x300, 1}, {0x301, 0xFFFFFFFF}, {0, 0}});
    const u32 rect = 0x02270000;
    nds->Poke32(rect + 4, 0x05000300);
    nds->Poke32(rect + 8, 0x12345678);
    Construct(rect, 0x02389DD4);
    EXPECT_EQ(game.calls[0].r0, 0x01FFC600u);
    EXPECT_EQ(nds->ARM9Read8(0x01FFC600 + 7), 7);
    EXPECT_EQ(nds->ARM9Read8(0x01FFC600 + 5), 2);
    EXPECT_EQ(nds->Peek32(0x01FFC600 + 8), 0x12345678u);
    EXPECT_EQ(nds->Peek32(rect + 4), 0x05000300u) << "the game's rectangle is untouched";
    const std::vector<std::pair<u32, u32>> want = {{0x300, 1}, {0x7F00, 9}, {0x301, 0xFFFFFFFF}, {0, 0}};
    EXPECT_EQ(Copy(4), want);
}

TEST_F(MainMenuTableTest, OtherMenusAreBuiltUnchanged) {
    Construct(0x02270000, 0x02322600);
    EXPECT_EQ(game.calls[0].r3, 0x02322600u);
    EXPECT_EQ(game.calls[0].r0, 0x02270000u);
}

TEST_F(MenuTest, EveryPageFromTheSceneMenu) {
    const u32 object = 0x02240000;
    nds->Poke32(0x02324D34, object);
    nds->Poke32(object + 4, 4);
    nds->Poke32(0x02324D3C, 9);
    SettingsBlock.save_slot = 1;
    SettingsBlock.widescreen = 0;
    SettingsBlock.autosave = 1;
    game.selections = {2, 3, 6, 4, 2, 4, 4, 3, 4, 3, 2};
    game.lists = {{true, {1, 7, 2, 4}}, {true, {1, 0, 1, 0, 1, 0}}, {false, {0}}};

    EXPECT_EQ(Frame(HookMenuHandlerOv11), 1u);
    ASSERT_EQ(game.calls.size(), 1u);
    const GameCall& main = game.calls[0];
    EXPECT_EQ(main.address, kACreate);
    EXPECT_EQ(main.r0, 0u);
    EXPECT_EQ(main.r1, 0x833u);
    EXPECT_EQ(main.r2, 0x01FFC400u);
    EXPECT_EQ(main.r3, 0x01FFC080u);
    const u32 items[] = {0x7F01, 2, 0x7F02, 3, 0x7F25, 6, 0x7F03, 4, 0x7F04, 5, 0, 1};
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(nds->Peek32(0x01FFC080 + 4 * i), items[i]) << i;
    EXPECT_EQ(nds->ARM9Read16(0x01FFC408), 0x7F00u);
    EXPECT_EQ(nds->Peek32(0x01FFC40C), 16u);
    EXPECT_EQ(SettingsBlock.menu_result, 5);

    const int frames = RunUntilClosed(HookMenuHandlerOv11);
    EXPECT_LT(frames, 60);
    EXPECT_EQ(game.handlerCalls, 1) << "the game's handler runs again once the menu has closed";
    EXPECT_EQ(nds->Peek32(0x02324D3C), 1u);
    EXPECT_EQ(SettingsBlock.menu_result, -2);

    // Graphics page: 7 read back for the filter wraps to 1.
    EXPECT_EQ(SettingsBlock.widescreen, 1u);
    EXPECT_EQ(SettingsBlock.filter, 1u);
    EXPECT_EQ(SettingsBlock.display, 2u);
    EXPECT_EQ(SettingsBlock.resolution, 4u);
    // Enhancements confirmed, autosave page cancelled.
    const u32 enhancements[] = {1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ((&SettingsBlock.any_starter)[i], enhancements[i]) << i;
    EXPECT_EQ(SettingsBlock.autosave, 1u);
    EXPECT_EQ(SettingsBlock.dirty, 1u);
    // Slot 1 chosen while on slot 1: no question; slot 3 declined; slot 2 accepted.
    EXPECT_EQ(SettingsBlock.slot_switch, 2u);
    EXPECT_EQ(SettingsBlock.save_slot, 1u);
    EXPECT_EQ(SettingsBlock.exit_request, 0u);

    // Pages in order, with the main page's cursor on the item last chosen.
    std::vector<u32> creates;
    for (const GameCall& c : game.calls)
        if (c.address == kACreate || c.address == kBCreate || c.address == kVCreate) creates.push_back(c.address);
    const std::vector<u32> pages = {kACreate, kVCreate, kACreate, kVCreate, kACreate, kVCreate, kACreate,
                                    kBCreate, kACreate, kBCreate, kBCreate, kACreate, kBCreate, kBCreate};
    EXPECT_EQ(creates, pages);
    EXPECT_EQ(game.mainCursors, (std::vector<u32>{0, 0, 1, 2, 3, 3}));
    const auto listPages = CallsTo(kVCreate);
    ASSERT_EQ(listPages.size(), 3u);
    for (const GameCall& c : listPages) {
        EXPECT_EQ(c.r0, 0x01FFC610u);
        EXPECT_EQ(c.r1, 0x1833u);
        EXPECT_EQ(c.stack1, 0x01FFC500u);
    }
    EXPECT_EQ(listPages[0].stack0, 4u);
    EXPECT_EQ(listPages[1].stack0, 6u);
    EXPECT_EQ(listPages[2].stack0, 1u);
    for (const GameCall& c : CallsTo(kBCreate)) {
        EXPECT_EQ(c.r1, 0x813u);
        EXPECT_EQ(c.r3, 0x01FFC080u);
    }
    EXPECT_EQ(CallsTo(kBCreate)[0].stack0, 3u);
    EXPECT_EQ(CallsTo(kBCreate)[2].stack0, 2u);
    for (const GameCall& c : CallsTo(kVRead)) EXPECT_EQ(c.r1, 0x01FFC540u);
    EXPECT_EQ(CallsTo(kVRead).size(), 2u) << "a cancelled list is not read";
    EXPECT_EQ(CallsTo(kVIsOpen).size(), 6u) << "polled until closed, then not again";
    EXPECT_EQ(CallsTo(kVClose).size(), 3u);
    EXPECT_EQ(CallsTo(kAClose).size(), CallsTo(kACreate).size());
    EXPECT_EQ(CallsTo(kBClose).size(), CallsTo(kBCreate).size());
}

TEST_F(MenuTest, ValueListPagesShowTheCurrentSettings) {
    SettingsBlock.widescreen = 1;
    SettingsBlock.filter = 5;
    SettingsBlock.display = 1;
    SettingsBlock.resolution = 3;
    RecompMenuOpen(kMenuGraphics);
    const u32 lists[] = {0x01FFC200, 0x01FFC208, 0x01FFC218, 0x01FFC220};
    const u32 ids[] = {0x7F05, 0x7F06, 0x7F07, 0x7F08};
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(nds->Peek32(0x01FFC080 + 12 * i), ids[i]);
        EXPECT_EQ(nds->Peek32(0x01FFC084 + 12 * i), 0u);
        EXPECT_EQ(nds->Peek32(0x01FFC088 + 12 * i), lists[i]);
    }
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(nds->Peek32(0x01FFC080 + 48 + 4 * i), 0u) << "end of the items";
    const u16 filters[] = {0x7F09, 0x7F0B, 0x7F0C, 0x7F0D, 0x7F0E, 0x7F0F, 0};
    for (u32 i = 0; i < 7; i++) EXPECT_EQ(nds->ARM9Read16(0x01FFC208 + 2 * i), filters[i]);
    const u32 values[] = {1, 5, 1, 3};
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(nds->Peek32(0x01FFC500 + 4 * i), values[i]);
    const u32 rect[] = {0, 0x202, 0xFF00, 0};
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(nds->Peek32(0x01FFC610 + 4 * i), rect[i]);
    EXPECT_EQ(nds->ARM9Read16(0x01FFC408), 0x7F01u);
}

TEST_F(MenuTest, ExitFromTheGridModeMenu) {
    const u32 object = 0x02250000;
    nds->Poke32(0x0238A260, object);
    nds->ARM9Write8(object, 7);
    nds->Poke32(object + 4, 3);
    // Another item of the game's menu: the game's handler runs with its arguments intact.
    game.selections = {4};
    Frame(HookMenuHandlerOv31);
    EXPECT_EQ(game.handlerCalls, 1);
    EXPECT_EQ(game.handlerR0, 0xA0u);
    EXPECT_EQ(CallsTo(kASelected).at(0).r0, 7u);
    EXPECT_FALSE(RecompMenuIsOpen());

    game.selections = {9, 5, 2};
    EXPECT_EQ(Frame(HookMenuHandlerOv31), 1u);
    EXPECT_TRUE(RecompMenuIsOpen());
    int frames = 0;
    u32 last = 0;
    do last = Frame(HookMenuHandlerOv31), frames++;
    while (RecompMenuIsOpen() && frames < 50);
    EXPECT_EQ(last, 4u);
    EXPECT_EQ(SettingsBlock.exit_request, 1u);
    EXPECT_EQ(nds->Peek32(0x0238A264), 0xFFFFFFFFu);
    EXPECT_EQ(nds->Peek32(object + 4), 4u);
    EXPECT_EQ(game.handlerCalls, 1);
    EXPECT_EQ(nds->ARM9Read16(0x01FFC408), 0x7F23u) << "the last page asked to exit";
}

TEST_F(MenuTest, APageThatCannotOpenCountsAsCancelled) {
    nds->Poke32(0x02324D34, 0x02240000);
    nds->Poke32(0x02240004, 4);
    nds->Poke32(0x02324D3C, 9);
    game.handle = 0x1FF; // -1 as a signed byte
    Frame(HookMenuHandlerOv11);
    EXPECT_EQ(SettingsBlock.menu_result, -1);
    Frame(HookMenuHandlerOv11);
    EXPECT_FALSE(RecompMenuIsOpen());
    EXPECT_EQ(game.handlerCalls, 1);
    EXPECT_EQ(SettingsBlock.dirty, 0u);

    // A cancelled graphics page leaves the settings alone and goes back to the main page.
    game.handle = 5;
    SettingsBlock.filter = 3;
    game.lists = {{false, {1, 1, 1, 1}}};
    RecompMenuOpen(kMenuGraphics);
    int steps = 0;
    while (RecompMenu.state == kMenuGraphics && steps++ < 10) RecompMenuStep();
    EXPECT_EQ(RecompMenu.state, kMenuMain);
    EXPECT_EQ(SettingsBlock.filter, 3u);
    EXPECT_EQ(SettingsBlock.widescreen, Settings{}.widescreen);
    EXPECT_EQ(SettingsBlock.dirty, 0u);
}

} // namespace
