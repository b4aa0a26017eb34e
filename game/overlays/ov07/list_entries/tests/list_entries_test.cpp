// Scene B's list callbacks over a planted list block: the entry text built
// from overlay 0's name and number (doubled by their contracts) with the real
// parameter block, bounded copy, concatenation and 64-bit division hooks; the
// two fixed texts of a flagged entry; the draw callback's two heap buffers;
// and the mark key. The list window is one of the real slot table with a
// menu-D object behind it: its rewind, cursor index and footer control run
// for real, and the interface sound through the real sound-id table veneer;
// the text formatter and drawing are doubled (they need the game's text
// data).
#include <map>

#include "game/overlays/ov07/tests/peer_fixture.h"

namespace list_entries_test {
namespace {
using namespace ov07test;

constexpr u32 kList = 0x0235C000, kNames = 0x0235D000, kDst = 0x0235E000, kMarkWord = 0x0235E200;
constexpr u32 kItemFormat = 0x301, kItemSeparator = 0x0235D800, kDrawFormat = 0x302, kDrawSeparator = 0x0235D810;
constexpr u32 kFlaggedText = 0x401, kUnflaggedText = 0x402, kNumberFormat = 0x403;
constexpr u32 kGroup = 10000, kGroups = 100000000;

class Ov7ListEntriesTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        UseDivisionHooks();
        for (u32 pool : {kListEntryTextPool, kListMarkKeyPool, kListEntryDrawPool}) Plant32(pool, kSceneBPtr);
        Plant32(kSceneBPtr, kList);
        Fill(kList, kSceneBBytes, 0);
        const std::pair<u32, u32> pools[] = {
            {0x0233DAA0, kItemFormat},    {0x0233DAA4, kItemSeparator}, {0x0233DC40, kDrawFormat},
            {0x0233DC44, kDrawSeparator}, {0x0233DD44, kFlaggedText},   {0x0233DD48, kUnflaggedText},
            {0x0233DD4C, kGroup},         {0x0233DD50, kGroups},        {0x0233DD54, kNumberFormat}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        PlantString(kItemSeparator, " / ");
        PlantString(kDrawSeparator, ": ");
        // Overlay 0's entries: a name per id, a number, two flags.
        Fake(Ovl0PeerName_routine.address, [](u32* r) { return kNames + 32 * (r[0] & 0xFF); });
        Spy(Ovl0PeerCode_routine.address, [this](u32* r) {
            const unsigned long long v = codes.count(r[0]) ? codes[r[0]] : 0;
            r[0] = static_cast<u32>(v);
            r[1] = static_cast<u32>(v >> 32);
        });
        Fake(Ovl0PeerQuery_routine.address, [this](u32* r) { return fixedText.count(r[0]) ? 1u : 0u; });
        Fake(kOvl0PeerFlagGet, [this](u32* r) { return fixedText.count(r[0]) ? fixedText[r[0]] : 0u; });
        // TextFormatById (dst, size, id, 0, params): the id, the name at +56 and the three numbers.
        Fake(TextFormatById_routine.address, [this](u32* r) {
            const u32 p = fen::StackArg(0);
            const u32 name = RecompRead32(p + 56);
            std::string s = "<" + std::to_string(r[2]) + ":" + (name != 0 ? fentest::GuestString(name) : "") + ":" +
                            std::to_string(RecompRead32(p + 36)) + "," + std::to_string(RecompRead32(p + 40)) + "," +
                            std::to_string(RecompRead32(p + 44)) + ">";
            EXPECT_EQ(r[1], 256u);
            EXPECT_EQ(r[3], 0u);
            fentest::PutGuestString(r[0], s);
        });
        UseTextsById();
        ov29services::texts[kFlaggedText] = "FLAGGED";
        ov29services::texts[kUnflaggedText] = "PLAIN";
        Plant32(0x020258C0, TextLoadById_routine.address);
    }
    void PlantEntry(u32 i, u32 id, u32 mark, const std::string& name) {
        Put16(kList + kSbEntries + 4 * i, id);
        Put8(kList + kSbEntries + 4 * i + kSbEntryMark, mark);
        Put8(kList + kSbEntries + 4 * i + kSbEntryMark + 1, 0x77); // not the mark's
        PlantString(kNames + 32 * (id & 0xFF), name);
    }
    // A text and its terminator.
    static fentest::ChangedBytes Text(u32 at, const std::string& s) {
        std::vector<u8> bytes(s.begin(), s.end());
        bytes.push_back(0);
        return {at, bytes};
    }
    std::map<u32, unsigned long long> codes;
    std::map<u32, u32> fixedText; // entry id -> what 0x022BD284 returns; present = flagged
};

TEST_F(Ov7ListEntriesTest, NumberTextIsThreeGroupsAFixedTextOrNothing) {
    codes = {{1, 123456789012ull}, {2, 0}, {3, 42}, {4, 999}, {5, 7}};
    fixedText = {{4, 1}, {5, 0}};
    struct Case {
        u32 id;
        std::string text;
    } cases[] = {
        {1, "<1027::1234,5678,9012>"}, {2, ""}, {3, "<1027::0,0,42>"}, {4, "FLAGGED"}, {5, "PLAIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PlantString(kDst, "previous");
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov7EntryNumberText_routine, {kDst, c.id});
        watch.ExpectChanges({Text(kDst, c.text)});
        // (entry): the query, then for a fixed text its flag.
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(Ovl0PeerQuery_routine, {{c.id}}, from);
        ExpectCallsTo(kOvl0PeerFlagGet, fixedText.count(c.id) ? Rows{{c.id}} : Rows{}, from);
    }
    // Divisors past a halfword and a number whose three groups are each past one too.
    Plant32(0x0233DD4C, 0x00012345);
    Plant32(0x0233DD50, 0x0ABCDEF1);
    codes = {{6, 0x5FCB8362AF7B1870ull}};
    PlantString(kDst, "previous");
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov7EntryNumberText_routine, {kDst, 6});
    watch.ExpectChanges({Text(kDst, "<1027::67842,73279,73201>")});
}

