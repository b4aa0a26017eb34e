// The fixture of overlay 31's menus and screens: overlay 29's entity fixture
// (ModeState bound, the entity tables over their records) with overlay 31
// loaded beside it, the main program's real heap and texts by id
// (game/tests/fixture/main_services.h), the grid mode's real frame waits whose
// co-task yield is the test's frame step, a GameState with its bag, the
// leader's list of active actions behind the pool words of the real list
// routines, and a model of the window system.
//
// The window system (menus, kind-H and kind-I windows, text boxes, the text
// printer and the tag formatter) needs the window manager's per-frame update,
// fonts and VRAM, which these tests do not plant: its routines are recorded
// doubles that answer by their contracts. A menu takes the next of the test's
// plans when it is made: it stays open for `polls` calls of MenuAIsOpen and
// then ends with the value of item `item` (or `value` when no item is named).
// The tag formatter expands "{s0}", "{s1}" (string arguments at +0x38, +0x3C),
// "{n0}", "{n1}" (+0x24, +0x28), "{w0}" (+0x00) and "{i0}" (+0x10) of its
// parameter block; texts by id are "T<id>" unless the test gives one.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov31/layout.h"
#include "game/tests/fixture/guest_string.h"

namespace ov31test {
using namespace ov31;

// The test's records, clear of the entity fixture's and the services' areas.
constexpr u32 kGameState = 0x02250000, kGameStateCell = 0x0224FF00;
constexpr u32 kActionList = 0x02252000;    // ActiveIdList: count, then 10 entries of 8 bytes
constexpr u32 kItemRef = 0x02252100;       // ItemRefRecord
constexpr u32 kFrameFlags = 0x02252200;    // the frame waits' flag record
constexpr u32 kInputChannels = 0x02252300; // MaskRecordStep's channel records (68 bytes each)
constexpr u32 kWindowGlobalBytes = 0x02252400;
constexpr u32 kSequencerCell = 0x02252500, kSequencer = 0x02252600; // the process sequencer's block, 220 bytes
constexpr u32 kRecords = 0x02260000;                                // tests' own records from here

// The default tile GetTilePtr hands out off the grid (no object on it).
constexpr u32 kDefaultTile = 0x02252800, kDefaultTileCell = 0x02252840;

// The window model's ids start here: bytes with the top bit set, so that an id
// byte read unsigned shows, well clear of the -2 of none.
constexpr u32 kFirstWindowId = 0x83;

// A plan for the next menu made: open for `polls` polls, then ended.
struct MenuPlan {
    int polls = 0;
    s32 item = -1;  // the item confirmed (its value is the selection), -1 none
    u32 value = 0;  // the selection when no item is confirmed
    s32 cursor = 0; // what MenuACursor answers
};
// A window the model made: the creating routine, its arguments, and for
// menus the items read at creation {text id or string, value, flag}.
struct Item {
    u32 text;
    std::string string;
    u32 value, flag;
};
struct Window {
    u32 id = 0, creator = 0, r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    std::vector<Item> items{};
    MenuPlan plan{};
    bool ended = false, closed = false;
    u32 selected = 0;
    int pollsKindI = 0; // WinKindIIsOpen answers 1 this many times
};
struct Drawn {
    u32 window, x, y;
    std::string text;
    bool operator==(const Drawn&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Drawn& d) {
    return o << "{" << static_cast<fen::s32>(d.window) << ", " << d.x << ", " << d.y << ", \"" << d.text << "\"}";
}

class Ov31Test : public ov29services::WithMainServices<entity_fixture::EntityFixture> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(31);
        UseGameHeap();
        UseTextsById();
        Plant32(0x020258C0, TextLoadById_routine.address); // TextCopyByIdVeneer's routine
        UseGameState();
        UseActionList();
        UseFrames();
        UseWindowModel();
        CacheLeader(0);
        UseViewDoubles();
        // GetTilePtr's default tile, off the grid.
        Fill(kDefaultTile, kTileBytes, 0);
        Plant32(kDefaultTileCell, kDefaultTile);
        Plant32(0x0233615C, kDefaultTileCell);
        // The real ProcRequest over an idle sequencer block.
        Plant32(0x02034970, kSequencerCell);
        Plant32(kSequencerCell, kSequencer);
        Fill(kSequencer, 220, 0);
    }

