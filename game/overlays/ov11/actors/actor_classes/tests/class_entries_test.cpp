// The actor class entries of the three kinds, called by address as the
// script machine calls them: one table of record offsets per kind drives the
// accessor, placement and facing cases of all three rows; the forwarding
// entries against a recording double at their pool words' target; the
// animation codes, moves and waits by their case tables.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace class_entries_test {
namespace {
using namespace ov11test;

constexpr u32 kRec = 0x02110000, kOut = 0x02111000, kIn = 0x02111100, kTarget = 0x02320000, kTable = 0x02112000;
constexpr u32 kNone = 0xFFFFFFFF;
// The planted records lie at a negative x and a y past a halfword, so that every coordinate word is whole.
constexpr u32 kOx = 0xFFF80000, kOy = 0x00090000;

// The record offsets of each kind, as the actor records lay them out.
struct Kind {
    int number;
    u32 index, width, half, startFacing, start, boundMin, boundMax, script, flags, facing, box, depth, animChanged,
        anim, effect, effectId, sprite;
    // Entry addresses: index, size, centre, depth, facing, flags, veneer 1C, set bounds, place, set depth,
    // set facing, set animation, queue effect, set flags, clear flags, sprite call, move by, anim busy, effect busy.
    u32 entries[19];
    u32 veneerPool, setFlagsPool, clearFlagsPool, spritePool;
};
// clang-format off
const Kind kKinds[] = {
    {1, 0x00, 0x0C, 0x14, 0x1C, 0x20, 0x28, 0x30, 0x38, 0x128, 0x15A, 0x15C, 0x16C, 0x174, 0x180, 0x182, 0x184, 0x18C,
     {0x022FAA04, 0x022FAA0C, 0x022FAB00, 0x022FAB30, 0x022FAB4C, 0x022FAC28, 0x022FAB24, 0x022FAADC, 0x022FAA20,
      0x022FAB44, 0x022FAB5C, 0x022FAB84, 0x022FABD0, 0x022FAC34, 0x022FAC44, 0x022FAC54, 0x022FAC64, 0x022FABE4,
      0x022FAC04},
     0x022FAB2C, 0x022FAC40, 0x022FAC50, 0x022FAC60},
    {2, 0x04, 0x10, 0x18, 0x20, 0x24, 0x2C, 0x34, 0x3C, 0x12C, 0x130, 0x134, 0x144, 0x14C, 0x14E, 0x150, 0x152, 0x154,
     {0x022FD060, 0x022FD068, 0x022FD15C, 0x022FD18C, 0x022FD1A8, 0x022FD2DC, 0x022FD180, 0x022FD138, 0x022FD07C,
      0x022FD1A0, 0x022FD1B8, 0x022FD1C8, 0x022FD288, 0x022FD2E8, 0x022FD2F8, 0x022FD308, 0x022FD318, 0x022FD298,
      0x022FD2B8},
     0x022FD188, 0x022FD2F4, 0x022FD304, 0x022FD314},
    {3, 0x04, 0x10, 0x18, 0x20, 0x24, 0x2C, 0x34, 0x3C, 0x128, 0x12C, 0x130, 0x140, 0x148, 0x14A, 0x14C, 0x14E, 0x150,
     {0x022FE490, 0x022FE498, 0x022FE58C, 0x022FE5BC, 0x022FE5D8, 0x022FE720, 0x022FE5B0, 0x022FE568, 0x022FE4AC,
      0x022FE5D0, 0x022FE5E8, 0x022FE5F8, 0x022FE6B8, 0x022FE72C, 0x022FE73C, 0x022FE74C, 0x022FE75C, 0x022FE6C8,
      0x022FE6E8},
     0x022FE5B8, 0x022FE738, 0x022FE748, 0x022FE758},
};
// clang-format on
enum Slot {
    kIndex,
    kSize,
    kCentre,
    kDepth,
    kFacing,
    kFlags,
    kVeneer1C,
    kSetBounds,
    kPlace,
    kSetDepth,
    kSetFacing,
    kSetAnimation,
    kQueueEffect,
    kSetFlags,
    kClearFlags,
    kSpriteCall,
    kMoveBy,
    kAnimBusy,
    kEffectBusy
};

class ActorClassTest : public Ov11Test {
protected:
    u32 Entry(const Kind& k, Slot e, std::initializer_list<u32> args) {
        std::vector<u32> all{kRec};
        all.insert(all.end(), args.begin(), args.end());
        return CallWith(k.entries[e], all).r0;
    }
    // The same under a watch whose whole effect is `rows`.
    u32 EntryChanging(const Kind& k, Slot e, std::initializer_list<u32> args,
                      const std::vector<ChangedBytes>& rows = {}) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Entry(k, e, args);
        watch.ExpectChanges(rows);
        return result;
    }
    // The box (x0, y0)..(x0 + 0x800, y0 + 0xC00) of the planted record's size, from (kOx, kOy).
    static std::vector<ChangedBytes> Box(const Kind& k, u32 x0, u32 y0) {
        x0 += kOx, y0 += kOy;
        return {At32(kRec + k.box, x0), At32(kRec + k.box + 4, y0), At32(kRec + k.box + 8, x0 + 0x800),
                At32(kRec + k.box + 12, y0 + 0xC00)};
    }
    static std::vector<u32> At(std::vector<u32> xy) { return {xy[0] + kOx, xy[1] + kOy}; }
    // A poisoned record with distinct field values, its coordinates from
    // (kOx, kOy): box (0x1000, 0x2000)..(0x1800, 0x2C00), no animation mark,
    // no queued effect.
    void Record(const Kind& k) {
        Poison(kRec, 0x250);
        Put8(kRec + k.animChanged, 0);
        Put16(kRec + k.effect, 0);
        Put16(kRec + k.effectId, 0);
        Put16(kRec + k.index, 0xFFFE);
        Plant32(kRec + k.width, 0x800);
        Plant32(kRec + k.width + 4, 0xC00);
        Plant32(kRec + k.half, 0x400);
        Plant32(kRec + k.half + 4, 0x600);
        Put8(kRec + k.startFacing, 6);
        Plant32(kRec + k.start, kOx + 0x5000);
        Plant32(kRec + k.start + 4, kOy + 0x6000);
        Plant32(kRec + k.boundMin, kOx + 0x800);
        Plant32(kRec + k.boundMin + 4, kOy + 0x1000);
        Plant32(kRec + k.boundMax, kOx + 0x3000);
        Plant32(kRec + k.boundMax + 4, kOy + 0x4000);
        Plant32(kRec + k.flags, 0x80001234);
        Put8(kRec + k.facing, 0xFE);
        Plant32(kRec + k.box, kOx + 0x1000);
        Plant32(kRec + k.box + 4, kOy + 0x2000);
        Plant32(kRec + k.box + 8, kOx + 0x1800);
        Plant32(kRec + k.box + 12, kOy + 0x2C00);
        Plant32(kRec + k.depth, 0x50111);
        Plant32(kRec + k.depth + 4, 0x60222);
        Put16(kRec + k.anim, 0x40);
    }
    // A record free to move (flags 0x20) whose blocking tests never block.
    void UnblockedMover(const Kind& k) {
        Record(k);
        Plant32(kRec + k.flags, 0x20);
        for (u32 a : {EntityKind1TestBlocked_routine.address, EntityKind2TestBlocked_routine.address})
            Ov11Double(a, fentest::ReturnsValue(0));
    }
    std::vector<u32> Words(u32 at, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek32(at + 4 * i));
        return out;
    }
};

