// Object record set-up on resources built in the test and loaded through the
// table (grouped and plain kinds, clamped sequences, with and without an
// image header), the accessors, and the reference points.
#include <map>

#include "game/main/objects/tests/record_fixture.h"

namespace records_test {
namespace {

using namespace objtest;

// Two groups of sequences over three images; image 0 has a point of (99, 99), image 1 one of (99, 6).
ResourceSpec Spec(u8 kind, bool image = true) {
    ResourceSpec s;
    s.kind = kind;
    s.groups = {
        {{{{3, 0x01, 0, 10, 20, 7, 8}, {2, 0x02, 1, -5, 6, 0, 0}, {0}},
          {{1, 0x04, 2, 0, 0, 0, 0}, {0}},
          {{4, 0x08, 1, 1, 1, 0, 0}, {0}}},
         1},
        {{{{5, 0x10, 2, 3, 4, 0, 0}, {0}}, {{6, 0x20, 0, 0, 0, 0, 0}, {0}}}, 0},
    };
    s.sprites = {{{0, 0, 0, 0x0800, 0}}, {{1, 0, 0, 0x0800, 0}}, {{-1, 0, 0, 0x0800, 0}}};
    s.points = {{1, 2, 3, 4, 99, 99, -7, 8}, {0, 0, 10, -10, 5, 5, 99, 6}, {-1, -1, -2, -2, -3, -3, -4, -4}};
    s.value14 = -12345;
    s.animFlags = 1;
    s.image = image;
    s.format = 2; // format selector 0 with the image header
    s.cells = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    return s;
}

// The width of the record's field that starts at an offset (0 for none or a byte within one).
u32 RecordFieldWidth(u32 offset) {
    static const std::map<u32, u32> widths = {
        {kObjState, 2},     {kObjDisplay, 2}, {kObjStep, 2},      {kObjFrameTime, 2},  {kObjDelayMask, 2},
        {kObjDelay, 2},     {kObjElapsed, 2}, {kObjX, 2},         {kObjY, 2},          {kObjOffsetX, 2},
        {kObjOffsetY, 2},   {kObjFlags, 4},   {kObjFlagsSeen, 4}, {kObjCount, 2},      {kObjBase, 2},
        {kObjImage, 2},     {kObjShown, 2},   {kObjPalette, 1},   {kObjFirstFrame, 4}, {kObjNextFrame, 4},
        {kObjPoints, 4},    {kObjImages, 4},  {kObjCells, 4},     {kObjImageData, 4},  {kObjFormat, 2},
        {kObjLoopFrame, 2}, {kObjGroup, 2},   {kObjSequence, 2},  {kObjTarget, 1}};
    const auto it = widths.find(offset);
    return it == widths.end() ? 0 : it->second;
}

class RecordSetupTest : public RecordTest {
protected:
    static constexpr u32 kCopy = 0x021B0800;
    // The set-up under a watch: its whole effect is the record as the initialiser makes it from the data header
    // with the group and sequence the set-up must choose (the initialiser run on a copy of the record), and the
    // stack arguments passed on.
    void SetupAs(u32 a, u32 b, u32 group, u32 sequence, std::initializer_list<u32> stack = {0, 0, 0, 0},
                 u32 base = 0) {
        const std::vector<u32> s(stack);
        PlantBytes(kCopy, Bytes(kRec, kObjRecSize));
        const u32 header = Call(ObjRecDataHeader_routine, {kRec}).r0;
        MemoryWatch copy = WatchMemory();
        Call(ObjRecInitFromRes_routine, {kCopy, header, group, sequence}, {base, s[0], s[1], s[2], s[3]});
        copy.ExpectChanges(copy.AsLeftWithin({{kCopy, kCopy + kObjRecSize}})); // the record alone
        // Each field at its width: over a field that already holds the value a wider store shows nothing.
        copy.ExpectFieldWidths(
            [](u32 at) { return at >= kCopy && at < kCopy + kObjRecSize ? RecordFieldWidth(at - kCopy) : 0; });
        const std::vector<u8> want = Bytes(kCopy, kObjRecSize);
        MemoryWatch watch = WatchMemory();
        Call(ObjRecSetup_routine, {kRec, a, b, base}, {s[0], s[1], s[2], s[3]});
        watch.ExpectChanges({{kRec, want}});
    }
};

TEST_F(RecordSetupTest, SetupBindsTheRecordToItsResourcesSequence) {
    const ResourceSpec grouped = Spec(1), plain = Spec(0);
    const u32 g = Load(grouped), p = Load(plain);
    struct Case {
        const char* what;
        u32 resource;
        u32 a, b;
        u32 group, sequence, count, loopFrame;
    };
    const Case cases[] = {
        {"grouped: group a, sequence b", g, 1, 1, 1, 1, 2, 0},
        {"grouped: no group 5, group 0", g, 5, 0, 0, 0, 2, 1},
        {"grouped: group -1 is none", g, static_cast<u32>(-1), 2, 0, 2, 2, 1},
        {"grouped: sequence 7 of 2 falls back to 0", g, 1, 7, 1, 0, 2, 0},
        {"plain: sequence a of group 0", p, 2, 9, 0, 2, 3, 1},
        {"plain: sequence 7 of 3 falls back to 0", p, 7, 1, 0, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewRecord(kRec, c.resource);
        Put16(kRec + kObjSequence, 0xFF5A); // a record set up before: the whole halfword is replaced
        SetupAs(c.a, c.b, c.group, c.sequence);
        EXPECT_EQ(Peek16(kRec + kObjGroup), c.group);
        EXPECT_EQ(Peek16(kRec + kObjSequence), c.sequence);
        EXPECT_EQ(Peek16(kRec + kObjCount), c.count);
        EXPECT_EQ(Peek16(kRec + kObjLoopFrame), c.loopFrame);
        // The frame list is the chosen sequence's: its first entry.
        const FrameSpec& first = grouped.groups[c.resource == g ? c.group : 0].sequences[c.sequence][0];
        const u32 frames = Peek32(kRec + kObjFirstFrame);
        EXPECT_EQ(Peek32(kRec + kObjNextFrame), frames);
        EXPECT_EQ(Peek8(frames + kFrameDuration), first.duration);
        EXPECT_EQ(S16(frames + kFrameImage), first.image);
        EXPECT_EQ(Peek8(frames + kFrameFlags), first.flags);
    }
}

// The sequence is bounded by a signed compare: -1 is below any count and is kept, whole in its halfword.
TEST_F(RecordSetupTest, ANegativeSequenceIsKept) {
    BuiltResource res;
    const u32 g = Load(Spec(1), &res), block = Block(g);
    NewRecord(kRec, g);
    const u32 header = Call(ObjRecDataHeader_routine, {kRec}).r0;
    // Entry -1 of group 1's sequence list is the word before it: group 0's last sequence.
    const u32 frames = Peek32(Peek32(block + res.groups + 8) - 4);
    EXPECT_EQ(Peek8(frames + kFrameDuration), 4u);
    // The group count and group 1's loop frame past a byte, and the byte past the kind holding something.
    const u32 anim = Peek32(header + kDataAnim);
    Put16(anim + kAnimGroupCount, 0x102);
    Put16(Peek32(anim + kAnimGroups) + kGroupSize + kGroupLoopFrame, 0x105);
    Put8(header + kDataKind + 1, 0xA5);
    // The fields the init clears hold something first, so a clear left out shows.
    for (u32 o :
         {kObjFrameTime, kObjElapsed, kObjOffsetX, kObjOffsetY, kObjFlags, kObjFlagsSeen, kObjFormat, kObjLoopFrame})
        for (u32 b = 0; b < RecordFieldWidth(o); b++) Put8(kRec + o + b, 0x77);
    MemoryWatch watch = WatchMemory();
    Call(ObjRecInitFromRes_routine, {kRec, header, 1, 0xFFFFFFFF}, {0x123, 7, 0x8001, 5, 2});
    const auto at = [](u32 o, u32 v) {
        return RecordFieldWidth(o) == 4   ? At32(kRec + o, v)
               : RecordFieldWidth(o) == 2 ? At16(kRec + o, v)
                                          : At8(kRec + o, v);
    };
    watch.ExpectChanges({at(kObjState, kStateLive | kStateLoop),
                         at(kObjStep, 1),
                         at(kObjFrameTime, 0),
                         at(kObjDelayMask, 0x8001),
                         at(kObjDelay, 0x8001),
                         at(kObjElapsed, 0),
                         at(kObjOffsetX, 0),
                         at(kObjOffsetY, 0),
                         at(kObjBase, 0x123),
                         at(kObjImage, 0xFFFF),
                         at(kObjShown, 0xFFFF),
                         at(kObjFlags, 0),
                         at(kObjFlagsSeen, 0),
                         at(kObjGroup, 1),
                         at(kObjSequence, 0xFFFF),
                         at(kObjImages, block + res.imageTable),
                         at(kObjCells, block + res.cellTable),
                         at(kObjImageData, block + res.imageData),
                         at(kObjFormat, 0),
                         at(kObjPoints, block + res.pointTable),
                         at(kObjPalette, 7),
                         at(kObjTarget, 2),
                         at(kObjCount, 0x102),
                         at(kObjLoopFrame, 0x105),
                         at(kObjFirstFrame, frames),
                         at(kObjNextFrame, frames)});
    watch.ExpectFieldWidths(
        [](u32 a) { return a >= kRec && a < kRec + kObjRecSize ? RecordFieldWidth(a - kRec) : 0; });
}

TEST_F(RecordSetupTest, SetupResetsTheCountersAndKeepsTheDisplayFlags) {
    BuiltResource res;
    const u32 i = Load(Spec(1), &res), block = Block(i);
    NewRecord(kRec, i);
    Put16(kRec + kObjDisplay, 0x0A61);
    Fill(kRec + kObjStep, 12, 0x77);
    Fill(kRec + kObjOffsetX, 16, 0x77);
    for (u32 loop : {0u, 5u}) {
        SetupAs(0, 0, 0, 0, {7, 0x8001, loop, 2}, 0x123);
        EXPECT_EQ(State(kRec), loop ? 0x9000u : 0x8000u);
        EXPECT_EQ(Peek16(kRec + kObjDisplay), 0x0A61u);
        EXPECT_EQ(Halves(kRec + kObjStep, 5), (std::vector<u16>{1, 0, 0x8001, 0x8001, 0}));
        EXPECT_EQ(Halves(kRec + kObjOffsetX, 2), (std::vector<u16>{0, 0}));
        EXPECT_EQ(Peek32(kRec + kObjFlags), 0u);
        EXPECT_EQ(Peek32(kRec + kObjFlagsSeen), 0u);
        EXPECT_EQ(Peek16(kRec + kObjBase), 0x123u);
        EXPECT_EQ(Image(kRec), -1);
        EXPECT_EQ(S16(kRec + kObjShown), -1);
        EXPECT_EQ(Peek8(kRec + kObjPalette), 7u);
        EXPECT_EQ(Peek8(kRec + kObjTarget), 2u);
        EXPECT_EQ(Peek32(kRec + kObjImages), block + res.imageTable);
        EXPECT_EQ(Peek32(kRec + kObjPoints), block + res.pointTable);
        EXPECT_EQ(Peek32(kRec + kObjCells), block + res.cellTable);
        EXPECT_EQ(Peek32(kRec + kObjImageData), block + res.imageData);
        EXPECT_EQ(Peek16(kRec + kObjFormat), 0u) << "bit 0 of the image header's format";
    }
    // Without an image header: no cell tables, the selector from the animation header.
    const u32 bare = Load(Spec(1, false));
    NewRecord(kRec, bare);
    Setup(kRec, 0, 0);
    EXPECT_EQ(Peek32(kRec + kObjCells), 0u);
    EXPECT_EQ(Peek32(kRec + kObjImageData), 0u);
    EXPECT_EQ(Peek16(kRec + kObjFormat), 1u);
    // An override record supplies the data header instead.
    constexpr u32 kOverride = 0x021B0200;
    Plant32(kOverride + 4, Peek32(table + i * kResEntrySize + kResContent));
    Plant32(kRec + kObjHeaderOverride, kOverride);
    EXPECT_EQ(CallChanging(ObjRecDataHeader_routine, {kRec}, {}), block + res.content);
    Setup(kRec, 0, 0);
    EXPECT_EQ(Peek32(kRec + kObjImageData), block + res.imageData);
}

TEST_F(RecordSetupTest, SetupAndStartShowsTheFirstFrameAtOnce) {
    const u32 i = Load(Spec(1));
    NewRecord(kRec, i);
    // The set-up, then the first frame applied: the two routines run on a copy of the record give the whole
    // effect.
    PlantBytes(kCopy, Bytes(kRec, kObjRecSize));
    Call(ObjRecSetup_routine, {kCopy, 1, 0, 0x40}, {3, 0, 1, 0});
    MemoryWatch copy = WatchMemory();
    Call(ObjRecApplyFrame_routine, {kCopy, Peek32(kCopy + kObjNextFrame)});
    copy.ExpectChanges(copy.AsLeftWithin({{kCopy, kCopy + kObjRecSize}})); // the record alone
    const std::vector<u8> want = Bytes(kCopy, kObjRecSize);
    MemoryWatch watch = WatchMemory();
    Call(ObjRecSetupAndStart_routine, {kRec, 1, 0, 0x40}, {3, 0, 1, 0});
    watch.ExpectChanges({{kRec, want}});
    EXPECT_EQ(Image(kRec), 2);
    EXPECT_EQ(Peek16(kRec + kObjFrameTime), 5u);
    EXPECT_EQ(Halves(kRec + kObjOffsetX, 2), (std::vector<u16>{3, 4}));
    EXPECT_EQ(Peek32(kRec + kObjFlagsSeen), 0x10u);
    EXPECT_EQ(State(kRec), 0x9000u | kStateFrameChanged);
    EXPECT_EQ(Peek32(kRec + kObjNextFrame), Peek32(kRec + kObjFirstFrame) + kFrameSize);
    EXPECT_EQ(Peek16(kRec + kObjBase), 0x40u);
    EXPECT_EQ(Peek8(kRec + kObjPalette), 3u);
}

TEST_F(RecordSetupTest, Accessors) {
    const u32 i = Load(Spec(1));
    NewRecord(kRec, i);
    Setup(kRec, 0, 0, 0, 255);
    // Running: live and not finished.
    for (auto [state, running] : {std::pair{0x8000u, 1u}, {0xA000u, 0u}, {0x7FFFu, 0u}, {0xDFFFu, 1u}}) {
        Put16(kRec + kObjState, state);
        EXPECT_EQ(CallChanging(ObjRecIsRunning_routine, {kRec}, {}), running) << std::hex << state;
    }
    // Each setter's whole effect on the live record.
    const auto only = [&](const fen::Routine& routine, std::initializer_list<u32> args,
                          const std::vector<ChangedBytes>& changes) {
        SCOPED_TRACE(RoutineNameAt(routine.address));
        MemoryWatch watch = WatchMemory();
        Call(routine, args);
        watch.ExpectChanges(changes);
        // Each store at its field's width, the override set's six halfwords and the two bank bytes too: a
        // narrower store that keeps the field's other byte as it was shows nothing in the bytes.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a < kRec || a >= kRec + kObjRecSize) return 0;
            const u32 at = a - kRec;
            if (at >= kObjOverride && at < kObjOverride + 12) return at % 2 == 0 ? 2 : 0;
            if (at == kObjBank || at == kObjPaletteLoaded) return 1;
            return RecordFieldWidth(at);
        });
    };
    Put16(kRec + kObjState, 0x9800);
    only(ObjRecSetPaused_routine, {kRec, 7}, {At16(kRec + kObjState, 0xD800)});
    only(ObjRecSetPaused_routine, {kRec, 0}, {At16(kRec + kObjState, 0x9800)});
    only(ObjRecStop_routine, {kRec}, {At16(kRec + kObjState, 0)});

