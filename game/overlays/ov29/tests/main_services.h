// The main program's heap, texts by id, formatted print and window slots as
// the grid mode's routines reach them: the real MemAlloc and MemFree over a
// heap laid out by the real HeapInit, whose blocks are cut by the real
// top-down search and split; the real scratch ring of TextByIdToScratch over
// a table of the test's texts; the real C-library formatter; the real naming
// of actors down to the creature names (UseCreatureNames); and the window
// slot table with hidden windows, which the real close routines take down
// without drawing. Only the steps that need the game's lock and its text
// file are doubled: HeapAlloc and HeapFree (heap, size, kind / heap,
// pointer) and TextLoadById (destination, id).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/windows/layout.h"
#include "game/tests/fixture/clib_format.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"

namespace ov29services {
using fen::u32;

// Where the heap and the text ring live: clear of the grid mode's fixtures
// and below the guest stack.
constexpr u32 kHeapRecord = 0x02398000, kHeapEntries = 0x02398100, kHeapTableCount = 0x02398040,
              kHeapTable = 0x02398044, kHeapRegion = 0x023A0000, kHeapBytes = 0x20000;
constexpr u32 kHeapCapacity = 64;
constexpr u32 kTextRing = 0x02399F00, kTextScratch = 0x023C0000, kTextSlotBytes = 1024;
constexpr u32 kClassTable = 0x023D0000, kNullText = 0x023D0100, kNullWide = 0x023D0110;
constexpr u32 kWindowSlots = 0x0239A000, kWindowGlobals = 0x0239B200;
constexpr u32 kWindowEntries = 0x0239B300, kWindowColourCell = 0x0239B700, kWindowColours = 0x0239B710;

// A block of the heap in use: its address, the size asked for, its tag.
struct Block {
    u32 address, size, tag;
    bool operator==(const Block&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Block& b) {
    return o << "{" << std::hex << b.address << std::dec << ", " << b.size << ", " << b.tag << "}";
}

using fentest::GuestCall;

// Pointers released that no block started at (the game's heap ignores them).
inline std::vector<u32> strayFrees;
// Runs at each release, before the block is given back: what the routine
// has done by then.
inline std::function<void(u32 pointer)> onRelease;
// The texts TextLoadById finds, by id.
inline std::map<u32, std::string> texts;
inline std::string TextOf(u32 id) {
    const auto it = texts.find(id & 0xFFFF);
    return it != texts.end() ? it->second : "T" + std::to_string(id & 0xFFFF);
}

// HeapFree's work on the heap: the entry starting at the pointer made free
// and merged with free neighbours.
inline void Release(u32 pointer) {
    const u32 count = RecompRead32(kHeapRecord + 12);
    auto entry = [](u32 i) { return kHeapEntries + 24 * i; };
    auto moveDown = [&](u32 from, u32 n) {
        for (u32 k = from; k < n; k++)
            for (u32 w = 0; w < 24; w += 4) RecompWrite32(entry(k - 1) + w, RecompRead32(entry(k) + w));
    };
    u32 i = 0;
    while (i < count && RecompRead32(entry(i) + 12) != pointer) i++;
    if (pointer == 0 || i == count) {
        if (pointer != 0) strayFrees.push_back(pointer);
        return;
    }
    for (u32 w : {0u, 4u, 8u, 20u}) RecompWrite32(entry(i) + w, 0);
    u32 n = count;
    if (i + 1 < n && RecompRead32(entry(i + 1) + 4) == 0) {
        RecompWrite32(entry(i) + 16, RecompRead32(entry(i) + 16) + RecompRead32(entry(i + 1) + 16));
        moveDown(i + 2, n);
        n--;
    }
    if (i > 0 && RecompRead32(entry(i - 1) + 4) == 0) {
        RecompWrite32(entry(i - 1) + 16, RecompRead32(entry(i - 1) + 16) + RecompRead32(entry(i) + 16));
        moveDown(i + 1, n);
        n--;
    }
    RecompWrite32(kHeapRecord + 12, n);
}

template <class Self>
class MainServices {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The heap: one free block over the region, its bytes 0xA5 so that a
    // field a routine forgets to set shows.
    void UseGameHeap() {
        strayFrees.clear();
        onRelease = nullptr;
        self().Plant32(0x02000F3C, kHeapTableCount);
        self().Plant32(0x02000F40, kHeapTable);
        self().Plant32(0x0200106C, 0x7FFFFFFF); // above every block size
        self().Plant32(kHeapTableCount, 0);
        self().Plant32(0x02001184, HeapAlloc_routine.address);
        self().Plant32(0x02001198, HeapFree_routine.address);
        self().Fill(kHeapRegion, kHeapBytes, 0xA5);
        self().Plant32(kHeapRecord - 8, kHeapRegion);
        self().Plant32(kHeapRecord - 4, kHeapBytes);
        self().Call(HeapInit_routine, {kHeapRecord, kHeapRecord - 8, kHeapEntries, kHeapCapacity});
        // HeapAlloc(heap, size, kind): MemAlloc passes heap 0, which the
        // default selector leaves to the default heap.
        self().Double(HeapAlloc_routine.address, [] {
            u32* r = recomp.regs;
            EXPECT_EQ(r[0], 0u) << "MemAlloc lets the selector choose the heap";
            EXPECT_EQ(r[2] & 0x200, 0u) << "bottom-up allocations are not laid out here";
            const u32 size = r[1], kind = r[2];
            const u32 flags = static_cast<u32>(static_cast<fen::s32>(kind | 0x100) >> 8) | 1;
            const u32 i = GuestCall(HeapFindFreeTopDown_routine.address, {kHeapRecord, flags, size});
            EXPECT_NE(i, ~0u) << "the heap has no room for " << size << " bytes";
            if (i == ~0u) {
                r[0] = 0;
            } else {
                const u32 entry =
                    GuestCall(HeapTakeBlockTop_routine.address, {kHeapRecord, i, flags, size}, {kind & 0xFF});
                r[0] = RecompRead32(entry + 12);
            }
            fen::ReturnToLr();
        });
        // HeapFree(heap, pointer): the entry starting at the pointer made free
        // and merged with free neighbours; a pointer no block starts at is
        // ignored, as the game's heap ignores it, and noted.
        self().Double(HeapFree_routine.address, [] {
            u32* r = recomp.regs;
            EXPECT_EQ(r[0], 0u) << "MemFree lets the selector choose the heap";
            if (onRelease) onRelease(r[1]);
            Release(r[1]);
            fen::ReturnToLr();
        });
    }