TEST_F(Ov7ListEntriesTest, EntryTextIsTheNameTheSeparatorAndTheNumberAndReportsTheMark) {
    // Ids are whole unsigned halfwords.
    codes = {{0x8107, 20000ull * 10000 + 3}};
    PlantEntry(2, 0x8107, 1, "LongerThanTen");
    PlantEntry(3, 9, 0, "Ann");
    Plant32(kMarkWord, 0xEEEEEEEE); // a halfword store of the flag leaves its upper half
    Through(MemZero8_routine.address, &MemZero8);
    Through(ParamBlockInit_routine.address, &ParamBlockInit);
    fentest::MemoryWatch marked = WatchMemory();
    const auto result = Call(Ov7ListEntryText_routine, {kDst, 2, kMarkWord});
    EXPECT_EQ(result.r0, kDst);
    // The name cut to 10 bytes; the marks are only read.
    marked.ExpectChanges({Text(kDst, "<769:LongerThan:0,0,0> / <1027::2,0,3>"), fentest::At32(kMarkWord, 1)});
    // The frame below the six saved registers: the outgoing word, the parameter block at +8, the
    // name buffer at +88, cleared over 22 bytes before the name is copied in.
    // The number is formatted into the name buffer from its own frame below five more registers.
    constexpr u32 sp = kStackTop - 6 * 4 - 0x158, params = sp + 8, name = sp + 88;
    constexpr u32 numberParams = sp - 5 * 4 - 92 + 8;
    ExpectCallsTo(MemZero8_routine.address, {{name, 22}});
    ExpectCallsTo(ParamBlockInit_routine.address, {{params}, {numberParams}});
    ExpectCallsTo(TextFormatById_routine.address,
                  {{kDst, 256, kItemFormat, 0, params}, {name, 256, kNumberFormat, 0, numberParams}});
    // The entry's id to each of overlay 0's look-ups: its code, its name, then the number's code and query.
    fentest::ExpectCallsAmong(
        {Ovl0PeerCode_routine.address, Ovl0PeerName_routine.address, Ovl0PeerQuery_routine.address},
        {{Ovl0PeerCode_routine.address, {0x8107}},
         {Ovl0PeerName_routine.address, {0x8107}},
         {Ovl0PeerCode_routine.address, {0x8107}},
         {Ovl0PeerQuery_routine.address, {0x8107}}});
    PlantString(kDst, "previous");
    Plant32(kMarkWord, 0xEEEEEEEE);
    fentest::MemoryWatch plain = WatchMemory();
    Call(Ov7ListEntryText_routine, {kDst, 3, kMarkWord});
    plain.ExpectChanges({Text(kDst, "<769:Ann:0,0,0> / "), fentest::At32(kMarkWord, 0)});
    EXPECT_TRUE(LiveBlocks().empty()) << "stack buffers only";
}