    // A process descriptor of four words at `at`, named by the pool word `pool`.
    void Descriptor(u32 pool, u32 at, u32 tag) {
        Plant32(pool, at);
        for (u32 i = 0; i < 4; i++) Plant32(at + 4 * i, tag + i);
    }
    bool Pending(u32 descriptor) {
        return Peek8(kSequencer + 16) == 1 && Peek32(kSequencer + 20) == Peek32(descriptor);
    }

    // ---- The party -------------------------------------------------------
    // Party slot `slot`'s member: an actor with its data block, at tile
    // (10 + slot, 20 + slot), points `points` of `base` + `bonus`.
    u32 Member(u32 slot, bool leader = false, s32 points = 10, s32 base = 20, s32 bonus = 0) {
        const u32 e = PutActor(slot);
        const u32 d = Data(e);
        PlantNoStatuses(e);
        Put8(d + kDataByteBC, 0); // no status held, not fleeing
        Put16(e + kEntTileX, 10 + slot);
        Put16(e + kEntTileY, 20 + slot);
        Put8(e + kEntSlot, slot);
        Put8(d + kDataLeader, leader ? 1 : 0);
        Put16(d + kDataPoints, static_cast<u32>(points));
        Put16(d + kDataBaseMax, static_cast<u32>(base));
        Put16(d + kDataBonusMax, static_cast<u32>(bonus));
        return e;
    }
    u32 Data(u32 entity) { return Peek32(entity + kEntData); }
    // Tile (x, y) of the grid, behind TilePtrTable, with `object` on it.
    u32 Tile(u32 x, u32 y, u32 object = 0) {
        const u32 t = kModeStateBlock + kMsTiles + kTileRowBytes * y + kTileBytes * x;
        Plant32(kModeStateBlock + kMsTilePtrTable + kTilePtrRowBytes * y + 4 * x, t);
        Plant32(t + kTrObject, object);
        return t;
    }
    // An object of kind `kind` (its data block `data`) at `at`.
    u32 Object(u32 at, u32 kind, u32 data) {
        Fill(at, kGridEntityBytes, 0);
        Plant32(at + kEntKind, kind);
        Plant32(at + kEntData, data);
        return at;
    }

    // ---- GameState and the bag ---------------------------------------------
    // The bag's 50 records lie in GameState's first array.
    u32 BagRecord(u32 i) { return kGameState + kGameRecBytes * i; }
    void PutItem(u32 at, u32 flags, u32 holder, u32 id, u32 second = 0) {
        Put8(at + kGameRecFlags, flags);
        Put8(at + kGameRecOwner, holder);
        Put16(at + kGameRecValue, second);
        Put16(at + kGameRecId, id);
    }

    // ---- The action list ---------------------------------------------------
    // Entries {id, value, active, text id} in order.
    struct Action {
        u32 id, value, active, text;
        bool operator==(const Action&) const = default;
    };
    std::vector<Action> Actions() {
        std::vector<Action> out;
        for (u32 i = 0; i < Peek32(kActionList) && i < 10; i++) {
            const u32 e = kActionList + 4 + 8 * i;
            out.push_back({Peek16(e), Peek16(e + 2), Peek8(e + 4), Peek16(e + 6)});
        }
        return out;
    }
    std::vector<u32> ActionIds(bool activeOnly = false) {
        std::vector<u32> out;
        for (const Action& a : Actions())
            if (!activeOnly || a.active) out.push_back(a.id);
        return out;
    }

