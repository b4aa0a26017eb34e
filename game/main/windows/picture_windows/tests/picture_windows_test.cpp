// Picture windows: a pack served from host bytes through file doubles, the
// window sized from the index, the palette rule, and the data handed to the
// picture routines and freed; the kind-H opener underneath.
#include "game/main/windows/tests/window_fixture.h"

namespace picture_windows_test {
namespace {

using namespace wintest;

constexpr u32 kNames = kScratch + 0x100, kTemplateA = kScratch + 0x200, kTemplateB = kScratch + 0x220,
              kHObject = kScratch + 0x300;

struct Pack {
    std::vector<u8> bytes;
    u32 position = 0;
    std::vector<std::string> opened;
    std::vector<std::pair<u32, u32>> seeks, reads; // (offset, origin), (destination, size)
    std::vector<std::vector<u8>> drawn;            // the picture data when it was drawn
};
Pack pack;

class PicturePackWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TakeSlotZero();
        pack = Pack{};
        // Index: three pictures of 60, 100 and 8 bytes, then the end entry; past 64 KiB into the pack, so
        // that every byte of an offset word counts.
        const u32 offsets[] = {0x10020, 0x1005C, 0x100C0, 0x100C8};
        const u8 sizes[][3] = {{3, 2, 5}, {4, 1, 6}, {2, 2, 0}};
        for (u32 n = 0; n < 4; n++) {
            for (u32 b = 0; b < 4; b++) pack.bytes.push_back(static_cast<u8>(offsets[n] >> (8 * b)));
            for (u32 b = 0; b < 4; b++) pack.bytes.push_back(n < 3 && b < 3 ? sizes[n][b] : 0xCC);
        }
        while (pack.bytes.size() < 0x100C8) pack.bytes.push_back(static_cast<u8>(pack.bytes.size() * 7));
        const char* names[] = {"pics/a.bin", "pics/b.bin", "pics/c.bin"};
        for (u32 i = 0; i < 3; i++) {
            PlantString(kNames + 0x40 + 0x20 * i, names[i]);
            Plant32(kNames + 4 * i, kNames + 0x40 + 0x20 * i);
        }
        Plant32(0x0202A5C0, kNames);
        Plant32(0x0202A5C4, Template(9, 9, 9, 9, 0, -2, 0x11111111, 0, kTemplateB));
        Plant32(0x0202A5C8, Template(9, 9, 9, 9, 1, -1, 0x22222222, 0, kTemplateA));

        for (const fen::Routine* r : {&FileAccessBegin_routine, &FileAccessEnd_routine, &FileInitVeneer_routine,
                                      &FileCloseChecked_routine, &WindowRewind_routine})
            Spy(r->address);
        Fake(FileOpenRetry_routine.address, [](u32* r) { pack.opened.push_back(GuestText(r[1])); });
        Fake(FileSeekChecked_routine.address, [](u32* r) {
            pack.seeks.push_back({r[1], r[2]});
            pack.position = r[1];
        });
        Fake(FileReadExact_routine.address, [](u32* r) {
            pack.reads.push_back({r[1], r[2]});
            for (u32 i = 0; i < r[2]; i++) RecompWrite8(r[1] + i, pack.bytes.at(pack.position + i));
            pack.position += r[2];
        });
        // The kind-H creator: a real window from the template, its id in the object.
        Fake(WinKindHBuild_routine.address, [](u32* r) {
            const u32 id = GuestCall(WindowCreate_routine.address, r[0], 3);
            RecompWrite8(kHObject, id);
            RecompWrite32(kHObject + 4, 0xDEAD);
            return kHObject;
        });
        Fake(TextWindowSetPaletteRow_routine.address, [](u32* r) {
            const u32 size = pack.reads.size() > 1 ? pack.reads.back().second : 0;
            std::vector<u8> data(size);
            for (u32 i = 0; i < size; i++) data[i] = RecompRead8(r[1] + i);
            pack.drawn.push_back(data);
        });
        Spy(TextWindowDrawImage_routine.address);
    }
};