// Each accessor's answer and stores, and each setter's stores with their
// widths: nothing else of the record or the caller's words changes.
TEST_F(ActorClassTest, AccessorsOfEveryKind) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.number);
        Record(k);
        // Sizes and depths wider than a halfword, so a narrower read shows.
        Plant32(kRec + k.width, 0x10800);
        Plant32(kRec + k.width + 4, 0x20C00);
        Plant32(kRec + k.half, 0x30400);
        Plant32(kRec + k.half + 4, 0x40600);
        Plant32(kRec + k.depth, 0x50111);
        Plant32(kRec + k.depth + 4, 0x60222);
        Poison(kOut, 16);
        auto watched = [&](Slot e, std::initializer_list<u32> args, u32 result, std::vector<ChangedBytes> stores) {
            SCOPED_TRACE(e);
            MemoryWatch diff = WatchMemory();
            EXPECT_EQ(Entry(k, e, args), result);
            diff.ExpectChanges(stores);
        };
        watched(kIndex, {}, kNone - 1, {});
        watched(kSize, {kOut}, 0x20C00, {At32(kOut, 0x10800), At32(kOut + 4, 0x20C00)});
        watched(kCentre, {kOut}, kOy + 0x42600, {At32(kOut, kOx + 0x31400), At32(kOut + 4, kOy + 0x42600)});
        watched(kDepth, {kOut, kOut + 8}, 0x60222, {At32(kOut, 0x50111), At32(kOut + 8, 0x60222)});
        watched(kFacing, {kOut}, kNone - 1, {At8(kOut, 0xFE)});
        watched(kFlags, {kOut}, 0x80001234, {At32(kOut, 0x80001234)});
        Entry(k, kSetDepth, {0x999});
        Plant32(kIn, 0x110011);
        Plant32(kIn + 4, 0xFFEE0022);
        Plant32(kIn + 8, 0x330033);
        Plant32(kIn + 12, 0x440044);
        {
            MemoryWatch diff = WatchMemory();
            Entry(k, kSetDepth, {0x998});
            diff.ExpectChanges({At32(kRec + k.depth, 0x998)});
        }
        {
            MemoryWatch diff = WatchMemory();
            Entry(k, kSetBounds, {kIn, kIn + 8});
            diff.ExpectChanges({At32(kRec + k.boundMin, 0x110011), At32(kRec + k.boundMin + 4, 0xFFEE0022),
                                At32(kRec + k.boundMax, 0x330033), At32(kRec + k.boundMax + 4, 0x440044)});
        }
        // Queue effect: the two halfwords; kind 1 also keeps the anchor.
        MemoryWatch diff = WatchMemory();
        Entry(k, kQueueEffect, {0x10102, 0x20305, 7});
        std::vector<ChangedBytes> want = {At16(kRec + k.effect, 0x102), At16(kRec + k.effectId, 0x305)};
        if (k.number == 1) want.push_back(At32(kRec + 0x188, 7));
        diff.ExpectChanges(want);
    }
}

