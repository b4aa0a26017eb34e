// The object library's tests: the game fixture on a console whose palette
// memory, VRAM and OAM are the real ones, a bump allocator standing in for the
// game heap, the game's division entry as the runtime's hook answers it, and
// a host builder of relocatable resource containers (pointer words as offsets
// with their relocation list) holding object resources: data header,
// animation header, groups of frame sequences, images, points and cells.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"
#include "game/tests/fixture/hardware_console.h"

namespace objtest {

using namespace fentest;
using namespace objects;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using VideoConsole = HardwareConsole<0x05, 0x07>;
constexpr u32 kOamMain = 0x07000000, kObjVram = 0x06400000;

// The stand-in heap: blocks one after another, filled with 0xA5 so that a
// routine that forgets to clear one shows it; frees are only recorded.
struct Heap {
    static constexpr u32 kBase = 0x02200000;
    u32 next = kBase;
    std::vector<u32> allocated, freed;
};
inline Heap heap;
inline void HeapAlloc() {
    u32* r = recomp.regs;
    LogCall(MemAlloc_routine.address);
    const u32 size = (r[0] + 3) & ~3u;
    for (u32 i = 0; i < size + 16; i++) RecompWrite8(heap.next + i, 0xA5);
    r[0] = heap.next;
    heap.allocated.push_back(heap.next);
    heap.next += size + 16;
    fen::ReturnToLr();
}
inline void HeapFree() {
    LogCall(MemFree_routine.address);
    heap.freed.push_back(recomp.regs[0]);
    fen::ReturnToLr();
}
// A block of the stand-in heap holding `bytes`.
inline u32 HeapBlock(const std::vector<u8>& bytes) {
    const u32 block = heap.next;
    for (u32 i = 0; i < bytes.size(); i++) RecompWrite8(block + i, bytes[i]);
    heap.allocated.push_back(block);
    heap.next += ((static_cast<u32>(bytes.size()) + 3) & ~3u) + 16;
    return block;
}

// The file and pack layers as the loaders see them: files by path and pack
// entries by (pack, entry), read from host bytes into the stand-in heap or
// the caller's buffer. A missing file or entry reads as empty.
struct Files {
    std::map<std::string, std::vector<u8>> byPath;
    std::map<std::pair<u32, u32>, std::vector<u8>> byEntry;
    const std::vector<u8>& Entry(u32 pack, u32 entry) { return byEntry[{pack, entry}]; }
};
inline Files files;
// FileLoadToBuffer(buffer, path, kind).
inline void FileLoadDouble() {
    u32* r = recomp.regs;
    LogCall(FileLoadToBuffer_routine.address);
    const std::vector<u8>& bytes = files.byPath[GuestString(r[1])];
    RecompWrite32(r[0], HeapBlock(bytes));
    RecompWrite32(r[0] + 4, static_cast<u32>(bytes.size()));
    fen::ReturnToLr();
}
// PackLoadEntry(pack, entry, buffer, kind) -> size.
inline void PackLoadDouble() {
    u32* r = recomp.regs;
    LogCall(PackLoadEntry_routine.address);
    const std::vector<u8>& bytes = files.Entry(r[0], r[1]);
    RecompWrite32(r[2], HeapBlock(bytes));
    RecompWrite32(r[2] + 4, static_cast<u32>(bytes.size()));
    r[0] = static_cast<u32>(bytes.size());
    fen::ReturnToLr();
}
// PackRecordDispatch(pack, entry) -> size.
inline void PackSizeDouble() {
    u32* r = recomp.regs;
    LogCall(PackRecordDispatch_routine.address);
    r[0] = static_cast<u32>(files.Entry(r[0], r[1]).size());
    fen::ReturnToLr();
}
// PackReadEntryInto(pack, entry, destination) -> size.
inline void PackReadDouble() {
    u32* r = recomp.regs;
    LogCall(PackReadEntryInto_routine.address);
    const std::vector<u8>& bytes = files.Entry(r[0], r[1]);
    for (u32 i = 0; i < bytes.size(); i++) RecompWrite8(r[2] + i, bytes[i]);
    r[0] = static_cast<u32>(bytes.size());
    fen::ReturnToLr();
}

inline void DivideAsTheHook() {
    SignedDivide(recomp.regs);
    fen::ReturnToLr();
}

class ObjectsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseConsole<VideoConsole>();
        nds->POWCNT1 = 0x0203;       // both 2D engines on: palette memory and OAM answer
        nds->gpu.MapVramAB(1, 0x82); // bank B: main OBJ at 0x06400000
        heap = Heap{};
        Double(MemAlloc_routine.address, HeapAlloc);
        Double(MemFree_routine.address, HeapFree);
        Double(HookDivS32_routine.address, DivideAsTheHook);
        // The string routines' word-at-a-time zero-byte test: addend and mask.
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            Plant32(pool, 0xFEFEFEFF);
            Plant32(pool + 4, 0x80808080);
        }
    }
    // The file and pack layers over `files`.
    void FileDoubles() {
        files = Files{};
        Double(FileLoadToBuffer_routine.address, FileLoadDouble);
        Double(PackLoadEntry_routine.address, PackLoadDouble);
        Double(PackRecordDispatch_routine.address, PackSizeDouble);
        Double(PackReadEntryInto_routine.address, PackReadDouble);
    }
    std::vector<u16> Halves(u32 address, u32 n) {
        std::vector<u16> out(n);
        for (u32 i = 0; i < n; i++) out[i] = Peek16(address + 2 * i);
        return out;
    }
    s32 S16(u32 address) { return static_cast<s16>(Peek16(address)); }

    // A forwarding routine: the target its pool word names (a recording
    // double) sees `expect` in r0-r3 and the caller's LR, and its result
    // comes back to the caller.
    void ExpectForward(const fen::Routine& routine, u32 pool, std::array<u32, 4> args, std::array<u32, 4> expect) {
        constexpr u32 kTarget = 0x02380000, kResult = 0x5EED;
        callLog.calls.clear();
        Returns(kTarget, kResult);
        Plant32(pool, kTarget);
        EXPECT_EQ(Call(routine, {args[0], args[1], args[2], args[3]}).r0, kResult);
        const auto calls = CallsTo(kTarget);
        ASSERT_EQ(calls.size(), 1u);
        ExpectCallsTo(kTarget, {{expect[0], expect[1], expect[2], expect[3]}});
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "a tail jump keeps the caller's return";
        EXPECT_EQ(calls[0].sp, kStackTop) << "and its stack";
    }
};

