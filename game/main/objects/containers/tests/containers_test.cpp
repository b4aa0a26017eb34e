// Relocatable containers: the relocation list's numbers and which words they
// move, the three open results, and the loaders by name and from packs over
// host files, with the references they fill and the release routines.
#include "game/main/objects/tests/objects_fixture.h"

namespace containers_test {
namespace {

using namespace objtest;

constexpr u32 kBlock = 0x02100000, kOut = 0x021F0000, kRef = 0x021F0010, kHolder = 0x021F0020;
constexpr u32 kPrefix = 0x021F0100, kAllocPrefix = 0x021F0140, kName = 0x021F0180;

class ContainersTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        FileDoubles();
        PlantString(kPrefix, "rom:obj/");
        PlantString(kAllocPrefix, "rom:raw/");
        Plant32(0x0201DEBC, kPrefix);
        Plant32(0x0201DFAC, kAllocPrefix);
    }
    // A block of 64 words w[i] = 0x10100 i (past a halfword from w[1] on), "SIR0", the content word and the
    // list at its offset.
    static u32 Pattern(u32 w) { return 0x10100 * w; }
    void PlantBlock(const std::vector<u8>& list, u32 content = 0x40, u32 listAt = 256) {
        for (u32 i = 0; i < 64; i++) Plant32(kBlock + 4 * i, Pattern(i));
        PlantBytes(kBlock, {'S', 'I', 'R', '0'});
        Plant32(kBlock + 4, content);
        Plant32(kBlock + 8, listAt);
        PlantBytes(kBlock + listAt, list);
    }
    // A headered block: its word +12 gives the content's offset.
    // The stand-in heap's bytes: the allocator's and the file layer's, the opener's relocations among them.
    static std::vector<std::pair<u32, u32>> HeapArea() { return {{Heap::kBase, heap.next}}; }
    static std::vector<u8> Headered(u32 content) {
        std::vector<u8> out(32, 0x77);
        for (u32 i = 0; i < 4; i++) out[12 + i] = static_cast<u8>(content >> (8 * i));
        return out;
    }
};

TEST_F(ContainersTest, TheListMovesTheWordsItNames) {
    struct Case {
        const char* what;
        std::vector<u8> list;
        std::vector<u32> moved; // word offsets
        u32 listAt = 256;
    };
    const Case cases[] = {
        {"empty list", {0x00}, {}},
        {"offsets 4 and 8", {0x04, 0x04, 0x00}, {4, 8}},
        {"distances add up", {0x10, 0x08, 0x00}, {16, 24}},
        {"two groups: 128", {0x81, 0x00, 0x00}, {128}},
        {"508 after 4", {0x04, 0x83, 0x7C, 0x00}, {4, 512}},
        {"a list past 64 KiB", {0x0C, 0x00}, {12}, 0x10100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Words past the list hold 0 before the call.
        for (u32 w = 65; w < 160; w++) Plant32(kBlock + 4 * w, 0);
        PlantBlock(c.list, 0x40, c.listAt);
        Plant32(kOut, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RelocContainerOpen_routine, {kOut, kBlock}).r0, 1u);
        // The state letter, each word the list names and the content word as it then stands; nothing else.
        std::vector<ChangedBytes> rows = {At8(kBlock + 3, 'O')};
        for (u32 offset : c.moved) {
            // The header's content and list words, the pattern, zeros past the list.
            const u32 w = offset / 4, before = w == 1 ? 0x40 : w == 2 ? c.listAt : w < 64 ? Pattern(w) : 0;
            rows.push_back(At32(kBlock + offset, before + kBlock));
        }
        const bool contentMoved = std::find(c.moved.begin(), c.moved.end(), 4u) != c.moved.end();
        rows.push_back(At32(kOut, contentMoved ? kBlock + 0x40 : 0x40u));
        watch.ExpectChanges(rows);
    }
}

