// Placement groups of the three actor kinds: one table of actors and
// (layer, group) arguments gives the selection of start, stop, unbind and
// free in every kind; the start's lookups, fallbacks and start modes run on
// the real script contexts; the fields that stop, unbind and slot release
// write and keep.
#include <map>
#include <set>

#include "game/overlays/ov11/tests/ov11_test.h"

namespace groups_test {
namespace {
using namespace ov11test;

constexpr u32 kNone = 0xFFFFFFFF, kAll = 0xFFFFFFFE;
constexpr u32 kGlobal = 0x02118000, kTypes = 0x02118100, kTables = 0x02120000;
constexpr u32 kScriptBase = 0x02200000;

struct Kind {
    int number;
    u32 slots, size;
    u32 id, layer, layerGroup, group, boundMin, script, layerParam, animChanged, sprite;
    u32 start, stop, unbind, freeGroup, freeSlot;            // routines
    u32 startPool, stopPool, unbindPool, freePool, slotPool; // their pool words
    u32 spriteVeneer;
};
// clang-format off
const Kind kKinds[] = {
    {1, 24, 0x250, 0x02, 0x06, 0x08, 0x09, 0x28, 0x38, 0x124, 0x174, 0x18C,
     0x022F8C18, 0x022F8E70, 0x022F85C0, 0x022F8408, 0x022F8578,
     0x022F8E60, 0x022F8FB8, 0x022F8724, 0x022F856C, 0x022F85B8, 0x022F5C3C},
    {2, 16, 0x218, 0x06, 0x0A, 0x0C, 0x0D, 0x2C, 0x3C, 0x128, 0x14C, 0x154,
     0x022FC8C4, 0x022FCA9C, 0x022FC494, 0x022FC2DC, 0x022FC44C,
     0x022FCA90, 0x022FCBE4, 0x022FC5F0, 0x022FC440, 0x022FC48C, 0x022F6EFC},
    {3, 16, 0x214, 0x06, 0x0A, 0x0C, 0x0D, 0x2C, 0x3C, 0, 0x148, 0x150,
     0x022FDFD4, 0x022FE1AC, 0x022FDC34, 0x022FDA7C, 0x022FDBEC,
     0x022FE1A0, 0x022FE2F4, 0x022FDD90, 0x022FDBE0, 0x022FDC2C, 0x022F6F9C},
};
// clang-format on

class ActorGroupTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Fill(kKind, 0x50, 0);
        for (const Kind& k : kKinds) {
            const u32 table = Table(k);
            const u32 global = k.number == 1 ? kGlobal : kGlobal + 4 * k.number;
            if (k.number == 1)
                Plant32(kGlobal + 4, table);
            else
                Plant32(global, table);
            for (u32 pool : {k.startPool, k.stopPool, k.unbindPool, k.freePool, k.slotPool}) Plant32(pool, global);
            for (u32 i = 0; i < k.slots; i++) Put16(table + i * k.size + k.id, kNone);
            Ov11Double(k.spriteVeneer);
        }
        Plant32(0x022F8E64, kTypes);
        Ov11Double(ScriptLiteralJump_routine.address);
        Ov11Double(ScriptEntryFind_routine.address, [this](u32* r) {
            const auto it = scripts.find(r[2]);
            if (it == scripts.end()) {
                r[0] = 0;
                return;
            }
            fen::St32(r[0], kScriptBase);
            fen::St32(r[0] + 4, it->second);
            fen::St32(r[0] + 8, 0);
            fen::St16(r[0] + 0x14, 0);
            fen::St8(r[0] + 0x16, 0);
            fen::St16(r[0] + 0x18, 0x7F07); // the caller sets its own mode, the whole halfword
            r[0] = 1;
        });
        Ov11Double(ScriptStartRecordForEvent_routine.address, [this](u32* r) {
            fen::St32(r[1], kScriptBase);
            fen::St32(r[1] + 4, commonEmpty ? 0 : 0x7000 + r[2]);
            fen::St16(r[1] + 0x18, 0x7E01); // the caller sets its own mode over it
        });
        Ov11Double(MainLayerBounds_routine.address, [](u32* r) {
            fen::St32(r[0], 0);
            fen::St32(r[0] + 4, 0);
            fen::St32(r[1], 0x10000);
            fen::St32(r[1] + 4, 0x8000);
            r[0] = 1;
        });
    }
    static u32 Table(const Kind& k) { return kTables + 0x4000 * static_cast<u32>(k.number - 1); }
    static u32 Rec(const Kind& k, u32 slot) { return Table(k) + slot * k.size; }
    static u32 Ctx(const Kind& k, u32 slot) { return Rec(k, slot) + k.script; }

