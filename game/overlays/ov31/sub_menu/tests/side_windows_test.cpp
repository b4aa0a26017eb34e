// The side windows' draw routines: the party status panel's four value lines
// (the leader's packed numbers rounded up, the slot word, the tile check's
// value, the veneer's value with its own flags) and its member lines packed
// from the top with the capped maximum; the centred title with a negative
// offset halved toward zero; the fixed text.
#include <string>
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace side_windows_test {
namespace {
using namespace ov31test;

constexpr u32 kWindow = 0x0B;
constexpr u32 kLineIds[4] = {0x101, 0x102, 0x103, 0x104};
constexpr u32 kMemberLine = 0x105, kCap = 30, kLine4Flags = 0x00017000; // a flags word past a halfword
constexpr u32 kVeneerTarget = 0x02263000, kVeneerArgument = 0x5A5A;

class SideWindowsTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        for (u32 i = 0; i < 4; i++) Plant32(0x02382AA0 + 4 * i, kLineIds[i]);
        Plant32(0x02382AB0, 0x02263200), Plant32(0x02263200, kLine4Flags); // the flags word it names
        Plant32(0x02382AB4, kCap), Plant32(0x02382ABC, kMemberLine);
        ov29services::texts[kLineIds[0]] = "L1 {n0} {n1}";
        ov29services::texts[kLineIds[1]] = "L2 {n0}";
        ov29services::texts[kLineIds[2]] = "L3 {w0}";
        ov29services::texts[kLineIds[3]] = "L4 {n0}";
        ov29services::texts[kMemberLine] = "{s0} {n0}/{n1}";
        // Veneer4f9e0's routine and argument, through its pool words.
        Plant32(0x0204F9EC, kVeneerTarget), Plant32(0x0204F9F0, kVeneerArgument);
        // Its value past a halfword: line 4's number is a whole word.
        Spy(kVeneerTarget, [](u32* r) { r[0] = r[0] == kVeneerArgument ? 0x12345 : 0; });
        Plant32(kGameState + gamestate::kSlotWords, 42);
        SetMs8(0xCD38, 3); // the tile check's value
    }
    // The draw routines keep what they build on the stack: the only other
    // stores are their callees' (the leader cache, the text ring's index and
    // its scratch buffers).
    static void ExpectCalleeStoresOnly(fentest::MemoryWatch& watch) {
        constexpr u32 kLeaderCacheCell = 0x0239BF00;
        for (const fentest::BusStore& st : watch.Stores()) {
            const bool callee = st.address == kLeaderCacheCell ||
                                (st.address >= ov29services::kTextRing && st.address < ov29services::kTextRing + 8) ||
                                (st.address >= ov29services::kTextScratch &&
                                 st.address < ov29services::kTextScratch + 8 * ov29services::kTextSlotBytes);
            EXPECT_TRUE(callee) << "a store of its own at " << std::hex << st.address;
        }
    }
    // The panel's frame below its six saved registers; the title's below its four.
    static constexpr u32 kPanelSp = kStackTop - 6 * 4 - 0x1A8, kTitleSp = kStackTop - 4 * 4 - 0x58;
    // The panel's lines whole: each formatted into the frame's line buffer
    // (+0x58) with the frame's block (+8) as its stack word, and drawn from it.
    void ExpectPanelCalls(const std::vector<u32>& flags) {
        const auto formats = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(formats.size(), flags.size());
        const u32 sp = kPanelSp, line = sp + 0x58;
        std::vector<fentest::ArgList> formatRows, drawRows;
        // The four value lines at x 115, then the member lines at x 4; each line's text is its id's
        // copy in the next scratch slot, from the ring's first.
        for (u32 i = 0; i < formats.size(); i++) {
            const bool value = i < 4;
            formatRows.push_back(
                {line, 256, ov29services::kTextScratch + i * ov29services::kTextSlotBytes, flags[i], sp + 8});
            drawRows.push_back({kWindow, value ? 115u : 4u, 12 * (value ? i : i - 4), line});
        }
        ExpectCallsTo(TextTagFormat_routine, formatRows); // (buffer, size, source, flags; stack: block)
        ExpectCallsTo(TextDrawString_routine, drawRows);  // (window, x, y, text)
    }
    std::vector<Drawn> Panel() {
        drawn.clear(), formatted.clear(), ForgetCalls();
        Put16(ov29services::kTextRing + 4, 0); // the scratch ring from its first slot
        fentest::MemoryWatch watch = WatchMemory();
        Call(DrawPartyStatusPanel_routine, {kWindow});
        ExpectCalleeStoresOnly(watch); // its block, line and name are the stack's
        return drawn;
    }
};

