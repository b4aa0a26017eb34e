// Phrase chains against a host model of the seeded generator, the status and
// kind lines by rule, and the description strings with text doubles that
// format "T<id>".
#include <string>
#include <tuple>

#include "game/main/scene/tests/scene_fixture.h"

namespace texts_test {
namespace {
using namespace scenetest;

constexpr u32 kMultiplier = 0x41C64E6D;
constexpr u32 kPhrase = 0x02176000, kSteps = 0x02176100, kNext = 0x02176200, kIds = 0x02176300;
constexpr u32 kStrings = 0x02177000;
// The pieces' text ids: past a byte, with the halfword's top bit set.
constexpr u32 kTextsA = 0x8110, kTextsB = 0x8120;

class SceneTextsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Plant32(0x020022F4, kMultiplier);
        // Both phrase routines share one planted table with mask 0x0FFF.
        Plant32(kPhrase + 4, kSteps);
        Plant32(kPhrase + 0x14, kNext);
        for (u32 pool : {0x02060AF8u, 0x02060FCCu}) Plant32(pool, kPhrase);
        for (u32 pool : {0x02060AF0u, 0x02060FD0u}) Plant32(pool, 0x0FFF);
        for (u32 pool : {0x02060AF4u, 0x02060FD4u}) Plant32(pool, kIds);
        // Steps: 0 -> 3 choices (texts 10..12), 1 -> 2 choices (20, 21); step 0 leads to 1 (shown), then the end.
        PutStep(0, 3, 0);
        PutStep(1, 2, 3);
        for (u32 i = 0; i < 3; i++) Put16(kNext + 2 * i, 0x1001), Put16(kIds + 2 * i, kTextsA + i);
        for (u32 i = 3; i < 5; i++) Put16(kNext + 2 * i, 0xFFFF), Put16(kIds + 2 * i, kTextsB + i - 3);
        PlantString(kStrings, "<");
        Plant32(0x02060AEC, kStrings);
        Fake(TextFormatById_routine.address, [this](u32* r) {
            EXPECT_EQ(r[3], 0u) << "no flags";
            PlantString(r[0], "T" + std::to_string(r[2]));
            lastParams = fen::StackArg(0);
        });
        Fake(TextDrawString_routine.address, [this](u32* r) { drawn = String(r[3]); });
        Through(ParamBlockInit_routine.address, &ParamBlockInit);
    }
    // The routine's own stores into a parameter block on its stack, in order: a key stored at
    // a halfword over the cleared block leaves the same bytes.
    static std::vector<BusStore> BlockStores(MemoryWatch& watch, u32 block) {
        std::vector<BusStore> out;
        for (const BusStore& st : watch.StackStores())
            if (st.address >= block && st.address < block + text::kParamBlockSize) out.push_back(st);
        return out;
    }
    // The block of the last ParamBlockInit call (0 when there was none).
    u32 InitialisedBlock() {
        const auto inits = CallsTo(ParamBlockInit_routine.address);
        return inits.empty() ? 0 : inits.back().r0;
    }
    void PutStep(u32 i, u32 count, u32 first) {
        Put16(kSteps + 4 * i, count);
        Put16(kSteps + 4 * i + 2, first);
    }
    // The host model: the picks of a chain from the entry's seed.
    std::vector<u32> Picks(u32 random, u32 key, u32 key2, std::vector<u32> counts) {
        u32 state = random + key + key2;
        std::vector<u32> out;
        for (u32 n : counts) {
            state = state * kMultiplier + 1;
            out.push_back(((state >> 16) * n) >> 16);
        }
        return out;
    }
    u32 View(u32 random, u32 key, u32 key2, u32 startCode) {
        PutEntry(kScratch, {.state = 4, .kind = 1, .key = key, .key2 = key2, .random = random});
        Put16(kScratch + 0x300, startCode); // the template
        const u32 view = kScratch + 0x100;
        Fill(view, 104, 0);
        Plant32(view + 0x08, kScratch + 4);
        Plant32(view + 0x60, kScratch + 0x300);
        Plant32(view + 0x5C, kScratch);
        return view;
    }
    // A string's bytes with its terminator, as a row.
    static ChangedBytes Text(u32 at, const std::string& text) {
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return {at, bytes};
    }
    std::string drawn;
    u32 lastParams = 0;
};