    void Actor(const Kind& k, u32 slot, u32 id, u32 layer, u32 layerGroup, u32 group) {
        const u32 rec = Rec(k, slot);
        Put16(rec + k.id, id);
        Put16(rec + k.layer, layer);
        Put8(rec + k.layerGroup, layerGroup);
        Put8(rec + k.group, group);
        Put8(rec + k.animChanged, 0);
        Call(ScriptContextCreate_routine, {Ctx(k, slot), kKind, rec});
    }
    // The slots whose contexts a double saw.
    std::set<u32> SlotsSeen(const Kind& k, u32 routine) {
        std::set<u32> out;
        for (const auto& c : CallsTo(routine)) out.insert((c.r0 - Table(k) - k.script) / k.size);
        return out;
    }
    std::set<u32> Free(const Kind& k) {
        std::set<u32> out;
        for (u32 i = 0; i < 8; i++)
            if (Peek16(Rec(k, i) + k.id) == 0xFFFF) out.insert(i);
        return out;
    }

    std::map<u32, u32> scripts; // actor id -> script start the lookup finds
    bool commonEmpty = false;
};

TEST_F(ActorGroupTest, SelectionRules) {
    for (u32 a :
         {ScriptContextClear_routine.address, ScriptContextHalt_routine.address, ScriptContextCancel_routine.address})
        Ov11Double(a, fentest::ReturnsValue(1));
    struct Case {
        u32 layer, group;
        std::set<u32> plain, stop, free;
    } cases[] = {
        {1, 2, {0, 5}, {0, 5}, {0, 5}},
        {1, kAll, {0, 1, 5}, {0, 1, 5}, {0, 1, 5}},
        {2, kAll, {2}, {2}, {2}},
        {0x10001, kAll, {}, {}, {}},    // the layer rule, yet the whole argument matches no layer
        {1, 0xFFFFFF83, {1}, {1}, {1}}, // group numbers are signed bytes
        {3, 5, {5}, {0, 1, 2, 4, 5}, {4, 5}},
        {3, 0xFFFFFF85, {3}, {0, 1, 2, 3, 4}, {3, 4}},
        {3, kAll, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {3, 4, 5}},
        {0, 7, {}, {0, 1, 2, 4}, {4}},
    };
    for (const Kind& k : kKinds) {
        // The last slot is placed as slot 5 is: the scans reach it.
        const u32 last = k.slots - 1;
        // The slots of a set in scan order, the last one where slot 5 is.
        const auto order = [&](const std::set<u32>& slots) {
            std::vector<u32> out(slots.begin(), slots.end());
            if (slots.count(5)) out.push_back(last);
            return out;
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << k.number << " layer " << std::hex << c.layer << " group " << c.group);
            const auto actors = [&] {
                for (u32 i = 0; i < k.slots; i++) Put16(Rec(k, i) + k.id, kNone);
                Actor(k, 0, 20, 1, 2, kNone);
                Actor(k, 1, 21, 1, 0x83, kNone);
                Actor(k, 2, 22, 2, 2, kNone);
                Actor(k, 3, 23, kNone, 0, 0x85);
                Actor(k, 4, 24, kNone, 0, kNone);
                Actor(k, 5, 25, 1, 2, 5);
                Actor(k, last, 20 + last, 1, 2, 5);
                if (k.layerParam) {
                    for (u32 i : {0u, 1u, 2u, 3u, 4u, 5u, last}) Put16(Rec(k, i) + k.layerParam, 0x4400 + i);
                }
                Put16(Rec(k, 6) + k.layer, 1); // a free slot is never selected
                Put8(Rec(k, 6) + k.group, 5);
                ForgetCalls();
            };
            const bool layerRule = (c.layer & 0xFFFF) == 1 || (c.layer & 0xFFFF) == 2;

            actors();
            {
                // Only the actors it looks up may change (the starts' own bytes are their tests').
                std::vector<std::pair<u32, u32>> records;
                for (u32 slot : order(c.plain)) records.push_back({Rec(k, slot), Rec(k, slot) + k.size});
                MemoryWatch watch = WatchMemory();
                CallWith(k.start, {c.layer, c.group});
                watch.ExpectChanges(watch.AsLeftWithin(records));
            }
            std::vector<u32> looked;
            for (const auto& call : CallsTo(ScriptEntryFind_routine.address)) looked.push_back(call.r2 - 20);
            EXPECT_EQ(looked, order(c.plain)) << "start";

            actors();
            MemoryWatch diff = WatchMemory();
            EXPECT_EQ(CallWith(k.stop, {c.layer, c.group}).r0, c.stop.empty() ? 0u : 1u);
            std::vector<CallRow> calls;
            std::vector<ChangedBytes> changes;
            for (u32 slot : order(c.stop)) {
                calls.push_back({layerRule ? ScriptContextClear_routine.address : ScriptContextHalt_routine.address,
                                 {Ctx(k, slot)}});
                if (!layerRule) changes.push_back(At8(Rec(k, slot) + k.group, 0xFF));
            }
            diff.ExpectChanges(changes);
            ExpectCallList(calls);

            actors();
            MemoryWatch diff2 = WatchMemory();
            CallWith(k.unbind, {c.layer, c.group});
            calls.clear();
            changes.clear();
            for (u32 slot : order(c.plain)) {
                calls.push_back({ScriptContextCancel_routine.address, {Ctx(k, slot), layerRule ? 0u : 1u}});
                if (!layerRule) {
                    changes.push_back(At8(Rec(k, slot) + k.group, 0xFF));
                    continue;
                }
                changes.push_back(At16(Rec(k, slot) + k.layer, 0xFFFF));
                if (k.number == 1) changes.push_back(At16(Rec(k, slot) + k.layerParam, 0xFFFF));
            }
            diff2.ExpectChanges(changes);
            ExpectCallList(calls);

            actors();
            MemoryWatch diff3 = WatchMemory();
            CallWith(k.freeGroup, {c.layer, c.group});
            calls.clear();
            changes.clear();
            for (u32 slot : order(c.free)) {
                calls.push_back({k.spriteVeneer, {Rec(k, slot) + k.sprite}});
                calls.push_back({ScriptLiteralJump_routine.address, {Ctx(k, slot)}});
                changes.push_back(At16(Rec(k, slot) + k.id, 0xFFFF));
            }
            diff3.ExpectChanges(changes);
            ExpectCallList(calls);
        }
    }
}