TEST_F(ContainersTest, OpenRecognisesTheStateLetter) {
    struct Case {
        std::vector<u8> magic;
        u32 result, out;
    } cases[] = {
        {{'S', 'I', 'R', 'O'}, 2, 0x8192A3B4}, // relocated earlier: read as it stands, byte by byte
        {{'S', 'I', 'R', 'X'}, 0, kBlock},     // no container
        {{'X', 'I', 'R', '0'}, 0, kBlock},
        {{'S', 'I', 'r', '0'}, 0, kBlock},
    };
    for (const Case& c : cases) {
        PlantBlock({0x04, 0x00}, 0x8192A3B4); // each byte past the sign bit, no two alike
        PlantBytes(kBlock, c.magic);
        Plant32(kOut, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RelocContainerOpen_routine, {kOut, kBlock}).r0, c.result);
        watch.ExpectChanges({At32(kOut, c.out)}); // the block stays as it was
    }
    // A second open of a relocated block changes nothing either.
    PlantBlock({0x04, 0x00});
    EXPECT_EQ(Call(RelocContainerOpen_routine, {kOut, kBlock}).r0, 1u);
    Plant32(kOut, 0xEEEEEEEE);
    MemoryWatch again = WatchMemory();
    EXPECT_EQ(Call(RelocContainerOpen_routine, {kOut, kBlock}).r0, 2u);
    again.ExpectChanges({At32(kOut, kBlock + 0x40)});
}

TEST_F(ContainersTest, LoadersOpenTheFileOrEntryIntoTheReference) {
    ResourceSpec spec;
    spec.groups = {{{{{3, 0, 0, 0, 0, 0, 0}, {0}}}, 0}};
    spec.sprites = {{{0, 0, 0, 0x0800, 0}}};
    spec.cells = {{1, 2, 3, 4}};
    const BuiltResource res = BuildResource(spec);
    files.byPath["rom:obj/a.bin"] = res.block;
    files.byEntry[{3, 7}] = res.block;
    PlantString(kName, "a.bin");

    // By name: the prefix and the name, the caller's memory kind; the reference's two words.
    Fill(kRef, 8, 0xEE);
    const u32 block = heap.next;
    MemoryWatch byName = WatchMemory();
    const u32 content = Call(ResLoadByName_routine, {kRef, kName, 6}).r0;
    byName.ExpectChanges(std::vector<ChangedBytes>{At32(kRef, block), At32(kRef + 4, block + res.content)} +
                         byName.AsLeftWithin(HeapArea()));
    const auto loads = CallsTo(FileLoadToBuffer_routine.address);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(String(loads[0].r1), "rom:obj/a.bin");
    // (the frame's buffer and path: 16 pushed, then 288; the memory kind)
    ExpectCallsTo(FileLoadToBuffer_routine, {{kStackTop - 16 - 288 + 4, kStackTop - 16 - 288 + 12, 6}});
    EXPECT_EQ(content, block + res.content);
    EXPECT_EQ(Peek32(content + kDataAnim), block + res.anim) << "pointer words are absolute";
    EXPECT_EQ(Peek32(Peek32(content + kDataImage) + kImageCells), block + res.cellTable);

    // From a pack entry.
    const u32 block2 = heap.next;
    MemoryWatch fromPack = WatchMemory();
    const u32 packed = Call(ResLoadOpen_routine, {kRef, 3, 7, 2}).r0;
    fromPack.ExpectChanges(std::vector<ChangedBytes>{At32(kRef, block2), At32(kRef + 4, block2 + res.content)} +
                           fromPack.AsLeftWithin(HeapArea()));
    // (pack, entry, buffer, kind): the buffer behind the frame's content word.
    ExpectCallsTo(PackLoadEntry_routine, {{3, 7, kStackTop - 8 - 24 + 4, 2}});
    EXPECT_EQ(packed, block2 + res.content);
    EXPECT_NE(block2, block);

    // A file that is no container is used as it is.
    files.byPath["rom:obj/plain"] = {1, 2, 3, 4};
    PlantString(kName, "plain");
    const u32 plainBlock = heap.next;
    MemoryWatch asIs = WatchMemory();
    const u32 plain = Call(ResLoadByName_routine, {kRef, kName, 0}).r0;
    asIs.ExpectChanges(std::vector<ChangedBytes>{At32(kRef, plainBlock), At32(kRef + 4, plainBlock)} +
                       asIs.AsLeftWithin(HeapArea()));
    EXPECT_EQ(plain, plainBlock);

    // Release frees the block and clears the reference.
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(ResLoadRelease_routine, {kRef}, {ZerosAt(kRef, 8)}), 0u);
    ExpectCallList({{MemFree_routine.address, {plain}}});
}

