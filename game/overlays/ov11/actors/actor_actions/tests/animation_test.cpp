// Animation codes on a kind-1 record: the reset bit, stored mode and variant,
// the timer code of modes 1 and 2, the mode table, the variant mapping and
// when animChanged is raised.
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace animation_test {
namespace {
using namespace actor_fixture;

constexpr u32 kModeTable = 0x02130000;
constexpr u32 kIdle = 0x0021, kLookAnim = 0x0055;

class ActorAnimationTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        Plant32(0x022F9520, kIdle);
        Plant32(0x022F9524, kModeTable);
        // Mode table: mode 0 = 0x10, 3 = 0x0230 (has variant bits), 4 = 0x1012, 5 = -2.
        for (u32 m = 0; m < 8; m++) Put16(kModeTable + 2 * m, 0x10 + m);
        Put16(kModeTable + 6, 0x0230);
        Put16(kModeTable + 8, 0x1012);
        Put16(kModeTable + 10, 0xFFFE);
        Ov11Double(SpriteAnimForId_routine.address, fentest::ReturnsValue(kLookAnim));
    }
    u32 Rec0() { return Rec(1, 2); }
    void State(u32 mode, u32 variant, s32 timer, u32 anim, u32 changed = 0) {
        Put16(Rec0() + 0x178, mode);
        Put16(Rec0() + 0x176, variant);
        Plant32(Rec0() + 0x17C, static_cast<u32>(timer));
        Put16(Rec0() + 0x180, anim);
        Put8(Rec0() + 0x174, changed);
        Put16(Rec0() + 0x0A, 0xFF77); // the look id, read signed
    }
    u32 Set(u32 code) { return Call(EntityKind1SetAnimation_routine, {Rec0(), code}).r0; }
};

TEST_F(ActorAnimationTest, Codes) {
    const struct {
        const char* what;
        u32 mode, variant;
        s32 timer;
        u32 code;
        u32 anim, newMode, newVariant;
        s32 newTimer;
    } cases[] = {
        {"reset", 2, 0x100, 3, 0x1F05, 0x400, 2, 0x100, 3},
        {"mode 1 idle", 1, 0x300, 0, 0, kIdle, 1, 0x300, 0},
        {"mode 1 timer running", 1, 0x300, 2, 0, 0x800, 1, 0x300, 2},
        {"timer code", 1, 0x100, 0, 0x1000, 0xB00, 1, 0x100, 4},
        // The timer is a whole signed word: past a halfword it still runs, below 0 it has run out.
        {"timer code over a timer past a halfword", 1, 0x100, 0x10000, 0x1000, 0xB00, 1, 0x100, 4},
        {"mode 1 timer past a halfword", 1, 0x300, 0x10000, 0, 0x800, 1, 0x300, 0x10000},
        {"mode 1 timer below 0", 1, 0x300, -5, 0, kIdle, 1, 0x300, -5},
        {"timer code, mode 2", 2, 0x400, 0, 0x1000, 0xA00, 2, 0x400, 4},
        {"mode 2 looks it up", 2, 0x200, 0, 0, kLookAnim | 0x100, 2, 0x200, 0},
        {"timer code in mode 6", 6, 0x300, 0, 0x1000, 0x16, 6, 0x300, 0},
        {"code 0x200 changes the variant only", 6, 0x300, 0, 0x200, 0x116, 6, 0x200, 0},
        {"new mode and variant", 1, 0x300, 0, 0x0104, 0x1312, 4, 0x100, 0},
        {"table value with variant bits", 7, 0x100, 0, 0x03, 0x230, 3, 0x100, 0},
        {"mode 0", 0, 0x400, 0, 0, 0x210, 0, 0x400, 0},
        {"sign of the mapped value", 5, 0x300, 0, 0, 0xFFFE, 5, 0x300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        State(c.mode, c.variant, c.timer, 0xF777);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Set(c.code), 1u);
        // The mode, variant and timer keep their values unless the code gives them.
        diff.ExpectChanges({At16(Rec0() + 0x180, c.anim), At8(Rec0() + 0x174, 1), At16(Rec0() + 0x178, c.newMode),
                            At16(Rec0() + 0x176, c.newVariant), At32(Rec0() + 0x17C, static_cast<u32>(c.newTimer))});
    }
    // Mode 2 with the timer running never looks up; the look id and anim go signed.
    ExpectCallList({{SpriteAnimForId_routine.address, {0xFFFFFF77, 0xFFFFF777}}});
}

TEST_F(ActorAnimationTest, TheSameValueAgain) {
    // Unchanged: animChanged is kept as it was, raised only for values with bit 0x1000.
    State(6, 0x300, 0, 0x16, 0);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Set(0), 0u);
    diff.ExpectUnchanged();
    State(6, 0x300, 0, 0x16, 0x80);
    MemoryWatch diff2 = WatchMemory();
    EXPECT_EQ(Set(0), 0x80u) << "the byte as it stands";
    diff2.ExpectUnchanged();
    State(4, 0x300, 0, 0x1012, 0);
    MemoryWatch diff3 = WatchMemory();
    EXPECT_EQ(Set(0), 1u);
    diff3.ExpectChanges({At8(Rec0() + 0x174, 1)});
    // A negative table value with variant bits is compared sign-extended, as anim is.
    Put16(kModeTable + 16, 0x8300);
    State(8, 0x300, 0, 0x8300, 0);
    EXPECT_EQ(Set(0), 0u);
}

} // namespace
} // namespace animation_test