TEST_F(ActorGroupTest, StartLooksUpStartsAndFallsBack) {
    const Kind& k1 = kKinds[0];
    Put16(kTypes + 12 * 30, 1);
    Put16(kTypes + 12 * 31, 2);
    Put16(kTypes + 12 * 32, 3);
    scripts = {{33, 0x5000}};
    struct Case {
        const char* what;
        u32 id, layer, group;
        u32 result, mode, common; // common script asked for, 0 none
        bool started;
    } cases[] = {
        {"layer rule, own script", 33, 1, 4, 1, 0, 0, true},
        {"layer rule, talking type", 30, 1, 4, 1, 0, 14, true},
        {"layer rule, type 2", 31, 2, 4, 1, 0, 14, true},
        {"layer rule, other type", 32, 1, 4, 1, 0, 12, true},
        {"group rule, own script", 33, 3, 4, 1, 1, 0, true},
        {"group rule, layer 3 fallback", 30, 3, 4, 1, 1, 6, true},
        {"group rule, other layer: nothing", 30, 5, 4, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        for (u32 i = 0; i < 24; i++) Put16(Rec(k1, i) + k1.id, kNone);
        const u32 layer = c.layer == 1 || c.layer == 2 ? c.layer : kNone;
        Actor(k1, 3, c.id, layer, 4, 4);
        Plant32(Rec(k1, 3) + k1.boundMin, 0x55);
        ForgetCalls();
        const u32 rec = Rec(k1, 3);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(k1.start, {c.layer, c.group}).r0, c.result) << c.what;
        // The actor alone: its context and the map's bounds as their routines leave them, the mark a byte.
        std::vector<ChangedBytes> want =
            watch.AsLeftWithin({{Ctx(k1, 3), Ctx(k1, 3) + kCtxSize}, {rec + k1.boundMin, rec + k1.boundMin + 16}});
        if (c.started) want.push_back(At8(rec + k1.animChanged, 1));
        watch.ExpectChanges(want);
        const auto finds = CallsTo(ScriptEntryFind_routine.address);
        ASSERT_EQ(finds.size(), 1u) << c.what;
        // One request, in the routine's own frame, for the lookup and the common fill.
        const u32 request = finds[0].r0;
        EXPECT_GE(request, finds[0].sp) << "the request in the start routine's own frame";
        EXPECT_LT(request, GameTest::kStackTop);
        // (request, class 3, actor id, layer; the group on the stack).
        ExpectCallsTo(ScriptEntryFind_routine, {{request, 3, c.id, c.layer, c.group}});
        // (owner 0, request, common script).
        ExpectCallsTo(ScriptStartRecordForEvent_routine, c.common
                                                             ? std::vector<fentest::ArgList>{{0, request, c.common}}
                                                             : std::vector<fentest::ArgList>{});
        EXPECT_EQ(StateOf(Ctx(k1, 3)), c.started ? 2 : 0) << c.what;
        if (c.started) {
            EXPECT_EQ(ModeOf(Ctx(k1, 3)), static_cast<s32>(c.mode)) << c.what;
        }
        EXPECT_EQ(Peek8(Rec(k1, 3) + k1.animChanged), c.started ? 1 : 0) << c.what;
        EXPECT_EQ(Peek32(Rec(k1, 3) + k1.boundMin), layer == kNone || !c.started ? 0x55u : 0u) << c.what;
    }

    // The same script again: the actor keeps it, its bounds and its animation mark.
    Put8(Rec(k1, 3) + k1.animChanged, 0);
    Actor(k1, 3, 33, 1, 4, 4);
    EXPECT_EQ(CallWith(k1.start, {1, kAll}).r0, 1u);
    Put8(Rec(k1, 3) + k1.animChanged, 0);
    Plant32(Rec(k1, 3) + k1.boundMin, 0x55);
    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(k1.start, {1, kAll}).r0, 0u);
        watch.ExpectUnchanged(); // its script, its bounds and its mark stay
    }
    EXPECT_TRUE(CallsTo(MainLayerBounds_routine.address).empty());

    // An empty common script starts nothing, yet the bounds and the mark are set.
    commonEmpty = true;
    Actor(k1, 3, 32, 1, 4, 4);
    EXPECT_EQ(CallWith(k1.start, {1, kAll}).r0, 0u);
    EXPECT_EQ(Peek8(Rec(k1, 3) + k1.animChanged), 1);
    EXPECT_EQ(Peek32(Rec(k1, 3) + k1.boundMin + 8), 0x10000u);

    // Kinds 2 and 3 have no fallback; one started script makes the result nonzero.
    for (int i = 1; i < 3; i++) {
        const Kind& k = kKinds[i];
        Actor(k, 0, 32, 1, 4, 4);
        Actor(k, 1, 33, 1, 4, 4);
        ForgetCalls();
        EXPECT_EQ(CallWith(k.start, {1, kAll}).r0, 1u);
        // (request, the kind's class, actor id, layer; all groups, -2 as a whole word, on the stack).
        const u32 request = CallsTo(ScriptEntryFind_routine.address).at(0).r0;
        ExpectCallsTo(ScriptEntryFind_routine, {{request, static_cast<u32>(k.number + 2), 32, 1, kAll},
                                                {request, static_cast<u32>(k.number + 2), 33, 1, kAll}});
        EXPECT_TRUE(CallsTo(ScriptStartRecordForEvent_routine.address).empty());
        EXPECT_EQ(StateOf(Ctx(k, 0)), 0);
        EXPECT_EQ(StateOf(Ctx(k, 1)), 2);
        EXPECT_EQ(Peek8(Rec(k, 0) + k.animChanged), 0);
        EXPECT_EQ(Peek8(Rec(k, 1) + k.animChanged), 1);
        EXPECT_EQ(Peek32(Rec(k, 1) + k.boundMin + 8), 0x10000u);
    }
}

