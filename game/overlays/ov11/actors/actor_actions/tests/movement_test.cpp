// Kind-1 moves and the blocking tests: the cell rectangle handed to the map
// probes (truncating toward zero), the bounds, the order and classes of the
// tests, the free move of a busy script, and the kind-2 reduced test; the
// box searches run for real.
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace movement_test {
namespace {
using namespace actor_fixture;

constexpr u32 kCentre = 0x02130000, kMin = 0x02130010, kMax = 0x02130018;

class ActorMoveTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        Probe(MainLayerProbeA_routine.address, &blockedA_, &rectA_);
        Probe(MainLayerProbeB_routine.address, &blockedB_, &rectB_);
        for (int kind : {1, 2}) {
            for (u32 s = 0; s < 4; s++) ResetScript(kind, s);
        }
        Mover(1, 0x800, 0x800);
    }
    // A map probe double: records the cell rectangle (origin, size as s32 words).
    void Probe(u32 address, const u32* blocked, std::vector<s32>* rect) {
        Ov11Double(address, [blocked, rect](u32* r) {
            *rect = {static_cast<s32>(fen::Ld32(r[0])), static_cast<s32>(fen::Ld32(r[0] + 4)),
                     static_cast<s32>(fen::Ld32(r[1])), static_cast<s32>(fen::Ld32(r[1] + 4))};
            r[0] = *blocked;
        });
    }
    // Kind-1 actor in slot `slot` with its half size, bounds [0, 0x10000) and a box at the origin.
    void Mover(u32 slot, u32 hw, u32 hh, u32 flags = 0) {
        const u32 r = Rec(1, slot);
        Use(1, slot, 10 + slot);
        Put16(r + 0, slot);
        Plant32(r + 0x14, hw);
        Plant32(r + 0x18, hh);
        for (u32 a : {0x28u, 0x2Cu}) Plant32(r + a, 0);
        for (u32 a : {0x30u, 0x34u}) Plant32(r + a, 0x10000);
        Plant32(r + 0x128, flags);
        Box(1, slot, 0, 0, 2 * hw, 2 * hh);
    }
    void Box(int kind, u32 slot, s32 x0, s32 y0, s32 x1, s32 y1) {
        const u32 b = Rec(kind, slot) + ActorKindOf(kind).box;
        Plant32(b, static_cast<u32>(x0));
        Plant32(b + 4, static_cast<u32>(y0));
        Plant32(b + 8, static_cast<u32>(x1));
        Plant32(b + 12, static_cast<u32>(y1));
    }
    std::vector<s32> BoxOf(u32 slot) {
        const u32 b = Rec(1, slot) + 0x15C;
        return {S32(b), S32(b + 4), S32(b + 8), S32(b + 12)};
    }
    u32 MoveTo(u32 slot, s32 x, s32 y) {
        Plant32(kCentre, static_cast<u32>(x));
        Plant32(kCentre + 4, static_cast<u32>(y));
        return Call(EntityKind1MoveTo_routine, {Rec(1, slot), kCentre}).r0;
    }
    u32 Test(int kind, u32 slot, s32 x0, s32 y0, s32 x1, s32 y1) {
        Plant32(kMin, static_cast<u32>(x0));
        Plant32(kMin + 4, static_cast<u32>(y0));
        Plant32(kMax, static_cast<u32>(x1));
        Plant32(kMax + 4, static_cast<u32>(y1));
        const fen::Routine& routine = kind == 1 ? EntityKind1TestBlocked_routine : EntityKind2TestBlocked_routine;
        return CallChanging(routine, {Rec(kind, slot), kMin, kMax}, {}); // a question: nothing stored
    }
    u32 blockedA_ = 0, blockedB_ = 0;
    std::vector<s32> rectA_, rectB_;
};