TEST_F(Ov7ListEntriesTest, DrawFormatsTheSelectedEntryInTwoHeapBuffersAndGivesThemBack) {
    // An id past the sign bit: the halfword is read unsigned.
    codes = {{0x810B, 5}};
    PlantEntry(4, 0x810B, 0, "Bo");
    Plant32(kList + kSbSelected, 4);
    UseWindow(0x0D);
    std::string drawn;
    u32 drawnAt = 0;
    bool rewoundAtDraw = true;
    Spy(TextDrawString_routine.address, [&](u32* r) {
        drawn = fentest::GuestString(r[3]);
        drawnAt = r[3];
        rewoundAtDraw = Rewound();
    });
    // Each buffer as the heap holds it when it is given back: its size and kind.
    std::vector<std::pair<u32, u32>> released;
    ov29services::onRelease = [&](u32 pointer) {
        for (const ov29services::Block& blk : LiveBlocks())
            if (blk.address == pointer) released.push_back({blk.size, blk.tag});
    };
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov7ListEntryDraw_routine, {0x0D});
    ov29services::onRelease = nullptr;
    EXPECT_EQ(released, (std::vector<std::pair<u32, u32>>{{256, 15}, {256, 15}})) << "two text buffers of kind 15";
    // Only the two freed buffers changed (the number's scratch as the
    // formatter left it, the drawn text whole) and the window's slot, as the
    // rewind leaves it.
    ov29services::ExpectChangesWithHeap(
        watch,
        watch.AsLeftWithin({{ov29services::kHeapRegion, ov29services::kHeapRegion + ov29services::kHeapBytes}}) +
            std::vector<fentest::ChangedBytes>{Text(drawnAt, "<770:Bo:0,0,0>: <1027::0,0,5>")},
        true);
    ExpectCallsTo(TextDrawString_routine.address, {{0x0D, 4, 2}}); // the text: drawn, above
    EXPECT_EQ(drawn, "<770:Bo:0,0,0>: <1027::0,0,5>");
    fentest::ExpectCallsAmong(
        {Ovl0PeerCode_routine.address, Ovl0PeerName_routine.address, Ovl0PeerQuery_routine.address},
        {{Ovl0PeerCode_routine.address, {0x810B}},
         {Ovl0PeerName_routine.address, {0x810B}},
         {Ovl0PeerCode_routine.address, {0x810B}},
         {Ovl0PeerQuery_routine.address, {0x810B}}});
    EXPECT_TRUE(LiveBlocks().empty()) << "both buffers given back";
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_FALSE(rewoundAtDraw);
    EXPECT_TRUE(Rewound()) << "the content is sent whole after the drawing";
}