TEST_F(SideWindowsTest, StatusPanelValueLines) {
    const u32 leader = Member(0, true, 10, 20, 5);
    const u32 d = Data(leader);
    Put16(d + 0x146, 0x105), Put16(d + 0x148, 1); // 261 and a part: 262 (whole halfwords)
    Put16(d + 0x14A, 0x107), Put16(d + 0x14C, 0); // 263
    const auto lines = Panel();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<Drawn>(lines.begin(), lines.begin() + 4),
              (std::vector<Drawn>{{kWindow, 115, 0, "L1 262 263"},
                                  {kWindow, 115, 12, "L2 42"},
                                  {kWindow, 115, 24, "L3 3"},
                                  {kWindow, 115, 36, "L4 74565"}}));
    ASSERT_GE(formatted.size(), 4u);
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(formatted[i].size, 256u);
        EXPECT_EQ(formatted[i].flags, i == 3 ? kLine4Flags : 0u) << "line " << i + 1;
    }
    EXPECT_EQ(CallOrder().back(), WindowRewind_routine.address);
    ExpectCallsTo(WindowRewind_routine, {{kWindow}});
    std::vector<u32> flags(formatted.size(), 0);
    flags[3] = kLine4Flags;
    ExpectPanelCalls(flags);
}

TEST_F(SideWindowsTest, StatusPanelMemberLinesArePackedAndCapped) {
    struct Party {
        bool present = false;
        s32 points = 0, base = 0, bonus = 0;
    };
    struct Case {
        const char* name;
        Party members[4];
        std::vector<std::string> lines; // at y = 0, 12, 24, 36
    } cases[] = {
        {"every slot, one over the cap and one at it",
         {{true, 10, 20, 5}, {true, 31, 25, 10}, {true, 30, 30, 0}, {true, -1, 0, 0}},
         {"N0 10/25", "N1 31/30", "N2 30/30", "N3 -1/0"}},
        {"slots 0 and 2 empty", {{false}, {true, 4, 8, 0}, {false}, {true, 2, 40, -15}}, {"N1 4/8", "N3 2/25"}},
        {"a maximum below zero is under the cap", {{true, 3, 2, -7}, {false}, {false}, {false}}, {"N0 3/-5"}},
        {"points past a byte, either sign",
         {{true, 0x123, 20, 5}, {true, -0x105, 8, 0}, {false}, {false}},
         {"N0 291/25", "N1 -261/8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool leaderMade = false;
        std::vector<u32> present;
        for (u32 s = 0; s < 4; s++) {
            const auto& m = c.members[s];
            if (!m.present) {
                Free(Actor(s));
                continue;
            }
            present.push_back(Member(s, !leaderMade, m.points, m.base, m.bonus));
            leaderMade = true;
        }
        Member(4, false, 77, 88, 0); // the first entity past the party: never a member line
        CacheLeader(0);
        const auto lines = Panel();
        ASSERT_EQ(lines.size(), 4 + c.lines.size());
        for (size_t i = 0; i < c.lines.size(); i++)
            EXPECT_EQ(lines[4 + i], (Drawn{kWindow, 4, static_cast<u32>(12 * i), c.lines[i]}));
        // Each member's name into the one buffer N, with the plain colour 0;
        // each line formatted into 256 bytes with no flags.
        const auto names = CallsTo(FormatNameByKind_routine.address);
        ASSERT_FALSE(names.empty());
        const u32 n = names[0].r0;
        EXPECT_EQ(n, kPanelSp + 0x158) << "one name buffer, in the panel's own frame";
        std::vector<std::vector<u32>> expected;
        for (u32 e : present) expected.push_back({n, e, 0});
        ExpectCallsTo(FormatNameByKind_routine, expected);
        ASSERT_EQ(formatted.size(), 4 + present.size());
        std::vector<u32> flags(formatted.size(), 0);
        flags[3] = kLine4Flags;
        ExpectPanelCalls(flags);
        for (size_t i = 4; i < formatted.size(); i++) {
            EXPECT_EQ(formatted[i].size, 256u) << "member line " << i - 4;
            EXPECT_EQ(formatted[i].flags, 0u) << "member line " << i - 4;
        }
        ExpectCallsTo(WindowRewind_routine, {{kWindow}});
    }
}

TEST_F(SideWindowsTest, CentredTitle) {
    Plant32(0x02382B50, 0x02263100);
    SetMs8(kMsAreaId, 0x92), SetMs8(kMsFloor, 0x85); // both unsigned bytes
    struct Case {
        u32 tiles;
        const char *format, *text;
        s32 x;
    } cases[] = {
        {10, "{i0}:{n0}", "262290:133", 25}, // the floor key: (80 - 30) / 2
        {1, "{i0}:{n0}", "262290:133", -11}, // (8 - 30) / 2
        {1, "abcde", "abcde", -3},           // (8 - 15) / 2, toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(0x02263100, c.format);
        SlotWidth(kWindow, c.tiles);
        drawn.clear(), formatted.clear(), ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(DrawCentredTitle_routine, {kWindow});
        ExpectCalleeStoresOnly(watch); // the text goes to the scratch buffer through the formatter alone
        ASSERT_EQ(formatted.size(), 1u);
        EXPECT_EQ(formatted[0].size, 1024u);
        EXPECT_EQ(formatted[0].flags, 0u);
        EXPECT_GE(formatted[0].dst, ov29services::kTextScratch) << "the next scratch buffer";
        EXPECT_LT(formatted[0].dst, ov29services::kTextScratch + 8 * 1024);
        EXPECT_EQ(drawn, (std::vector<Drawn>{{kWindow, static_cast<u32>(c.x), 2, c.text}}));
        EXPECT_EQ(CallOrder().back(), WindowRewind_routine.address);
        ExpectCallsTo(WindowRewind_routine, {{kWindow}});
        // The slot is the window's own; the width measured is the formatted text's.
        ExpectCallsTo(WindowSlotAddress_routine, {{kWindow}});
        ExpectCallsTo(Veneer265a8_routine, {{formatted[0].dst}});
        // (buffer, size, format, flags; stack: the block in the frame at +8); (window, x, y, text)
        ExpectCallsTo(TextTagFormat_routine, {{formatted[0].dst, 1024, 0x02263100, 0, kTitleSp + 8}});
        ExpectCallsTo(TextDrawString_routine, {{kWindow, static_cast<u32>(c.x), 2, formatted[0].dst}});
    }
}

TEST_F(SideWindowsTest, FixedTitleText) {
    Plant32(0x0238387C, 0x321);
    Put16(ov29services::kTextRing + 4, 0); // the scratch ring from its first slot
    fentest::MemoryWatch watch = WatchMemory();
    Call(DrawFixedTitleText_routine, {kWindow});
    // Nothing but the text looked up, in the texts' own scratch ring.
    watch.ExpectChanges(watch.AsLeftWithin(
        {{ov29services::kTextRing, ov29services::kTextRing + 8},
         {ov29services::kTextScratch, ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}}));
    EXPECT_EQ(drawn, (std::vector<Drawn>{{kWindow, 2, 2, "T801"}}));
    ExpectCallsTo(TextDrawString_routine, {{kWindow, 2, 2, ov29services::kTextScratch}}); // (window, x, y, text)
    EXPECT_TRUE(CallsTo(WindowRewind_routine.address).empty());
}

} // namespace
} // namespace side_windows_test
