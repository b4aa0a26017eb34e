// Entry lookup over a hand-built script image, placement groups unpacked for
// recording manager doubles, the group operations' calls, and the shared
// buffer's script started in the host's context.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_entries_test {
namespace {
using namespace ov11test;

constexpr u32 kImage = 0x02120000, kImage2 = 0x02124000, kPlacements = 0x02128000, kRecord = 0x0212C000;
constexpr u32 kHost = 0x02104000;

class ScriptEntriesTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        buffers_ = PlantPool(0x022E608C);
        Plant32(0x022E4FC8, buffers_);
        state_ = PlantPool(0x022E6090);
        Plant32(0x022E5C80, state_);
        Plant32(0x022E5D10, state_);
        Plant32(buffers_ + 0x08, kImage);
        Plant32(buffers_ + 0x18, kImage);
        Plant32(buffers_ + 0x10, kImage2);
        // An area id whose low byte alone would read as "none".
        Put16(state_ + 0x0A, 0x1FF);
        // Image: data area at unit 0x8020, past 64 KiB; entries (code 0x10, key 1, value 5), (0x11, 1, 7),
        // (0x12, 3, 9), one past 64 KiB with key and value past 0x7FFF, and a game value past a byte.
        Words(kImage, {0x8020, 5, 0x10, 1, 5, 0x11, 1, 7, 0x12, 3, 9, 0x8013, 0x8001, 0x8005, 0x14, 3, 0x180});
        Words(kImage2, {0x30, 1, 0x40, 2, 0});
        Spy(DebugPrintStub_routine.address);
    }
    void Words(u32 at, std::initializer_list<u32> words) {
        for (u32 w : words) Put16(at, w), at += 2;
    }
    u32 Find(u32 key, u32 value, u32 cls, u32 byte = 0) {
        return Call(ScriptEntryFind_routine, {kRecord, key, value, cls}, {byte}).r0;
    }
    u32 buffers_ = 0, state_ = 0;
};

TEST_F(ScriptEntriesTest, EntriesByKeyAndValue) {
    // The read sees only its cell: the entry's value id, rewritten with its value (9 reads as -1).
    std::vector<u32> cellIds;
    Fake(OverlayCallValueRead_routine.address, [&cellIds](u32* r) {
        const u32 id = fen::Ld16(r[0]);
        cellIds.push_back(id);
        fen::St16(r[0], id == 9 ? 0xFFFF : id);
    });
    struct Case {
        u32 key, value, cls, byte;
        u32 found, script, image;
        u32 byteOut;
        u32 reads = 0; // the key-3 entries' values read, in order, up to the match
    } cases[] = {
        {1, 7, 1, 0x12, 1, kImage + 0x22, kImage, 0x12},
        {1, 0xFFFFFFFF, 1, 0x7F, 1, kImage + 0x20, kImage, 0x7F},
        {1, 0x10005, 1, 0x80, 1, kImage + 0x20, kImage, 0}, // values compare in 16 bits
        {2, 0xFFFFFFFF, 1, 0, 0, 0, 0, 0xFF},
        {3, 0xFFFFFFFF, 5, 0xFF, 1, kImage + 0x24, kImage, 0, 1}, // -1 is no wildcard: the read value matches
        {3, 9, 4, 0, 0, 0, 0, 0xFF, 2},
        {2, 0, 2, 3, 1, kImage2 + 0x80, kImage2, 3},
        {0x8001, 0x8005, 1, 5, 1, kImage + 0x10026, kImage, 5},
        {3, 0x180, 6, 0x40, 1, kImage + 0x28, kImage, 0x40, 2},
    };
    // The cell: below the caller's argument (an eight-byte slot), six saved
    // words, the eight-byte frame and the two words pushed around the call,
    // at the frame's first word.
    const u32 cell = kStackTop - 8 - 24 - 8;
    const std::vector<u32> keyThree = {9, 0x180};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value << " class " << c.cls);
        PlantDistinct(kRecord, kStartRecordSize, c.key);
        ForgetCalls();
        cellIds.clear();
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Find(c.key, c.value, c.cls, c.byte), c.found);
        ExpectCallsTo(OverlayCallValueRead_routine, std::vector<ArgList>(c.reads, {cell}));
        EXPECT_EQ(cellIds, std::vector<u32>(keyThree.begin(), keyThree.begin() + c.reads)) << "the ids in the cell";
        // The record is emptied first; a found entry fills its script, bases, class and byte.
        diff.ExpectChanges(
            {At32(kRecord + kStartCodeBase, c.image), At32(kRecord + kStartScript, c.script),
             At32(kRecord + kStartDataBase, c.found ? c.image + (c.image == kImage ? 0x10040 : 0x60) : 0),
             At16(kRecord + kStartHalfArg, c.found ? c.cls : 0xFFFF), At8(kRecord + kStartByteArg, c.byteOut),
             At16(kRecord + kStartMode, 0xFFFF)});
    }
    // Before the area's image is loaded a class-1 lookup finds nothing.
    Put16(state_ + 0x0A, 0xFFFF);
    EXPECT_EQ(Find(1, 5, 1), 0u);
    EXPECT_EQ(Find(1, 5, 6), 1u) << "the shared buffer is not checked";
}

