// The trigger areas: placement into named and free slots with hand-worked
// boxes and flags, and the free and unbind group rules over one table of
// areas (their differing all-groups values and the layer gate).
#include "game/overlays/ov11/tests/ov11_test.h"

namespace areas_test {
namespace {
using namespace ov11test;

constexpr u32 kBlock = 0x02160000, kEntry = 0x02161000, kTypes = 0x02162000;
constexpr u32 kNone = 0xFFFFFFFF;

class AreaPlacementTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        const u32 global = PlantPool(0x022FEBF4);
        for (u32 pool : {0x022FEC64u, 0x022FEC94u, 0x022FED6Cu}) Plant32(pool, global);
        Plant32(global, kBlock);
        Plant32(0x022E7FB4, kTypes);
        Spy(DebugPrintStub_routine.address);
        // The diagnostic lines' formats: placement, freed slot, unbind, unbind's slot.
        for (u32 pool : {0x022FEBF8u, 0x022FEC98u, 0x022FED68u, 0x022FED70u}) Plant32(pool, Format(pool));
        for (u32 i = 0; i < 32; i++) Put16(Area(i) + 2, kNone); // every slot free, the rest poisoned
    }
    static u32 Area(u32 slot) { return kBlock + 32 * slot; }
    static constexpr u32 Format(u32 pool) { return 0x02163000 | (pool & 0xFFF); }
    void Entry(u32 id, u32 w, u32 h, u32 cx, u32 cy, u32 ox, u32 oy, u32 param) {
        Put16(kEntry, id);
        PlantBytes(kEntry + 2, {static_cast<u8>(w), static_cast<u8>(h), static_cast<u8>(cx), static_cast<u8>(cy),
                                static_cast<u8>(ox), static_cast<u8>(oy)});
        Put16(kEntry + 8, param);
    }
    void Used(u32 slot, u32 id, u32 layer, u32 group) {
        Put16(Area(slot) + 2, id);
        Put16(Area(slot) + 4, layer);
        Put8(Area(slot) + 6, group);
    }
    std::vector<u32> Box(u32 slot) {
        return {Peek32(Area(slot) + 0x10), Peek32(Area(slot) + 0x14), Peek32(Area(slot) + 0x18),
                Peek32(Area(slot) + 0x1C)};
    }
    std::vector<u32> Freed() {
        std::vector<u32> out;
        for (u32 i = 0; i < 32; i++)
            if (static_cast<s16>(Peek16(Area(i) + 2)) == -1) out.push_back(i);
        return out;
    }
};

TEST_F(AreaPlacementTest, PlacementFillsTheRecordFromTheEntry) {
    struct Case {
        const char* what;
        u32 w, h, cx, cy, ox, oy;
        u32 type;
        std::vector<u32> box;
        u32 flags;
    };
    const Case cases[] = {
        {"half a cell in x", 2, 1, 3, 4, 0x02, 0, 2, {0x1C00, 0x2000, 0x2C00, 0x2800}, 0x1800},
        {"cell corners, sizes past 0x7F", 0x81, 0x83, 0, 255, 0, 0, 1, {0, 0x7F800, 0x40800, 0xC1000}, 0x1800},
        {"kept x ignores the half cell", 2, 2, 9, 1, 0x06, 0x02, 3, {0xABC, 0xC00, 0x1ABC, 0x1C00}, 0x800},
        {"kept y", 0, 0, 1, 1, 0, 0x04, 0, {0x800, 0xFFFFFFF0, 0x800, 0xFFFFFFF0}, 0x800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(kTypes + 8 * 0x21 + 2, c.type);
        Entry(0x21, c.w, c.h, c.cx, c.cy, c.ox, c.oy, 0xFFFE);
        PlantDistinct(Area(5), 32, 3);
        Plant32(Area(5) + 0x10, 0xABC);
        Plant32(Area(5) + 0x14, 0xFFFFFFF0);
        const u32 a = Area(5);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(AreaPlace_routine, {5, kEntry, 0x10002, 0x1FF}).r0, 5u);
        // (level, format, slot, id; layer and group on the stack)
        ExpectCallList({{DebugPrintStub_routine.address, {2, Format(0x022FEBF8), 5, 0x21, 0x10002, 0x1FF}}});
        // Every field at its width: the layer and group truncated, the kept axis as it was.
        diff.ExpectChanges({At16(a + 0, 5), At16(a + 2, 0x21), At16(a + 4, 2), At8(a + 6, 0xFF), At16(a + 8, 0xFFFE),
                            At32(a + 0x0C, c.flags), At32(a + 0x10, c.box[0]), At32(a + 0x14, c.box[1]),
                            At32(a + 0x18, c.box[2]), At32(a + 0x1C, c.box[3])});
    }
}