TEST_F(SceneTextsTest, PhraseChainsAreSeededByTheEntry) {
    // The pieces are appended for real, the calls recorded.
    Through(StrConcat_routine.address, &StrConcat);
    // Keys past 127 seed as the unsigned bytes they are.
    for (auto [random, key, key2] : {std::tuple{0u, 7u, 2u}, {0x123456u, 0x87u, 2u}, {0xFFFFF0u, 7u, 0x82u}}) {
        SCOPED_TRACE(random);
        const u32 view = View(random, key, key2, 0);
        const std::vector<u32> picks = Picks(random, key, key2, {3, 2});
        PlantString(kScratch + 0x400, "");
        callLog.calls.clear();
        {
            MemoryWatch watch = WatchMemory();
            Call(PhraseChainAppend_routine, {kScratch + 0x400, kScratch + 0x600, kScratch + 0x700, view});
            // Every visited code adds a piece and the shown code 0x1001 ends the chain; besides the
            // text only the caller's two work buffers change.
            watch.ExpectChanges(
                std::vector<ChangedBytes>{Text(kScratch + 0x400, "<T" + std::to_string(kTextsA + picks[0]))} +
                watch.AsLeftWithin({{kScratch + 0x600, kScratch + 0x800}}));
        }
        // The prefix, then the piece, each onto the caller's string.
        ExpectCallsTo(StrConcat_routine, {{kScratch + 0x400, kStrings}, {kScratch + 0x400, kScratch + 0x600}});
        // Each piece formatted into the second buffer, 256 bytes, with the caller's parameters.
        ASSERT_FALSE(CallsTo(TextFormatById_routine.address).empty());
        const fentest::Call piece = CallsTo(TextFormatById_routine.address).back();
        EXPECT_EQ((std::vector<u32>{piece.r0, piece.r1, piece.stack[0]}),
                  (std::vector<u32>{kScratch + 0x600, 256, kScratch + 0x700}));
        MemoryWatch watch = WatchMemory();
        Call(PhraseChainDraw_routine, {kScratch + 0x800, kScratch + 0xC00, 17, 3}, {kScratch + 0x700, view});
        watch.ExpectChanges(watch.AsLeftWithin({{kScratch + 0x700, kScratch + 0x1000}})); // its buffers alone
        // Only the shown code adds a piece; the chain runs to its end through step 1.
        EXPECT_EQ(drawn, "T" + std::to_string(kTextsB + picks[1]));
        ASSERT_FALSE(CallsTo(TextDrawString_routine.address).empty());
        EXPECT_EQ(CallsTo(TextDrawString_routine.address).back().r2, 17u);
        EXPECT_EQ(CallsTo(TextDrawString_routine.address).back().r1, 4u);
        EXPECT_EQ(CallsTo(TextDrawString_routine.address).back().r0, 3u) << "the window";
        EXPECT_EQ(CallsTo(TextDrawString_routine.address).back().r3, kScratch + 0x800) << "the built line";
        const fentest::Call shownPiece = CallsTo(TextFormatById_routine.address).back();
        EXPECT_EQ((std::vector<u32>{shownPiece.r0, shownPiece.r1, shownPiece.stack[0]}),
                  (std::vector<u32>{kScratch + 0xC00, 300, kScratch + 0x700}));
    }
    // Ends at once: the end code, or a shown start code for the append.
    const u32 view = View(5, 1, 1, 0x0FFF + 0xF000);
    PlantString(kScratch + 0x400, "");
    Call(PhraseChainAppend_routine, {kScratch + 0x400, kScratch + 0x600, kScratch + 0x700, view});
    EXPECT_EQ(String(kScratch + 0x400), "<");
    Call(PhraseChainDraw_routine, {kScratch + 0x800, kScratch + 0xC00, 17, 3}, {kScratch + 0x700, view});
    EXPECT_EQ(drawn, "");
    const u32 shown = View(5, 1, 1, 0x1000);
    PlantString(kScratch + 0x400, "");
    Call(PhraseChainAppend_routine, {kScratch + 0x400, kScratch + 0x600, kScratch + 0x700, shown});
    EXPECT_EQ(String(kScratch + 0x400), "<");
}

