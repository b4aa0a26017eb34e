// The hand-over routines over the real ProcRequest (taken or refused),
// the exit veneers and the leave callback.
#include "game/overlays/ov01/tests/screens_fixture.h"

namespace handovers_test {
namespace {
using namespace ov01test;

constexpr u32 kFlag = kStatics + 0x300, kGlobal = kStatics + 0x40;

// The process sequencer's block behind ProcRequest's literal word, so that
// the real request runs: a request is taken unless its descriptor is the
// current one (or the pending one while one waits).
constexpr u32 kSequencerCell = kStatics + 0x310, kSequencer = kStatics + 0x3C00;
constexpr u32 kSqPendingFlag = 16, kSqPending = 20, kSqParamWord = 36, kSqStopFlag = 192, kSqCurrent = 196;

class Ov1HandoverTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        Plant32(0x02034970, kSequencerCell);
        Plant32(kSequencerCell, kSequencer);
        Plant32(0x020347EC, kStatics + 0x3E00); // the idle descriptor
        PlantDistinct(kSequencer, 220);         // a request taken clears the stop flag and the parameter word
    }
    // Makes `descriptor` (16 bytes at its address) the current process or not.
    void Current(u32 descriptor, bool current) {
        for (u32 i = 0; i < 16; i += 4) Plant32(descriptor + i, descriptor + i);
        for (u32 i = 0; i < 16; i += 4) Plant32(kSequencer + kSqCurrent + i, current ? descriptor + i : 0);
        Put8(kSequencer + kSqPendingFlag, 0);
    }
    // ProcRequest's own effect once it takes `descriptor`: it waits as the pending one.
    std::vector<fentest::ChangedBytes> Taken(u32 descriptor) {
        return {fentest::At8(kSequencer + kSqPendingFlag, 1),
                {kSequencer + kSqPending, Bytes(descriptor, 16)},
                fentest::At32(kSequencer + kSqParamWord, 0),
                fentest::At8(kSequencer + kSqStopFlag, 0)};
    }
    bool Pending(u32 descriptor) {
        return Peek8(kSequencer + kSqPendingFlag) == 1 && Bytes(kSequencer + kSqPending, 16) == Bytes(descriptor, 16);
    }
};

TEST_F(Ov1HandoverTest, EachClearsItsScreensFlagOnlyWhenTheRequestIsTaken) {
    constexpr u32 kVeneerTarget = 0x02371000;
    Plant32(0x0232F400, kVeneerTarget);
    Plant32(0x0232F404, 0x10099);
    Spy(kVeneerTarget);
    const struct {
        const fen::Routine& routine;
        u32 descriptorPool, flagPool;
        fentest::ChangedBytes after; // the flag once taken
    } cases[] = {
        {Ov1HandoverA_routine, 0x02333698, 0x0233369C, fentest::At8(kFlag, 0)},
        {Ov1HandoverB_routine, 0x023371D4, 0x023371D8, fentest::At32(kFlag, 0x1234)},
        {Ov1HandoverD_routine, 0x0233398C, 0x02333990, fentest::At32(kFlag, 0)},
        {Ov1HandoverE_routine, 0x02333C18, 0x02333C1C, fentest::At32(kFlag, 0)},
        {Ov1HandoverF_routine, 0x02333BF0, 0x02333BF4, fentest::At32(kFlag, 0)},
    };
    u32 n = 0;
    for (const auto& c : cases) {
        const u32 descriptor = 0x02372000 + 16 * n++;
        Plant32(c.descriptorPool, descriptor);
        Plant32(c.flagPool, kFlag);
        for (u32 taken : {0u, 1u}) {
            SCOPED_TRACE(::testing::Message() << std::hex << descriptor << " " << taken);
            Plant32(kFlag, 0x11111111);
            Current(descriptor, !taken);
            ForgetCalls();
            fentest::MemoryWatch watch = WatchMemory();
            Call(c.routine, {0x1234});
            std::vector<fentest::ChangedBytes> changes;
            if (taken) {
                changes = Taken(descriptor);
                changes.push_back(c.after);
            }
            watch.ExpectChanges(changes);
            ExpectCallList({});
        }
    }
    // C tells its screen through family B's first veneer instead.
    Plant32(0x02337610, 0x02372100);
    for (u32 taken : {0u, 1u}) {
        ForgetCalls();
        Current(0x02372100, !taken);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1HandoverC_routine, {});
        watch.ExpectChanges(taken ? Taken(0x02372100) : std::vector<fentest::ChangedBytes>{});
        if (taken)
            ExpectCallList({{kVeneerTarget, {0x10099}}});
        else
            ExpectCallList({});
    }
}

TEST_F(Ov1HandoverTest, ExitVeneersJumpWithTheirValueInR0AndTargetInR12) {
    const struct {
        const fen::Routine& routine;
        u32 targetPool, valuePool;
    } cases[] = {{Ov1ExitVeneerA_routine, 0x02337640, 0x02337644},
                 {Ov1ExitVeneerB_routine, 0x02337598, 0x0233759C},
                 {Ov1ExitVeneerC_routine, 0x02337674, 0x02337678},
                 {Ov1ExitVeneerD_routine, 0x02337920, 0x02337924},
                 {Ov1ExitVeneerE_routine, 0x023375EC, 0x023375F0}};
    u32 n = 0;
    for (const auto& c : cases) {
        const u32 target = 0x02371100 + 0x10 * n++;
        Plant32(c.targetPool, target);
        Plant32(c.valuePool, 0x10500 + n); // a whole word
        u32 r12 = 0;
        Fake(target, [&r12](u32* r) {
            r12 = r[12];
            return 0x600u;
        });
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {7}).r0, 0x600u);
        watch.ExpectUnchanged();
        ExpectCallList({{target, {0x10500 + n}}});
        EXPECT_EQ(r12, target);
    }
}

TEST_F(Ov1HandoverTest, TheLeaveCallbackNotifiesOrReturnsToTheMainMenu) {
    Plant32(kSeqDescriptorPool, 0x02372200);
    Plant32(kSeqRequestPool, kGlobal);
    Plant32(kGlobal + kSgSelection, 9);
    Current(0x02372200, false);
    Spy(Ovl0GameCall23_routine.address);
    ForgetCalls();
    fentest::MemoryWatch notify = WatchMemory();
    Call(Ov1LeaveCallback_routine, {0x55, 13});
    notify.ExpectUnchanged();
    ExpectCallList({{Ovl0GameCall23_routine.address, {13}}});
    ForgetCalls();
    fentest::MemoryWatch leave = WatchMemory();
    Call(Ov1LeaveCallback_routine, {0x55, 0});
    // The main menu process requested, with no exit action and no pending selection.
    std::vector<fentest::ChangedBytes> changes = Taken(0x02372200);
    changes.push_back(fentest::At32(kGlobal + kSgExitAction, 0));
    changes.push_back(fentest::At32(kGlobal + kSgSelection, 0));
    leave.ExpectChanges(changes);
    ExpectCallList({});
}

} // namespace
} // namespace handovers_test