    // The blocks in use, lowest address first.
    std::vector<Block> LiveBlocks() {
        std::vector<Block> out;
        for (u32 i = 0; i < self().Peek32(kHeapRecord + 12); i++) {
            const u32 e = kHeapEntries + 24 * i;
            if (self().Peek32(e + 4) & 1)
                out.push_back({self().Peek32(e + 12), self().Peek32(e + 20), self().Peek32(e + 8)});
        }
        return out;
    }
    // Texts by id: TextByIdToScratch's ring of eight 1,024-byte buffers, the
    // text of an id from `texts` ("T<id>" for the others).
    void UseTextsById() {
        self().Plant32(0x020258B0, kTextRing);
        self().Plant32(0x020258B4, kTextScratch);
        self().Put16(kTextRing + 4, 0);
        texts.clear();
        self().Double(TextLoadById_routine.address, [] {
            u32* r = recomp.regs;
            fentest::PutGuestString(r[0], TextOf(r[1]));
            fen::ReturnToLr();
        });
    }

    // The text parameter entries TextSlotEntrySet fills, three parallel
    // arrays of 20-byte steps (three halfwords, a flag byte, three words)
    // behind its three words, and the blocks behind the words of the record
    // arguments (ShowMessageArg, ShowMessageArgB, SetMessageArgRecord), all
    // cleared.
    static constexpr u32 kTextEntryHalves = 0x023D0200, kTextEntryFlags = 0x023D0340, kTextEntryWords = 0x023D0480,
                         kTextEntrySlots = 16, kRecordArgBlocks = 0x023D05C0;
    void UseTextEntries() {
        const u32 arrays[][2] = {
            {0x02025070, kTextEntryHalves}, {0x02025074, kTextEntryFlags}, {0x02025078, kTextEntryWords}};
        for (const auto& [pool, array] : arrays) {
            self().Plant32(pool, array);
            self().Fill(array, 20 * kTextEntrySlots, 0);
        }
        const u32 pools[] = {0x02344B6C, 0x02344B98, 0x02344BCC};
        for (u32 i = 0; i < 3; i++) self().Plant32(pools[i], kRecordArgBlocks + 16 * i);
        self().Fill(kRecordArgBlocks, 48, 0);
    }
    // Text parameter entry `slot`'s three halfwords.
    std::vector<u32> TextEntryHalves(u32 slot) {
        std::vector<u32> out;
        for (u32 i = 0; i < 3; i++) out.push_back(self().Peek16(kTextEntryHalves + 20 * slot + 2 * i));
        return out;
    }

