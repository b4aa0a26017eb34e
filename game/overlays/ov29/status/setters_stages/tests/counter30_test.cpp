// The counter +0x30 counted up toward 2: the display only when it moves, no
// message, the mask rebuilt; a count above 2 comes down to 2, a negative one
// goes up by one. The naming, the effect wrapper and the mask are real.
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"

namespace counter30_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kEffect = 401; // the wrapper's literal effect id

class Counter30Test : public StatusSetterFixture {
protected:
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        Plant32(0x022E4384, kEffect);
        target = Actor(5);
        d = Data(target);
        Put16(d + kDataCounter30 - 2, 0x1234); // the stage before it and the field after
        Put16(d + kDataCounter30 + 2, 0x5678);
    }
    // r0 is not read: it carries a word no entity has.
    void Raise(u32 who) {
        Forget();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xCA000000u | i << 16;
        Call(RaiseTargetHalfword30_routine, {0xC0DE0000, who});
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0xCA000000u | i << 16) << "r" << i;
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << "SP";
    }
    u32 target = 0, d = 0;
};

TEST_F(Counter30Test, CountsUpToTwo) {
    const struct {
        u16 old, now;
    } cases[] = {{0, 1}, {1, 2}, {2, 2}, {5, 2}, {0xFFFD, 0xFFFE}, {0xFFFF, 0}, {0x8000, 0x8001}, {0x7FFF, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old);
        Put16(d + kDataCounter30, c.old);
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        ov29watch::MemoryRecordWatch records(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        Raise(target);
        // The counter as a halfword and the rebuilt mask, nothing else.
        records.ExpectChanges(
            {fentest::At16(d + kDataCounter30, c.now), {d + kDataStatusMask, Bytes(d + kDataStatusMask, 8)}});
        using Shown = std::vector<std::pair<u32, u32>>;
        EXPECT_EQ(effects, (c.now != c.old ? Shown{{target, kEffect}} : Shown{}));
        EXPECT_TRUE(lines.empty()) << "nothing is logged";
        const auto names = CallsTo(kName);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].r0, 0u);
        EXPECT_EQ(names[0].r1, target);
        EXPECT_EQ(names[0].r2, 0u);
        EXPECT_NE(Peek32(d + kDataStatusMask), 0xFFFFFFFFu) << "the mask is rebuilt";
    }
    // A missing target: nothing.
    Put16(d + kDataCounter30, 0);
    Plant32(d + kDataStatusMask, 0xFFFFFFFF);
    ov29watch::MemoryRecordWatch records(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
    Raise(0);
    records.ExpectUnchanged();
    EXPECT_TRUE(effects.empty());
    EXPECT_TRUE(CallsTo(kName).empty());
    EXPECT_EQ(Peek32(d + kDataStatusMask), 0xFFFFFFFFu);
}

} // namespace
} // namespace counter30_test