TEST_F(ActorGroupTest, FieldsThatStopUnbindAndReleaseWrite) {
    Ov11Double(ScriptContextCancel_routine.address, fentest::ReturnsValue(1));
    Ov11Double(ScriptContextHalt_routine.address, fentest::Scripted({0, 1, 0}));
    for (const Kind& k : kKinds) {
        // Unbind by layer drops the layer (kind 1 also its event parameter), keeps the group in the layer.
        Actor(k, 0, 0x21FF, 2, 6, 9); // a used slot, though its id's low byte is 0xFF
        if (k.layerParam) Put16(Rec(k, 0) + k.layerParam, 0x8144);
        {
            ForgetCalls();
            MemoryWatch diff = WatchMemory();
            CallWith(k.unbind, {2, kAll});
            std::vector<ChangedBytes> want = {At16(Rec(k, 0) + k.layer, 0xFFFF)};
            if (k.layerParam && k.number == 1) want.push_back(At16(Rec(k, 0) + k.layerParam, 0xFFFF));
            diff.ExpectChanges(want);
            ExpectCallsTo(ScriptContextCancel_routine.address, {{Ctx(k, 0), 0}}); // the layer rule's flag 0
        }
        ForgetCalls();
        CallWith(k.unbind, {2, kAll});
        EXPECT_TRUE(CallsTo(ScriptContextCancel_routine.address).empty()) << "nothing left in the layer";
        // Unbind by group drops only the group.
        {
            ForgetCalls();
            MemoryWatch diff = WatchMemory();
            CallWith(k.unbind, {3, 9});
            diff.ExpectChanges({At8(Rec(k, 0) + k.group, 0xFF)});
            ExpectCallsTo(ScriptContextCancel_routine.address, {{Ctx(k, 0), 1}}); // the group rule's flag 1
        }

        // Stop by group: halts, drops the group, ORs the results.
        Ov11Double(ScriptContextHalt_routine.address, fentest::Scripted({0, 1, 0}));
        for (u32 i = 0; i < 3; i++) Actor(k, i, 20 + i, kNone, 0, 4);
        {
            ForgetCalls();
            MemoryWatch diff = WatchMemory();
            EXPECT_EQ(CallWith(k.stop, {3, 4}).r0, 1u);
            ExpectCallsTo(ScriptContextHalt_routine.address, {{Ctx(k, 0)}, {Ctx(k, 1)}, {Ctx(k, 2)}});
            diff.ExpectChanges(
                {At8(Rec(k, 0) + k.group, 0xFF), At8(Rec(k, 1) + k.group, 0xFF), At8(Rec(k, 2) + k.group, 0xFF)});
        }
        for (u32 i = 0; i < 3; i++) Put16(Rec(k, i) + k.id, kNone);

        // The slot release: sprite, then script context, then the id; the rest stays.
        // The slot index is a signed halfword.
        for (u32 slot : {2u, 0x10002u}) {
            Actor(k, 2, 77, 1, 2, 3);
            ForgetCalls();
            MemoryWatch diff = WatchMemory();
            CallWith(k.freeSlot, {slot});
            diff.ExpectChanges({At16(Rec(k, 2) + k.id, 0xFFFF)});
            ExpectCallList(
                {{k.spriteVeneer, {Rec(k, 2) + k.sprite}}, {ScriptLiteralJump_routine.address, {Ctx(k, 2)}}});
        }
    }
}

} // namespace
} // namespace groups_test