TEST_F(ActorClassTest, PlaceAndFacing) {
    // Half sizes wider than a halfword: the box is the centre -/+ them.
    const u32 hw = 0x10400, hh = 0x20600;
    auto wideHalf = [&](const Kind& k) {
        Plant32(kRec + k.half, hw);
        Plant32(kRec + k.half + 4, hh);
    };
    auto placed = [&](const Kind& k, u32 cx, u32 cy) {
        return std::vector<ChangedBytes>{At32(kRec + k.box, cx - hw), At32(kRec + k.box + 4, cy - hh),
                                         At32(kRec + k.box + 8, cx + hw), At32(kRec + k.box + 12, cy + hh)};
    };
    for (const Kind& k : kKinds) {
        // On a centre: facing, depth and the animation mark stay.
        Record(k);
        wideHalf(k);
        Plant32(kIn, kOx + 0x7000);
        Plant32(kIn + 4, kOy + 0x8000);
        SCOPED_TRACE(k.number);
        EntryChanging(k, kPlace, {kIn}, placed(k, kOx + 0x7000, kOy + 0x8000));
        // Home: start position, start facing, no depth; the mark only for a new facing.
        for (u32 facing : {0xFEu, 6u}) {
            Record(k);
            wideHalf(k);
            Put8(kRec + k.facing, facing);
            SCOPED_TRACE(facing);
            EntryChanging(k, kPlace, {0},
                          placed(k, kOx + 0x5000, kOy + 0x6000) +
                              std::vector<ChangedBytes>{ZerosAt(kRec + k.depth, 8), At8(kRec + k.facing, 6),
                                                        At8(kRec + k.animChanged, facing != 6)});
        }
        // Set facing: -1 changes nothing; kind 1 marks its animation against the applied facing.
        struct Case {
            u32 arg, applied, facing, changed;
        } cases[] = {{kNone, 0, 0xFE, 0}, {0x103, 3, 3, 0}, {0x103, 2, 3, 1}, {2, 2, 2, 0}, {0xFD, 0xFD, 0xFD, 0}};
        for (const Case& c : cases) {
            Record(k);
            if (k.number == 1) Put8(kRec + 0x175, c.applied);
            SCOPED_TRACE(c.arg);
            EntryChanging(k, kSetFacing, {c.arg},
                          {At8(kRec + k.facing, c.facing), At8(kRec + k.animChanged, k.number == 1 ? c.changed : 0)});
        }
    }
}