    Put8(kRec + kObjPaletteLoaded, 0x5A);
    only(ObjRecForcePaletteReload_routine, {kRec}, {At8(kRec + kObjPaletteLoaded, 0)}); // palette 255 + 1
    only(ObjRecSetPaletteBank_routine, {kRec, 0x1234}, {At8(kRec + kObjBank, 0x34)});
    Plant32(kRec + kObjFlagsSeen, 0x8000000F);
    EXPECT_EQ(CallChanging(ObjRecFrameFlags_routine, {kRec}, {}), 0x8000000Fu);

    // The override set: six halfwords, then the mode bits into the third OR value.
    PlantBytes(kOut, {1, 0x11, 2, 0x22, 3, 0x3F, 4, 0x44, 5, 0x55, 6, 0xF6});
    only(ObjRecSetParams6_routine, {kRec, kOut},
         {{kRec + kObjOverride, {1, 0x11, 2, 0x22, 3, 0x3F, 4, 0x44, 5, 0x55, 6, 0xF6}}});
    Plant32(0x0201D16C, 0xF3FF);
    Put16(kRec + kObjDisplay, 0x0201);
    only(ObjRecSetAttrBits_routine, {kRec, 6},
         {At16(kRec + kObjDisplay, 0x0221), At16(kRec + kObjOverrideAnd2, 0x3F03u & 0xF3FF),
          At16(kRec + kObjOverrideOr2, (0xF606u & 0xF3FF) | (2u << 10))}); // only the low two mode bits