TEST_F(SceneTextsTest, AStepsFirstPieceIsAnUnsignedHalfword) {
    PutStep(2, 1, 0x8000);
    Put16(kIds + 0x10000, 77), Put16(kNext + 0x10000, 0xFFFF);
    const u32 view = View(5, 1, 1, 0x1002);
    Call(PhraseChainDraw_routine, {kScratch + 0x800, kScratch + 0xC00, 17, 3}, {kScratch + 0x700, view});
    EXPECT_EQ(drawn, "T77");
    PlantString(kScratch + 0x400, "");
    Call(PhraseChainAppend_routine, {kScratch + 0x400, kScratch + 0x600, kScratch + 0x700, View(5, 1, 1, 2)});
    EXPECT_EQ(String(kScratch + 0x400), "<T77");
    // A count with its top bit set: the pick is taken below 0x9000, not below a sign-extended count.
    PutStep(3, 0x9000, 0);
    const u32 pick = Picks(5, 1, 1, {0x9000})[0];
    Put16(kIds + 2 * pick, 55), Put16(kNext + 2 * pick, 0xFFFF);
    Call(PhraseChainDraw_routine, {kScratch + 0x800, kScratch + 0xC00, 17, 3},
         {kScratch + 0x700, View(5, 1, 1, 0x1003)});
    EXPECT_EQ(drawn, "T55");
    PlantString(kScratch + 0x400, "");
    Call(PhraseChainAppend_routine, {kScratch + 0x400, kScratch + 0x600, kScratch + 0x700, View(5, 1, 1, 3)});
    EXPECT_EQ(String(kScratch + 0x400), "<T55");
}

TEST_F(SceneTextsTest, KindLinesBySelector) {
    for (u32 pool = 0x02061F08; pool <= 0x02061F40; pool += 4)
        Plant32(pool, 0x10100 + (pool & 0xFF)); // ids past a halfword
    constexpr u32 kId = 0x00012345;             // the id parameter, a word of its own: handed on whole
    struct Case {
        u32 selector, id, id0, number;
    } cases[] = {{0, 0x10108, 0, 0},    {1, 0x10110, 0, 0xFFFFFFFB}, {2, 0x1010C, 0, 0xFFFFFFFB},
                 {3, 0x10114, kId, 0},  {8, 0x3C40, kId, 0},         {9, 0x10140, 0, 0},
                 {15, 0x1013C, 0, 0},   {200, 0x10140, 0, 0},        {14, 0x10138, kId, 0},
                 {4, 0x1012C, kId, 0},  {5, 0x10120, kId, 0},        {6, 0x10118, kId, 0},
                 {7, 0x1011C, kId, 0},  {10, 0x10124, kId, 0},       {11, 0x10128, 0, 0},
                 {12, 0x10130, kId, 0}, {13, 0x10134, kId, 0},       {16, 0x10140, 0, 0}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(EntryKindLineText_routine, {kScratch, 0x10041, c.selector, kId}, {0x1FFFB});
        watch.ExpectChanges({Text(kScratch, "T" + std::to_string(c.id))}); // the parameters are on the stack
        // (destination, size, text id, 0, the block it initialised)
        ExpectCallsTo(TextFormatById_routine, {{kScratch, 0x10041, c.id, 0, InitialisedBlock()}});
        EXPECT_EQ(Peek32(lastParams), c.id0) << c.selector;
        EXPECT_EQ(Peek32(lastParams + 16), c.number) << c.selector;
    }
}