TEST_F(ActorClassTest, ForwardingEntries) {
    Plant32(0x022FABCC, kTarget);
    Plant32(0x022FABC8, 40); // the rewritten look
    for (const Kind& k : kKinds) {
        Record(k);
        for (u32 pool : {k.veneerPool, k.setFlagsPool, k.clearFlagsPool, k.spritePool}) Plant32(pool, kTarget);
        Ov11Double(kTarget, fentest::ReturnsValue(0x5A5A));
        const struct {
            Slot e;
            u32 r0;
        } cases[] = {
            {kVeneer1C, kRec}, {kSetFlags, kNone - 1}, {kClearFlags, kNone - 1}, {kSpriteCall, kRec + k.sprite}};
        for (const auto& c : cases) {
            ForgetCalls();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallWith(k.entries[c.e], {kRec, 0x200000, 0x33, 0x44}).r0, 0x5A5Au) << "the target's result";
            watch.ExpectUnchanged(); // a jump on
            SCOPED_TRACE(testing::Message() << k.number << " " << c.e);
            ExpectCallsTo(kTarget, {{c.r0, 0x200000, 0x33, 0x44}});
            EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn) << "a tail jump keeps the caller's return";
        }
    }

    // Kind 1's animation code: party members with one of the two looks play modes of 22 and above as 0x53.
    const Kind& k1 = kKinds[0];
    struct Case {
        u32 slot, look, code, forwarded;
    } cases[] = {
        {0, 640, 0x0117, 0x0153}, {2, 40, 0xFF16, 0x1F53}, {0, 640, 0x0115, 0x0115},
        {3, 640, 0x0117, 0x0117}, {1, 41, 0x0117, 0x0117}, {0xFFFF, 40, 0x0117, 0x0117},
    };
    for (const Case& c : cases) {
        Record(k1);
        Put16(kRec, c.slot);
        Put16(kRec + 0x0A, c.look);
        ForgetCalls();
        EntryChanging(k1, kSetAnimation, {c.code});
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.look << " " << c.code);
        ExpectCallsTo(kTarget, {{kRec, c.forwarded}}); // (record, animation code)
    }
}

TEST_F(ActorClassTest, AnimationCodesOfKinds2And3) {
    const u32 pools[] = {0x022FD284, 0x022FE6B4};
    struct Case {
        const char* what;
        u32 anim, code, tableValue;
        u32 newAnim, changed;
    } cases[] = {
        {"bit 11 plays 0x400", 0x40, 0x0805, 0x77, 0x400, 1},
        {"mode through the table", 0x40, 0x0005, 0x77, 0x77, 1},
        {"variant 0x100 adds 0x300", 0x40, 0x0105, 0x77, 0x377, 1},
        {"variant 0x200 adds 0x100", 0x40, 0x0205, 0x77, 0x177, 1},
        {"variant 0x400 adds 0x200 to a value with variant bits", 0x40, 0x0405, 0x577, 0x777, 1},
        {"variant 0x300 adds nothing", 0x40, 0x0305, 0x77, 0x77, 1},
        {"mode 0 keeps the current value", 0x40, 0x0100, 0x77, 0x340, 1},
        {"unchanged: no mark", 0x40, 0x0000, 0x77, 0x40, 0},
        {"unchanged with bit 12: marked", 0x1040, 0x0000, 0x77, 0x1040, 1},
        {"a negative table value", 0x40, 0x0105, 0x8001, 0x8301, 1},
        {"a negative value already playing: no mark", 0x8301, 0x0105, 0x8001, 0x8301, 0},
    };
    for (int i = 1; i < 3; i++) {
        const Kind& k = kKinds[i];
        Plant32(pools[i - 1], kTable);
        for (const Case& c : cases) {
            Record(k);
            Put16(kRec + k.anim, c.anim);
            Put16(kTable + 2 * 5, c.tableValue);
            SCOPED_TRACE(testing::Message() << k.number << " " << c.what);
            EntryChanging(k, kSetAnimation, {c.code},
                          {At16(kRec + k.anim, c.newAnim & 0xFFFF), At8(kRec + k.animChanged, c.changed)});
        }
    }
}

