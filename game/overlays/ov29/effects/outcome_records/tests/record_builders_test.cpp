// The anonymous record builder up to ApplyEffectRecord, which is doubled by
// its contract (user, target, record, keep-one-point flag; award flag, signed
// action id, after-effects flag, display flag) with the real record clearing
// and entity record behind it; and the amount outcome's two entries over an
// ApplyAmountOutcome double (user, target, amount, award flag; out-byte
// address, type byte, category byte, signed action id, effect kind,
// after-effects flag, display flag).
#include <vector>

#include "game/overlays/ov29/tests/outcome_fixture.h"

namespace outc_record_builders_test {
namespace {
using namespace outcome_fixture;

constexpr u32 kApply = ApplyEffectRecord_routine.address, kAmount = ApplyAmountOutcome_routine.address;

// What ApplyEffectRecord saw.
struct Seen {
    u32 user, target, record, keep, award, action, after, display;
    u32 amount, kind, klass, type, category, critical, noEffect, blocked;
    u32 userKind, userX, userY;
};

class OutcRecordBuildersTest : public OutcomeFixture {
protected:
    void SetUp() override {
        OutcomeFixture::SetUp();
        Ov29Fake(kApply, [this](u32* r) {
            const u32 rec = r[2], sp = r[13];
            seen.push_back({r[0], r[1], rec, r[3], Peek32(sp), Peek32(sp + 4), Peek32(sp + 8), Peek32(sp + 12),
                            Peek32(rec), Peek32(rec + 4), Peek32(rec + 8), Peek8(rec + 12), Peek8(rec + 13),
                            Peek8(rec + 14), Peek8(rec + 15), Peek8(rec + 16), Peek32(r[0] + kEntKind),
                            Peek16(r[0] + kEntTileX), Peek16(r[0] + kEntTileY)});
            Put8(rec + kOrBlocked, blockedAfter);
            return applyResult;
        });
        user = PutActor(1);
        target = PutActor(6);
        Fill(kStackTop - 0x400, 0x400, 0xA5); // the frames start dirty
    }
    std::vector<Seen> seen;
    u32 user = 0, target = 0, blockedAfter = 0, applyResult = 0x55;
};

TEST_F(OutcRecordBuildersTest, AmountFromNobody) {
    EXPECT_EQ(Call(BuildEffectRecord_routine, {target, 37, 5, 0x1234}).r0, 0x55u);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ(s.target, target);
    EXPECT_EQ((std::vector<u32>{s.keep, s.award, s.action, s.after, s.display}),
              (std::vector<u32>{0, 0, 0x1234, 0, 0}));
    EXPECT_EQ((std::vector<u32>{s.amount, s.kind, s.klass, s.type, s.category, s.critical, s.noEffect, s.blocked}),
              (std::vector<u32>{37, 5, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<u32>{s.userKind, s.userX, s.userY}), (std::vector<u32>{kKindScratch, 0, 0}));
    EXPECT_EQ(s.user, s.record + kOutcomeRecordFrameBytes) << "the anonymous entity follows the record";
    EXPECT_LT(s.user, kStackTop);
}

TEST_F(OutcRecordBuildersTest, AmountEntriesPassTheirWordsOn) {
    // ApplyAmountOutcome: registers and seven stacked words; its result comes back unchanged.
    std::vector<std::vector<u32>> got;
    Ov29Fake(kAmount, [this, &got](u32* r) {
        got.push_back({r[0], r[1], r[2], r[3]});
        for (u32 k = 0; k < 7; k++) got.back().push_back(Peek32(r[13] + 4 * k));
        return 0x77u;
    });
    const struct {
        bool cat3;
        u32 stack[7];          // the entry's stacked words
        std::vector<u32> want; // S0..S6 as ApplyAmountOutcome reads them
    } cases[] = {
        // Category 3 in place of the caller's S2; the action id sign-extended.
        {true, {0x02243450, 0x104, 0x18001, 0x66, 7, 8, 0}, {0x02243450, 4, 3, 0xFFFF8001, 0x66, 7, 8}},
        {true, {0, 0x200, 0x7FFF, 0, 0, 1, 0}, {0, 0, 3, 0x7FFF, 0, 0, 1}},
        // Every word passed on, the type and category as bytes.
        {false, {0x02243450, 0x107, 0x305, 0x1FFFF, 0x66, 7, 8}, {0x02243450, 7, 5, 0xFFFFFFFF, 0x66, 7, 8}},
        {false, {0, 0, 0, 0x10, 24, 0, 0}, {0, 0, 0, 0x10, 24, 0, 0}},
    };
    for (const auto& c : cases) {
        got.clear();
        const auto& entry = c.cat3 ? ApplyAmountOutcomeCat3_routine : ApplyAmountOutcomeFull_routine;
        EXPECT_EQ(Call(entry, {user, target, 6, 1},
                       {c.stack[0], c.stack[1], c.stack[2], c.stack[3], c.stack[4], c.stack[5], c.stack[6]})
                      .r0,
                  0x77u);
        ASSERT_EQ(got.size(), 1u);
        const std::vector<u32>& a = got[0];
        EXPECT_EQ((std::vector<u32>{a[0], a[1], a[2], a[3]}), (std::vector<u32>{user, target, 6, 1}));
        EXPECT_EQ((std::vector<u32>{a[4], static_cast<u8>(a[5]), static_cast<u8>(a[6]),
                                    static_cast<u32>(static_cast<s32>(static_cast<s16>(a[7]))), a[8], a[9], a[10]}),
                  c.want)
            << c.cat3 << " " << c.stack[1];
    }
}

} // namespace
} // namespace outc_record_builders_test