TEST_F(SceneTextsTest, StatusLineRules) {
    for (u32 pool = 0x020621FC; pool <= 0x02062208; pool += 4)
        Plant32(pool, 0x10200 + (pool & 0xFF)); // ids past a halfword
    Returns(IdTable213Find_routine.address, 3);
    struct Case {
        Entry q;
        u32 obj, line, flag54, def12;
        u32 id, number, negated;
        u32 key = 7, key2 = 2;
    } cases[] = {
        // Keys past 127 are unsigned bytes: the number is the key, the negated value the secondary key's.
        {{.kind = 1}, 0, 0, 0, 1, 0x102FC, 0x87, 0, 0x87, 0x82},
        {{.kind = 1}, 0, 15, 1, 0, 0x10200, 0, 1, 0x87, 0x82},
        {{.kind = 1}, 6, 0, 0, 1, 0x102FC, 7, 0},               // object of another kind, key closed
        {{.kind = 6, .variant = 4}, 6, 0, 0, 1, 0x102FC, 7, 0}, // the object's rule, where the entry's would not
                                                                // apply
        {{.kind = 6, .variant = 4}, 7, 0, 0, 1, 0x10208, 7, 0}, // objects of kinds 7 and 5 have no rule
        {{.kind = 6, .variant = 4}, 5, 0, 0, 1, 0x10208, 7, 0},
        {{.kind = 1}, 0, 15, 1, 0, 0x10200, 0, 1}, // selector 15, flag clear: negated
        {{.kind = 11, .variant = 5}, 0, 0, 1, 1, 0x10204, 7, 0},
        {{.kind = 1}, 0, 0, 0, 1, 0x102FC, 7, 0},
        {{.kind = 6, .variant = 4}, 0, 0, 0, 1, 0x10208, 7, 0},
        {{.kind = 1}, 0, 0, 3, 1, 0x10208, 0x20007, 0},
        {{.kind = 3, .variant = 3}, 0, 0, 3, 0, 0x10208, 7, 1},
        {{.kind = 1}, 0, 12, 3, 1, 0x10208, 7, 0},
        // The plain key number for kinds 14 and 5 and the pairs 6/4 and 3/3 only.
        {{.kind = 14}, 0, 0, 3, 1, 0x10208, 7, 0},
        {{.kind = 5}, 0, 0, 3, 1, 0x10208, 7, 0},
        {{.kind = 3, .variant = 2}, 0, 0, 3, 1, 0x10208, 0x20007, 0},
        {{.kind = 6, .variant = 3}, 0, 0, 3, 1, 0x10208, 0x20007, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.kind << "/" << c.q.variant << " line " << c.line);
        const u32 view = View(0, c.key, c.key2, 0);
        PutEntry(kScratch, {.kind = c.q.kind, .variant = c.q.variant, .key = c.key, .key2 = c.key2});
        Put8(view + 0x46, c.line);
        Put8(view + 0x47, 0x33); // the heading beside the selector is not part of it
        Put8(kScratch + 0x500, c.obj);
        Plant32(view + 0x64, c.obj ? kScratch + 0x500 : 0);
        Returns(GameVarFlag54_routine.address, c.flag54);
        Returns(Def12Flag_routine.address, c.def12);
        PlantDistinct(kScratch + 0x400, 8);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(EntryViewStatusText_routine, {view, kScratch + 0x400, 0x10103});
        // The flag is the key's own.
        const auto def12 = CallsTo(Def12Flag_routine.address);
        if (c.line == 15) {
            EXPECT_FALSE(def12.empty());
        }
        for (const auto& d : def12) EXPECT_EQ(d.r0, c.key);
        // The key's position in the id table is found once, and is what the state query is asked about.
        ExpectCallsTo(IdTable213Find_routine, {{c.key}});
        for (const auto& g : CallsTo(GameVarFlag54_routine.address)) EXPECT_EQ(g.r0, 3u);
        watch.ExpectChanges({Text(kScratch + 0x400, "T" + std::to_string(c.id))});
        // (destination, the caller's size, text id, 0, the block it initialised)
        ExpectCallsTo(TextFormatById_routine, {{kScratch + 0x400, 0x10103, c.id, 0, InitialisedBlock()}});
        EXPECT_EQ(Peek32(lastParams + 16), c.number);
        if (c.id == 0x10200 || c.id == 0x10208) {
            EXPECT_EQ(Peek32(lastParams + 36), c.negated ? 0u - c.key2 : c.key2);
        }
        // The reference code and the value, each a word.
        std::vector<BusStore> params;
        if (c.id != 0x10200) params.push_back({lastParams + 16, 4, c.number});
        if (c.id == 0x10200 || c.id == 0x10208)
            params.push_back({lastParams + 36, 4, c.negated ? 0u - c.key2 : c.key2});
        EXPECT_EQ(BlockStores(watch, lastParams), params);
    }
}