TEST_F(ActorClassTest, MovesAndWaits) {
    Ov11Double(EntityKind1SetFlags_routine.address);
    Ov11Double(ScriptContextIsBusy_routine.address, fentest::ReturnsValue(0));
    struct Case {
        const char* what;
        s32 dx, dy;
        u32 blocked;
        u32 result[3];           // kinds 1, 2, 3
        std::vector<u32> box[3]; // x0, y0 after
    } cases[] = {
        {"free", 0x100, -0x100, 0, {0, 0, 0}, {{0x1100, 0x1F00}, {0x1100, 0x1F00}, {0x1100, 0x1F00}}},
        {"x1 exactly on the maximum clamps",
         0x1800,
         0,
         0,
         {0x40, 0x40, 0},
         {{0x2800, 0x2000}, {0x2800, 0x2000}, {0x2800, 0x2000}}},
        {"below the minimum clamps",
         0,
         -0x1800,
         0,
         {0x40, 0x40, 0},
         {{0x1000, 0x1000}, {0x1000, 0x1000}, {0x1000, 0x1000}}},
        {"blocked: the class, box unchanged",
         0x100,
         0,
         0x88,
         {0x88, 0x88, 0},
         {{0x1000, 0x2000}, {0x1000, 0x2000}, {0x1100, 0x2000}}},
    };
    for (const Case& c : cases) {
        for (const Kind& k : kKinds) {
            Record(k);
            Plant32(kRec + k.flags, 0x20);
            // The blocking test's record and the new box it was handed (min pair, max pair).
            std::vector<u32> tested;
            for (u32 a : {EntityKind1TestBlocked_routine.address, EntityKind2TestBlocked_routine.address})
                Ov11Double(a, [&tested, &c](u32* r) {
                    tested = {r[0], fen::Ld32(r[1]), fen::Ld32(r[1] + 4), fen::Ld32(r[2]), fen::Ld32(r[2] + 4)};
                    r[0] = c.blocked;
                });
            ForgetCalls();
            Plant32(kIn, static_cast<u32>(c.dx));
            Plant32(kIn + 4, static_cast<u32>(c.dy));
            const int i = k.number - 1;
            // The box moved (or not) at its size, nothing else.
            EXPECT_EQ(EntryChanging(k, kMoveBy, {kIn}, Box(k, c.box[i][0], c.box[i][1])), c.result[i])
                << c.what << " " << k.number;
            EXPECT_EQ(Words(kRec + k.box, 2), At(c.box[i])) << c.what << " " << k.number;
            EXPECT_EQ(Peek32(kRec + k.box + 8) - Peek32(kRec + k.box), 0x800u) << "the box keeps its size";
            // Kind 3 stores the clamped box it never tests; kinds 1 and 2 test that same box.
            const std::vector<u32> box = At(c.box[2]);
            const std::vector<u32> want =
                k.number == 3 ? std::vector<u32>{}
                              : std::vector<u32>{kRec, box[0], box[1], box[0] + 0x800, box[1] + 0xC00};
            EXPECT_EQ(tested, want) << c.what << " " << k.number;
            // Flag 0x20: (the slot index as a signed halfword, the bit to set).
            ExpectCallsTo(EntityKind1SetFlags_routine, k.number == 1
                                                           ? std::vector<fentest::ArgList>{{0xFFFFFFFE, 0x01000000}}
                                                           : std::vector<fentest::ArgList>{});
        }
    }
    // Far steps inside wide bounds: the box leaves its 0x10000 block on both axes, so only whole
    // words of the step, box and bounds move it there.
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.number);
        UnblockedMover(k);
        Plant32(kRec + k.boundMin, kOx - 0x20000);
        Plant32(kRec + k.boundMin + 4, kOy - 0x20000);
        Plant32(kRec + k.boundMax, kOx + 0x20000);
        Plant32(kRec + k.boundMax + 4, kOy + 0x20000);
        ForgetCalls();
        Plant32(kIn, static_cast<u32>(-0x10100));
        Plant32(kIn + 4, 0x10200);
        EXPECT_EQ(EntryChanging(k, kMoveBy, {kIn}, Box(k, 0x1000 - 0x10100, 0x2000 + 0x10200)), 0u);
    }
    // A box wider than a halfword clamped at the maximum: its left edge is the maximum less the
    // whole width.
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.number);
        UnblockedMover(k);
        Plant32(kRec + k.width, 0x10800);
        Plant32(kRec + k.box + 8, kOx + 0x11800);
        Plant32(kRec + k.boundMax, kOx + 0x20000);
        ForgetCalls();
        Plant32(kIn, 0x10000);
        Plant32(kIn + 4, 0);
        EXPECT_EQ(EntryChanging(k, kMoveBy, {kIn},
                                {At32(kRec + k.box, kOx + 0xF800), At32(kRec + k.box + 4, kOy + 0x2000),
                                 At32(kRec + k.box + 8, kOx + 0x20000), At32(kRec + k.box + 12, kOy + 0x2C00)}),
                  k.number == 3 ? 0u : 0x40u);
    }
    // Bounds across zero (-0x8000..0x8000 on both axes): a box whose x1 is below zero and whose y0 is above
    // it lies inside, by signed comparisons of every edge.
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.number);
        UnblockedMover(k);
        for (u32 at : {k.boundMin, k.boundMin + 4}) Plant32(kRec + at, static_cast<u32>(-0x8000));
        for (u32 at : {k.boundMax, k.boundMax + 4}) Plant32(kRec + at, 0x8000);
        Plant32(kRec + k.box, static_cast<u32>(-0x900));
        Plant32(kRec + k.box + 4, 0x100);
        Plant32(kRec + k.box + 8, static_cast<u32>(-0x100));
        Plant32(kRec + k.box + 12, 0xD00);
        ForgetCalls();
        Plant32(kIn, 0x10);
        Plant32(kIn + 4, 0x10);
        EXPECT_EQ(EntryChanging(k, kMoveBy, {kIn},
                                {At32(kRec + k.box, static_cast<u32>(-0x8F0)), At32(kRec + k.box + 4, 0x110),
                                 At32(kRec + k.box + 8, static_cast<u32>(-0xF0)), At32(kRec + k.box + 12, 0xD10)}),
                  0u);
        if (k.number == 1) continue;
        // Centred on (-0x500, 0x700): (-0x900, 0x100)..(-0x100, 0xD00).
        Plant32(kIn, static_cast<u32>(-0x500));
        Plant32(kIn + 4, 0x700);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(k.number == 2 ? EntityKind2MoveTo_routine.address : EntityKind3MoveTo_routine.address,
                           {kRec, kIn})
                      .r0,
                  0u);
        watch.ExpectChanges({At32(kRec + k.box, static_cast<u32>(-0x900)), At32(kRec + k.box + 4, 0x100),
                             At32(kRec + k.box + 8, static_cast<u32>(-0x100)), At32(kRec + k.box + 12, 0xD00)});
    }
    // Kind 1 while its script runs: no bounds, no blocking.
    Ov11Double(ScriptContextIsBusy_routine.address, fentest::ReturnsValue(1));
    Record(kKinds[0]);
    Plant32(kIn, 0x8000);
    Plant32(kIn + 4, 0);
    EXPECT_EQ(EntryChanging(kKinds[0], kMoveBy, {kIn}, Box(kKinds[0], 0x9000, 0x2000)), 0u);
    EXPECT_EQ(Words(kRec + 0x15C, 4), (std::vector<u32>{kOx + 0x9000, kOy + 0x2000, kOx + 0x9800, kOy + 0x2C00}));
    ExpectCallsTo(ScriptContextIsBusy_routine, {{kRec + 0x38}});
    ExpectCallsTo(EntityKind1SetFlags_routine, {{0xFFFFFFFE, 0x01000000}}); // the flag word has 0x20
    // Without flag 0x20 (every other bit set) no flag call.
    Record(kKinds[0]);
    Plant32(kRec + 0x128, 0xFFFFFFDF);
    ForgetCalls();
    EXPECT_EQ(EntryChanging(kKinds[0], kMoveBy, {kIn}, Box(kKinds[0], 0x9000, 0x2000)), 0u);
    ExpectCallsTo(ScriptContextIsBusy_routine, {{kRec + 0x38}});
    ExpectCallsTo(EntityKind1SetFlags_routine, {});

    // Move to, kinds 2 and 3.
    struct MoveTo {
        u32 cx, cy, blocked, result[2];
        bool moved[2];
    } moves[] = {
        {0x2000, 0x3000, 0, {0, 0}, {true, true}},
        {0x2C00, 0x3000, 0, {0x40, 0x40}, {false, false}}, // x1 = 0x3000 on the maximum
        {0x0C00, 0x3000, 0, {0, 0}, {true, true}},         // x0 = 0x800 on the minimum
        {0x2000, 0x3000, 0x48, {0x48, 0}, {false, true}},
    };
    const u32 moveTo[] = {EntityKind2MoveTo_routine.address, EntityKind3MoveTo_routine.address};
    for (const MoveTo& m : moves) {
        for (int i = 0; i < 2; i++) {
            const Kind& k = kKinds[i + 1];
            Record(k);
            std::vector<u32> tested; // the record and the box the blocking test was handed
            Ov11Double(EntityKind2TestBlocked_routine.address, [&tested, &m](u32* r) {
                tested = {r[0], fen::Ld32(r[1]), fen::Ld32(r[1] + 4), fen::Ld32(r[2]), fen::Ld32(r[2] + 4)};
                r[0] = m.blocked;
            });
            Plant32(kIn, kOx + m.cx);
            Plant32(kIn + 4, kOy + m.cy);
            SCOPED_TRACE(testing::Message() << m.cx << " " << k.number);
            const std::vector<ChangedBytes> box = Box(k, m.cx - 0x400, m.cy - 0x600);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallWith(moveTo[i], {kRec, kIn}).r0, m.result[i]);
            watch.ExpectChanges(m.moved[i] ? box : std::vector<ChangedBytes>{});
            const bool inBounds = m.result[i] != 0x40;
            if (k.number == 2 && inBounds) {
                EXPECT_EQ(tested, (std::vector<u32>{kRec, kOx + m.cx - 0x400, kOy + m.cy - 0x600, kOx + m.cx + 0x400,
                                                    kOy + m.cy + 0x600}));
            } else {
                EXPECT_TRUE(tested.empty()) << "kind 3 is never blocked; out of bounds is not tested";
            }
        }
    }

    // Waits: animation mark or visible sprite; queued effect id (kind 3: also a queued command) or a busy effect.
    Ov11Double(SceneSpriteIsVisible_routine.address, fentest::ReturnsValue(0));
    Ov11Double(SpriteEffectBusy_routine.address, fentest::ReturnsValue(0));
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.number);
        Record(k);
        Put16(kRec + k.effect, kNone);
        ForgetCalls();
        EXPECT_EQ(EntryChanging(k, kAnimBusy, {}), 0u);
        ExpectCallList({{SceneSpriteIsVisible_routine.address, {kRec + k.sprite}}}); // (sprite)
        ForgetCalls();
        EXPECT_EQ(EntryChanging(k, kEffectBusy, {}), 0u);
        ExpectCallList({{SpriteEffectBusy_routine.address, {kRec + k.sprite}}}); // (sprite)
        // The answers of the record's own marks ask no sprite.
        ForgetCalls();
        Put8(kRec + k.animChanged, 1);
        EXPECT_EQ(EntryChanging(k, kAnimBusy, {}), 1u);
        // A queued id and command whose low bytes read as none: only their halfwords tell.
        Put16(kRec + k.effectId, 0x300);
        EXPECT_EQ(EntryChanging(k, kEffectBusy, {}), 1u);
        ExpectCallList({});
        Put16(kRec + k.effectId, 0);
        Put16(kRec + k.effect, 0x1FF);
        EXPECT_EQ(EntryChanging(k, kEffectBusy, {}), k.number == 3 ? 1u : 0u) << k.number;
        ExpectCallList(k.number == 3
                           ? std::vector<fentest::CallRow>{}
                           : std::vector<fentest::CallRow>{{SpriteEffectBusy_routine.address, {kRec + k.sprite}}});
    }
    Ov11Double(SceneSpriteIsVisible_routine.address, fentest::ReturnsValue(1));
    Ov11Double(SpriteEffectBusy_routine.address, fentest::ReturnsValue(1));
    Record(kKinds[1]);
    EXPECT_EQ(EntryChanging(kKinds[1], kAnimBusy, {}), 1u);
    EXPECT_EQ(EntryChanging(kKinds[1], kEffectBusy, {}), 1u);
}

} // namespace
} // namespace class_entries_test