TEST_F(ScriptEntriesTest, PlacementGroupsUnpackForTheManagers) {
    Plant32(buffers_ + 0x28, kPlacements);
    Plant32(buffers_ + 0x00, kPlacements);
    // Group table at unit 0x110; group 1: A none, B 2 at unit 0x140, C 1 at unit 0x160, D 2 at unit 0x180.
    // The units are past a byte, and the halfword before the table's is set: each is read as a halfword.
    Words(kPlacements, {0x7777, 0x110});
    // Lists B to D lie past 64 KiB: their halfword offsets are unsigned.
    Words(kPlacements + 0x220 + 20, {0, 0, 2, 0x8140, 1, 0x8160, 2, 0x8180});
    Words(kPlacements + 0x10280, {0x1234, 3, 11, 12, 13, 14, 15, 16, 0xBEEF, 0});
    Words(kPlacements + 0x10294, {0x0042, 0, 21, 22, 23, 24, 25, 26, 0x0101, 0});
    Words(kPlacements + 0x102C0, {7, 1, 31, 32, 33, 34, 35, 36, 0, 0});
    Words(kPlacements + 0x10300, {41, 42, 43, 44, 45, 46, 0x8005, 0});
    Words(kPlacements + 0x10310, {51, 52, 53, 54, 55, 56, 0x0190, 0});
    Words(kPlacements + 0x320, {0xFFF0, 0, 0, 0x1077}); // the point's halfword at +6 past a byte
    std::vector<std::vector<u8>> records;
    auto keep = [&records](u32 bytes) {
        return [&records, bytes](u32* r) {
            std::vector<u8> rec;
            for (u32 i = 0; i < bytes; i++) rec.push_back(static_cast<u8>(fen::Ld8(r[1] + i)));
            records.push_back(rec);
        };
    };
    Ov11Double(EntityKind1Place_routine.address, keep(10));
    Ov11Double(EntityKind2Place_routine.address, keep(12));
    Ov11Double(EntityKind3Place_routine.address, keep(9));
    Ov11Double(AreaPlace_routine.address, keep(10));
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ScriptLayoutSpawnGroup_routine, {1, 1, 0x55}).r0, 1u);
        watch.ExpectUnchanged(); // the records are built on the stack; the places are the callees'
    }
    // The diagnostic line is a level-2 one with its own format word, whatever the class.
    ExpectCallsTo(DebugPrintStub_routine, {{2, Peek32(0x022E4FC4)}});
    // Each placement without a slot, from the one record on the stack, list by list.
    const auto b = CallsTo(EntityKind2Place_routine.address);
    ASSERT_EQ(b.size(), 2u);
    const u32 rec = kStackTop - 24 - 0x20 + 8; // (r4-r8, lr; the record 8 into a 0x20 frame)
    ExpectCallList({{DebugPrintStub_routine.address, {2, Peek32(0x022E4FC4)}},
                    {EntityKind2Place_routine.address, {0xFFFFFFFF, rec}},
                    {EntityKind2Place_routine.address, {0xFFFFFFFF, rec}},
                    {EntityKind3Place_routine.address, {0xFFFFFFFF, rec}},
                    {AreaPlace_routine.address, {0xFFFFFFFF, rec}},
                    {AreaPlace_routine.address, {0xFFFFFFFF, rec}}});
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(std::vector<u8>(records[0].begin(), records[0].begin() + 9),
              (std::vector<u8>{0x34, 0x12, 2, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(records[0][10] | records[0][11] << 8, 0xBEEF);
    EXPECT_EQ(records[1][2], 0xFF) << "w1 - 1";
    EXPECT_EQ(records[2], (std::vector<u8>{7, 0, 0, 31, 32, 33, 34, 35, 36}));
    EXPECT_EQ(records[3], (std::vector<u8>{5, 0, 41, 42, 43, 44, 45, 46, 0xFF, 0xFF}));
    EXPECT_EQ(records[4], (std::vector<u8>{0xF0, 0xFF, 51, 52, 53, 54, 55, 56, 0x77, 0x10}));
    EXPECT_TRUE(CallsTo(EntityKind1Place_routine.address).empty());
    // Every manager places without a slot and gets the caller's word.
    for (u32 a : {EntityKind2Place_routine.address, EntityKind3Place_routine.address}) {
        for (const auto& call : CallsTo(a)) {
            EXPECT_EQ(call.r0, 0xFFFFFFFFu);
            EXPECT_EQ(call.stack[0], 0x55u);
        }
    }
    for (const auto& call : CallsTo(AreaPlace_routine.address)) EXPECT_EQ(call.r0, 0xFFFFFFFFu);

    // Class 2 reads its own placement file; group 0's list A goes to the
    // actors' manager. Its group table and list lie past 64 KiB: the halfword offsets are unsigned.
    constexpr u32 kPlacements2 = kPlacements + 0x1000;
    Plant32(buffers_ + 0x20, kPlacements2);
    Words(kPlacements2, {0x6666, 0x8110});
    Words(kPlacements2 + 0x10220, {1, 0x8140, 0, 0, 0, 0, 0, 0});
    Words(kPlacements2 + 0x10280, {0x2345, 0, 61, 62, 63, 64, 0x8123, 0});
    ForgetCalls();
    records.clear();
    CallChanging(ScriptLayoutSpawnGroup_routine, {2, 0, 0x66}, {});
    const auto a = CallsTo(EntityKind1Place_routine.address);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].stack[0], 0x66u);
    ExpectCallList({{DebugPrintStub_routine.address, {2, Peek32(0x022E4FC4)}},
                    {EntityKind1Place_routine.address, {0xFFFFFFFF, rec}}});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::vector<u8>(records[0].begin(), records[0].begin() + 7),
              (std::vector<u8>{0x45, 0x23, 0xFF, 61, 62, 63, 64}));
    EXPECT_EQ(records[0][8] | records[0][9] << 8, 0x8123);
    // Class 3 has no small objects.
    ForgetCalls();
    CallChanging(ScriptLayoutSpawnGroup_routine, {3, 1, 0}, {});
    ExpectCallList({{DebugPrintStub_routine.address, {2, Peek32(0x022E4FC4)}},
                    {EntityKind2Place_routine.address, {0xFFFFFFFF, rec}},
                    {EntityKind2Place_routine.address, {0xFFFFFFFF, rec}},
                    {EntityKind3Place_routine.address, {0xFFFFFFFF, rec}}});
}

