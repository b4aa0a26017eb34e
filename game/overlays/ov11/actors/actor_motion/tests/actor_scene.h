// A small scene for the kind-1 movement routines: the kind-1 table and
// block, kind-2 actors and areas in guest memory behind planted pool words,
// a collision grid of one byte per cell, the main program's direction table,
// and doubles of the other actor routines written as host models over that
// memory (box searches, centres, flag words, map probes, activations).
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace actor_scene {
using namespace ov11test;
using namespace ov11::actors;

constexpr u32 kGlobal = 0x02118000; // kind-1 global: block, table
constexpr u32 kBlock = 0x02118100;
constexpr u32 kTable1 = 0x02120000;
constexpr u32 kTable2 = 0x02124000;
constexpr u32 kAreas = 0x02127000;
constexpr u32 kGrid = 0x02130000; // 256 cells a row
constexpr u32 kDirTable = 0x02118600;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kCell = 0x800, kPx = 0x100;

class ActorScene : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(kGlobal, kBlock);
        Plant32(kGlobal + 4, kTable1);
        for (u32 pool : {0x022F9218u, 0x022FBDB8u}) Plant32(pool, kGlobal);
        // Unit steps; the diagonals one unit on each axis.
        const s32 dirs[9][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
        for (u32 i = 0; i < 9; i++) {
            Plant32(kDirTable + 8 * i, static_cast<u32>(dirs[i][0]));
            Plant32(kDirTable + 8 * i + 4, static_cast<u32>(dirs[i][1]));
        }
        Plant32(0x020054BC, kDirTable);
        Clear();

        Ov11Double(EntityKind1FindInBox_routine.address,
                   [this](u32* r) { r[0] = Find(kTable1, 24, 0x250, kKind1, r[0], r[1], r[2], r[3]); });
        for (u32 a : {EntityKind2FindInBox_routine.address, EntityKind2FindInBoxB_routine.address})
            Ov11Double(a, [this](u32* r) { r[0] = Find(kTable2, 16, 0x218, kKind2, kNone, r[0], r[1], r[2]); });
        Ov11Double(AreaFindInBox_routine.address, [this](u32* r) { r[0] = FindArea(r[0], r[1], r[2]); });
        Ov11Double(EntityKind2Flags_routine.address, [this](u32* r) {
            fen::St32(r[1], Peek32(Rec2(r[0]) + kKind2.flags));
            r[0] = static_cast<u32>(static_cast<s16>(Peek16(Rec2(r[0]) + kKind2.id)));
        });
        Ov11Double(EntityKind1Centre_routine.address, [this](u32* r) { Centre(Rec1(r[0]), kKind1, r[1]); });
        Ov11Double(EntityKind2Centre_routine.address, [this](u32* r) { Centre(Rec2(r[0]), kKind2, r[1]); });
        // Map probes over the grid.
        Ov11Double(MainLayerProbeA_routine.address, [this](u32* r) { r[0] = AnyCell(r[0], r[1], 0x88); });
        Ov11Double(MainLayerProbeB_routine.address, [this](u32* r) { r[0] = AnyCell(r[0], r[1], 0x48); });
        Ov11Double(MainLayerProbeMask_routine.address, [this](u32* r) { r[0] = AllCells(r[1], r[2], r[0]); });
        // Activations: accepted unless the test refuses that slot.
        const std::pair<u32, std::set<u32>*> acts[] = {{EntityKind1ActivateWith_routine.address, &refuse1},
                                                       {EntityKind2ActivateWith_routine.address, &refuse2},
                                                       {AreaActivateWith_routine.address, &refuseArea}};
        for (const auto& [address, refused] : acts)
            Ov11Double(address, [refused](u32* r) { r[0] = refused->count(r[1]) ? 0 : 1; });
    }

    // An empty scene: every slot free, no walls, every activation accepted, no calls seen.
    void Clear() {
        for (u32 i = 0; i < 24; i++) Put16(Rec1(i) + kKind1.id, kNone);
        for (u32 i = 0; i < 16; i++) Put16(Rec2(i) + kKind2.id, kNone);
        for (u32 i = 0; i < 32; i++) Put16(kAreas + 0x20 * i + 2, kNone);
        Fill(kGrid, 0x4000, 0);
        Put16(kBlock + kBlockCurrentIndex, kNone);
        refuse1.clear();
        refuse2.clear();
        refuseArea.clear();
        mapRects.clear();
        ForgetCalls();
    }

    static u32 Rec1(u32 slot) { return kTable1 + slot * 0x250; }
    static u32 Rec2(u32 slot) { return kTable2 + slot * 0x218; }
    static u32 Area(u32 slot) { return kAreas + slot * 0x20; }

    // An actor whose box has its top-left at (x, y), w x h, bounds (0, 0) .. (lim, lim).
    void Actor(const KindLayout& k, u32 rec, u32 slot, u32 id, u32 flags, u32 x, u32 y, u32 w, u32 h,
               u32 lim = 0x40000) {
        Put16(rec + k.index, slot);
        Put16(rec + k.id, id);
        Plant32(rec + k.flags, flags);
        Plant32(rec + k.size2, w);
        Plant32(rec + k.size2 + 4, h);
        Plant32(rec + k.halfSize, w / 2);
        Plant32(rec + k.halfSize + 4, h / 2);
        Plant32(rec + k.boundMin, 0);
        Plant32(rec + k.boundMin + 4, 0);
        Plant32(rec + k.boundMax, lim);
        Plant32(rec + k.boundMax + 4, lim);
        Box(rec + k.box, x, y, x + w, y + h);
    }
    void Kind1(u32 slot, u32 id, u32 flags, u32 x, u32 y, u32 w = 2 * kCell, u32 h = 2 * kCell) {
        Actor(kKind1, Rec1(slot), slot, id, flags, x, y, w, h);
    }
    void Kind2(u32 slot, u32 id, u32 flags, u32 x, u32 y, u32 w = 2 * kCell, u32 h = 2 * kCell) {
        Actor(kKind2, Rec2(slot), slot, id, flags, x, y, w, h);
    }
    void AreaAt(u32 slot, u32 flags, u32 x, u32 y, u32 w, u32 h) {
        Put16(Area(slot), slot);
        Put16(Area(slot) + 2, 1);
        Plant32(Area(slot) + 0x0C, flags);
        Box(Area(slot) + 0x10, x, y, x + w, y + h);
    }
    void Box(u32 at, u32 x0, u32 y0, u32 x1, u32 y1) {
        Plant32(at + kX0, x0);
        Plant32(at + kY0, y0);
        Plant32(at + kX1, x1);
        Plant32(at + kY1, y1);
    }
    std::vector<s32> BoxOf(u32 at) {
        return {static_cast<s32>(Peek32(at + kX0)), static_cast<s32>(Peek32(at + kY0)),
                static_cast<s32>(Peek32(at + kX1)), static_cast<s32>(Peek32(at + kY1))};
    }
    void Cells(u32 cx, u32 cy, u32 w, u32 h, u8 bits) {
        for (u32 y = cy; y < cy + h; y++)
            for (u32 x = cx; x < cx + w; x++) Put8(kGrid + 256 * y + x, bits);
    }

    std::set<u32> refuse1, refuse2, refuseArea;
    // The cell rectangles the map probes saw: {x, y, w, h}.
    std::vector<std::vector<s32>> mapRects;

private:
    static bool Overlap(u32 box, u32 min, u32 max) {
        const auto s = [](u32 v) { return static_cast<s32>(v); };
        return s(fen::Ld32(box + kX0)) < s(fen::Ld32(max)) && s(fen::Ld32(box + kX1)) > s(fen::Ld32(min)) &&
               s(fen::Ld32(box + kY0)) < s(fen::Ld32(max + 4)) && s(fen::Ld32(box + kY1)) > s(fen::Ld32(min + 4));
    }
    static u32 Find(u32 table, u32 n, u32 size, const KindLayout& k, u32 skip, u32 mask, u32 min, u32 max) {
        for (u32 i = 0; i < n; i++) {
            const u32 rec = table + i * size;
            if (i == skip || fen::Ld16(rec + k.id) == 0xFFFF || !(fen::Ld32(rec + k.flags) & mask)) continue;
            if (Overlap(rec + k.box, min, max)) return i;
        }
        return kNone;
    }
    static u32 FindArea(u32 mask, u32 min, u32 max) {
        for (u32 i = 0; i < 32; i++) {
            const u32 rec = Area(i);
            if (fen::Ld16(rec + 2) == 0xFFFF || !(fen::Ld32(rec + 0x0C) & mask)) continue;
            if (Overlap(rec + 0x10, min, max)) return i;
        }
        return kNone;
    }
    static void Centre(u32 rec, const KindLayout& k, u32 out) {
        fen::St32(out, fen::Ld32(rec + k.box + kX0) + fen::Ld32(rec + k.halfSize));
        fen::St32(out + 4, fen::Ld32(rec + k.box + kY0) + fen::Ld32(rec + k.halfSize + 4));
    }
    u32 AnyCell(u32 origin, u32 size, u32 mask) {
        Note(origin, size);
        for (u32 y = 0; y < fen::Ld32(size + 4); y++)
            for (u32 x = 0; x < fen::Ld32(size); x++)
                if (fen::Ld8(kGrid + 256 * (fen::Ld32(origin + 4) + y) + fen::Ld32(origin) + x) & mask) return 1;
        return 0;
    }
    u32 AllCells(u32 origin, u32 size, u32 mask) {
        Note(origin, size);
        for (u32 y = 0; y < fen::Ld32(size + 4); y++)
            for (u32 x = 0; x < fen::Ld32(size); x++)
                if ((fen::Ld8(kGrid + 256 * (fen::Ld32(origin + 4) + y) + fen::Ld32(origin) + x) & mask) != mask)
                    return 0;
        return 1;
    }
    void Note(u32 origin, u32 size) {
        mapRects.push_back({static_cast<s32>(fen::Ld32(origin)), static_cast<s32>(fen::Ld32(origin + 4)),
                            static_cast<s32>(fen::Ld32(size)), static_cast<s32>(fen::Ld32(size + 4))});
    }
};

} // namespace actor_scene
