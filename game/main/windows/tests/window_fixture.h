// The window system on a real console: the slot table, cursor entries,
// globals, style and bank tables, three background maps uploaded into the
// console's own VRAM, the two layer-0 cell buffers, palette buffers, the
// panel list and every literal-pool word of the window module, planted in
// flat main RAM. Routines of other modules that are built run for real (maps,
// memory, touch tests, palettes); the rest are recording doubles or small host
// models of those routines (the list core's paging, the list input
// sampler, the text drawing, the object records).
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "game/main/windows/layout.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/hardware_console.h"

namespace wintest {

using namespace fentest;
using namespace windows;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

// Flat main RAM and I/O; palette memory, VRAM and OAM are the console's own.
using VideoConsole = HardwareConsole<0x05, 0x07>;

// Where the window system's records lie in the test.
constexpr u32 kSlots = 0x02100000, kEntries = 0x02101200, kGlobals = 0x02101600, kStyles = 0x02101700,
              kBanks = 0x02101740, kScreenColour = 0x02101760, kColumns = 0x02101770, kDirty = 0x02101780,
              kMaskRecord = 0x021017A0, kBufIndex = 0x021017C0, kBufDirty = 0x021017C4, kColourVar = 0x021017D0,
              kColourRecord = 0x02101800, kFramePanels = 0x02101900, kPanelList = 0x02102000,
              kMainBuffers = 0x02103000, kMainBufferSize = 0x910, kMapRecords = 0x02104800, kMapCells = 0x02105000,
              kPaletteBufs = 0x02106800, kPaletteData = 0x02106900, kCursorObjMain = 0x02106A00,
              kCursorObjSub = 0x02106B00, kPointerObj = 0x02106C00, kPointerBlink = 0x02106D00,
              kPointerIndex = 0x02106D10, kFadePointer = 0x02106D20, kCursorMemory = 0x02106D40,
              kCursorResRecord = 0x02106D80, kCursorBlock = 0x02106DA0, kStrings = 0x02107000,
              kColourTable = 0x02108000, kScratch = 0x02110000, kHeapBase = 0x02200000;
// VRAM: content tiles from the bottom of each engine's BG VRAM, maps at the top.
constexpr u32 kMapVram[3] = {0x0600F800, 0x0620F000, 0x0620F800};
constexpr u32 kOpenRoutine = 0x02190000; // what WindowOpenVeneer continues at: answers 1
constexpr u32 kFillRoutine = 0x02190010, kIndexRoutine = 0x02190020, kRequestRoutine = 0x02190030;
constexpr u32 kTouchMaskA = 0x02006D44, kTouchMaskB = 0x02006D48;

inline u32 heapNext = kHeapBase;

// MemAlloc(size, kind): blocks one after another, filled with a pattern so
// that a routine that forgets to clear a field shows it.
inline void BumpAlloc() {
    u32* r = recomp.regs;
    LogCall(MemAlloc_routine.address);
    const u32 block = heapNext, size = (r[0] + 3) & ~3u;
    for (u32 i = 0; i < size; i++) RecompWrite8(block + i, 0xA5);
    heapNext += size + 0x20;
    r[0] = block;
    fen::ReturnToLr();
}

// GfxParams64Init modelled on the host.
inline void GfxInit(u32* r) {
    for (u32 i = 0; i < 64; i += 4) RecompWrite32(r[0] + i, 0);
    for (u32 i = 44; i < 48; i++) RecompWrite8(r[0] + i, 255);
    RecompWrite16(r[0] + 16, 4096);
    RecompWrite16(r[0] + 18, 4096);
    RecompWrite16(r[0] + 42, 64);
}

// A guest call made from inside a double, as the runtime's own hooks make
// them: callee-saved registers kept, LR the reserved return word.
inline u32 GuestCall(u32 routine, u32 r0 = 0, u32 r1 = 0, u32 r2 = 0, u32 r3 = 0) {
    u32* const r = recomp.regs;
    u32 kept[11];
    for (int i = 0; i < 11; i++) kept[i] = r[4 + i];
    r[fen::SP] = (r[fen::SP] & ~7u) - 16;
    r[0] = r0, r[1] = r1, r[2] = r2, r[3] = r3;
    r[fen::LR] = fentest::kTestReturn;
    RecompCallAddress(routine);
    for (int i = 0; i < 11; i++) r[4 + i] = kept[i];
    return r[0];
}

// A text drawn into a window, as the text doubles saw it.
struct Drawn {
    u32 routine, window;
    s32 x, y;
    std::string text;
    u32 style;
};

inline std::string GuestText(u32 address, u32 limit = 1024) {
    std::string s;
    for (u32 i = 0; i < limit; i++) {
        const u8 c = RecompRead8(address + i);
        if (!c) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}
inline void PutGuestText(u32 address, const std::string& s) {
    for (size_t i = 0; i <= s.size(); i++) RecompWrite8(address + static_cast<u32>(i), i < s.size() ? s[i] : 0);
}

// The shared state of the doubles (one test at a time).
struct Doubles {
    std::vector<Drawn> drawn;
    std::deque<u32> keys; // MenuInputBits the input sampler hands out, one a frame
    u16 touchFlags = 0;   // the touch snapshot the sampler fills
    s32 touchX = 0, touchY = 0;
    u32 titleWidth = 0;      // what the title-width routine answers
    std::vector<u32> sounds; // list sounds played (sound-id table entries)
};
inline Doubles doubles;

class WindowTest : public GameTest {
protected:
    void SetUp() override;

    // A template in scratch memory.
    u32 Template(u32 x, u32 y, u32 w, u32 h, u32 layer, s32 style = -1, u32 routine = 0, u32 object = 0,
                 u32 at = kScratch) {
        Plant32(at + kTplRoutine, routine);
        Put8(at + kTplX, x);
        Put8(at + kTplY, y);
        Put8(at + kTplWidth, w);
        Put8(at + kTplHeight, h);
        Put8(at + kTplLayer, layer);
        Put8(at + kTplStyle, static_cast<u8>(style));
        Put8(at + 10, 0);
        Put8(at + 11, 0);
        Plant32(at + kTplObject, object);
        return at;
    }
    // A call whose whole effect lies in the window system's records (a close, a veneer into the window
    // module): every byte it changed or stored there as the module's own routines left it (their tests
    // check them), nothing outside; the result register back.
    u32 CallWithinWindows(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kSlots, kScratch}}));
        return result;
    }
    u32 Create(u32 x, u32 y, u32 w, u32 h, u32 layer, s32 style = -1, s32 depth = 3, u32 routine = 0) {
        return Call(WindowCreate_routine, {Template(x, y, w, h, layer, style, routine), static_cast<u32>(depth)}).r0;
    }
    static u32 Slot(u32 id) { return kSlots + id * kSlotSize; }
    // Slot 0 held by a hidden window of another layer, outside the depth list and with no transfer
    // pending: the windows a test opens take ids from 1, so an id the routine drops for a stray 0 shows.
    void TakeSlotZero(u32 layer = 2) {
        Put8(Slot(0) + kSlotState, kSlotStateHidden);
        Put8(Slot(0) + kSlotLayer, layer);
        Plant32(Slot(0) + kSlotPending, 0);
    }
    u32 SlotState(u32 id) { return Peek8(Slot(id) + kSlotState); }
    // The state is the whole word: one whose low half alone is the live state `state` is past the
    // last state, and the window's frame `update` calls nothing and stores nothing. `state` is put back.
    void ExpectWholeStateWord(const fen::Routine& update, u32 id, u32 stateWord, u32 state) {
        Plant32(stateWord, 0x10000 | state);
        fentest::callLog.calls.clear();
        CallChanging(update, {Slot(id)}, {});
        ExpectCallList({});
        Plant32(stateWord, state);
    }

    // The depth list from its head, as ids.
    std::vector<int> DepthList() {
        std::vector<int> out;
        for (s8 id = static_cast<s8>(Peek8(kGlobals + kGlobDepthHead)); id != -2 && out.size() < 32;
             id = static_cast<s8>(Peek8(Slot(static_cast<u32>(id)) + kSlotNext)))
            out.push_back(id);
        return out;
    }

    // An independent reader of a layer's 32x32 map buffer and of the layer-0
    // cell buffers.
    u16 MapCell(u32 layer, u32 column, u32 row) { return Peek16(kMapCells + 0x800 * layer + row * 64 + column * 2); }
    u16 BufferCell(u32 buffer, u32 column, u32 row) {
        return Peek16(kMainBuffers + buffer * kMainBufferSize + kBufMap + row * 64 + column * 2);
    }
    u32 BufferCount(u32 buffer) { return Peek32(kMainBuffers + buffer * kMainBufferSize + kBufCount); }
    u16 VramCell(u32 layer, u32 column, u32 row) { return Peek16(kMapVram[layer] + row * 64 + column * 2); }
    u32 FrontIndex() { return Peek16(kBufIndex); }

    // One frame as the mode loops run it; unless the test watches it, the window system's own stores
    // are checked as below.
    void Frame() {
        std::optional<MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        Call(WindowPanelsReset_routine, {});
        Call(WindowRunHandler_routine, {});
        Call(WindowManagerUpdate_routine, {1});
        Call(WindowPanelsDraw_routine, {});
        Call(WindowDisplayUpload_routine, {});
        if (watch) ExpectWindowSystemWidths(*watch);
    }
    // A text menu's frame (menus A, B and C) with the menu's own stores checked as below and the window
    // system's as in Frame(), unless the test watches it itself.
    void TextMenuFrame(u32 id, u32 object) {
        if (object == 0 || nds->openWatches != 0) return Frame();
        MemoryWatch watch = WatchMemory();
        Frame();
        ExpectTextMenuWidths(watch, id, object);
        ExpectWindowSystemWidths(watch);
    }
    // Menus A, B and C keep their state (+412) and end-keys (+420) words and their finished and cancelled
    // bytes (+416, +417) alike: the words and the slot's status word stored whole, the flags alone. A
    // state stored as a halfword keeps the old word's upper half, a flag as a halfword clears its
    // neighbour. (The allocator model's 0xA5 byte fill of a new object is not the creator's.)
    void ExpectTextMenuWidths(MemoryWatch& watch, u32 id, u32 o) {
        const u32 status = Slot(id) + kSlotStatus;
        for (const fentest::BusStore& st : watch.Stores()) {
            const u32 a = st.address;
            const u32 width = (a >= status && a < status + 4)                                  ? 4
                              : a == o + 416 || a == o + 417                                   ? 1
                              : (a >= o + 412 && a < o + 416) || (a >= o + 420 && a < o + 424) ? 4
                                                                                               : 0;
            if (width != 0 && st.width != width && !(st.width == 1 && st.value == 0xA5))
                ADD_FAILURE() << "a store of " << st.width << " bytes to a field of " << width << " at +" << a - o;
        }
    }
    // The globals' request, list-head and count fields, the palette buffers' dirty bytes, the cursor
    // entries' flag bytes and every slot's list bytes and status word, each stored at its width: a byte
    // stored as a halfword clears its neighbour, a count or status as a narrower store keeps old bytes.
    static void ExpectWindowSystemWidths(MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a >= kGlobals && a < kGlobals + kGlobTileNext + 6) {
                const u32 o = a - kGlobals;
                return o >= kGlobPanelCount ? 2 : o == 2 ? 0 : 1;
            }
            for (u32 i = 0; i < 3; i++)
                if (a == kPaletteBufs + 0x20 * i + kPaletteBufDirty) return 1;
            if (a >= kEntries && a < kEntries + kSlotCount * kEntrySize) {
                const u32 o = (a - kEntries) % kEntrySize;
                return o == kEntryActive || o == kEntryLayer || o == kEntryNext ? 1 : 0;
            }
            if (a >= kSlots && a < kSlots + kSlotCount * kSlotSize) {
                const u32 o = (a - kSlots) % kSlotSize;
                return o >= kSlotDepth && o < kSlotStatus ? 1 : o >= kSlotStatus && o < kSlotStatus + 4 ? 4 : 0;
            }
            return 0;
        });
    }

    std::vector<Drawn>& Texts() { return doubles.drawn; }
    std::vector<std::string> TextsOf(u32 window) {
        std::vector<std::string> out;
        for (const Drawn& d : doubles.drawn)
            if (d.window == window) out.push_back(d.text);
        return out;
    }
};

