// The admission of a new message on a link, on the service client's real
// error record, table A look-up and active-peer check, and the link table's
// own busy byte, allowance and kind sizes; the pending-send queue's limit
// check (untranslated: the queue's word is the ROM's) answers as told.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/tests/link_fixture.h"

namespace svcr_send_check_test {
namespace {
using namespace svcr_link_test;

class SvcrSendCheckTest : public SvcrLinkTest {
protected:
    static constexpr u32 kIndex = 3;

    void SetUp() override {
        SvcrLinkTest::SetUp();
        Plant32(kTable + kSvcrAreaActiveMask, 1u << kIndex);
        // 1 while the queue holds fewer than 0x6000 bytes.
        Fake(SvcrQueueBelowLimit_routine.address, [this](u32*) { return belowLimit; });
    }
    u32 Check(u32 index, u32 kind) { return Call(SvcrEntrySendCheck_routine, {index, kind}).r0; }
    u32 belowLimit = 1;
};

TEST_F(SvcrSendCheckTest, EachConditionOfTheAdmission) {
    struct Case {
        const char* name;
        u32 kind;
        s32 allowance;
        bool inTable, active, busy, errorPending;
        u32 belowLimit, result;
        bool asksQueue;
    };
    const Case cases[] = {
        {"data message admitted", 1, 0x1000, true, true, false, false, 1, 1, true},
        {"queue at its limit", 1, 0x1000, true, true, false, false, 0, 0, true},
        {"error pending", 1, 0x1000, true, true, false, true, 1, 0, false},
        {"data message, peer not active", 1, 0x1000, true, false, false, false, 1, 0, false},
        {"control message, peer not active", 2, 0x1000, true, false, false, false, 1, 1, true},
        {"not in the service client's table", 2, 0x1000, false, true, false, false, 1, 0, false},
        {"entry busy", 3, 0x1000, true, true, true, false, 1, 0, false},
        {"room for a header only: data", 1, 11, true, true, false, false, 1, 1, true},
        {"room for a header only: control", 4, 11, true, true, false, false, 1, 0, false},
        {"room for a control message", 4, 12, true, true, false, false, 1, 1, true},
        {"no room", 0, 7, true, true, false, false, 1, 0, false},
        {"room for an other kind's header", 5, 8, true, true, false, false, 1, 1, true},
        {"an overdrawn allowance", 5, -1, true, true, false, false, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        if (c.inTable) AddConnection(kIndex, c.allowance);
        Plant32(kTable + kSvcrAreaActiveMask, c.active ? 1u << kIndex : ~(1u << kIndex));
        Put8(Entry(kIndex) + kSvleSendBusy, c.busy ? 1 : 0);
        Plant32(kErrorRecord + kSvcqErrorRecordCode, c.errorPending ? 6 : 0);
        belowLimit = c.belowLimit;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Check(kIndex, c.kind), c.result);
        watch.ExpectUnchanged(); // a check only
        // () -> the queue's answer, asked last
        ExpectCallsTo(SvcrQueueBelowLimit_routine.address,
                      c.asksQueue ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(SvcrSendCheckTest, ABusyByteOtherThanOneDoesNotBlock) {
    AddConnection(kIndex);
    Put8(Entry(kIndex) + kSvleSendBusy, 2);
    EXPECT_EQ(Check(kIndex, 1), 1u);
}

TEST_F(SvcrSendCheckTest, ADataMessageToAnIndexPastTheMaskIsRefused) {
    // Index 33 sits in table A, but no bit of the active mask can name it.
    Plant32(kTable + kSvcrAreaActiveMask, ~0u);
    const u32 rec = AddConnection(kIndex);
    Put8(Peek32(rec + kSvcqEntrySlotRecordWord) + kSvcqEntryBBit, 33);
    EXPECT_EQ(Check(33, 1), 0u);
}

} // namespace
} // namespace svcr_send_check_test