TEST_F(PicturePackWindowTest, APictureOpensAWindowSizedByItsIndexWithItsPalette) {
    struct Case {
        u32 pack, picture;
        s32 palette;
        u32 colours, template_, size, width, height;
    };
    // clang-format off
    const Case cases[] = {
        {0, 1, -1, 6 + 3, kTemplateA, 100, 4, 1},  // the picture's base plus 3
        {2, 0, -2, 5 + 17, kTemplateB, 60, 3, 2},  // plus 17
        {1, 0, 0, 0, kTemplateA, 60, 3, 2},        // any other number as it stands
        {1, 2, 7, 7, kTemplateA, 8, 2, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack * 10 + c.picture);
        pack.opened.clear(), pack.seeks.clear(), pack.reads.clear(), pack.drawn.clear();
        callLog.calls.clear();
        const u32 heap = heapNext;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 id = Call(PictureWindowOpen_routine, {c.pack, c.picture, 12, 7}, {static_cast<u32>(c.palette)}).r0;
        ASSERT_EQ(pack.reads.size(), 2u);
        // The picture's bytes read into its block (freed again), the kind-H object with the window's id and
        // the opener's value; the window module's records and the window's buffer are its own (its tests
        // check them); the file's record is on the stack.
        const u32 block = pack.reads[1].first,
                  offset = pack.bytes[c.picture * 8] | pack.bytes[c.picture * 8 + 1] << 8 |
                           pack.bytes[c.picture * 8 + 2] << 16 | pack.bytes[c.picture * 8 + 3] << 24;
        watch.ExpectChanges(
            watch.AsLeftWithin({{kSlots, kScratch}, {heap, block}, {block + c.size, heapNext}}) +
            std::vector{fentest::ChangedBytes{block, std::vector<u8>(pack.bytes.begin() + offset,
                                                                     pack.bytes.begin() + offset + c.size)},
                        fentest::At8(kHObject, id), fentest::At32(kHObject + 4, 0)});
        ASSERT_EQ(pack.opened,
                  std::vector<std::string>{"pics/" + std::string(1, static_cast<char>('a' + c.pack)) + ".bin"});
        // One file record from its preparation to its close.
        const u32 file = CallsTo(FileInitVeneer_routine.address).at(0).r0;
        // The index entries are read into the frame, apart from the file record.
        const u32 entries = pack.reads[0].first;
        EXPECT_TRUE(entries + 16 <= file || entries >= file + 72) << std::hex << entries << " " << file;
        ExpectCallsTo(FileAccessBegin_routine, {{}});
        ExpectCallsTo(FileInitVeneer_routine, {{file}});
        ExpectCallsTo(FileOpenRetry_routine, {{file, kNames + 0x40 + 0x20 * c.pack}});
        ExpectCallsTo(FileSeekChecked_routine, {{file, c.picture * 8, 0}, {file, offset, 0}});
        ExpectCallsTo(FileReadExact_routine, {{file, entries, 16}, {file, pack.reads[1].first, c.size}});
        ExpectCallsTo(FileCloseChecked_routine, {{file}});
        ExpectCallsTo(FileAccessEnd_routine, {{}});
        ExpectCallsTo(WindowRewind_routine, {{id}, {id}}); // the window module's own, then the drawn picture's
        ASSERT_EQ(pack.seeks.size(), 2u);
        EXPECT_EQ(pack.seeks[0], std::make_pair(c.picture * 8, 0u));
        EXPECT_EQ(pack.seeks[1], std::make_pair(offset, 0u));
        ASSERT_EQ(pack.reads.size(), 2u);
        EXPECT_EQ(pack.reads[0].second, 16u);
        EXPECT_EQ(pack.reads[1].second, c.size);
        const u32 data = pack.reads[1].first;
        // The picture's block is the first allocation: its size from the index, kind 8.
        ASSERT_FALSE(CallsTo(MemAlloc_routine.address).empty());
        EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r0, c.size);
        EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r1, 8u);
        // The window: size from the index, place from the caller, the rest from the template.
        EXPECT_EQ(Peek8(Slot(id) + kSlotX), 12u);
        EXPECT_EQ(Peek8(Slot(id) + kSlotY), 7u);
        EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), c.width);
        EXPECT_EQ(Peek8(Slot(id) + kSlotHeight), c.height);
        EXPECT_EQ(Peek8(Slot(id) + kSlotLayer), Peek8(c.template_ + kTplLayer));
        EXPECT_EQ(Peek32(Slot(id) + kSlotRoutine), Peek32(c.template_ + kTplRoutine));
        EXPECT_EQ(static_cast<s8>(Peek8(Slot(id) + kSlotDepth)), 0);
        // Pixels with the colour base, the palette part, then the data is freed.
        ASSERT_EQ(pack.drawn.size(), 1u);
        EXPECT_EQ(pack.drawn[0], std::vector<u8>(pack.bytes.begin() + offset, pack.bytes.begin() + offset + c.size));
        // The colours at the data's start into row p, the image behind them with colour base p.
        ExpectCallsTo(TextWindowSetPaletteRow_routine, {{id, data, c.colours * 16}});
        ExpectCallsTo(TextWindowDrawImage_routine, {{id, data + 48, c.colours}});
        ExpectCallsTo(MemFree_routine, {{data}});
        const std::vector<u32> order = callLog.Order();
        const auto at = [&order](u32 a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
        EXPECT_LT(at(FileCloseChecked_routine.address), at(FileAccessEnd_routine.address));
        EXPECT_LT(at(FileAccessEnd_routine.address), at(WinKindHBuild_routine.address));
        EXPECT_LT(at(TextWindowDrawImage_routine.address), at(MemFree_routine.address));
        Call(WindowClose_routine, {id});
    }
    // The index's palette byte is unsigned: one with its top bit set, plus 3.
    pack.bytes[2 * 8 + 6] = 0x85;
    pack.reads.clear();
    callLog.calls.clear();
    const u32 id = Call(PictureWindowOpen_routine, {1, 2, 12, 7}, {static_cast<u32>(-1)}).r0;
    ASSERT_EQ(pack.reads.size(), 2u);
    ExpectCallsTo(TextWindowSetPaletteRow_routine, {{id, pack.reads[1].first, (0x85 + 3) * 16}});
    ExpectCallsTo(TextWindowDrawImage_routine, {{id, pack.reads[1].first + 48, 0x85 + 3}});
    // The same byte for the high rows, plus 17.
    pack.reads.clear();
    callLog.calls.clear();
    const u32 high = Call(PictureWindowOpen_routine, {1, 2, 12, 7}, {static_cast<u32>(-2)}).r0;
    ASSERT_EQ(pack.reads.size(), 2u);
    ExpectCallsTo(TextWindowSetPaletteRow_routine, {{high, pack.reads[1].first, (0x85 + 17) * 16}});
    ExpectCallsTo(TextWindowDrawImage_routine, {{high, pack.reads[1].first + 48, 0x85 + 17}});
}

