// The actors' display passes, generated for the three kinds from one table of
// their record layouts: which slots are drawn, where and how high, the
// animation retry, the pending effect command, and the kind-1 walk timer.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace display_sync_test {
namespace {
using namespace ov11test;

constexpr u32 kRecords = 0x02140000, kNone = 0xFFFFFFFF;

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
    // A manager of kind `k` with every slot free.
    void Manager(const Layout& k) {
        isKind1_ = k.tableWord != 0;
        const u32 global = PlantPool(k.pool);
        Plant32(global + k.tableWord, kRecords);
        Fill(kRecords, k.slots * k.size, 0);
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
        Put16(rec + k.sprite + kSprFirstUnit, 0);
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
        Put16(first + kLook, 0x44);
        Call(k.routine, {});
        const auto draws = CallsTo(k.draw);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].r0, first + k.sprite);
        EXPECT_EQ(draws[1].r0, last + k.sprite);
        EXPECT_EQ(centres, (std::vector<std::vector<u32>>{{0x1008, 0x200C}, {static_cast<u32>(-0x7F8), 0x4C}}));
        if (k.tableWord) {
            EXPECT_EQ(draws[0].r1, 0x44u) << "the look id is the shadow id";
            EXPECT_EQ(draws[0].r3, 0x120u);
        } else {
            EXPECT_EQ(draws[0].r2, 0x120u);
        }
        EXPECT_TRUE(CallsTo(Ov11ObjSetAnimation_routine.address).empty());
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
        Put16(sprite + kSprUnitsWanted, 4);
        Put8(rec + k.animChanged, 1);
        Put16(rec + k.anim, 0x8123);
        Put16(rec + k.fx, 2);
        Put16(rec + k.fxId, 0xFFF9);
        Put8(rec + k.facing, 0xFE);
        if (k.tableWord) {
            Put8(rec + kAnimFacing, 0xFD);
            Plant32(rec + kFxAnchor, 0x11);
        }
        // Two actors that need no graphics are never retried.
        Put16(Actor(k, 1, 0, 0) + k.sprite + kSprFirstUnit, kNone);
        const u32 other = Actor(k, 3, 0, 0);
        Put16(other + k.sprite + kSprFirstUnit, kNone);
        Put16(other + k.sprite + kSprUnitsWanted, kNone);
        Call(k.routine, {});
        const auto anim = CallsTo(Ov11ObjSetAnimation_routine.address);
        ASSERT_EQ(anim.size(), 1u);
        EXPECT_EQ(anim[0].r0, sprite);
        EXPECT_EQ(anim[0].r1, 0xFFFF8123u);
        EXPECT_EQ(anim[0].r2, k.tableWord ? 0xFFFFFFFDu : 0u);
        EXPECT_EQ(Peek8(rec + k.animChanged), 0u);
        const auto cmd = CallsTo(k.command);
        ASSERT_EQ(cmd.size(), 1u);
        EXPECT_EQ((std::vector<u32>{cmd[0].r0, cmd[0].r1, cmd[0].r2, cmd[0].r3, cmd[0].stack[0]}),
                  (std::vector<u32>{sprite, 2, 0xFFFFFFF9, 0xFFFFFFFE, k.tableWord ? 0x11u : 0u}));
        EXPECT_EQ(static_cast<s16>(Peek16(rec + k.fx)), -1);
        EXPECT_EQ(Peek16(rec + k.fxId), 0u);
        const std::vector<u32> order = CallOrder();
        EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + 3),
                  (std::vector<u32>{Ov11ObjSetAnimation_routine.address, k.command, k.draw}));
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
    const Case cases[] = {{1, 2, 0, true},  {1, 1, 0, true},  {1, 3, 0, false},
                          {2, 1, 1, false}, {0, 1, 0, false}, {-3, 2, -3, false}};
    const Layout& k = kKinds[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " " << c.mode);
        ForgetCalls();
        Manager(k);
        const u32 rec = Actor(k, 5, 0, 0);
        Plant32(rec + kAnimTimer, static_cast<u32>(c.timer));
        Put16(rec + kAnimMode, c.mode);
        Call(k.routine, {});
        EXPECT_EQ(static_cast<s32>(Peek32(rec + kAnimTimer)), c.after);
        const auto set = CallsTo(EntityKind1SetAnimation_routine.address);
        ASSERT_EQ(set.size(), c.ends ? 1u : 0u);
        if (c.ends) {
            EXPECT_EQ(set[0].r0, rec);
            EXPECT_EQ(set[0].r1, c.mode);
        }
    }
}

} // namespace
} // namespace display_sync_test
