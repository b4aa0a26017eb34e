// The actors' display passes, generated for the three kinds from one table of
// their record layouts: which slots are drawn, where and how high, the
// animation retry, the pending effect command, and the kind-1 walk timer.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace display_sync_test {
namespace {
using namespace ov11test;

constexpr u32 kRecords = 0x02140000, kNone = 0xFFFFFFFF;
// The centre pair's slot: 8 into the 0x10-byte frame below the pass's eight saved registers.
constexpr u32 kPairSlot = StackTopOf::kTop - 8 * 4 - 0x10 + 8;

struct Layout {
    const char* name;
    const fen::Routine& routine;
    u32 pool, tableWord, slots, size;
    u32 id, active, halfW, halfH, facing, boxX, boxY, depth1, depth2, animChanged, anim, fx, fxId, sprite;
    u32 draw, command;
};
const Layout kKinds[] = {
    {"kind 1",
     EntityKind1DisplaySync_routine,
     0x022FBBC4,
     4,
     24,
     0x250,
     0x02,
     0x04,
     0x14,
     0x18,
     0x15A,
     0x15C,
     0x160,
     0x16C,
     0x170,
     0x174,
     0x180,
     0x182,
     0x184,
     0x18C,
     SceneSpriteDraw_routine.address,
     SpriteEffectCommandEx_routine.address},
    {"kind 2",
     EntityKind2DisplaySync_routine,
     0x022FD620,
     0,
     16,
     0x218,
     0x06,
     0x08,
     0x18,
     0x1C,
     0x130,
     0x134,
     0x138,
     0x144,
     0x148,
     0x14C,
     0x14E,
     0x150,
     0x152,
     0x154,
     SceneSpritePlaceWithEffect_routine.address,
     SpriteEffectCommand_routine.address},
    {"kind 3",   EntityKind3DisplaySync_routine,
     0x022FE9DC, 0,
     16,         0x214,
     0x06,       0x08,
     0x18,       0x1C,
     0x12C,      0x130,
     0x134,      0x140,
     0x144,      0x148,
     0x14A,      0x14C,
     0x14E,      0x150,
     0x022F6FA8, SpriteEffectCommand_routine.address},
};
// Kind 1 only.
constexpr u32 kLook = 0x0A, kAnimFacing = 0x175, kAnimMode = 0x178, kAnimTimer = 0x17C, kFxAnchor = 0x188;
constexpr u32 kSprUnitsWanted = 0x8C, kSprFirstUnit = 0x92;

class ActorDisplayTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 a : {Ov11ObjSetAnimation_routine.address, SpriteEffectCommandEx_routine.address,
                      SpriteEffectCommand_routine.address, EntityKind1SetAnimation_routine.address})
            Ov11Double(a);
        for (const Layout& k : kKinds)
            Ov11Double(k.draw, [this](u32* r) {
                const u32 pos = isKind1_ ? r[2] : r[1];
                centres.push_back({RecompRead32(pos), RecompRead32(pos + 4)});
            });
    }
    // A manager of kind `k` with every slot free, its records poisoned.
    void Manager(const Layout& k) {
        isKind1_ = k.tableWord != 0;
        const u32 global = PlantPool(k.pool);
        Plant32(global + k.tableWord, kRecords);
        Poison(kRecords, k.slots * k.size);
        for (u32 i = 0; i < k.slots; i++) Put16(Record(k, i) + k.id, kNone);
    }
    static u32 Record(const Layout& k, u32 slot) { return kRecords + slot * k.size; }
    // An active actor with its box at (x0, y0), half size (8, 12), depth parts.
    u32 Actor(const Layout& k, u32 slot, u32 x0, u32 y0) {
        const u32 rec = Record(k, slot);
        Put16(rec + k.id, 0x30 + slot);
        Put8(rec + k.active, 1);
        Plant32(rec + k.boxX, x0);
        Plant32(rec + k.boxY, y0);
        Plant32(rec + k.halfW, 8);
        Plant32(rec + k.halfH, 12);
        Plant32(rec + k.depth1, 0x100);
        Plant32(rec + k.depth2, 0x20);
        Put16(rec + k.fx, kNone);
        Put16(rec + k.sprite + kSprFirstUnit, 0);      // its graphics are there
        if (k.tableWord) Plant32(rec + kAnimTimer, 0); // no walk under way
        return rec;
    }
    std::vector<std::vector<u32>> centres;

private:
    bool isKind1_ = false;
};