// A relocatable container under construction: data from offset 16 on, pointer
// words recorded for the relocation list. Offsets are the block's own.
class ContainerBuilder {
public:
    static constexpr u32 kDataStart = 16;
    ContainerBuilder() : bytes_(kDataStart, 0) {}

    u32 Here() const { return static_cast<u32>(bytes_.size()); }
    void Align(u32 n = 4) {
        while (bytes_.size() % n) bytes_.push_back(0);
    }
    u32 U8(u32 v) {
        bytes_.push_back(static_cast<u8>(v));
        return Here() - 1;
    }
    u32 U16(u32 v) {
        const u32 at = Here();
        U8(v), U8(v >> 8);
        return at;
    }
    u32 U32(u32 v) {
        const u32 at = Here();
        U16(v), U16(v >> 16);
        return at;
    }
    u32 Bytes(const std::vector<u8>& v) {
        const u32 at = Here();
        bytes_.insert(bytes_.end(), v.begin(), v.end());
        return at;
    }
    // A pointer word to an offset of the block (0 stays a null word).
    u32 Ptr(u32 target) {
        const u32 at = U32(target);
        if (target != 0) pointers_.push_back(at);
        return at;
    }
    void PatchPtr(u32 at, u32 target) {
        Patch32(at, target);
        pointers_.push_back(at);
    }
    void Patch32(u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) bytes_[at + i] = static_cast<u8>(v >> (8 * i));
    }
    // The finished block: "SIR0", the content offset (relocated itself) and the list.
    std::vector<u8> Build(u32 content) {
        std::vector<u8> out = bytes_;
        out[0] = 'S', out[1] = 'I', out[2] = 'R', out[3] = '0';
        const auto put = [&](u32 at, u32 v) {
            for (u32 i = 0; i < 4; i++) out[at + i] = static_cast<u8>(v >> (8 * i));
        };
        put(4, content);
        while (out.size() % 4) out.push_back(0);
        put(8, static_cast<u32>(out.size()));
        std::vector<u32> words = pointers_;
        words.push_back(4);
        std::sort(words.begin(), words.end());
        u32 last = 0;
        for (u32 at : words) {
            AppendNumber(out, at - last);
            last = at;
        }
        out.push_back(0);
        return out;
    }
    // A number of the relocation list: 7-bit groups, most significant first.
    static void AppendNumber(std::vector<u8>& out, u32 v) {
        u8 groups[5];
        int n = 0;
        do groups[n++] = static_cast<u8>(v & 0x7F), v >>= 7;
        while (v != 0);
        while (n-- > 0) out.push_back(static_cast<u8>(groups[n] | (n > 0 ? 0x80 : 0)));
    }