// The literal-pool words of the window module and what they hold.
struct Pool {
    u32 address, value;
};
inline std::vector<Pool> WindowPools() {
    const u32 s = kSlots, g = kGlobals;
    const u32 map0 = kMapRecords, map1 = kMapRecords + 0x40, map2 = kMapRecords + 0x80;
    const u32 pal0 = kPaletteBufs, pal1 = kPaletteBufs + 0x20, pal2 = kPaletteBufs + 0x40;
    // clang-format off
    return {
        // slots
        {0x020276B8, s}, {0x020276BC, g},
        {0x02027898, s}, {0x0202789C, kEntries}, {0x020278A0, g + kGlobTileNext}, {0x020278A4, g},
        {0x020278C0, kColourVar},
        {0x02027964, g}, {0x02027968, s + kSlotDepth}, {0x0202796C, s + kSlotNext}, {0x02027970, s},
        {0x020279FC, g}, {0x02027A00, s}, {0x02027A04, s + kSlotNext},
        {0x02027A5C, s + kSlotDepth}, {0x02027A60, s + kSlotLayer}, {0x02027A64, kMaskRecord},
        {0x02027A7C, kScreenColour}, {0x02027B18, s},
        {0x02027B50, s + kSlotContent}, {0x02027B54, s + kSlotContentSize},
        {0x02027B7C, s + kSlotContent}, {0x02027B80, s + kSlotContentSize}, {0x02027B84, kFillRoutine},
        {0x02028224, s}, {0x02028228, g + kGlobTileNext}, {0x02028258, s},
        {0x0202826C, g + kGlobTileNext}, {0x02028280, g + kGlobTileNext},
        {0x020282C4, s}, {0x020282F0, s}, {0x02028308, s + kSlotStatus}, {0x02028320, s + kSlotStatus},
        {0x02028338, s + kSlotNew}, {0x02028350, s}, {0x02028368, s + kSlotState},
        {0x02028FC4, s + kSlotContent}, {0x02027608, s},
        // frames
        {0x02027E14, g}, {0x02027E18, s}, {0x02027E1C, kStyles}, {0x02027E20, kScreenColour},
        {0x02027E24, kBanks}, {0x02027E28, map2}, {0x02027E2C, kDirty},
        {0x02027AE4, kDirty}, {0x02027AE8, kBufIndex}, {0x02027AEC, kBufDirty},
        {0x02028070, s}, {0x02028074, kStyles}, {0x02028078, map2}, {0x0202807C, kDirty},
        {0x020280B8, s}, {0x020280BC, kMaskRecord}, {0x02028104, s + kSlotLayer}, {0x02028108, kMaskRecord},
        {0x02028118, kOpenRoutine}, {0x02028128, kOpenRoutine},
        {0x02028188, s + kSlotState}, {0x0202818C, s + kSlotLayer}, {0x02028190, kMaskRecord},
        {0x02028438, s}, {0x02028458, map1}, {0x0202845C, map2}, {0x02028460, map0},
        {0x020287C0, s}, {0x020287DC, kMaskRecord},
        // cells
        {0x02028768, s}, {0x0202876C, kStyles}, {0x02028840, g}, {0x02028844, s},
        {0x020288D0, g}, {0x020288D4, s}, {0x020288D8, kMaskRecord}, {0x02028FDC, kBufIndex},
        {0x02029034, kMainBuffers}, {0x02029038, kMainBufferSize},
        {0x0202904C, kBufIndex}, {0x02029050, kIndexRoutine},
        {0x02029144, kBufIndex}, {0x02029148, kMainBufferSize}, {0x0202914C, kMainBuffers},
        {0x02029150, kMainBuffers + kBufCount},
        {0x020291F0, kBufIndex}, {0x020291F4, kMainBuffers}, {0x020291F8, kMainBufferSize},
        {0x0202946C, kBufIndex}, {0x02029470, kMainBuffers}, {0x02029474, kMainBufferSize},
        // cursors
        {0x020288F4, s}, {0x020288F8, kRequestRoutine},
        {0x02028944, s}, {0x0202897C, s}, {0x020289B4, s}, {0x02028A04, s}, {0x02028A60, s},
        {0x02029504, kCursorObjMain}, {0x02029508, kCursorObjSub},
        {0x02029654, kCursorBlock}, {0x02029658, kCursorBlock + 0x18}, {0x0202965C, kStrings + 0x10},
        {0x02029660, kCursorResRecord}, {0x02029664, kStrings + 0x20},
        {0x02029668, kCursorObjMain}, {0x0202966C, kCursorObjSub},
        {0x02029EB8, kCursorObjMain}, {0x02029EBC, kCursorObjSub}, {0x02029EC0, 0x00011800},
        // pointer
        {0x02029F74, kPointerIndex + 4}, {0x02029F78, 0x5A5A}, {0x02029F7C, kPointerIndex},
        {0x02029F80, kPointerObj}, {0x02029F84, kPointerBlink}, {0x02029FB4, kPointerObj},
        {0x02029FB8, kPointerBlink}, {0x02029FE0, kPointerObj}, {0x02029FE4, kPointerBlink},
        {0x0202A034, kPointerObj}, {0x0202A038, kPointerBlink},
        // fading rectangles
        {0x0202A144, 1160}, {0x0202A148, kFadePointer}, {0x0202A1D0, kFadePointer}, {0x0202A2A0, kFadePointer},
        {0x0202A384, kFadePointer}, {0x0202A3E0, kFadePointer},
        // per-frame update
        {0x02028DE8, kDirty}, {0x02028DEC, g}, {0x02028DF0, s}, {0x02028DF4, kEntries},
        {0x02028DF8, kScreenColour}, {0x02028DFC, kColumns}, {0x02028E00, kStyles},
        {0x02028E04, kFramePanels}, {0x02028E08, kPanelList}, {0x02028E0C, pal0}, {0x02028E10, pal1},
        {0x02028E14, pal2}, {0x02028E18, kBufIndex}, {0x02028E1C, kBufDirty}, {0x02028E20, map0},
        {0x02028E24, map1}, {0x02028E28, map2}, {0x02028E3C, g}, {0x02028E80, kPanelList}, {0x02028E84, g},
        {0x02028ED0, map0}, {0x02028ED4, map1}, {0x02028ED8, map2},
        {0x02028EDC, pal0}, {0x02028EE0, pal1}, {0x02028EE4, pal2},
        // built neighbours
        {kTouchMaskA, 0xFFFF}, {kTouchMaskB, 0}, {0x0200B3BC, 0x1FF},
        {0x02089754, 0xFEFEFEFF}, {0x02089758, 0x80808080}, // StrCopy's zero-byte test
    };
    // clang-format on
}

