// The network scene's small routines over a planted net block: the prompt
// block's reset, the list menu's close, the mode-1 menu's first item marked
// unavailable by the two network flag queries and its remembered cursor, and
// the team texts that name the owner only for a team of this console's
// language (the real text-module byte, parameter block and bounded copy).
#include "game/overlays/ov05/tests/team_exchange_fixture.h"

namespace ov05_net_small_test {
namespace {
using namespace ov05test;

constexpr u32 kBlockAt = 0x02360000, kTextModule = 0x02356000, kTextModulePool = 0x020205AC;
constexpr u32 kMenuTable = 0x02357000, kOut = 0x02358000;
constexpr u32 kItemPlaceholder = 0x3811, kItemFormat = 0x3812, kDrawPlaceholder = 0x3821, kDrawFormat = 0x3822;

class Ov5NetSmallTest : public TeamExchangeTest {
protected:
    void SetUp() override {
        TeamExchangeTest::SetUp();
        Fill(kBlockAt, kNbMinBytes, 0);
        Plant32(kNetPtr, kBlockAt);
        Plant32(kTextModulePool, kTextModule);
        Fill(kTextModule, 8, 0);
        Put8(kTextModule + 1, 0xFE); // this console's language byte, negative
        Plant32(0x0233FA6C, kItemPlaceholder);
        Plant32(0x0233FA70, kItemFormat);
        Plant32(0x0233FB44, kDrawPlaceholder);
        Plant32(0x0233FB48, kDrawFormat);
        // TextCopyByIdVeneer (destination, text id): the text of that id.
        Fake(TextCopyByIdVeneer_routine.address, [this](u32* r) { PlantString(r[0], "Someone"); });
        // TextTagFormat (out, size, format, 0, parameters): what the text would show.
        Fake(TextTagFormat_routine.address, [this](u32* r) {
            const u32 params = fen::StackArg(0);
            formatted = String(Peek32(params + 0x38)) + "/" + std::to_string(Peek32(params + 0x10));
            PlantString(r[0], formatted);
        });
    }
    u32 Team(u32 i) { return kBlockAt + kNbTeams + kTeamRecordBytes * i; }
    void PlantTeam(u32 i, u32 language, u32 value, const std::string& name) {
        Put8(Team(i) + kTrLanguage, language);
        Put8(Team(i) + kTrValue, value);
        PlantString(Team(i) + kTrName, name);
    }
    std::string formatted;
};

TEST_F(Ov5NetSmallTest, PromptClearZeroesThePromptBlockAndItsFlagsAndLinksThem) {
    PlantDistinct(kBlockAt, 0xA8);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov5NetPromptClear_routine, {});
    // The prompt record and the six flag bytes zeroed, the flags' address in
    // the record; the state word before and the bytes after them stay.
    watch.ExpectChanges({fentest::ZerosAt(kBlockAt + kNbPrompt, kNbItemFlagsPtr - kNbPrompt),
                         fentest::At32(kBlockAt + kNbItemFlagsPtr, kBlockAt + kNbItemFlags),
                         fentest::ZerosAt(kBlockAt + kNbItemFlagsPtr + 4, kNbItemFlags + 6 - kNbItemFlagsPtr - 4)});
}

TEST_F(Ov5NetSmallTest, ListCloseClosesAnOpenListOnce) {
    Spy(WindowEraseCells_routine.address);
    Spy(MenuCClose_routine.address);
    Put8(kBlockAt + kNbListWindow, 0xFE);
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov5NetListClose_routine, {});
    none.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty());
    for (u32 id : {5u, 0xFFu}) {
        ForgetCalls();
        Put8(kBlockAt + kNbListWindow, id);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov5NetListClose_routine, {});
        // The id read signed: window -1 is closed as -1.
        const u32 sid = static_cast<u32>(static_cast<s32>(static_cast<s8>(id)));
        ExpectCallList({{WindowEraseCells_routine.address, {sid}}, {MenuCClose_routine.address, {sid}}});
        watch.ExpectChanges({fentest::At8(kBlockAt + kNbListWindow, 0xFE)});
    }
}