TEST_F(SceneTextsTest, FormattedPrintHandsItsArgumentsOnInOrder) {
    // r2, r3, then the caller's stack words, as one list in memory; the formatter's result comes back.
    std::vector<u32> seen;
    Fake(StrPrintFormatV_routine.address, [this, &seen](u32* r) {
        seen = {r[0], r[1], Peek32(r[2]), Peek32(r[2] + 4), Peek32(r[2] + 8), Peek32(r[2] + 12)};
        r[0] = 0x1235;
    });
    EXPECT_EQ(
        Call(EntryStrPrintFormat_routine, {kScratch + 0x401, kStrings + 0x11, 0x2223, 0x3335}, {0x4447, 0x5559}).r0,
        0x1235u);
    EXPECT_EQ(seen, (std::vector<u32>{kScratch + 0x401, kStrings + 0x11, 0x2223, 0x3335, 0x4447, 0x5559}));
}

TEST_F(SceneTextsTest, DescriptionsAndTemporaryViews) {
    UseHeap();
    PlantString(kStrings + 0x10, "[");
    PlantString(kStrings + 0x20, "]");
    PlantString(kStrings + 0x30, " ");
    PlantString(kStrings + 0x40, "|");
    PlantString(kStrings + 0x50, "#");
    PlantString(kStrings + 0x60, "H%%");
    PlantString(kStrings + 0x70, "G0");
    Plant32(0x02060DF4, kStrings + 0x10);
    Plant32(0x02060DF8, kStrings + 0x20);
    Plant32(0x02060DFC, kStrings + 0x80);
    Plant32(kStrings + 0x80, kStrings + 0x60);
    Plant32(0x02060E10, kStrings + 0x30);
    Plant32(0x02060E14, kStrings + 0x40);
    Plant32(0x02060E1C, kStrings + 0x50);
    Plant32(0x02060E20, kStrings + 0x90);
    for (u32 g = 0; g < 16; g++) Plant32(kStrings + 0x90 + 4 * g, kStrings + 0x70);
    Plant32(0x02060E0C, 0x1030C); // text ids past a halfword, here and below
    Plant32(0x02060E18, 0x10318);
    Returns(EntryViewStatusText_routine.address, 0);
    Fake(EntryViewStatusText_routine.address, [this](u32* r) { PlantString(r[1], "S"); });
    Returns(EntryGradeClamped_routine.address, 0);
    Fake(TextCopyBounded_routine.address, [this](u32* r) { PlantString(r[0], String(r[1]).substr(0, r[2])); });
    // The formatter as a double: the format with "%%" printed as "%".
    Fake(StrPrintFormatV_routine.address, [this](u32* r) {
        std::string text = String(r[1]);
        for (size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%")) text.erase(at, 1);
        PlantString(r[0], text);
    });
    // The string copies as doubles: the real word-at-a-time copy needs its
    // own pool constants, which this fixture does not plant.
    Fake(StrCopy_routine.address, [this](u32* r) { PlantString(r[0], String(r[1])); });
    Fake(StrConcat_routine.address, [this](u32* r) { PlantString(r[0], String(r[0]) + String(r[1])); });
    Through(MemZero8_routine.address, &MemZero8);
    const u32 view = View(0, 7, 2, 0);
    Put8(kScratch + 0x500, 1); // object kind 1
    Plant32(view + 0x64, kScratch + 0x500);
    PlantString(kScratch + 0x580, "Longername12345");
    Plant32(view + 0x0C, kScratch + 0x580);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
        // The text, and the work block the pieces were built in.
        watch.ExpectChanges(std::vector<ChangedBytes>{Text(kScratch + 0x1000, "[]H% T66316| S#G0")} +
                            watch.AsLeftWithin({{kHeapBase, kHeapBase + 0x400}}));
    }
    EXPECT_EQ(lastParams, InitialisedBlock()) << "the block ParamBlockInit set up is handed on";
    EXPECT_EQ(String(Peek32(lastParams + 56)), "Longername") << "the name is cut to 10 bytes";
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 0x400u);
    EXPECT_EQ(allocs[0].kind, 15u);
    EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, allocs[0].address);
    // Every piece goes onto the destination, in order: the heading, the name with its separator, the
    // status, the grade.
    const u32 dest = kScratch + 0x1000, buffer = allocs[0].address;
    ExpectCallsTo(StrCopy_routine, {{dest, kStrings + 0x10}});
    ExpectCallsTo(StrConcat_routine, {{dest, kStrings + 0x20},
                                      {dest, buffer},
                                      {dest, kStrings + 0x30},
                                      {dest, buffer},
                                      {dest, kStrings + 0x40},
                                      {dest, kStrings + 0x30},
                                      {dest, buffer},
                                      {dest, kStrings + 0x50},
                                      {dest, kStrings + 0x70}});
    // The frame: five saved registers, a pad word, the name buffer, then the block.
    constexpr u32 kNameBuffer = kStackTop - 20 - (4 + 44 + 80) + 4;
    EXPECT_EQ(lastParams, kNameBuffer + 44);
    EXPECT_EQ(Peek32(lastParams + 56), kNameBuffer);
    ExpectCallsTo(MemZero8_routine, {{kNameBuffer, 42}}); // before the name goes in
    // The grade of the view's key part; the entry's kind only when the view has a kind line.
    ExpectCallsTo(EntryGradeClamped_routine, {{kScratch + 4, 0}});
    callLog.calls.clear();
    Put8(view + 0x46, 9);
    Returns(EntryGradeClamped_routine.address, 3);
    PlantString(kStrings + 0x78, "G3");
    Plant32(kStrings + 0x90 + 4 * 3, kStrings + 0x78);
    Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
    EXPECT_EQ(String(kScratch + 0x1000), "[]H% T66316| S#G3");
    ExpectCallsTo(EntryGradeClamped_routine, {{kScratch + 4, 1}});
    Put8(view + 0x46, 0);
    Returns(EntryGradeClamped_routine.address, 0);
    // A heading beside no kind line: the entry's kind is not asked for.
    Put8(view + 0x47, 1);
    Plant32(kStrings + 0x80 + 4, kStrings + 0x60);
    callLog.calls.clear();
    Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
    ExpectCallsTo(EntryGradeClamped_routine, {{kScratch + 4, 0}});
    Put8(view + 0x47, 0);
    // No name, or an empty one: the default name text; the object's kind picks the format.
    Fake(TextCopyByIdVeneer_routine.address, [this](u32* r) { PlantString(r[0], "D" + std::to_string(r[1])); });
    Plant32(0x02060E00, 0x10300);
    Plant32(0x02060E04, 0x10304);
    Plant32(0x02060E08, 0x10308);
    PlantString(kScratch + 0x5C0, "");
    struct Unnamed {
        u32 name, kind;
        const char* text;
    } unnamed[] = {
        {0, 5, "[]H% T66308| S#G0"}, {kScratch + 0x5C0, 6, "[]H% T66312| S#G0"}, {0, 7, "[]H% T66308| S#G0"}};
    for (const Unnamed& c : unnamed) {
        SCOPED_TRACE(c.kind);
        Plant32(view + 0x0C, c.name);
        Put8(kScratch + 0x500, c.kind);
        Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
        EXPECT_EQ(String(kScratch + 0x1000), c.text);
        EXPECT_EQ(String(Peek32(lastParams + 56)), "D66304");
    }
    // Forms 2 to 4 give the format one of the view's signed halfwords as its reference code.
    // Form 5 gives it the primary key, a byte read unsigned.
    // High bytes that are no sign of the low ones; the byte beside the form is not part of it.
    Put16(view + 0x10, 0xFE81), Put16(view + 0x12, 0x0182), Put16(view + 0x16, 0xFD86);
    Put8(view + 0x45, 0x5A);
    Put8(kScratch + 4, 0x87);
    Through(PhraseChainAppend_routine.address, &PhraseChainAppend);
    for (auto [form, ref] : {std::pair{2u, 0xFFFFFD86u}, {3u, 0xFFFFFE81u}, {4u, 0x182u}, {5u, 0x87u}}) {
        SCOPED_TRACE(form);
        Put8(view + 0x44, form);
        lastParams = 0;
        allocs.clear(), callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
        ASSERT_NE(lastParams, 0u);
        EXPECT_EQ(BlockStores(watch, lastParams), (std::vector<BusStore>{{lastParams + 16, 4, ref}}));
        EXPECT_EQ(lastParams, InitialisedBlock()) << "the block ParamBlockInit set up is handed on";
        EXPECT_EQ(Peek32(lastParams + 16), ref);
        // The phrase goes onto the destination, built in the work buffer, from the block and the view.
        ASSERT_EQ(allocs.size(), 1u);
        ExpectCallsTo(PhraseChainAppend_routine, {{kScratch + 0x1000, allocs[0].address, InitialisedBlock(), view}});
    }
    Put8(kScratch + 4, 7);
    // Form 7: nothing between heading and status; kind 14 ends with its own text.
    Put8(view + 0x44, 7);
    Put8(kScratch + 1, 14);
    allocs.clear(), callLog.calls.clear();
    Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
    EXPECT_EQ(String(kScratch + 0x1000), "[]H%| S#T66328");
    // Each piece onto the destination; the status and kind 14's text each built in the work buffer.
    ASSERT_EQ(allocs.size(), 1u);
    const u32 work = allocs[0].address;
    ExpectCallsTo(StrConcat_routine, {{dest, kStrings + 0x20},
                                      {dest, work},
                                      {dest, kStrings + 0x40},
                                      {dest, kStrings + 0x30},
                                      {dest, work},
                                      {dest, kStrings + 0x50},
                                      {dest, work}});
    ExpectCallsTo(EntryViewStatusText_routine, {{view, work, 256}});
    ExpectCallsTo(TextFormatById_routine, {{work, 256, 0x10318, 0, InitialisedBlock()}});
    // Form 6: the 16-bit name after the separator, ended where the conversion stopped.
    Put8(view + 0x44, 6);
    const std::u16string wide = u"Wide";
    for (u32 i = 0; i <= wide.size(); i++) Put16(kScratch + 0x600 + 2 * i, i < wide.size() ? wide[i] : 0);
    Plant32(view + 0x54, kScratch + 0x600);
    Fake(TextWideToChars_routine.address, [this](u32* r) {
        EXPECT_EQ(r[1], kScratch + 0x600);
        EXPECT_EQ(r[2], 18u);
        EXPECT_EQ(r[3], 0u);
        u32 n = 0;
        for (; Peek16(r[1] + 2 * n) != 0; n++) Put8(r[0] + n, Peek16(r[1] + 2 * n));
        Put8(r[0] + n, 0x55);
        return r[0] + n;
    });
    allocs.clear(), callLog.calls.clear();
    Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
    EXPECT_EQ(String(kScratch + 0x1000), "[]H% Wide| S#T66328");
    ASSERT_EQ(allocs.size(), 1u);
    ExpectCallsTo(StrConcat_routine, {{dest, kStrings + 0x20},
                                      {dest, allocs[0].address},
                                      {dest, kStrings + 0x30},
                                      {dest, allocs[0].address},
                                      {dest, kStrings + 0x40},
                                      {dest, kStrings + 0x30},
                                      {dest, allocs[0].address},
                                      {dest, kStrings + 0x50},
                                      {dest, allocs[0].address}});
    // The heading is the view's byte +0x47, a word index into the heading table, read unsigned.
    PlantString(kStrings + 0x140, "J");
    PlantString(kStrings + 0x148, "K");
    Plant32(kStrings + 0x80 + 4 * 2, kStrings + 0x140);
    Plant32(kStrings + 0x80 + 4 * 0x81, kStrings + 0x148);
    for (auto [heading, text] : {std::pair{2u, "[]J Wide| S#T66328"}, {0x81u, "[]K Wide| S#T66328"}}) {
        Put8(view + 0x47, heading);
        Call(EntryViewDescribe_routine, {kScratch + 0x1000, view});
        EXPECT_EQ(String(kScratch + 0x1000), text);
    }
    Put8(view + 0x47, 0);

    // The flagged slot's fixed text, built in a work buffer of its own.
    PlantString(kStrings + 0xD0, "(");
    PlantString(kStrings + 0xD4, ")");
    PlantString(kStrings + 0xD8, "F%%");
    Plant32(kStrings + 0xE8, kStrings + 0xD8);
    Plant32(0x02060EA0, kStrings + 0xD0);
    Plant32(0x02060EA4, kStrings + 0xD4);
    Plant32(0x02060EA8, kStrings + 0xE0);
    Plant32(0x02060EAC, kStrings + 0x30);
    Plant32(0x02060EB0, 0x103B0);
    allocs.clear();
    callLog.calls.clear();
    {
        const u32 work = heapTop;
        MemoryWatch watch = WatchMemory();
        Call(EntryViewFixedText_routine, {kScratch + 0x1000});
        watch.ExpectChanges(std::vector<ChangedBytes>{Text(kScratch + 0x1000, "()F% D66480")} +
                            watch.AsLeftWithin({{work, work + 0x400}}));
    }
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 0x400u);
    EXPECT_EQ(allocs[0].kind, 15u);
    ASSERT_EQ(CallsTo(MemFree_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(MemFree_routine.address)[0].r0, allocs[0].address);
    // Every piece is appended to the caller's buffer itself (a copy one byte on reads alike).
    ExpectCallsTo(StrConcat_routine, {{kScratch + 0x1000, kStrings + 0xD4},
                                      {kScratch + 0x1000, allocs[0].address},
                                      {kScratch + 0x1000, kStrings + 0x30},
                                      {kScratch + 0x1000, allocs[0].address}});

    // A bare entry's kind line goes through a zeroed view: kind 13 leaves selector 0.
    Spy(EntryKindLineText_routine.address);
    Fill(0x023EFF00, 0x100, 0x77); // stale stack below the caller
    PutEntry(kScratch, {.kind = 13, .idA = 4, .idB = -0x1FB, .idC = 0x1203, .idD = -6});
    PutEntry(kScratch + 0x40, {.kind = 11, .idA = -0x104, .idB = 5, .idC = 0x1203, .idD = 0x1234});
    MemoryWatch watch = WatchMemory();
    Call(Entry32KindLineText_routine, {kScratch + 0x400, 64, kScratch});
    Call(Entry32KindLineText_routine, {kScratch + 0x400, 64, kScratch + 0x40});
    // Its status line through a zeroed view naming the entry, its key part and no object.
    std::vector<u32> status;
    u32 tempView = 0;
    Fake(EntryViewStatusText_routine.address, [this, &status, &tempView](u32* r) {
        tempView = r[0];
        status = {Peek32(r[0] + 0x08), Peek32(r[0] + 0x5C), Peek32(r[0] + 0x64), Peek8(r[0] + 0x46), r[1], r[2]};
    });
    Call(Entry32StatusText_routine, {kScratch + 0x480, 48, kScratch});
    EXPECT_EQ(status, (std::vector<u32>{kScratch + 4, kScratch, 0, 0, kScratch + 0x480, 48}));
    watch.ExpectUnchanged(); // the view lives on the stack; the line is the double's
    // The three words it names, each stored whole after the view was cleared.
    std::vector<BusStore> named;
    for (const BusStore& st : watch.StackStores())
        if (st.address == tempView + 0x08 || st.address == tempView + 0x5C || st.address == tempView + 0x64)
            named.push_back(st);
    ASSERT_GE(named.size(), 3u);
    EXPECT_EQ(std::vector<BusStore>(named.end() - 3, named.end()),
              (std::vector<BusStore>{
                  {tempView + 0x08, 4, kScratch + 4}, {tempView + 0x64, 4, 0}, {tempView + 0x5C, 4, kScratch}}));
    // The buffer, its size, the selector, the id (selector 14 takes id A) and id D sign-extended.
    ExpectCallsTo(EntryKindLineText_routine, {{kScratch + 0x400, 64, 0, 0xFFFFFE05, 0xFFFFFFFA},
                                              {kScratch + 0x400, 64, 14, 0xFFFFFEFC, 0x1234}});
}

} // namespace
} // namespace texts_test