TEST_F(ActorMoveTest, TheCellRectangle) {
    Plant32(Rec(1, 1) + 0x128, 0x40);
    const struct {
        s32 x0, y0, x1, y1;
        std::vector<s32> rect;
    } cases[] = {
        {0, 0, 0x800, 0x800, {0, 0, 1, 1}},           {0, 0, 0x801, 0x800, {0, 0, 2, 1}},
        {0x7FF, 0x800, 0x1000, 0x1001, {0, 1, 2, 2}}, {-0x100, -0x7FF, 0x100, 0x1, {0, 0, 1, 1}},
        {-0x900, 0, 0, 0x800, {-1, 0, 2, 1}},         {-0x1800, -0x1000, -0x800, -0x7FF, {-3, -2, 3, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Test(1, 1, c.x0, c.y0, c.x1, c.y1), 0u);
        EXPECT_EQ(rectA_, c.rect) << std::hex << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
    }
}

TEST_F(ActorMoveTest, TheTestsInOrder) {
    // Slot 2 (kind 1) and slot 0 of kind 2 and area 0 all block the same box.
    Mover(2, 0x800, 0x800, 0x100);
    Use(2, 0, 1);
    Box(2, 0, 0, 0, 0x1000, 0x1000);
    Plant32(Rec(2, 0) + 0x12C, 0x100);
    Use(4, 0, 1);
    Plant32(Rec(4, 0) + kAreaFlags, 0x1000);
    for (u32 i = 0; i < 4; i++) Plant32(Rec(4, 0) + kAreaBox + 4 * i, i < 2 ? 0 : 0x1000);
    const struct {
        u32 flags, a, b;
        u32 result;
    } cases[] = {
        {0x7C0, 1, 1, 0x40},  {0x7C0, 0, 1, 0x40},  {0x780, 0, 1, 0x40}, {0x7C0, 0, 0, 0x100},
        {0x600, 0, 0, 0x200}, {0x400, 0, 0, 0x400}, {0x03F, 1, 1, 0},    {0x800, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.a << " " << c.b);
        blockedA_ = c.a;
        blockedB_ = c.b;
        Plant32(Rec(1, 1) + 0x128, c.flags);
        ForgetCalls();
        Test(1, 1, 0x100, 0x100, 0x200, 0x200); // the box planted
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(EntityKind1TestBlocked_routine, {Rec(1, 1), kMin, kMax}).r0, c.result);
        diff.ExpectUnchanged();
        // The map probes in order, each with the cell rectangle's origin and size pairs on the stack.
        const auto& seen = fentest::callLog.calls;
        const u32 origin = seen.empty() ? 0 : seen[0].r0;
        std::vector<CallRow> want;
        if (c.flags & 0x40) want.push_back({MainLayerProbeA_routine.address, {origin, origin + 8}});
        if ((c.flags & 0x80) && !((c.flags & 0x40) && c.a))
            want.push_back({MainLayerProbeB_routine.address, {origin, origin + 8}});
        ExpectCallList(want);
    }
    // Kind 2 and the area away from the box: their finders miss (-1), which blocks nothing.
    Box(2, 0, 0x4000, 0x4000, 0x5000, 0x5000);
    for (u32 i = 0; i < 4; i++) Plant32(Rec(4, 0) + kAreaBox + 4 * i, i < 2 ? 0x4000 : 0x5000);
    for (u32 flags : {0x200u, 0x400u, 0x600u}) {
        Plant32(Rec(1, 1) + 0x128, flags);
        EXPECT_EQ(Test(1, 1, 0x100, 0x100, 0x200, 0x200), 0u) << std::hex << flags;
    }
    // An actor never blocks itself; a busy script is never blocked.
    Plant32(Rec(1, 2) + 0x128, 0x100);
    EXPECT_EQ(Test(1, 2, 0x100, 0x100, 0x200, 0x200), 0u);
    Plant32(Rec(1, 1) + 0x128, 0x7C0);
    blockedA_ = 1;
    SetFrame(Script(1, 1), false, 4, 2);
    EXPECT_EQ(Test(1, 1, 0x100, 0x100, 0x200, 0x200), 0u);
}