private:
    std::vector<u8> bytes_;
    std::vector<u32> pointers_;
};

// An object resource described on the host.
// {0} is the end marker.
struct FrameSpec {
    u8 duration = 0, flags = 0;
    s16 image = 0, x = 0, y = 0, v8 = 0, v10 = 0;
};
struct GroupSpec {
    std::vector<std::vector<FrameSpec>> sequences;
    u16 loopFrame;
};
// A sprite piece: the cell to upload for it, then the panel's 10-byte cell
// from +0: a halfword whose high byte is a level offset, and the three OAM
// attributes (bit 11 of attribute 1 ends the image).
struct SpritePiece {
    s16 cell;
    u16 level, attr0, attr1, attr2;
};
struct ResourceSpec {
    u8 kind = 0;
    std::vector<GroupSpec> groups;
    // Images as sprite pieces, or as raw 40-byte polygon pieces.
    std::vector<std::vector<SpritePiece>> sprites;
    std::vector<std::vector<std::array<u8, 40>>> polygons;
    // Four (x, y) points per image; none means no point table.
    std::vector<std::array<s16, 8>> points;
    s16 value14 = 0;
    u16 animFlags = 0;
    // Cycle table rows (polygon path): a byte list per sequence.
    std::vector<std::vector<u8>> cycles;
    // The image header, when there is one.
    bool image = true;
    u16 imageFlags = 0;
    s16 format = 0;
    std::vector<std::vector<u8>> cells; // each cell one block of pixel data
    u16 cellWidth = 0, cellHeight = 0;  // cell 0 as a texture (polygon path)
    // The image-data header: colours (4 bytes each), a colour format, first, bank.
    std::vector<std::array<u8, 4>> colours;
    u16 colourFormat = 0, colourFirst = 0;
    u8 colourBank = 255;
};

// Offsets of the built resource's parts in its block.
struct BuiltResource {
    std::vector<u8> block;
    u32 content, anim, groups, imageTable, pointTable, cycleTable, imageHeader, cellTable, imageData, colours;
    std::vector<u32> cells, cellData, imageLists;
};

