// Object records on a resource built in the test: the container is read from
// a pack entry into the game's loaded-resource table (and relocated there),
// and records are constructed and given their resource id by the display
// module's own routines, as the game's owners do.
#pragma once

#include "game/main/objects/tests/objects_fixture.h"

namespace objtest {

class RecordTest : public ObjectsTest {
protected:
    static constexpr u32 kGlobal = 0x021E0000, kRandState = 0x021E0040, kRec = 0x021B0000, kOut = 0x021B0400;
    static constexpr u32 kPack = 9;

    void SetUp() override {
        ObjectsTest::SetUp();
        FileDoubles();
        Plant32(0x0201D7D8, 0x1510);
        Plant32(0x0201D3B8, 0x1510);
        for (u32 pool : {0x0201D7DCu, 0x0201DA9Cu}) Plant32(pool, kGlobal);
        Plant32(0x0201C414, kGlobal + kResGlobalTable);
        Plant32(0x0201F594, RelocContainerOpen_routine.address);
        Plant32(0x0201DAA0, ResGroupValid_routine.address);
        Plant32(0x0201C024, 0xFFFF); // the identity attribute mask of a new record
        Plant32(0x02002270, kRandState);
        Call(Res56TableCreate_routine, {});
        table = Peek32(kGlobal + kResGlobalTable);
        Call(Res56TableClear_routine, {table});
    }
    // Loads a resource through the table; its index.
    u32 Load(const ResourceSpec& spec, BuiltResource* built = nullptr) {
        const u32 entry = next++;
        BuiltResource res = BuildResource(spec);
        files.byEntry[{kPack, entry}] = res.block;
        const u32 index = Call(Res56LoadEx_routine, {table, kPack, entry, 0}, {0}).r0;
        if (built) *built = res;
        return index;
    }
    u32 Block(u32 index) { return Peek32(table + index * kResEntrySize + kResData); }
    // A record as its owner makes one: constructed, then given the resource id.
    void NewRecord(u32 rec, u32 resource) {
        Call(AnimObjActivate_routine, {rec});
        Call(AnimObjSetSequence_routine, {rec, resource, 0});
    }
    void Setup(u32 rec, u32 a, u32 b, u32 base = 0, u32 palette = 0, u32 mask = 0, u32 loop = 0, u32 target = 0) {
        Call(ObjRecSetup_routine, {rec, a, b, base}, {palette, mask, loop, target});
    }
    // Panel 0 of a real panel block at `block`, set up by the display's own
    // routines, with their pool words planted: names in units of the table at
    // `units` (32 << n bytes for map mode n; the panel starts in mode 2).
    void RealPanels(u32 block, u32 palSet, u32 xferList, u32 shifts, u32 formats, u32 units) {
        const std::pair<u32, u32> pools[] = {
            {0x0201B6D0, 0xFCFF},  {0x0201B670, 0x3FF}, {0x0201B674, shifts},
            {0x0201B5F4, formats}, {0x0201B9AC, 318},   {0x0201B384, units},
            {0x0201B438, units},   {0x0201BB1C, units}, {0x0201BAA8, OamBufferOrder_routine.address}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        for (u32 n = 0; n < 4; n++) {
            Put16(shifts + 2 * n, n == 2 ? 1 : 0);
            Put16(formats + 2 * n, n == 1 ? 1 : 0);
            Put16(units + 2 * n, 32u << n);
        }
        // The runtime's widescreen visibility hook at 0x0201B9B0: nothing is off screen here.
        Double(0x0201B9B0, [] {
            recomp.regs[0] = 0;
            fen::ReturnToLr();
        });
        Call(GfxPanelInit_routine, {block, palSet, xferList, 0}, {0});
    }
    // VRAM takes no byte stores.
    void ClearObjVram() {
        for (u32 a = kObjVram; a < kObjVram + 0x1000; a += 4) Plant32(a, 0);
    }

    s32 Image(u32 rec) { return S16(rec + kObjImage); }
    u32 State(u32 rec) { return Peek16(rec + kObjState); }

    u32 table = 0, next = 0;
};

} // namespace objtest