    // The window slot table with every slot free and no depth list.
    void UseWindowSlots() {
        using namespace windows;
        const u32 s = kWindowSlots, g = kWindowGlobals;
        self().Fill(s, kSlotSize * kSlotCount, 0);
        self().Fill(g, 96, 0);
        self().Put8(g + kGlobDepthHead, kNoSlot);
        for (u32 i = 0; i < kSlotCount; i++) self().Put8(s + kSlotSize * i + kSlotNext, kNoSlot);
        const std::pair<u32, u32> pools[] = {
            {0x02028350, s}, {0x02028224, s}, {0x02028228, g + kGlobTileNext}, {0x02028188, s + kSlotState},
            {0x020279FC, g}, {0x02027A00, s}, {0x02027A04, s + kSlotNext}};
        for (auto [pool, value] : pools) self().Plant32(pool, value);
    }
    // Windows created for real in that table (UseWindowSlots first): the
    // creation's, content clear's, depth list's and cursor entries' words,
    // the colour table the frame panel takes its palette from.
    void UseWindowCreation() {
        using namespace windows;
        for (u32 pool : {0x020276B8u, 0x02027898u, 0x02027970u}) self().Plant32(pool, kWindowSlots);
        for (u32 pool : {0x020276BCu, 0x020278A4u, 0x02027964u}) self().Plant32(pool, kWindowGlobals);
        self().Plant32(0x020278A0, kWindowGlobals + kGlobTileNext);
        self().Plant32(0x02027968, kWindowSlots + kSlotDepth);
        self().Plant32(0x0202796C, kWindowSlots + kSlotNext);
        self().Plant32(0x0202789C, kWindowEntries);
        self().Fill(kWindowEntries, kEntrySize * kSlotCount, 0);
        // The content clear and the rewind it ends with, over the same table:
        // without their words they took a table at address 0, the ITCM.
        self().Plant32(0x02027B18, kWindowSlots);
        self().Plant32(0x02027B50, kWindowSlots + kSlotContent);
        self().Plant32(0x02027B54, kWindowSlots + kSlotContentSize);
        self().Plant32(0x020278C0, kWindowColourCell);
        self().Plant32(kWindowColourCell, kWindowColours);
        self().Plant32(kWindowColours + 224, kWindowColours + 0x100);
    }
    // The layers behind the windows, so that the real hide and erase steps
    // of a close take any window down (UseWindowSlots first): the three
    // layers' map records over 32 x 32 cells (size kind 0, every cell 0xEEEE),
    // layer 0's two cell buffers, the dirty bytes and the redraw mask, and a
    // style table in which no style draws a frame.
    static constexpr u32 kWindowMaps = 0x0239D000, kWindowDirty = 0x0239D0C0, kWindowBufIndex = 0x0239D0D0,
                         kWindowBufDirty = 0x0239D0D4, kWindowMask = 0x0239D0E0, kWindowStyles = 0x0239D100,
                         kWindowScreenColour = 0x0239D140, kWindowBanks = 0x0239D160, kWindowMainBuffers = 0x0239D200,
                         kWindowMapCells = 0x0239E800;
    static constexpr u32 kWindowMainBufferBytes = 0x910; // 16 rectangles, the cell map, the count
    void UseWindowLayers() {
        using namespace windows;
        const u32 s = kWindowSlots, g = kWindowGlobals;
        const u32 map0 = kWindowMaps, map1 = kWindowMaps + 0x40, map2 = kWindowMaps + 0x80;
        for (u32 layer = 0; layer < 3; layer++) {
            const u32 map = kWindowMaps + 0x40 * layer;
            self().Fill(map, 0x40, 0);
            self().Plant32(map + 24, kWindowMapCells + 0x800 * layer);
            self().Fill(kWindowMapCells + 0x800 * layer, 0x800, 0xEE);
        }
        self().Fill(kWindowDirty, 0x40, 0);
        self().Fill(kWindowStyles, 0x40, 0xFF);
        self().Fill(kWindowScreenColour, 0x40, 0);
        self().Fill(kWindowMainBuffers, 2 * kWindowMainBufferBytes, 0);
        const std::pair<u32, u32> pools[] = {{0x02028070, s},
                                             {0x02028074, kWindowStyles},
                                             {0x02028078, map2},
                                             {0x0202807C, kWindowDirty},
                                             {0x02027E14, g},
                                             {0x02027E18, s},
                                             {0x02027E1C, kWindowStyles},
                                             {0x02027E20, kWindowScreenColour},
                                             {0x02027E24, kWindowBanks},
                                             {0x02027E28, map2},
                                             {0x02027E2C, kWindowDirty},
                                             {0x02028438, s},
                                             {0x02028458, map1},
                                             {0x0202845C, map2},
                                             {0x02028460, map0},
                                             {0x02027AE4, kWindowDirty},
                                             {0x02027AE8, kWindowBufIndex},
                                             {0x02027AEC, kWindowBufDirty},
                                             {0x0202818C, s + kSlotLayer},
                                             {0x02028190, kWindowMask},
                                             {0x020291F0, kWindowBufIndex},
                                             {0x020291F4, kWindowMainBuffers},
                                             {0x020291F8, kWindowMainBufferBytes},
                                             {0x02029034, kWindowMainBuffers},
                                             {0x02029038, kWindowMainBufferBytes}};
        for (auto [pool, value] : pools) self().Plant32(pool, value);
    }
    // A cell of a layer's map (layers 1 and 2) and of layer 0's back buffer.
    u32 WindowMapCell(u32 layer, u32 column, u32 row) {
        return self().Peek16(kWindowMapCells + 0x800 * layer + 64 * row + 2 * column);
    }
    u32 WindowMainCell(u32 column, u32 row) {
        const u32 back = (self().Peek16(kWindowBufIndex) ^ 1) & 1;
        return self().Peek16(kWindowMainBuffers + back * kWindowMainBufferBytes + windows::kBufMap + 64 * row +
                             2 * column);
    }
    // The object of the window in slot `id`.
    u32 WindowObject(u32 id) { return self().Peek32(kWindowSlots + windows::kSlotSize * id + windows::kSlotObject); }
    // A hidden window in slot `id` of layer 1, its content and its kind's
    // object (of `objectBytes`) on the heap, at the head of the depth list;
    // returns the object. `fromDouble` when a double makes it (as a routine
    // that opens a window would).
    u32 HiddenWindow(u32 id, u32 objectBytes, bool fromDouble = false) {
        const auto alloc = [this, fromDouble](u32 size) {
            return fromDouble ? GuestCall(MemAlloc_routine.address, {size, 0})
                              : self().Call(MemAlloc_routine, {size, 0}).r0;
        };
        using namespace windows;
        const u32 slot = kWindowSlots + kSlotSize * id;
        self().Put8(slot + kSlotState, kSlotStateHidden);
        self().Put8(slot + kSlotId, id);
        self().Put8(slot + kSlotLayer, 1);
        self().Put8(slot + kSlotWidth, 2);
        self().Put8(slot + kSlotHeight, 1);
        self().Put16(slot + kSlotFirstTile, 40);
        self().Plant32(slot + kSlotContent, alloc(2 * 64));
        const u32 object = alloc(objectBytes);
        self().Plant32(slot + kSlotObject, object);
        self().Put8(slot + kSlotNext, self().Peek8(kWindowGlobals + kGlobDepthHead));
        self().Put8(kWindowGlobals + kGlobDepthHead, id);
        return object;
    }
    // Whether slot `id` is free again and out of the depth list.
    bool WindowClosed(u32 id) {
        using namespace windows;
        if (self().Peek8(kWindowSlots + kSlotSize * id + kSlotState) != kSlotStateFree) return false;
        fen::s32 at = static_cast<fen::s8>(self().Peek8(kWindowGlobals + kGlobDepthHead));
        for (u32 n = 0; at >= 0 && n < kSlotCount; n++) {
            if (static_cast<u32>(at) == id) return false;
            at = static_cast<fen::s8>(self().Peek8(kWindowSlots + kSlotSize * static_cast<u32>(at) + kSlotNext));
        }
        return true;
    }