    // ---- Frames --------------------------------------------------------------
    // The frame waits run for real; each frame's co-task yield runs `onFrame`
    // with the frame's number (from 1); FrameTags() lists the frames' tags.
    int frames = 0;
    std::function<void(int frame)> onFrame;
    // The keys newly pressed in the frame after frame n (keysAfter[0]: before
    // the first), through the real MaskRecordStep's channel 0.
    std::map<int, u32> keysAfter;
    void Keys(u32 mask) {
        Put8(kInputChannels + 16, 1);     // a new sample
        Put16(kInputChannels + 18, mask); // held now
        Put16(kInputChannels + 20, 0);    // held before
    }

    // ---- The window model ------------------------------------------------------
    std::deque<MenuPlan> menuPlans;
    std::map<u32, Window> windows;
    std::vector<u32> made; // ids in the order made
    std::vector<Drawn> drawn;
    u32 nextId = kFirstWindowId;
    // The window made n-th (from 0).
    Window& Made(size_t n) { return windows.at(made.at(n)); }
    std::vector<u32> MadeBy(u32 creator) {
        std::vector<u32> out;
        for (u32 id : made)
            if (windows.at(id).creator == creator) out.push_back(id);
        return out;
    }
    // The ids a recording double received in r0, as signed bytes widen them.
    std::vector<u32> IdsTo(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(address)) out.push_back(c.r0);
        return out;
    }
    static u32 Sx(u32 id) { return static_cast<u32>(static_cast<fen::s32>(static_cast<fen::s8>(id))); }
    // A window id a callee is given: the s8 id byte as the game loads it,
    // sign-extended (the model's ids have the top bit set, so one read
    // unsigned shows); the model's key.
    static u32 GivenId(u32 id) {
        EXPECT_EQ(id, Sx(id)) << "a window id passed on as an unsigned byte";
        return id & 0xFF;
    }
    Window& Given(u32 id) { return windows.at(GivenId(id)); }

    // The tag formatter's calls: the source text and the parameter block's
    // fields as they stood.
    struct Formatted {
        std::string source, out;
        u32 dst, size, flags, w0, i0, n0, n1;
        std::string s0, s1;
    };
    std::vector<Formatted> formatted;
    // The window slot WindowSlotAddress names: byte +6 the width in tiles.
    static constexpr u32 kSlotRecords = 0x02254000;
    void SlotWidth(u32 id, u32 tiles) { Put8(kSlotRecords + 0x10 * (id & 0xFF) + 6, tiles); }

    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    // The screen modes set, in order, each as a whole call (mode, 0).
    static void ExpectScreenModes(const std::vector<u32>& modes) {
        std::vector<fentest::ArgList> rows;
        for (u32 mode : modes) rows.push_back({mode, 0});
        ExpectCallsTo(SetScreenMode_routine, rows);
    }