TEST_F(AreaPlacementTest, ANegativeSlotTakesTheLowestFreeOne) {
    Entry(7, 1, 1, 0, 0, 0, 0, 0);
    Used(0, 3, 1, 0);
    Used(2, 3, 1, 0);
    EXPECT_EQ(Call(AreaPlace_routine, {kNone, kEntry, 1, 0}).r0, 1u);
    EXPECT_EQ(Call(AreaPlace_routine, {kNone, kEntry, 1, 0}).r0, 3u) << "the same entry takes a second slot";
    for (u32 i = 0; i < 32; i++) Used(i, 3, 1, 0);
    const std::vector<u8> before = Bytes(kBlock, 0x400);
    EXPECT_EQ(Call(AreaPlace_routine, {kNone, kEntry, 1, 0}).r0, kNone);
    EXPECT_EQ(Bytes(kBlock, 0x400), before);
    // A named slot is used whether free or not.
    EXPECT_EQ(Call(AreaPlace_routine, {4, kEntry, 2, 0}).r0, 4u);
    EXPECT_EQ(Peek16(Area(4) + 2), 7u);
}

TEST_F(AreaPlacementTest, GroupsAreFreedAndUnboundByTheirRules) {
    // slot: layer, group
    const u32 areas[][2] = {{1, 0}, {1, 3}, {1, 0xFE}, {2, 3}, {2, 0xFF}, {3, 3}, {1, 0xFF}, {0x8001, 0x83}};
    constexpr u32 kUsed = std::size(areas);
    struct Case {
        const fen::Routine& routine;
        u32 layer, group;
        std::vector<u32> freed;
    };
    const Case cases[] = {
        {AreaFreeGroup_routine, 1, kNone, {0, 1, 2, 6}},
        {AreaFreeGroup_routine, 1, 0xFFFFFFFE, {2}},
        {AreaFreeGroup_routine, 1, 3, {1}},
        {AreaFreeGroup_routine, 3, 3, {5}},
        {AreaFreeGroup_routine, 0x10001, kNone, {}},
        {AreaFreeGroup_routine, 0xFFFF8001, kNone, {7}}, // the layer is a signed halfword
        {AreaFreeGroup_routine, 0xFFFF8001, 0xFFFFFF83, {7}},
        {AreaFreeGroup_routine, 0x8001, kNone, {}},
        {AreaUnbindGroup_routine, 2, 0xFFFFFFFE, {3, 4}},
        {AreaUnbindGroup_routine, 1, kNone, {6}},
        {AreaUnbindGroup_routine, 3, 0xFFFFFFFE, {}},
        {AreaUnbindGroup_routine, 0x10002, 0xFFFFFFFE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.routine.address << " " << c.layer << " " << c.group);
        for (u32 i = 0; i < 32; i++) Put16(Area(i) + 2, kNone);
        for (u32 i = 0; i < kUsed; i++) Used(i, 0x40 + i, areas[i][0], areas[i][1]);
        Plant32(Area(0) + 0x10, 0x1234);
        // The last slot is used too, in layer 1 group 3: reached by the scans. Its id's low byte
        // is 0xFF: only the whole halfword -1 is a free slot.
        Used(31, 0x1FF, 1, 3);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        Call(c.routine, {c.layer, c.group});
        // A freed area keeps its box and layer: only its id changes.
        std::vector<u32> freed = c.freed;
        const bool lastToo =
            &c.routine == &AreaFreeGroup_routine && c.layer == 1 && (c.group == kNone || c.group == 3);
        if (lastToo) freed.push_back(31);
        std::vector<ChangedBytes> want;
        for (u32 i : freed) want.push_back(At16(Area(i) + 2, kNone));
        diff.ExpectChanges(want);
        // Unbind's lines: its arguments, then each used slot with its id, layer and group (signed),
        // each freed slot's own line after it.
        std::vector<CallRow> lines;
        const bool unbind = &c.routine == &AreaUnbindGroup_routine;
        if (unbind) lines.push_back({DebugPrintStub_routine.address, {2, Format(0x022FED68), c.layer, c.group}});
        const bool scans =
            !unbind || (c.layer & 0xFFFF) == 1 || (c.layer & 0xFFFF) == 2; // the gate takes the low half
        for (u32 i = 0; scans && i < 32; i++) {
            if (i >= kUsed && i != 31) continue;
            const u32 layer = i == 31 ? 1 : areas[i][0], group = i == 31 ? 3 : areas[i][1];
            if (unbind)
                lines.push_back(
                    {DebugPrintStub_routine.address,
                     {2, Format(0x022FED70), i, i == 31 ? 0x1FF : 0x40 + i, static_cast<u32>(static_cast<s16>(layer)),
                      static_cast<u32>(static_cast<fen::s8>(group))}});
            if (std::find(freed.begin(), freed.end(), i) != freed.end())
                lines.push_back({DebugPrintStub_routine.address, {2, Format(0x022FEC98), i}});
        }
        ExpectCallList(lines);
    }
    // A used slot: only its id goes; the debug line names the slot.
    Plant32(0x022FEC98, 0x02163000);
    Used(9, 0x49, 1, 3);
    ForgetCalls();
    EXPECT_EQ(CallChanging(AreaFreeSlot_routine, {9}, {At16(Area(9) + 2, kNone)}), kNone);
    ExpectCallsTo(DebugPrintStub_routine, {{2, 0x02163000, 9}});
}

} // namespace
} // namespace areas_test
