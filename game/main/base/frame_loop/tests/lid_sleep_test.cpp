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

constexpr u32 kControl = 0x02100000, kKeys = 0x02100100;
constexpr u32 kFmtFatal = 0x021010C0, kFmtCard = 0x02101100, kFmtBackup = 0x02101140;

struct Event {
    std::string what;
    u32 r0, r1;
    bool operator==(const Event&) const = default;
};
std::vector<Event> gLog;

#define LOGGING_DOUBLE(Name, result)                             \
    void Name##Double() {                                        \
        gLog.push_back({#Name, recomp.regs[0], recomp.regs[1]}); \
        result;                                                  \
        fen::ReturnToLr();                                       \
    }
LOGGING_DOUBLE(DebugFormat256, (void)0)
LOGGING_DOUBLE(FatalErrorVeneer, (void)0)
LOGGING_DOUBLE(ThreadHaltOrStop, (void)0)
#undef LOGGING_DOUBLE
// Records the sleep-allowed byte it finds: the real routine only restores the
// sound while that byte is still clear.
void LidMuteRestoreDouble() {
    gLog.push_back({"LidMuteRestore", RecompRead8(kControl + 1), 0});
    recomp.regs[0] = 0;
    fen::ReturnToLr();
}

class LidSleepTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gLog.clear();
        for (u32 i = 0; i < 96; i += 4) Plant32(kControl + i, 0);
        // Only the known pool words: a routine reading any other finds 0.
        Plant32(0x020035E0, kControl), Plant32(0x02003DB4, kControl);
        Plant32(0x02003B90, kKeys);
        Plant32(0x02003D6C, kFmtFatal), Plant32(0x02003D8C, kFmtCard), Plant32(0x02003DB0, kFmtBackup);
        Double(DebugFormat256_routine.address, DebugFormat256Double);
        Double(FatalErrorVeneer_routine.address, FatalErrorVeneerDouble);
        Double(ThreadHaltOrStop_routine.address, ThreadHaltOrStopDouble);
        Double(LidMuteRestore_routine.address, LidMuteRestoreDouble);
    }
    u32 B(u32 off) { return Peek8(kControl + off); }
    void SetB(u32 off, u32 v) { nds->ARM9Write8(kControl + off, static_cast<u8>(v)); }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const Event& e : gLog) out.push_back(e.what);
        return out;
    }
};

TEST_F(LidSleepTest, LidIsClosedTable) {
    struct Case {
        u32 keys, forced, closed;
    } cases[] = {{0x0000, 0, 0}, {0x7FFF, 0, 0}, {0x8000, 0, 1}, {0xFFFF, 0, 1}, {0x0000, 1, 1}, {0x8000, 1, 1}};
    for (const Case& c : cases) {
        nds->ARM9Write16(kKeys, static_cast<u16>(c.keys));
        SetB(11, c.forced);
        EXPECT_EQ(Call(LidIsClosed_routine, {}).r0, c.closed) << std::hex << c.keys << " " << c.forced;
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
        gLog.clear();
        SetB(1, c.allowed ^ 1), SetB(8, 0xEE);
        Call(*c.routine, {});
        EXPECT_EQ(B(1), c.allowed);
        EXPECT_EQ(B(8), c.input);
        EXPECT_EQ(Call(SleepModeIsEnabled_routine, {}).r0, c.allowed);
        if (c.routine == &SleepModeEnable_routine) {
            // The lid mute is undone first, while sleep mode still reads as off.
            EXPECT_EQ(gLog, (std::vector<Event>{{"LidMuteRestore", 0, 0}}));
        } else {
            EXPECT_TRUE(gLog.empty());
        }
    }
}

TEST_F(LidSleepTest, StopRequests) {
    // No card removal: returns at once, for any code.
    for (u32 code : {0u, 1u, 0xFFFFFFFFu}) Call(FatalErrorCheck_routine, {code});
    EXPECT_TRUE(gLog.empty());

    Call(BackupFailureNotice_routine, {});
    EXPECT_EQ(B(12), 1u);
    EXPECT_EQ(B(13), 0u);
    EXPECT_EQ(gLog.at(0).r0, kFmtBackup);
    gLog.clear();
    Call(CardRemovedNotice_routine, {});
    EXPECT_EQ(B(13), 1u);
    EXPECT_EQ(gLog.at(0).r0, kFmtCard);

    struct Case {
        u32 code;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"DebugFormat256", "ThreadHaltOrStop"}},
        {5, {"DebugFormat256", "FatalErrorVeneer", "ThreadHaltOrStop"}},
    };
    for (const Case& c : cases) {
        gLog.clear();
        Call(FatalErrorCheck_routine, {c.code});
        EXPECT_EQ(Names(), c.calls);
        EXPECT_EQ(gLog.at(0).r0, kFmtFatal);
        EXPECT_EQ(gLog.at(0).r1, c.code);
        ASSERT_FALSE(gLog.empty());
        EXPECT_EQ(gLog.back().r0, 0u);
    }
}

} // namespace
} // namespace lid_sleep_test