TEST_F(Ov7ListEntriesTest, MarkKeyTogglesTheEntryUnderTheCursor) {
    // The list menu in window 5: a menu-D object whose list shows four rows
    // a page, on page 0 (the cursor row is the entry).
    constexpr u32 kMenuWindow = 5, kMenuObject = 0x0235E400;
    UseWindow(kMenuWindow);
    UseInterfaceSounds();
    Fill(kMenuObject, windows::kObjHeaderSize, 0);
    Plant32(WindowSlot() + windows::kSlotObject, kMenuObject);
    Plant32(kMenuObject + windows::kObjList + windows::kListRowsPerPage, 4);
    Plant32(kMenuObject + windows::kObjList + windows::kListPage, 0);
    Put8(kList + kSbMenuId, kMenuWindow);
    struct Case {
        const char* what;
        u32 keys, entry;
        std::vector<u32> marksBefore; // entries marked before
        u32 result, markAfter;
        int control; // -1 left as it was, else the footer control set (1 on, 0 off)
    } cases[] = {
        {"other keys", 0x3FF, 1, {}, 0, 0, -1},
        {"mark an entry", 0x400, 1, {}, 1, 1, 1},
        {"mark beside another", 0x401, 2, {5}, 1, 1, 1},
        {"unmark the only mark", 0x400, 1, {1}, 1, 0, 0},
        {"unmark one of two", 0x400, 1, {1, 15}, 1, 0, -1},
    };
    const u32 flags = kMenuObject + windows::kObjFlags,
              listFlags = kMenuObject + windows::kObjList + windows::kListFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        for (u32 i = 0; i < 16; i++) Put16(kList + kSbEntries + 4 * i + kSbEntryMark, 0x7700); // the byte after kept
        for (u32 i : c.marksBefore) Put8(kList + kSbEntries + 4 * i + kSbEntryMark, 1);
        // Past the last entry a live-looking mark: the peer copies start there.
        Put8(kList + kSbEntries + 4 * kSbEntryCapacity + kSbEntryMark, 1);
        Plant32(kMenuObject + windows::kObjList + windows::kListCursor, c.entry);
        // The control starts the other way from where the case leaves it.
        const u32 disabled = c.control == 1 ? windows::kFlagFooterADisabled : 0;
        Plant32(flags, disabled);
        Plant32(listFlags, disabled);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7ListMarkKey_routine, {c.keys}).r0, c.result);
        std::vector<fentest::ChangedBytes> changes;
        if (c.result) changes.push_back(fentest::At8(kList + kSbEntries + 4 * c.entry + kSbEntryMark, c.markAfter));
        if (c.control >= 0) {
            const u32 now = c.control == 1 ? 0 : windows::kFlagFooterADisabled;
            changes.push_back(fentest::At32(flags, now));
            changes.push_back(fentest::At32(listFlags, now));
        }
        watch.ExpectChanges(changes);
        EXPECT_EQ(UiSounds(), std::vector<u32>(c.result, 6u));
        const u32 expected = c.control < 0 ? disabled : c.control == 1 ? 0 : windows::kFlagFooterADisabled;
        EXPECT_EQ(Peek32(flags) & windows::kFlagFooterADisabled, expected);
        EXPECT_EQ(Peek32(listFlags) & windows::kFlagFooterADisabled, expected);
    }
    // Window ids are signed bytes: id 0xFF names the slot below slot 0.
    Plant32(ov29services::kWindowSlots - windows::kSlotSize + windows::kSlotObject, kMenuObject);
    Put8(kList + kSbMenuId, 0xFF);
    for (u32 i = 0; i < 16; i++) Put8(kList + kSbEntries + 4 * i + kSbEntryMark, 0);
    Plant32(kMenuObject + windows::kObjList + windows::kListCursor, 2);
    // Marking it turns that window's control on, not slot 255's.
    Plant32(flags, windows::kFlagFooterADisabled), Plant32(listFlags, windows::kFlagFooterADisabled);
    EXPECT_EQ(Call(Ov7ListMarkKey_routine, {0x400}).r0, 1u);
    EXPECT_EQ(Peek8(kList + kSbEntries + 4 * 2 + kSbEntryMark), 1u);
    EXPECT_EQ(Peek32(flags) & windows::kFlagFooterADisabled, 0u);
    EXPECT_EQ(Peek32(listFlags) & windows::kFlagFooterADisabled, 0u);
    // Unmarking it again turns that window's control off: the id is sign-extended on that path too.
    Plant32(flags, 0), Plant32(listFlags, 0);
    EXPECT_EQ(Call(Ov7ListMarkKey_routine, {0x400}).r0, 1u);
    EXPECT_EQ(Peek8(kList + kSbEntries + 4 * 2 + kSbEntryMark), 0u);
    EXPECT_EQ(Peek32(flags) & windows::kFlagFooterADisabled, windows::kFlagFooterADisabled);
    EXPECT_EQ(Peek32(listFlags) & windows::kFlagFooterADisabled, windows::kFlagFooterADisabled);
}

} // namespace
} // namespace list_entries_test
