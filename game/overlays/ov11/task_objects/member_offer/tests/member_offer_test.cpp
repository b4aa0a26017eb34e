// The member-offer dialog's opening veneer: a tail jump to the routine in its
// pool word with the arguments rearranged, returning straight to the caller.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace member_offer_test {
namespace {
using namespace ov11test;

class Ov11MemberOfferTest : public Ov11Test {};

TEST_F(Ov11MemberOfferTest, OpenAJumpsToItsPoolRoutineWithModeThree) {
    constexpr u32 kOpener = kCallbacks;
    Plant32(0x023061F8, kOpener);
    Spy(kOpener, [](u32* r) { r[0] = 0x5A; });
    for (u32 flag : {0u, 1u}) {
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        const auto out = Call(MemberOfferDlgOpenA_routine, {0x02180040, flag, 0xAAAA, 0xBBBB});
        watch.ExpectUnchanged();
        const auto calls = CallsTo(kOpener);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(std::vector<u32>({calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                  std::vector<u32>({0x02180040, 3, flag, 0}));
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address is kept";
        EXPECT_EQ(out.r0, 0x5Au);
    }
}

} // namespace
} // namespace member_offer_test