private:
    // The grid view, its mark layer, the status panel, the message boxes and
    // the screen layout: overlay 29's machinery of the grid screen, which
    // these tests do not lay out. Recorded.
    void UseViewDoubles() {
        for (u32 view :
             {FocusViewOnEntity_routine.address, DrawLineHighlight_routine.address,
              ClearHighlightLayer_routine.address, OpenMessageBoxB_routine.address, SetScreenMode_routine.address})
            Spy(view);
        // FormatNameByKind (untranslated): the entity's name, "N" and its list slot.
        Spy(FormatNameByKind_routine.address,
            [](u32* r) { fentest::PutGuestString(r[0], "N" + std::to_string(RecompRead8(r[1] + kEntSlot))); });
    }
    void UseGameState() {
        Fill(kGameState, gamestate::kGameStateBytes, 0);
        Plant32(kGameStateCell, kGameState);
        for (u32 pool : {0x0200D30Cu, 0x0200FDACu, 0x0201005Cu, 0x0200FA64u, 0x02383648u})
            Plant32(pool, kGameStateCell);
        Plant32(kGameState + gamestate::kCurrentArray, kGameState);
        Put8(kGameState + gamestate::kCurrentIndex, 0);
    }
    // The real ActiveIdListAdd and ActiveIdListClear over the list, the
    // untranslated list routines by their contracts, the item reference.
    void UseActionList() {
        Fill(kActionList, 4 + 80, 0);
        for (u32 pool : {0x022EB89Cu, 0x022EB938u}) Plant32(pool, kActionList);
        for (u32 pool : {0x022EB8A0u, 0x022EB93Cu}) Plant32(pool, kActionList + 4);
        Plant32(0x022EB8A4, kActionList + 6);
        for (u32 pool : {0x022EB8A8u, 0x022EB940u}) Plant32(pool, kActionList + 8);
        Plant32(0x022EB8AC, kActionList + 10);
        Plant32(0x02385128, kActionList); // the list's base in the action menu's pool
        Fill(kItemRef, 8, 0);
        Plant32(0x022EBB94, kItemRef); // ItemRefRecordAddr's word
        Plant32(0x022EBBA4, kItemRef); // ModeGlobalByte's: the code byte
        auto entry = [](u32 i) { return kActionList + 4 + 8 * i; };
        Spy(ActionListReset_routine.address, [](u32*) { RecompWrite32(kActionList, 0); });
        Spy(ActionListFinish_routine.address);
        Spy(ActionListCount_routine.address, [](u32* r) { r[0] = RecompRead32(kActionList); });
        Spy(ActionEntryTextId_routine.address, [entry](u32* r) { r[0] = RecompRead16(entry(r[0]) + 6); });
        Spy(ActionEntryActive_routine.address, [entry](u32* r) { r[0] = RecompRead8(entry(r[0]) + 4); });
        Spy(ActionEntryIndexOf_routine.address, [entry](u32* r) {
            u32 i = 0;
            while (i < RecompRead32(kActionList) && RecompRead16(entry(i)) != r[0]) i++;
            r[0] = i;
        });
    }
    void UseFrames() {
        frames = 0;
        onFrame = nullptr;
        keysAfter.clear();
        Fill(kInputChannels, 2 * 68, 0);
        Plant32(0x020062C0, kInputChannels);
        Plant32(0x020062C4, 0xFFFF);
        Keys(0);
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u}) Plant32(pool, kFrameFlags);
        Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame);
        Ov29Through(ModeWaitFrames_routine.address, &ModeWaitFrames);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            ++frames;
            if (frames > 2000) {
                ADD_FAILURE() << "the routine waits without end";
                return;
            }
            const auto keys = keysAfter.find(frames);
            Keys(keys != keysAfter.end() ? keys->second : 0);
            if (onFrame) onFrame(frames);
        });
    }
    void UseWindowModel() {
        menuPlans.clear();
        windows.clear();
        made.clear();
        drawn.clear();
        formatted.clear();
        nextId = kFirstWindowId;
        // WindowGlobalGetA / SetB over their byte array.
        Plant32(0x02029ED4, kWindowGlobalBytes);
        Plant32(0x02029EE4, kWindowGlobalBytes);
        Fill(kWindowGlobalBytes, 32, 0);
        auto menu = [this](u32 creator, bool strings) {
            Spy(creator, [this, creator, strings](u32* r) {
                Window w = NewWindow(creator, r);
                const u32 flags = r[2] != 0 ? RecompRead32(r[2] + kParAttributes) : 0;
                for (u32 i = 0; i < 16; i++) {
                    const u32 at = r[3] + kItemBytes * i;
                    const u32 text = strings ? RecompRead32(at) : RecompRead16(at);
                    if (text == 0) break;
                    w.items.push_back({text, strings ? fentest::GuestString(text) : std::string(),
                                       RecompRead32(at + kItemValue), flags ? RecompRead8(flags + i) : 0});
                }
                if (!menuPlans.empty()) {
                    w.plan = menuPlans.front();
                    menuPlans.pop_front();
                }
                r[0] = Keep(w);
            });
        };
        menu(MenuAOpenTextIds_routine.address, false);
        menu(MenuAOpenStrings_routine.address, true);
        Spy(MenuAIsOpen_routine.address, [this](u32* r) {
            Window& w = Given(r[0]);
            if (!w.ended && w.plan.polls-- <= 0) End(w);
            r[0] = w.ended ? 0 : 1;
        });
        Spy(MenuACursor_routine.address, [this](u32* r) { r[0] = static_cast<u32>(Given(r[0]).plan.cursor); });
        Spy(MenuASelectedItem_routine.address, [this](u32* r) {
            const Window& w = Given(r[0]);
            r[0] = w.ended ? w.selected : 0;
        });
        // The cursor to item r1; confirming the item under the cursor ends the menu with it.
        Spy(MenuASetIndex_routine.address, [this](u32* r) { Given(r[0]).plan.cursor = static_cast<s32>(r[1]); });
        Spy(MenuBChooseCurrent_routine.address, [this](u32* r) {
            Window& w = Given(r[0]);
            w.plan.item = w.plan.cursor;
            End(w);
        });
        for (u32 creator :
             {WinKindHOpen_routine.address, WinKindIFn305b4_routine.address, TextBoxCreate_routine.address})
            Spy(creator, [this, creator](u32* r) { r[0] = Keep(NewWindow(creator, r)); });
        Spy(WinKindIIsOpen_routine.address, [this](u32* r) { r[0] = Given(r[0]).pollsKindI-- > 0 ? 1 : 0; });
        for (u32 close :
             {MenuAClose_routine.address, WinKindHClose_routine.address, WinKindHCloseRedraw_routine.address,
              WinKindIClose_routine.address, WinKindIFinishClose_routine.address, TextBoxClose_routine.address})
            Spy(close, [this](u32* r) {
                const auto it = windows.find(GivenId(r[0]));
                if (it != windows.end()) it->second.closed = true;
            });
        // MenuCloseById (ModeWindowCloseAt, untranslated): the window whose id
        // the byte at r0 holds is closed, the byte left at -2.
        Spy(MenuCloseById_routine.address, [this](u32* r) {
            const u32 id = RecompRead8(r[0]);
            if (id != kNoneByte) {
                const auto it = windows.find(id);
                if (it != windows.end()) it->second.closed = true;
            }
            RecompWrite8(r[0], kNoneByte);
        });
        for (u32 quiet :
             {WinKindHSetA_routine.address, WinKindHSetB_routine.address, WinKindISet444_routine.address,
              WinKindISet450_routine.address, WinKindISet452_routine.address, TextBoxSetLogFlag_routine.address,
              TextBoxPrintString_routine.address, WindowRewind_routine.address, WindowClearContent_routine.address})
            Spy(quiet, [](u32* r) { GivenId(r[0]); });
        // The step leaves something other than the box's id in r0, as the real one may.
        Spy(TextBoxStepB_routine.address, [](u32* r) {
            GivenId(r[0]);
            r[0] = 0xD0DE0000;
        });
        Spy(TextDrawString_routine.address, [this](u32* r) {
            drawn.push_back({r[0], r[1], r[2], fentest::GuestString(r[3])});
        });
        Spy(WindowSlotAddress_routine.address, [](u32* r) { r[0] = kSlotRecords + 0x10 * (r[0] & 0xFF); });
        // The width of a string: 3 pixels a character.
        Spy(Veneer265a8_routine.address,
            [](u32* r) { r[0] = 3 * static_cast<u32>(fentest::GuestString(r[0]).size()); });
        Spy(TextTagFormat_routine.address, [this](u32* r) { Format(fentest::GuestString(r[2]), r); });
        Spy(TextFormatById_routine.address, [this](u32* r) { Format(ov29services::TextOf(r[2]), r); });
    }

    Window NewWindow(u32 creator, const u32* r) {
        Window w{};
        w.creator = creator, w.r0 = r[0], w.r1 = r[1], w.r2 = r[2], w.r3 = r[3];
        return w;
    }
    u32 Keep(Window w) {
        w.id = nextId++;
        windows[w.id] = w;
        made.push_back(w.id);
        return Sx(w.id); // as an opener returns it: an int, -2 when none could be had
    }
    static void End(Window& w) {
        w.ended = true;
        w.selected = w.plan.item >= 0 && static_cast<size_t>(w.plan.item) < w.items.size()
                         ? w.items[static_cast<size_t>(w.plan.item)].value
                         : w.plan.value;
    }
    void Format(std::string source, const u32* r) {
        const u32 block = fen::StackArg(0);
        Formatted f{source, "", r[0], r[1], r[3], 0, 0, 0, 0, "", ""};
        if (block != 0) {
            f.w0 = RecompRead32(block), f.i0 = RecompRead32(block + 0x10);
            f.n0 = RecompRead32(block + 0x24), f.n1 = RecompRead32(block + 0x28);
            const u32 s0 = RecompRead32(block + 0x38), s1 = RecompRead32(block + 0x3C);
            f.s0 = s0 ? fentest::GuestString(s0) : "", f.s1 = s1 ? fentest::GuestString(s1) : "";
        }
        const std::pair<std::string, std::string> tags[] = {{"{s0}", f.s0},
                                                            {"{s1}", f.s1},
                                                            {"{n0}", std::to_string(static_cast<fen::s32>(f.n0))},
                                                            {"{n1}", std::to_string(static_cast<fen::s32>(f.n1))},
                                                            {"{w0}", std::to_string(f.w0)},
                                                            {"{i0}", std::to_string(f.i0)}};
        for (const auto& [tag, value] : tags)
            for (size_t at; (at = source.find(tag)) != std::string::npos;) source.replace(at, tag.size(), value);
        if (source.size() + 1 > r[1]) source.resize(r[1] - 1);
        f.out = source;
        fentest::PutGuestString(r[0], source);
        formatted.push_back(f);
    }