    // The real FormatCreatureName and the name routines under it: the name
    // into a 128-byte text record, a party actor under its member record's
    // name, any other under its kind's name text ("K<kind>", text 0x221F +
    // kind) in the kind formats planted here (class 0: "B<value>:<name>:189").
    // Doubled is only the routine behind the member-name word (buffer, name,
    // selected flag), which copies the name. Kind names come through the texts
    // by id (UseTextsById).
    static constexpr u32 kNameRecords = 0x023D1000, kNameKindFormats = 0x023D1400, kNameRosterCell = 0x023D1480,
                         kNameMembers = 0x023D1500, kNameMemberCopy = 0x023D1700;
    static constexpr u32 kNameRoster = kNameRosterCell + 0x10 - 0x984C; // only its member-records word is read
    void UseCreatureNames() {
        self().UseFormatter();
        self().Plant32(0x02024FC4, kNameRecords);
        self().Fill(kNameRecords, 8 * 128, 0);
        self().Plant32(0x020524F8, kNameKindFormats);
        self().Plant32(0x020524FC, kNameKindFormats + 0x20);
        self().PlantString(kNameKindFormats, "A%d:%s");
        self().PlantString(kNameKindFormats + 0x20, "B%d:%s:%d");
        self().Plant32(0x020563B8, kNameRosterCell);
        self().Plant32(kNameRosterCell, kNameRoster);
        self().Plant32(kNameRoster + 0x984C, kNameMembers);
        self().Fill(kNameMembers, 104 * 4, 0);
        self().Plant32(0x020585D4, kNameMemberCopy);
        self().Fake(kNameMemberCopy, [this](u32* r) { fentest::PutGuestString(r[0], self().String(r[1])); });
    }
    // Party member `member`'s record named `name`.
    void MemberName(u32 member, const std::string& name) {
        self().PlantString(kNameMembers + 104 * member + 94, name);
    }
    // The kind text "K<kind>" of a second-side actor's name.
    void KindName(u32 kind) { texts[0x221F + kind] = "K" + std::to_string(kind); }
    // The C library's formatted print: its pool words (character classes,
    // width and text limits, the null texts, the string sinks) and the
    // division hooks it reaches.
    void UseFormatter() {
        self().PlantClibFormatUnlogged(kClassTable, kNullText, kNullWide);
        self().PlantStringWordTest();
    }
};

// The same services stacked on a fixture of another overlay's tests (the
// C-library formatter with them); overlay 29's fixtures compose the parts.
template <class Base>
class WithMainServices : public fentest::WithClibFormat<Base>, public MainServices<WithMainServices<Base>> {
public:
    using Base::Call, Base::Double, Base::Fake, Base::Fill, Base::Peek16, Base::Peek32, Base::Peek8, Base::Plant32,
        Base::PlantString, Base::PlantStringWordTest, Base::Put16, Base::Put8, Base::String;
};

} // namespace ov29services