TEST_F(ContainersTest, AllocatingLoadersReadAHeaderedBlockBehindANewReference) {
    // Content offsets past a halfword: the header word is whole.
    files.byPath["rom:raw/h.bin"] = Headered(0x10014);
    files.byEntry[{1, 2}] = Headered(0x20018);
    PlantString(kName, "h.bin");
    // The new reference's two words over the allocator's fill; the block as the file layer read it.
    auto newReference = [](u32 ref, u32 content) {
        const u32 block = ref + 8 + 16; // the next stand-in block
        return std::vector<ChangedBytes>{
            {ref, std::vector<u8>(24, 0xA5)}, At32(ref, block), At32(ref + 4, block + content)};
    };
    const u32 ref0 = heap.next;
    callLog.calls.clear();
    MemoryWatch named = WatchMemory();
    const u32 ref = Call(ResLoadByNameAlloc_routine, {kName, 5}).r0;
    named.ExpectChanges(newReference(ref0, 0x10014) + named.AsLeftWithin({{ref0 + 24, heap.next}}));
    EXPECT_EQ(ref, ref0);
    // (size, kind); the buffer and path in the frame: 16 pushed, then 280.
    ExpectCallList({{MemAlloc_routine.address, {8, 5}},
                    {FileLoadToBuffer_routine.address, {kStackTop - 16 - 280, kStackTop - 16 - 280 + 8, 5}}});
    EXPECT_EQ(String(CallsTo(FileLoadToBuffer_routine.address)[0].r1), "rom:raw/h.bin");
    EXPECT_EQ(Bytes(Peek32(ref), 32), Headered(0x10014)) << "not relocated";

    callLog.calls.clear();
    const u32 ref1 = heap.next;
    MemoryWatch fromPack = WatchMemory();
    const u32 ref2 = Call(ResLoadOpenAlloc_routine, {1, 2, 4}).r0;
    fromPack.ExpectChanges(newReference(ref1, 0x20018) + fromPack.AsLeftWithin({{ref1 + 24, heap.next}}));
    EXPECT_EQ(ref2, ref1);
    // (pack, entry, buffer, kind): the buffer at the frame's base, 20 pushed, then 12.
    ExpectCallList(
        {{MemAlloc_routine.address, {8, 4}}, {PackLoadEntry_routine.address, {1, 2, kStackTop - 20 - 12, 4}}});

    // ResFn1e020 frees the block, then the reference, and clears the holder.
    Plant32(kHolder, ref2);
    const u32 block2 = Peek32(ref2);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(ResFn1e020_routine, {kHolder}, {At32(kHolder, 0)}), 0u);
    ExpectCallList({{MemFree_routine.address, {block2}}, {MemFree_routine.address, {ref2}}});
    // A holder of 0 is left alone.
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(ResFn1e020_routine, {kHolder}, {}), 0u);
    EXPECT_TRUE(callLog.calls.empty());

    // The veneer hands on the reference's content.
    Plant32(kRef + 4, 0x02345678), Plant32(0x0201E138, 0x02380000);
    MemoryWatch watch = WatchMemory();
    ExpectForward(ObjRecVeneer1e12c_routine, 0x0201E138, {kRef, 1, 2, 3}, {0x02345678, 1, 2, 3});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace containers_test