TEST_F(PicturePackWindowTest, AFailedAllocationStillOpensAnEmptyWindow) {
    // The picture's block is refused; the window's own buffer is not.
    bool refused = false;
    Fake(MemAlloc_routine.address, [&refused](u32* r) {
        if (!refused) return refused = true, 0u;
        const u32 block = heapNext, size = (r[0] + 3) & ~3u;
        for (u32 i = 0; i < size; i++) RecompWrite8(block + i, 0xA5);
        heapNext += size + 0x20;
        return block;
    });
    const u32 heap = heapNext;
    fentest::MemoryWatch watch = WatchMemory();
    const u32 id = Call(PictureWindowOpen_routine, {1, 1, 3, 4}, {0xFFFFFFFF}).r0;
    // Nothing read or freed: the kind-H object, the window module's records and buffer alone.
    watch.ExpectChanges(watch.AsLeftWithin({{kSlots, kScratch}, {heap, heapNext}}) +
                        std::vector{fentest::At8(kHObject, id), fentest::At32(kHObject + 4, 0)});
    EXPECT_EQ(Peek8(Slot(id) + kSlotWidth), 4u);
    EXPECT_EQ(pack.seeks.size(), 1u);
    EXPECT_EQ(pack.reads.size(), 1u);
    // The file record prepared is the one closed, once.
    const u32 file = CallsTo(FileInitVeneer_routine.address).at(0).r0;
    ExpectCallsTo(FileOpenRetry_routine, {{file, kNames + 0x40 + 0x20}});
    ExpectCallsTo(FileSeekChecked_routine, {{file, 8, 0}});
    ExpectCallsTo(FileReadExact_routine, {{file, pack.reads.at(0).first, 16}});
    ExpectCallsTo(FileCloseChecked_routine, {{file}});
    ExpectCallsTo(FileAccessEnd_routine, {{}});
    ExpectCallsTo(WindowRewind_routine, {{id}}); // the window module's own alone: nothing drawn
    EXPECT_TRUE(CallsTo(TextWindowSetPaletteRow_routine.address).empty());
    EXPECT_TRUE(CallsTo(MemFree_routine.address).empty());
}

TEST_F(PicturePackWindowTest, ThePackEntryPointsPassTheirPackAndArguments) {
    Spy(PictureWindowOpen_routine.address);
    for (u32 p = 0; p < 3; p++) {
        const fen::Routine* entry[] = {&PictureWindowOpen0_routine, &PictureWindowOpen1_routine,
                                       &PictureWindowOpen2_routine};
        callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(*entry[p], {5, 6, 7, 0xFFFFFFFE});
        watch.ExpectUnchanged();
        ExpectCallsTo(PictureWindowOpen_routine, {{p, 5, 6, 7, 0xFFFFFFFE}});
    }
}

TEST_F(PicturePackWindowTest, TheKindHOpenerStoresTheValueAndReturnsTheSignedId) {
    Fake(WinKindHBuild_routine.address, [](u32* r) {
        RecompWrite8(kHObject, r[0] == 0 ? 0xFE : 4);
        return kHObject;
    });
    callLog.calls.clear();
    // The id byte is the build's; the opener stores the value word alone.
    EXPECT_EQ(
        CallChanging(WinKindHOpen_routine, {0, 77}, {fentest::At8(kHObject, 0xFE), fentest::At32(kHObject + 4, 77)}),
        0xFFFFFFFEu)
        << "sign-extended";
    EXPECT_EQ(CallChanging(WinKindHOpen_routine, {kTemplateA, 5},
                           {fentest::At8(kHObject, 4), fentest::At32(kHObject + 4, 5)}),
              4u);
    ExpectCallsTo(WinKindHBuild_routine, {{0}, {kTemplateA}}); // template 0: the kind's default
}

} // namespace
} // namespace picture_windows_test
