// The request veneers' register contract: the descriptor of the veneer's own
// pool replaces r0, r1 to r3 pass through, and the requested routine returns
// to the veneer's caller.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace requests_test {
namespace {
using namespace ov11test;

class ScreenRequestTest : public Ov11Test {
protected:
    static constexpr u32 kTarget = 0x02304000; // the routine a veneer's pool names
};

TEST_F(ScreenRequestTest, VeneersHandTheirDescriptorOnAndKeepTheReturnAddress) {
    const fen::Routine* veneers[] = {
        &TaskReqVeneerC_routine, &TaskReqVeneerD_routine, &TaskReqVeneerE_routine, &TaskReqVeneerF_routine,
        &TaskReqVeneerG_routine, &TaskReqVeneerH_routine, &TaskReqVeneerI_routine, &TaskReqVeneerJ_routine,
        &TaskReqVeneerK_routine, &TaskReqVeneerL_routine, &TaskReqVeneerM_routine, &TaskReqVeneerN_routine,
    };
    Returns(kTarget, 0x51);
    for (const fen::Routine* veneer : veneers) {
        SCOPED_TRACE(testing::Message() << std::hex << veneer->address);
        ForgetCalls();
        Plant32(veneer->address + 12, kTarget);
        Plant32(veneer->address + 16, 0x02121234);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*veneer, {0x99, 0x11, 0x22, 0x33}).r0, 0x51u);
        watch.ExpectUnchanged();
        ExpectCallsTo(kTarget, {{0x02121234, 0x11, 0x22, 0x33}});
        EXPECT_EQ(CallsTo(kTarget).at(0).lr, fentest::kTestReturn) << "the target returns to the veneer's caller";
    }
}

} // namespace
} // namespace requests_test