inline BuiltResource BuildResource(const ResourceSpec& s) {
    ContainerBuilder b;
    BuiltResource out{};
    // Frames, sequence lists and groups.
    std::vector<std::vector<u32>> sequenceAt(s.groups.size());
    for (size_t g = 0; g < s.groups.size(); g++) {
        for (const auto& seq : s.groups[g].sequences) {
            b.Align();
            sequenceAt[g].push_back(b.Here());
            for (const FrameSpec& fr : seq) {
                b.U8(fr.duration), b.U8(fr.flags), b.U16(static_cast<u16>(fr.image));
                b.U16(static_cast<u16>(fr.x)), b.U16(static_cast<u16>(fr.y));
                b.U16(static_cast<u16>(fr.v8)), b.U16(static_cast<u16>(fr.v10));
            }
        }
    }
    std::vector<u32> listAt(s.groups.size());
    for (size_t g = 0; g < s.groups.size(); g++) {
        b.Align();
        listAt[g] = b.Here();
        for (u32 at : sequenceAt[g]) b.Ptr(at);
    }
    b.Align();
    out.groups = b.Here();
    for (size_t g = 0; g < s.groups.size(); g++) {
        b.Ptr(listAt[g]);
        b.U16(static_cast<u16>(s.groups[g].sequences.size()));
        b.U16(s.groups[g].loopFrame);
    }
    // Image piece lists.
    for (const auto& pieces : s.sprites) {
        b.Align();
        out.imageLists.push_back(b.Here());
        for (const SpritePiece& p : pieces) {
            b.U16(static_cast<u16>(p.cell)), b.U16(p.level), b.U16(p.attr0), b.U16(p.attr1), b.U16(p.attr2);
        }
    }
    for (const auto& pieces : s.polygons) {
        b.Align();
        out.imageLists.push_back(b.Here());
        for (const auto& p : pieces) b.Bytes(std::vector<u8>(p.begin(), p.end()));
    }
    b.Align();
    out.imageTable = b.Here();
    for (u32 at : out.imageLists) b.Ptr(at);
    if (!s.points.empty()) {
        out.pointTable = b.Here();
        for (const auto& pts : s.points)
            for (s16 v : pts) b.U16(static_cast<u16>(v));
    }
    if (!s.cycles.empty()) {
        std::vector<u32> lists;
        for (const auto& row : s.cycles) lists.push_back(b.Bytes(row));
        b.Align();
        out.cycleTable = b.Here();
        for (size_t i = 0; i < s.cycles.size(); i++) b.Ptr(lists[i]), b.U32(static_cast<u32>(s.cycles[i].size()));
    }
    // Cells: pixel data, then per cell a list of one block {source, size, -}
    // ended by a zero size.
    for (const auto& data : s.cells) {
        b.Align();
        out.cellData.push_back(b.Bytes(data));
    }
    for (size_t i = 0; i < s.cells.size(); i++) {
        b.Align();
        out.cells.push_back(b.Here());
        b.Ptr(out.cellData[i]);
        if (s.kind == kKindPolygon && i == 0) {
            // The polygon path's texture: {texels, width, height}.
            b.U16(s.cellWidth), b.U16(s.cellHeight);
            continue;
        }
        b.U32(static_cast<u32>(s.cells[i].size()));
        b.U32(0), b.U32(0), b.U32(0), b.U32(0);
    }
    b.Align();
    out.cellTable = b.Here();
    for (u32 at : out.cells) b.Ptr(at);
    out.colours = b.Here();
    for (const auto& c : s.colours) b.Bytes(std::vector<u8>(c.begin(), c.end()));
    b.Align();
    out.imageData = b.Here();
    b.Ptr(s.colours.empty() ? 0 : out.colours);
    b.U16(s.colourFormat), b.U16(static_cast<u16>(s.colours.size())), b.U16(s.colourFirst);
    b.U8(s.colourBank), b.U8(0);
    if (s.image) {
        b.Align();
        out.imageHeader = b.Here();
        b.Ptr(out.cellTable);
        b.Ptr(out.imageData);
        b.U16(s.imageFlags), b.U16(static_cast<u16>(s.format)), b.U16(0), b.U16(static_cast<u16>(s.cells.size()));
    }
    b.Align();
    out.anim = b.Here();
    b.Ptr(out.imageTable);
    b.Ptr(out.pointTable);
    b.Ptr(out.groups);
    b.U16(static_cast<u16>(s.groups.size()));
    b.U16(static_cast<u16>(s.value14));
    b.Ptr(out.cycleTable);
    b.U16(s.animFlags), b.U16(0);
    b.Align();
    out.content = b.Here();
    b.Ptr(out.anim);
    b.Ptr(s.image ? out.imageHeader : 0);
    b.U8(s.kind), b.U8(0), b.U16(0);
    out.block = b.Build(out.content);
    return out;
}

} // namespace objtest