TEST_F(ScriptEntriesTest, GroupOperationsReachEveryManager) {
    const u32 remove[] = {EntityKind1FreeGroup_routine.address, EntityKind2FreeGroup_routine.address,
                          EntityKind3FreeGroup_routine.address, AreaFreeGroup_routine.address};
    const u32 start[] = {EntityKind1StartGroupScripts_routine.address, EntityKind2StartGroupScripts_routine.address,
                         EntityKind3StartGroupScripts_routine.address};
    const u32 stop[] = {EntityKind1StopGroupScripts_routine.address, EntityKind2StopGroupScripts_routine.address,
                        EntityKind3StopGroupScripts_routine.address, EntityKind1SetControl_routine.address};
    for (u32 a : remove) Ov11Double(a, fentest::ReturnsValue(a == remove[3] ? 9 : 0));
    Ov11Double(start[0], fentest::ReturnsValue(0));
    Ov11Double(start[1], fentest::ReturnsValue(4));
    Ov11Double(start[2], fentest::ReturnsValue(1));
    for (u32 a : stop) Ov11Double(a);
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> order;
        u32 cls, result;
    } cases[] = {
        {&ScriptGroupRemoveClass1_routine, {remove[0], remove[1], remove[2], remove[3]}, 1, 9},
        {&ScriptGroupRemoveClass2_routine, {remove[0], remove[1], remove[2], remove[3]}, 2, 9},
        {&ScriptGroupRemoveClass3_routine, {remove[0], remove[1], remove[2]}, 3, 0},
        {&ScriptGroupStartClass1_routine, {start[0], start[1], start[2]}, 1, 5},
        {&ScriptGroupStartClass2_routine, {start[0], start[1], start[2]}, 2, 5},
        {&ScriptGroupStartClass3_routine, {start[0], start[1], start[2]}, 3, 5},
        {&ScriptGroupStopClass3_routine, {stop[0], stop[1], stop[2], stop[3]}, 3, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(*c.routine, {6}).r0;
        watch.ExpectUnchanged(); // the managers' work
        if (c.routine != &ScriptGroupStopClass3_routine) {
            EXPECT_EQ(result, c.result) << c.cls;
        }
        // (class, group) to every manager; the first actor told (0, done).
        SCOPED_TRACE(c.routine->address);
        std::vector<fentest::CallRow> want;
        for (u32 a : c.order)
            want.push_back({a, a == stop[3] ? fentest::ArgList{0, 10} : fentest::ArgList{c.cls, 6}});
        ExpectCallList(want);
    }
    // Spawning replaces the small objects of the group, then places it.
    Ov11Double(ScriptLayoutSpawnGroup_routine.address);
    struct Spawn {
        const fen::Routine* routine;
        u32 cls, group;
    } spawns[] = {{&ScriptGroupSpawnClass1_routine, 1, 5}, {&ScriptGroupSpawnClass2_routine, 2, 4}};
    for (const Spawn& c : spawns) {
        ForgetCalls();
        EXPECT_EQ(CallChanging(*c.routine, {c.group}, {}), 1u) << c.cls;
        ExpectCallList(
            {{remove[3], {c.cls, c.group}}, {ScriptLayoutSpawnGroup_routine.address, {c.cls, c.group, 0}}});
    }
    // The class-3 spawns hand (3, g, 0 or 1) to the ROM routines of their pool words.
    Spy(0x02310000);
    Plant32(0x022E5A4C, 0x02310000);
    Plant32(0x022E5A64, 0x02310000);
    CallChanging(ScriptGroupSpawnClass3_routine, {4}, {});
    CallChanging(ScriptGroupSpawnClass3B_routine, {5}, {});
    ExpectCallsTo(0x02310000, {{3, 4, 0}, {3, 5, 1}});
}