TEST_F(ActorMoveTest, Kind2Test) {
    Mover(2, 0x800, 0x800, 0x100);
    Use(2, 1, 7);
    const struct {
        u32 flags, a;
        s32 x0;
        u32 result;
    } cases[] = {
        {0x40, 1, 0, 0x40}, {0x140, 0, 0, 0x100}, {0x100, 1, 0x1000, 0}, {0x680, 1, 0, 0}, {0x100, 0, 0xFFF, 0x100},
    };
    for (const auto& c : cases) {
        blockedA_ = c.a;
        Plant32(Rec(2, 1) + 0x12C, c.flags);
        EXPECT_EQ(Test(2, 1, c.x0, 0, c.x0 + 0x100, 0x100), c.result) << std::hex << c.flags << " " << c.x0;
    }
    // The same cell rectangle as kind 1, truncating toward zero, handed to the probe alone.
    Plant32(Rec(2, 1) + 0x12C, 0x40);
    blockedA_ = 0;
    const struct {
        s32 x0, y0, x1, y1;
        std::vector<s32> rect;
    } boxes[] = {
        {0x7FF, 0x800, 0x1000, 0x1001, {0, 1, 2, 2}},
        {-0x900, 0, 0, 0x800, {-1, 0, 2, 1}},
        {-0x1800, -0x1000, -0x800, -0x7FF, {-3, -2, 3, 2}},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(testing::Message() << std::hex << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1);
        ForgetCalls();
        rectA_.clear();
        EXPECT_EQ(Test(2, 1, b.x0, b.y0, b.x1, b.y1), 0u);
        EXPECT_EQ(rectA_, b.rect);
        const auto& seen = fentest::callLog.calls;
        const u32 origin = seen.empty() ? 0 : seen[0].r0;
        ExpectCallList({{MainLayerProbeA_routine.address, {origin, origin + 8}}});
    }
    // Its script is not asked: a busy kind-2 actor is still blocked.
    SetFrame(Script(2, 1), false, 4, 2);
    Plant32(Rec(2, 1) + 0x12C, 0x100);
    EXPECT_EQ(Test(2, 1, 0, 0, 0x100, 0x100), 0x100u);
}

TEST_F(ActorMoveTest, MoveToBoundsAndBlocking) {
    // The axes differ, and every word is wider than a halfword: half size (0x10800, 0x20600),
    // bounds [0, 0x40000) x [0x200, 0x50000).
    constexpr s32 hw = 0x10800, hh = 0x20600;
    Mover(1, hw, hh);
    Plant32(Rec(1, 1) + 0x2C, 0x200);
    Plant32(Rec(1, 1) + 0x30, 0x40000);
    Plant32(Rec(1, 1) + 0x34, 0x50000);
    const struct {
        s32 x, y;
        u32 result;
    } cases[] = {
        {0x10800, 0x20800, 0}, {0x107FF, 0x20800, 0x40}, {0x2F800, 0x20800, 0x40},
        {0x2F7FF, 0x2F9FF, 0}, {0x10800, 0x207FF, 0x40}, {0x10800, 0x2FA00, 0x40},
    };
    const u32 box = Rec(1, 1) + 0x15C;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x << " " << c.y);
        Box(1, 1, 1, 2, 3, 4);
        Plant32(kCentre, static_cast<u32>(c.x));
        Plant32(kCentre + 4, static_cast<u32>(c.y));
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(EntityKind1MoveTo_routine, {Rec(1, 1), kCentre}).r0, c.result);
        if (c.result) {
            diff.ExpectUnchanged();
        } else {
            diff.ExpectChanges({At32(box, static_cast<u32>(c.x - hw)), At32(box + 4, static_cast<u32>(c.y - hh)),
                                At32(box + 8, static_cast<u32>(c.x + hw)),
                                At32(box + 12, static_cast<u32>(c.y + hh))});
        }
    }
    Mover(1, 0x800, 0x600);
    Plant32(Rec(1, 1) + 0x2C, 0x200);
    Plant32(Rec(1, 1) + 0x34, 0xF000);
    // The blocking test's class comes back unchanged, and the box stays.
    Plant32(Rec(1, 1) + 0x128, 0x100);
    Mover(2, 0x800, 0x800, 0x100);
    Box(1, 1, 1, 2, 3, 4);
    EXPECT_EQ(MoveTo(1, 0x1000, 0x1000), 0x100u);
    EXPECT_EQ(BoxOf(1), std::vector<s32>({1, 2, 3, 4}));
    // A busy script moves anywhere.
    SetFrame(Script(1, 1), false, 1, 3);
    EXPECT_EQ(MoveTo(1, -0x5000, 0x800), 0u);
    EXPECT_EQ(BoxOf(1), std::vector<s32>({-0x5800, 0x200, -0x4800, 0xE00}));
}

} // namespace
} // namespace movement_test