TEST_F(Ov5NetSmallTest, ModeMenuMarksTheFirstItemByTheNetworkFlagsAndStartsOnTheRememberedEntry) {
    Plant32(kModeMenuTablePool, kMenuTable);
    for (u32 i = 0; i < 8; i++) Plant32(kMenuTable + 8 * i, 100 + i);
    Plant32(kModeMenuCPool, 0x02359000);
    Plant32(kModeMenuEPool, 0x0235A000);
    Plant32(kModeMenuFPool, 0xABCD1234);
    Returns(Ov1SavedIndexGetD_routine.address, 2);
    Spy(ChoicePromptInit_routine.address);
    const struct {
        u32 flagB, flag, itemFlag;
    } kCases[] = {{0, 1, 3}, {1, 0, 3}, {1, 1, 0}, {0, 0, 3}, {5, 0x100, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flagB << " " << c.flag);
        ForgetCalls();
        PlantDistinct(kBlockAt, kNbMinBytes);
        Returns(kQueryFlagBAddress, c.flagB);
        Returns(kQueryFlagAddress, c.flag);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov5NetModeMenuOpen_routine, {});
        // The prompt block cleared, then its first item's flag and the remembered entry's prompt.
        watch.ExpectChanges({fentest::ZerosAt(kBlockAt + kNbPrompt, kNbItemFlagsPtr - kNbPrompt),
                             fentest::At32(kBlockAt + kNbItemFlagsPtr, kBlockAt + kNbItemFlags),
                             fentest::ZerosAt(kBlockAt + kNbItemFlagsPtr + 4, kNbItemFlags + 6 - kNbItemFlagsPtr - 4),
                             fentest::At8(kBlockAt + kNbItemFlags, c.itemFlag),
                             fentest::At32(kBlockAt + kNbPrompt, 102)});
        EXPECT_EQ(CallsTo(kQueryFlagAddress).size(), c.flagB ? 1u : 0u);
        ASSERT_EQ(CallsTo(Ov1SavedIndexGetD_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(Ov1SavedIndexGetD_routine.address)[0].r0, 4u);
        const auto inits = CallsTo(ChoicePromptInit_routine.address);
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0].r0, 0u);
        EXPECT_EQ(inits[0].r1, 0u);
        EXPECT_EQ(inits[0].r2, 0x02359000u);
        EXPECT_EQ(inits[0].r3, kBlockAt + kNbPrompt);
        EXPECT_EQ(inits[0].stack[0], 0x0235A000u);
        EXPECT_EQ(inits[0].stack[1], 0x1234u);
        EXPECT_EQ(inits[0].stack[2], 0u);
    }
}

TEST_F(Ov5NetSmallTest, TeamTextsNameTheOwnerOnlyForThisConsolesLanguage) {
    PlantTeam(0, 0xFE, 8, "Aurel");
    PlantTeam(3, 0xFE, 0xC5, "An owner of twenty!!and more"); // the value an unsigned byte
    PlantTeam(7, 0x01, 2, "Hidden");
    Spy(TextDrawString_routine.address);
    Spy(WindowRewind_routine.address);
    const struct {
        u32 index;
        std::string text;
    } kCases[] = {{0, "Aurel/8"}, {3, "An owner of twenty!!/197"}, {7, "Someone/2"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        ForgetCalls();
        std::vector<u8> text(c.text.begin(), c.text.end());
        text.push_back(0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov5NetListItemText_routine, {kOut, c.index}).r0, kOut);
        watch.ExpectChanges({{kOut, text}}); // the text only; its work lies in the frame
        auto formats = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(formats[0].r0, kOut);
        EXPECT_EQ(formats[0].r1, 0x100u);
        EXPECT_EQ(formats[0].r2, kItemFormat);
        EXPECT_EQ(formats[0].r3, 0u);
        const auto ids = CallsTo(TextCopyByIdVeneer_routine.address);
        EXPECT_EQ(ids.size(), c.index == 7 ? 1u : 0u);
        if (!ids.empty()) {
            EXPECT_EQ(ids[0].r1, kItemPlaceholder);
        }

        ForgetCalls();
        Plant32(kBlockAt + kNbSelected, c.index);
        fentest::MemoryWatch drawn = WatchMemory();
        Call(Ov5NetEntryDraw_routine, {0x21});
        drawn.ExpectUnchanged(); // the text is put together in the frame and drawn by the window
        formats = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(formats[0].r2, kDrawFormat);
        EXPECT_EQ(formats[0].r1, 0x100u);
        EXPECT_EQ(formats[0].r3, 0u);
        const auto draws = CallsTo(TextDrawString_routine.address);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].r0, 0x21u);
        EXPECT_EQ(draws[0].r1, 4u);
        EXPECT_EQ(draws[0].r2, 2u);
        EXPECT_EQ(draws[0].r3, formats[0].r0) << "the formatted text is drawn";
        EXPECT_EQ(String(draws[0].r3), c.text);
        ASSERT_EQ(CallsTo(WindowRewind_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(WindowRewind_routine.address)[0].r0, 0x21u);
        if (c.index == 7) {
            EXPECT_EQ(CallsTo(TextCopyByIdVeneer_routine.address)[0].r1, kDrawPlaceholder);
        }
    }
}

} // namespace
} // namespace ov05_net_small_test