TEST_F(ActorDisplayTest, ActiveActorsAreDrawnAtTheirBoxCentres) {
    for (const Layout& k : kKinds) {
        SCOPED_TRACE(k.name);
        ForgetCalls();
        centres.clear();
        Manager(k);
        const u32 first = Actor(k, 0, 0x1000, 0x2000);
        const u32 last = Actor(k, k.slots - 1, static_cast<u32>(-0x800), 0x40);
        Put8(Actor(k, 2, 0, 0) + k.active, 0); // placed, not yet complete
        Put8(Record(k, 1) + k.active, 1);      // free, whatever its active byte
        Put16(first + k.id, 0x12FF);           // live: only the whole halfword -1 is free
        Put16(first + kLook, 0x8044);
        Put16(last + kLook, 0x45);
        Plant32(last + k.depth2, 0xFFFFFFF0); // a negative depth part
        // Half sizes and depth parts wider than a halfword.
        Plant32(first + k.halfW, 0x10008);
        Plant32(first + k.halfH, 0x2000C);
        Plant32(first + k.depth1, 0x30100);
        Plant32(first + k.depth2, 0x40020);
        MemoryWatch diff = WatchMemory();
        Call(k.routine, {});
        diff.ExpectUnchanged();
        const auto draws = CallsTo(k.draw);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(centres, (std::vector<std::vector<u32>>{{0x11008, 0x2200C}, {static_cast<u32>(-0x7F8), 0x4C}}));
        // The centre pair on the stack, the height; kind 1 draws the look id (signed) as the shadow id.
        const u32 at = k.tableWord ? draws[0].r2 : draws[0].r1;
        EXPECT_EQ(at, kPairSlot) << "the pair's own word-aligned stack slot";
        if (k.tableWord) {
            ExpectCallList(
                {{k.draw, {first + k.sprite, 0xFFFF8044, at, 0x70120}}, {k.draw, {last + k.sprite, 0x45, at, 0xF0}}});
        } else {
            ExpectCallList({{k.draw, {first + k.sprite, at, 0x70120}}, {k.draw, {last + k.sprite, at, 0xF0}}});
        }
    }
}

TEST_F(ActorDisplayTest, MissingGraphicsAreRetriedAndPendingEffectsHandedOnOnce) {
    for (const Layout& k : kKinds) {
        SCOPED_TRACE(k.name);
        ForgetCalls();
        Manager(k);
        const u32 rec = Actor(k, 0, 0, 0);
        const u32 sprite = rec + k.sprite;
        Put16(sprite + kSprFirstUnit, kNone);
        Put16(sprite + kSprUnitsWanted, 1); // the fewest that are wanted
        Put8(rec + k.animChanged, 1);
        Put16(rec + k.anim, 0x8123);
        Put16(rec + k.fx, 2);
        Put16(rec + k.fxId, 0xFFF9);
        Put8(rec + k.facing, 0xFE);
        if (k.tableWord) {
            Put8(rec + kAnimFacing, 0xFD);
            Plant32(rec + kFxAnchor, 0x11);
        }
        // Two actors that need no graphics (none wanted, or a count of -1) are never retried.
        const u32 none = Actor(k, 1, 0, 0);
        Put16(none + k.sprite + kSprFirstUnit, kNone);
        Put16(none + k.sprite + kSprUnitsWanted, 0);
        const u32 other = Actor(k, 3, 0, 0);
        Put16(other + k.sprite + kSprFirstUnit, kNone);
        Put16(other + k.sprite + kSprUnitsWanted, kNone);
        if (k.tableWord) {
            for (u32 r : {rec, none, other}) Put16(r + kLook, 0x40 + (r - kRecords) / k.size);
        }
        MemoryWatch diff = WatchMemory();
        Call(k.routine, {});
        diff.ExpectChanges({At8(rec + k.animChanged, 0), At16(rec + k.fx, 0xFFFF), At16(rec + k.fxId, 0)});
        const auto draws = CallsTo(k.draw);
        ASSERT_EQ(draws.size(), 3u);
        const u32 at = k.tableWord ? draws[0].r2 : draws[0].r1;
        EXPECT_EQ(at, kPairSlot) << "the pair's own word-aligned stack slot";
        const auto draw = [&](u32 r) {
            return k.tableWord ? CallRow{k.draw, {r + k.sprite, 0x40 + (r - kRecords) / k.size, at, 0x120}}
                               : CallRow{k.draw, {r + k.sprite, at, 0x120}};
        };
        ExpectCallList({{Ov11ObjSetAnimation_routine.address, {sprite, 0xFFFF8123, k.tableWord ? 0xFFFFFFFDu : 0u}},
                        {k.command, {sprite, 2, 0xFFFFFFF9, 0xFFFFFFFE, k.tableWord ? 0x11u : 0u}},
                        draw(rec),
                        draw(none),
                        draw(other)});
        ForgetCalls();
        Call(k.routine, {});
        EXPECT_TRUE(CallsTo(k.command).empty()) << "consumed";
    }
}

TEST_F(ActorDisplayTest, TheWalkTimerEndsTheWalkAnimation) {
    struct Case {
        s32 timer;
        u32 mode;
        s32 after;
        bool ends;
    };
    const Case cases[] = {
        {1, 2, 0, true},     {1, 1, 0, true},  {1, 3, 0, false},   {1, 0, 0, false},
        {2, 1, 1, false},    {0, 1, 0, false}, {-3, 2, -3, false}, {0x7FFFFFFF, 2, 0x7FFFFFFE, false},
        {1, 0x102, 0, false}}; // the whole halfword is the mode
    const Layout& k = kKinds[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " " << c.mode);
        ForgetCalls();
        Manager(k);
        const u32 rec = Actor(k, 5, 0, 0);
        Plant32(rec + kAnimTimer, static_cast<u32>(c.timer));
        Put16(rec + kAnimMode, c.mode);
        MemoryWatch diff = WatchMemory();
        Call(k.routine, {});
        diff.ExpectChanges({At32(rec + kAnimTimer, static_cast<u32>(c.after))});
        EXPECT_EQ(CallsTo(EntityKind1SetAnimation_routine.address).size(), c.ends ? 1u : 0u);
        if (c.ends) {
            ExpectCallsTo(EntityKind1SetAnimation_routine.address, {{rec, c.mode}});
        }
    }
}

} // namespace
} // namespace display_sync_test