    EXPECT_EQ(static_cast<s32>(CallChanging(ObjRecHeaderValue14_routine, {kRec}, {})), -12345);
    // No data header, or no animation header: 0.
    constexpr u32 kOverride = 0x021B0200, kHeader = 0x021B0300;
    Plant32(kRec + kObjHeaderOverride, kOverride);
    Plant32(kOverride + 4, 0);
    EXPECT_EQ(CallChanging(ObjRecHeaderValue14_routine, {kRec}, {}), 0u);
    Plant32(kOverride + 4, kHeader);
    Plant32(kHeader, 0);
    EXPECT_EQ(CallChanging(ObjRecHeaderValue14_routine, {kRec}, {}), 0u);

    Put16(kRec + kObjResource, 0xFFFE);
    Plant32(0x0201D10C, 0x02380000);
    MemoryWatch forward = WatchMemory();
    ExpectForward(ObjRecResIdForward_routine, 0x0201D10C, {kRec, 1, 2, 3}, {0xFFFFFFFE, 1, 2, 3});
    forward.ExpectUnchanged();
}

TEST_F(RecordSetupTest, ReferencePointsOfTheCurrentImage) {
    const u32 i = Load(Spec(1));
    NewRecord(kRec, i);
    Setup(kRec, 0, 0);
    Put16(kRec + kObjOffsetX, 100);
    Put16(kRec + kObjOffsetY, static_cast<u32>(-50));
    Put16(kRec + kObjX, 1000); // the position is not added
    struct Case {
        const char* what;
        u32 state;
        s16 image;
        u32 index;
        s16 x, y;
    };
    const Case cases[] = {
        {"point 0 of image 0", 0x8000, 0, 0, 101, -48},
        {"point 3 of image 0", 0x8000, 0, 3, 93, -42},
        {"(99, 99) stays", 0x8000, 0, 2, 99, 99},
        {"point 1 of image 1", 0x8000, 1, 1, 110, -60},
        {"an x of 99 alone is moved", 0x8000, 1, 3, 199, -44},
        {"index 4", 0x8000, 0, 4, 0, 0},
        {"index -1 is above 3", 0x8000, 0, static_cast<u32>(-1), 0, 0},
        {"no frame yet", 0x8000, -1, 0, 0, 0},
        {"not live", 0x4000, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(kRec + kObjState, c.state);
        Put16(kRec + kObjImage, static_cast<u16>(c.image));
        Fill(kOut, 8, 0xEE);
        // Both halfwords, written even when 0; nothing past them. A word at +2 lands on +0 (the bus
        // aligns it), so only the stores' widths show a wide y.
        MemoryWatch watch = WatchMemory();
        Call(ObjRecFn1cf90_routine, {kOut, kRec, c.index});
        watch.ExpectChanges({At16(kOut, static_cast<u16>(c.x)), At16(kOut + 2, static_cast<u16>(c.y))});
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a >= kOut && a < kOut + 4 ? 2 : 0; });
    }
    auto halves = [](std::vector<s32> v) {
        std::vector<u8> b;
        for (s32 h : v) b.push_back(static_cast<u8>(h)), b.push_back(static_cast<u8>(h >> 8));
        return b;
    };
    // All four points at once.
    Put16(kRec + kObjState, 0x8000);
    Put16(kRec + kObjImage, 0);
    Fill(kOut, 20, 0xEE);
    CallChanging(ObjRecGetPoints_routine, {kOut, 4, kRec}, {{kOut, halves({101, -48, 103, -46, 99, 99, 93, -42})}});
    // No frame yet, or no point table: zeros; not live: nothing written.
    for (s16 image : {s16{-1}, s16{-0x8000}}) { // any negative image, not only -1
        Put16(kRec + kObjImage, static_cast<u16>(image));
        Fill(kOut, 8, 0xEE);
        MemoryWatch zeros = WatchMemory();
        Call(ObjRecGetPoints_routine, {kOut, 2, kRec});
        zeros.ExpectChanges({ZerosAt(kOut, 8)});
        zeros.ExpectFieldWidths([](u32 a) -> u32 { return a >= kOut && a < kOut + 8 ? 2 : 0; });
    }
    // A count compares signed: a negative one writes nothing.
    Put16(kRec + kObjImage, 0);
    CallChanging(ObjRecGetPoints_routine, {kOut, 0xFFFFFFFF, kRec}, {});
    Put16(kRec + kObjImage, 1);
    Plant32(kRec + kObjPoints, 0);
    Fill(kOut, 8, 0xEE);
    CallChanging(ObjRecGetPoints_routine, {kOut, 1, kRec}, {ZerosAt(kOut, 4)});
    Put16(kRec + kObjState, 0);
    Fill(kOut, 8, 0xEE);
    CallChanging(ObjRecGetPoints_routine, {kOut, 2, kRec}, {});
    // A point table of its own at image 0xFF (no -1 as a halfword), points and an offset past a byte, points
    // below 0: (0x163, 0x163) is no (99, 99).
    const u32 table = 0x02130000;
    Plant32(kRec + kObjPoints, table);
    Put16(kRec + kObjState, 0x8000);
    Put16(kRec + kObjImage, 0xFF);
    Put16(kRec + kObjOffsetX, 0x164);
    const s16 pts[8] = {0x123, -0x150, 0x163, 0x163, -0x7F0, 0x2A0, 99, 99};
    for (u32 k = 0; k < 8; k++) Put16(table + 0xFF * kPointSize + 2 * k, static_cast<u16>(pts[k]));
    Fill(kOut, 20, 0xEE);
    CallChanging(ObjRecGetPoints_routine, {kOut, 4, kRec},
                 {{kOut, halves({0x164 + 0x123, -50 - 0x150, 0x164 + 0x163, -50 + 0x163, 0x164 - 0x7F0, -50 + 0x2A0,
                                 99, 99})}});
    Fill(kOut, 8, 0xEE);
    CallChanging(ObjRecFn1cf90_routine, {kOut, kRec, 1},
                 {At16(kOut, 0x164 + 0x163), At16(kOut + 2, static_cast<u16>(-50 + 0x163))});
}

} // namespace
} // namespace records_test