// The list core routines of another module, as host models of
// what they do (the window module only calls them).
namespace model {
inline u32 L(u32 list, u32 field) { return RecompRead32(list + field); }
inline void S(u32 list, u32 field, u32 v) { RecompWrite32(list + field, v); }
inline s32 Ls(u32 list, u32 field) { return static_cast<s32>(L(list, field)); }
inline void Paginate(u32 list) {
    if (!(L(list, kListFlags) & kFlagPaged)) return;
    const s32 per = Ls(list, kListRowsPerPage), count = Ls(list, kListItemCount);
    const s32 pages = per == 0 ? 0 : (count + per - 1) / per;
    S(list, kListPageCount, static_cast<u32>(pages));
    if (Ls(list, kListPage) > pages - 1) S(list, kListPage, static_cast<u32>(pages - 1));
    s32 rows = count - Ls(list, kListPage) * per;
    if (rows > per) rows = per;
    S(list, kListRowsOnPage, static_cast<u32>(rows));
    if (Ls(list, kListCursor) > rows - 1) S(list, kListCursor, static_cast<u32>(rows - 1));
}
inline void Page(u32 list, s32 page) {
    S(list, kListPage, static_cast<u32>(page));
    Paginate(list);
}
} // namespace model

inline void WindowTest::SetUp() {
    GameTest::SetUp();
    UseConsole<VideoConsole>();
    nds->POWCNT1 = 0x0203;
    nds->gpu.MapVramAB(0, 0x81); // bank A: main BG at 0x06000000
    nds->gpu.MapVramAB(1, 0x82); // bank B: main OBJ
    nds->gpu.MapVramCD(2, 0x84); // bank C: sub BG at 0x06200000
    heapNext = kHeapBase;
    doubles = Doubles{};

    // Free slots keep what their last window left (closing only clears the state byte).
    PlantDistinct(kSlots, kSlotCount * kSlotSize, 15);
    for (u32 i = 0; i < kSlotCount; i++) Put8(Slot(i) + kSlotState, kSlotStateFree);
    for (u32 i = 0; i < kSlotCount; i++) {
        const u32 e = kEntries + i * kEntrySize;
        Fill(e, kEntrySize, 0);
        Put16(e + kEntryState + kCurSequence, 0xFFFF);
        Put8(e + kEntryNext, 0xFE);
    }
    Fill(kGlobals, 96, 0);
    Put8(kGlobals + kGlobDepthHead, 0xFE);
    Put8(kGlobals + kGlobCursorHead, 0xFE);
    for (u32 layer = 0; layer < 3; layer++) Put16(kGlobals + kGlobTileNext + 2 * layer, 1);
    Put16(kGlobals + kGlobFrameSelect, 0x1234);
    Plant32(kGlobals + kGlobFrameGraphics, 0xCAFE0000);
    Put16(kGlobals + kGlobColourRow, 5);
    // Styles: 0 and -1 framed (frame row 0), -2 row 1, -3 frameless, -4 flush, -5 row 2, -9 bank 1.
    Fill(kStyles, 32, 0);
    Put8(kStyles + 2 * 2, 1);
    Put8(kStyles + 2 * 3, 0xFF);
    Put8(kStyles + 2 * 5, 2);
    for (u32 i = 0; i < 16; i++) {
        Put8(kBanks + i, i + 2);
        Put8(kColumns + i, 16 * i + 3);
    }
    Put8(kScreenColour, 1);
    Put8(kScreenColour + 1, 2);
    Fill(kDirty, 8, 0);
    Fill(kMaskRecord, 16, 0);
    Put16(kBufIndex, 0);
    Put16(kBufDirty, 0);
    Plant32(kColourVar, kColourRecord);
    Plant32(kColourRecord + 224, kColourTable);
    for (u32 row = 0; row < 3; row++)
        for (u32 i = 0; i < 4; i++) Put16(kFramePanels + row * kFramePanelRow + 2 * i, 4 * row + i + 1);
    Fill(kPanelList, kPanelLimit * kPanelEntrySize, 0);
    Fill(kMainBuffers, 2 * kMainBufferSize, 0);
    for (u32 i = 0; i < 3; i++) {
        const u32 map = kMapRecords + 0x40 * i;
        Fill(map, 0x40, 0);
        Plant32(map + 12, 0x04000010 + 4 * i);
        Plant32(map + 16, kMapVram[i]);
        Plant32(map + 20, 0x800);
        Plant32(map + 24, kMapCells + 0x800 * i);
        Fill(kMapCells + 0x800 * i, 0x800, 0);
        const u32 pal = kPaletteBufs + 0x20 * i;
        Fill(pal, 0x20, 0);
        Plant32(pal + 4, 16);
        Plant32(pal + 12, 0x05000000 + 0x200 * i);
        Plant32(pal + 16, kPaletteData + 0x20 * i);
    }
    for (u32 obj : {kCursorObjMain, kCursorObjSub, kPointerObj}) Fill(obj, 0x100, 0);
    Fill(kPointerBlink, 16, 0);
    Plant32(kFadePointer, 0);
    for (const Pool& p : WindowPools()) Plant32(p.address, p.value);

    Double(MemAlloc_routine.address, BumpAlloc);
    Spy(MemFree_routine.address);
    Fake(GfxParams64Init_routine.address, [](u32* r) { GfxInit(r); });
    for (u32 a :
         {ObjRecTick_routine.address, ObjRecSetup_routine.address, ObjRecSetParams6_routine.address,
          ObjRecVeneer1f2a0_routine.address, Res56Fn1d9c8_routine.address, ResourceMaskAcquire_routine.address,
          ResourceMaskRelease_routine.address, SysDCacheFlushRange_routine.address,
          DmaChannelWaitIdle_routine.address, kIndexRoutine, kRequestRoutine, FarBranchStub31908_routine.address})
        Spy(a);
    Returns(Res56Load_routine.address, 7);
    Fake(SndPlayFromIdTable_routine.address, [](u32* r) { doubles.sounds.push_back(r[0]); });
    // The DMA service stand-in: the whole copy at once.
    Fake(DmaRequest_routine.address, [](u32* r) {
        const u32 size = fen::StackArg(0);
        for (u32 i = 0; i < size; i += 4) RecompWrite32(r[2] + i, RecompRead32(r[3] + i));
    });
    Returns(kOpenRoutine, 1);
    Fake(kFillRoutine, [](u32* r) {
        for (u32 i = 0; i < r[2]; i++) RecompWrite8(r[0] + i, r[1]);
    });
    Fake(HookDivS32_routine.address, [](u32* r) { SignedDivide(r); });

    // The list core's own routines.
    Fake(ListCorePaginate_routine.address, [](u32* r) { model::Paginate(r[0]); });
    Fake(ListCoreAutoPitch_routine.address, [](u32* r) {
        s32 h = static_cast<s32>(r[1]);
        if (h < 1) h = model::Ls(r[0], kListBottom) - model::Ls(r[0], kListTop) - model::Ls(r[0], kListRow0Y);
        u32 rem;
        model::S(r[0], kListPitch, fen::DivS32(static_cast<u32>(h) * 256, model::L(r[0], kListRowsPerPage), &rem));
    });
    Fake(ListCoreCursorUpWrap_routine.address, [](u32* r) {
        RecompWrite8(r[0] + kListCursorMoved, 1);
        const s32 rows = model::Ls(r[0], kListRowsOnPage), c = model::Ls(r[0], kListCursor);
        model::S(r[0], kListCursor, static_cast<u32>(rows <= 0 ? 0 : (c - 1 < 0 ? rows - 1 : c - 1)));
    });
    Fake(ListCoreCursorDownWrap_routine.address, [](u32* r) {
        RecompWrite8(r[0] + kListCursorMoved, 1);
        const s32 rows = model::Ls(r[0], kListRowsOnPage), c = model::Ls(r[0], kListCursor);
        model::S(r[0], kListCursor, static_cast<u32>(rows <= 0 ? 0 : (c + 1 >= rows ? 0 : c + 1)));
    });
    Fake(ListCorePageNext_routine.address, [](u32* r) {
        const s32 p = model::Ls(r[0], kListPage), n = model::Ls(r[0], kListPageCount);
        model::Page(r[0], p >= n - 1 ? 0 : p + 1);
    });
    Fake(ListCorePagePrev_routine.address, [](u32* r) {
        const s32 p = model::Ls(r[0], kListPage), n = model::Ls(r[0], kListPageCount);
        model::Page(r[0], (p > 0 ? p : n) - 1);
    });
    Fake(ListCorePageFwd10_routine.address, [](u32* r) {
        const s32 p = model::Ls(r[0], kListPage), n = model::Ls(r[0], kListPageCount);
        model::Page(r[0], p >= n - 1 ? 0 : std::min(p + 10, n - 1));
    });
    Fake(ListCorePageBack10_routine.address, [](u32* r) {
        const s32 p = model::Ls(r[0], kListPage), n = model::Ls(r[0], kListPageCount);
        model::Page(r[0], p <= 0 ? n - 1 : (p > 10 ? p - 10 : 0));
    });
    const auto hasPages = [](u32* r) {
        return (model::L(r[0], kListFlags) & kFlagPaged) && model::Ls(r[0], kListPageCount) > 1 ? 1u : 0u;
    };
    Fake(ListCoreHasPages_routine.address, hasPages);
    Fake(ListCoreHasPages_at_0203336C_routine.address, hasPages);
    Fake(ListCorePageCount_routine.address, [](u32* r) { return model::L(r[0], kListPageCount); });
    Fake(ListCoreBOnExtraPage_routine.address, [](u32* r) {
        return RecompRead8(r[0] + kListExtraPage) != 0 &&
                       model::Ls(r[0], kListPage) + 1 == model::Ls(r[0], kListPageCount)
                   ? 1u
                   : 0u;
    });
    Fake(ListCoreMarkRect_routine.address, [](u32* r) {
        model::S(r[0], kListHighlightCountdown, kHighlightFrames);
        model::S(r[0], kListHighlightItem, 0xFFFFFFFF);
        model::S(r[0], kListHighlightControls, 0);
        for (u32 i = 0; i < 4; i++) {
            const u32 base = i < 2 ? model::L(r[0], kListTop) : model::L(r[0], kListLeft);
            model::S(r[0], kListBoxTop + 4 * i, r[1] ? RecompRead32(r[1] + 4 * i) - base : 0xFFFFFFFF);
        }
    });
    Fake(ListCoreMarkStart_routine.address, [](u32* r) {
        model::S(r[0], kListHighlightCountdown, kHighlightFrames);
        model::S(r[0], kListHighlightControls, r[1]);
        for (u32 i = 0; i < 4; i++) model::S(r[0], kListBoxTop + 4 * i, 0xFFFFFFFF);
    });
    Fake(ListCoreBTitleWidth_routine.address, [](u32* r) { return (r[0] & kFlagTitle) ? doubles.titleWidth : 0; });
    Fake(ListCoreBFooterWidth_routine.address, [](u32* r) {
        const u32 f = r[0];
        if (!(f & kFlagFooter)) return 0u;
        s32 w = (f & kFlagFooterY) ? 22 : 4;
        if (f & kFlagFooterX) w += 20;
        if (f & kFlagPagesByR)
            w += 31;
        else {
            if (f & kFlagPaged) w += 62;
            if (f & kFlagArrows) w += 31;
        }
        if (f & kFlagFooterA) w += 18;
        if (f & kFlagCancel) w += 18;
        return static_cast<u32>(w > 0 ? w : 0);
    });
    // The input sampler: the next scripted word and the planted touch.
    Fake(ListInputSample_routine.address, [](u32* r) {
        if (r[0] != 0) {
            RecompWrite16(r[0] + kSnapFlags, doubles.touchFlags);
            for (u32 i = 4; i < 20; i += 4) RecompWrite32(r[0] + i, 0xFFFFFFFF);
            RecompWrite32(r[0] + 20, static_cast<u32>(doubles.touchX));
            RecompWrite32(r[0] + 24, static_cast<u32>(doubles.touchY));
        }
        doubles.touchFlags = 0;
        if (doubles.keys.empty()) return 0u;
        const u32 k = doubles.keys.front();
        doubles.keys.pop_front();
        return k;
    });

    // Text: formatted as "T<id>", drawn texts recorded, widths 6 pixels a character.
    const auto record = [](u32 routine, u32 style) {
        const u32* r = recomp.regs;
        doubles.drawn.push_back(
            {routine, r[0], static_cast<s32>(r[1]), static_cast<s32>(r[2]), GuestText(r[3]), style});
    };
    Fake(TextDrawString_routine.address, [record](u32*) { record(TextDrawString_routine.address, 0); });
    Fake(TextDrawStringB_routine.address,
         [record](u32*) { record(TextDrawStringB_routine.address, fen::StackArg(0) & 0xFF); });
    Fake(TextDrawStringSpaced_routine.address, [record](u32*) { record(TextDrawStringSpaced_routine.address, 0); });
    Fake(TextDrawStringSpacedB_routine.address,
         [record](u32*) { record(TextDrawStringSpacedB_routine.address, fen::StackArg(0) & 0xFF); });
    Fake(TextDrawId_routine.address, [](u32* r) {
        doubles.drawn.push_back({TextDrawId_routine.address, r[0], static_cast<s32>(r[1]), static_cast<s32>(r[2]),
                                 "T" + std::to_string(r[3]), 0});
    });
    Spy(TextDrawRule_routine.address);
    Spy(TextFillRectTransparent_routine.address);
    Fake(TextFormatById_routine.address, [](u32* r) { PutGuestText(r[0], "T" + std::to_string(r[2] & 0xFFFF)); });
    Fake(TextCopyByIdVeneer_routine.address, [](u32* r) { PutGuestText(r[0], "T" + std::to_string(r[1] & 0xFFFF)); });
    // The tag formatter: the format text, then the parameter block's words +36 and +40.
    Fake(TextTagFormat_routine.address, [](u32* r) {
        const u32 block = fen::StackArg(0);
        PutGuestText(r[0], GuestText(r[2]) + std::to_string(RecompRead32(block + 36)) + "/" +
                               std::to_string(RecompRead32(block + 40)));
    });
    Fake(Veneer265a8_routine.address, [](u32* r) { return static_cast<u32>(6 * GuestText(r[0]).size()); });
    Fake(TextSmallGlyphWidth_routine.address, [](u32* r) { return r[0] == 18 ? 10u : 12u; });
}

} // namespace wintest