public:
    // A state block's scalar fields, {offset, width}, from its layout.
    using Fields = std::vector<std::pair<u32, u32>>;
    // Every store the watch saw into one of `fields` of `block` must be of that
    // width at the field's start: ids, flags and states hold small values, whose
    // bytes a store of the next width would leave the same. Byte-wise clears and
    // copies (four or more byte stores in a row, rising) are a loop's, left aside.
    static void ExpectFieldWidths(fentest::MemoryWatch& watch, u32 block, const Fields& fields) {
        const std::vector<fentest::BusStore> all = watch.Stores();
        for (size_t i = 0, run = 0; i < all.size(); i++) {
            auto follows = [&](size_t a, size_t b) {
                return all[a].width == 1 && all[b].width == 1 && all[b].address == all[a].address + 1;
            };
            run = i > 0 && follows(i - 1, i) ? run + 1 : 0;
            size_t ahead = 0;
            while (i + ahead + 1 < all.size() && follows(i + ahead, i + ahead + 1) && ahead < 3) ahead++;
            if (run + ahead >= 3) continue;
            const fentest::BusStore& s = all[i];
            for (auto [at, width] : fields)
                if (s.address < block + at + width && s.address + s.width > block + at) {
                    EXPECT_TRUE(s.address == block + at && s.width == width)
                        << "state +0x" << std::hex << at << " (" << width << " bytes) stored at +0x"
                        << s.address - block << " as " << s.width << " bytes: 0x" << s.value;
                }
        }
    }
    // Calls `address`; where no watch of the test's own runs, its stores into the
    // fields of the block `blockOf` gives after the call are checked for their widths.
    template <class BlockOf>
    fentest::GuestCallResult CallCheckingFields(u32 address, std::initializer_list<u32> args, BlockOf blockOf,
                                                const Fields& fields) {
        if (nds->StoreLog()) return CallAt(address, args);
        fentest::MemoryWatch watch = WatchMemory();
        const fentest::GuestCallResult out = CallAt(address, args);
        if (const u32 block = blockOf()) ExpectFieldWidths(watch, block, fields);
        return out;
    }
};

} // namespace ov31test
