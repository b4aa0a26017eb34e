// Lid, sleep mode and stop requests against recording doubles of the lid
// mute, which stays with the interpreter, and the debug layer.
#include <string>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/game_test.h"

namespace lid_sleep_test {
namespace {
using namespace fentest;
using fen::u32;

constexpr u32 kControl = 0x02100000, kKeys = 0x02100100, kBackupControl = 0x02100200;
constexpr u32 kFmtFatal = 0x021010C0, kFmtCard = 0x02101100, kFmtBackup = 0x02101140;

#define A(Name) Name##_routine.address

class LidSleepTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantZero(kControl, 96), PlantZero(kBackupControl, 16);
        // Only the known pool words: a routine reading any other finds 0. The backup
        // notice's own word for the same record is planted apart, so that reading the
        // other one shows.
        Plant32(0x020035E0, kControl), Plant32(0x02003DB4, kBackupControl);
        Plant32(0x02003B90, kKeys);
        Plant32(0x02003D6C, kFmtFatal), Plant32(0x02003D8C, kFmtCard), Plant32(0x02003DB0, kFmtBackup);
        for (u32 a : {A(DebugFormat256), A(FatalErrorVeneer), A(ThreadHaltOrStop)}) Spy(a);
        // The real restore only acts while the sleep-allowed byte is still clear: note what it finds.
        Fake(A(LidMuteRestore), [this](u32*) {
            allowedAtRestore.push_back(B(1));
            return 0u;
        });
    }
    u32 B(u32 off) { return Peek8(kControl + off); }
    void SetB(u32 off, u32 v) { nds->ARM9Write8(kControl + off, static_cast<u8>(v)); }
    std::vector<u32> allowedAtRestore;
};

TEST_F(LidSleepTest, LidIsClosedTable) {
    struct Case {
        u32 keys, forced, closed;
    } cases[] = {{0x0000, 0, 0}, {0x7FFF, 0, 0}, {0x8000, 0, 1}, {0xFFFF, 0, 1}, {0x0000, 1, 1}, {0x8000, 1, 1}};
    SetB(10, 0xEE), SetB(12, 0xEE); // the forced flag's neighbours, set
    for (const Case& c : cases) {
        nds->ARM9Write16(kKeys, static_cast<u16>(c.keys));
        SetB(11, c.forced);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(LidIsClosed_routine, {}).r0, c.closed) << std::hex << c.keys << " " << c.forced;
        watch.ExpectUnchanged();
    }
}

TEST_F(LidSleepTest, SleepModeSetters) {
    struct Case {
        const fen::Routine* routine;
        u32 allowed, input;
    } cases[] = {
        {&SleepModeEnable_routine, 1, 0},
        {&SleepModeDisable_routine, 0, 0},
        {&SleepModeDisableKeepInput_routine, 0, 1},
        {&SleepModeEnable_routine, 1, 0},
    };
    for (const Case& c : cases) {
        callLog.calls.clear();
        allowedAtRestore.clear();
        SetB(0, 0xEE), SetB(1, c.allowed ^ 1), SetB(2, 0xEE), SetB(8, 0xEE),
            SetB(9, 0xEE); // the flags' neighbours set
        MemoryWatch watch = WatchMemory();
        Call(*c.routine, {});
        watch.ExpectChanges({At8(kControl + 1, c.allowed), At8(kControl + 8, c.input)});
        EXPECT_EQ(CallChanging(SleepModeIsEnabled_routine, {}, {}), c.allowed);
        if (c.routine == &SleepModeEnable_routine) {
            // The lid mute is undone first, while sleep mode still reads as off.
            ExpectCallList({{A(LidMuteRestore), {}}});
            EXPECT_EQ(allowedAtRestore, std::vector<u32>{0});
        } else {
            ExpectCallList({});
        }
    }
    // Any non-zero byte allows sleep; it comes back whole, a byte of 0x80 and more too.
    for (u32 allowed : {0x80u, 0xFFu}) {
        SetB(1, allowed);
        EXPECT_EQ(CallChanging(SleepModeIsEnabled_routine, {}, {}), allowed);
    }
}

TEST_F(LidSleepTest, StopRequests) {
    // No card removal: returns at once, for any code, whatever the neighbouring flags hold.
    SetB(12, 1), SetB(14, 1), SetB(15, 1);
    MemoryWatch quiet = WatchMemory();
    for (u32 code : {0u, 1u, 0xFFFFFFFFu}) Call(FatalErrorCheck_routine, {code});
    quiet.ExpectUnchanged();
    ExpectCallList({});
    SetB(12, 0), SetB(14, 0), SetB(15, 0);

    nds->ARM9Write8(kBackupControl + 13, 0xEE); // the failure flag's neighbour, set
    MemoryWatch backup = WatchMemory();
    Call(BackupFailureNotice_routine, {});
    backup.ExpectChanges({At8(kBackupControl + 12, 1)});
    ExpectCallList({{A(DebugFormat256), {kFmtBackup}}});
    callLog.calls.clear();
    MemoryWatch card = WatchMemory();
    Call(CardRemovedNotice_routine, {});
    card.ExpectChanges({At8(kControl + 13, 1)});
    ExpectCallList({{A(DebugFormat256), {kFmtCard}}});

    struct Case {
        u32 code;
        bool veneer;
    } cases[] = {{0, false}, {5, true}, {0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(FatalErrorCheck_routine, {c.code});
        watch.ExpectUnchanged();
        std::vector<CallRow> rows = {{A(DebugFormat256), {kFmtFatal, c.code}}};
        if (c.veneer) rows.push_back({A(FatalErrorVeneer), {}});
        rows.push_back({A(ThreadHaltOrStop), {0}});
        ExpectCallList(rows);
    }
}

#undef A

} // namespace
} // namespace lid_sleep_test