TEST_F(ScriptEntriesTest, TheSharedScriptStartsInTheHostContext) {
    const u32 ptr = PlantPool(0x022F75BC);
    Plant32(ptr, kHost);
    MakeContext(kHost);
    Put16(state_ + 0x0C, 5);
    for (u32 a : {EntityKind1StartGroupScripts_routine.address, EntityKind2StartGroupScripts_routine.address})
        Ov11Double(a, fentest::ReturnsValue(0));
    Ov11Double(EntityKind3StartGroupScripts_routine.address, fentest::ReturnsValue(2));
    EXPECT_EQ(Call(ScriptSharedHostStart_routine, {3}).r0, 3u);
    EXPECT_EQ(ModeOf(kHost), 3);
    EXPECT_EQ(Peek32(Fr(kHost) + kFrPc), kImage + 0x20);
    EXPECT_EQ(Peek8(kHost + kHostBusy), 1);
    // Every manager's layer-5 scripts of all groups, kind 1 first, the results ORed.
    for (u32 a : {EntityKind1StartGroupScripts_routine.address, EntityKind2StartGroupScripts_routine.address,
                  EntityKind3StartGroupScripts_routine.address})
        ExpectCallsTo(a, {{5, 0xFFFFFFFE}});
    std::vector<u32> order;
    for (u32 a : CallOrder())
        if (a != DebugPrintStub_routine.address) order.push_back(a);
    EXPECT_EQ(order, (std::vector<u32>{EntityKind1StartGroupScripts_routine.address,
                                       EntityKind2StartGroupScripts_routine.address,
                                       EntityKind3StartGroupScripts_routine.address}));
    // The shared class is signed: a negative one reaches every manager widened.
    Put16(state_ + 0x0C, 0x8003);
    Call(ScriptContextClear_routine, {kHost});
    ForgetCalls();
    EXPECT_EQ(Call(ScriptSharedHostStart_routine, {3}).r0, 3u);
    for (u32 a : {EntityKind1StartGroupScripts_routine.address, EntityKind2StartGroupScripts_routine.address,
                  EntityKind3StartGroupScripts_routine.address})
        ExpectCallsTo(a, {{0xFFFF8003, 0xFFFFFFFE}});
    Put16(state_ + 0x0C, 5);
    Call(ScriptContextClear_routine, {kHost});
    {
        // Only the host changes: its context started (the start's tests check the frame) and marked busy.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ScriptSharedHostStartDefault_routine, {}).r0, 3u);
        watch.ExpectChanges(watch.AsLeftWithin({{kHost, kHost + kHostBusy + 1}}));
    }
    EXPECT_EQ(ModeOf(kHost), 1);
    // No key-1 entry: nothing starts and no manager is asked.
    Words(kImage + 2, {0});
    ForgetCalls();
    EXPECT_EQ(CallChanging(ScriptSharedHostStart_routine, {3}, {}), 0u);
    ExpectCallsTo(EntityKind1StartGroupScripts_routine, {});
}

} // namespace
} // namespace script_entries_test
