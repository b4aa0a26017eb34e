// Byte-string scans against host oracles, and the halt and reset paths against
// recording doubles of their callees.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace system_control_test {
namespace {

using namespace fentest;

constexpr u32 kA = 0x02100000, kB = 0x02100100, kDst = 0x02100200;
constexpr u32 kStatus = 0x02100300, kFormat = 0x02100310, kRecord = 0x02100320;
constexpr u32 kCurrentTask = 0x02100400;

#define A(Name) Name##_routine.address

class SystemControlTest : public GameTest {
protected:
    // The first calls the doubles saw, against rows of their contracts' arguments.
    static void ExpectFirstCalls(const std::vector<CallRow>& rows) {
        const std::vector<fentest::Call>& seen = callLog.calls;
        ASSERT_GE(seen.size(), rows.size());
        detail::CompareCalls(std::vector<fentest::Call>(seen.begin(), seen.begin() + static_cast<long>(rows.size())),
                             rows, "first");
    }
};

TEST_F(SystemControlTest, ScanCharFindsSignedBytesBeforeTheTerminator) {
    PlantBytes(kA, {'a', '/', 'b', 0x80, 0xFF, 0});
    struct Case {
        u32 c;
        u32 result;
    } cases[] = {
        {'/', kA + 1}, {'a', kA}, {0, 0}, {'z', 0}, {0x80, 0}, {0xFFFFFF80, kA + 3}, {0xFFFFFFFF, kA + 4}, {0xFF, 0},
    };
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) EXPECT_EQ(Call(StrScanChar_routine, {kA, c.c}).r0, c.result) << std::hex << c.c;
    watch.ExpectUnchanged();
    // On plain ASCII text the host strchr agrees, except that 0 is never found.
    const std::string text = "dev2:dir/file.bin";
    PlantString(kA, text);
    for (char ch : std::string("d:/.nX")) {
        const char* hit = std::strchr(text.c_str(), ch);
        EXPECT_EQ(Call(StrScanChar_routine, {kA, static_cast<u32>(ch)}).r0,
                  hit ? kA + static_cast<u32>(hit - text.c_str()) : 0u);
    }
}

TEST_F(SystemControlTest, LowerCaseOnlyForAsciiCapitals) {
    for (s32 c = -300; c < 300; c++) {
        const s32 want = (c >= 'A' && c <= 'Z') ? std::tolower(c) : c;
        ASSERT_EQ(static_cast<s32>(Call(CharToLowerAscii_routine, {static_cast<u32>(c)}).r0), want) << c;
    }
    // It stores nothing: the bounds and their neighbours under a watch.
    for (s32 c : {s32{'@'}, s32{'A'}, s32{'Z'}, s32{'['}, -1})
        EXPECT_EQ(static_cast<s32>(CallChanging(CharToLowerAscii_routine, {static_cast<u32>(c)}, {})),
                  c >= 'A' && c <= 'Z' ? c + 32 : c);
}

TEST_F(SystemControlTest, CopySpacePadWritesExactlyNBytesAndATerminator) {
    struct Case {
        std::string src;
        s32 n;
        std::string want;
    } cases[] = {
        {"ab", 4, "ab  "}, {"abcdef", 4, "abcd"}, {"", 3, "   "}, {"abc", 3, "abc"}, {"abc", 0, ""}, {"abc", -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + " n=" + std::to_string(c.n));
        PlantString(kA, c.src);
        PlantBytes(kDst, std::vector<u8>(16, 0xCC));
        MemoryWatch watch = WatchMemory();
        Call(StrCopySpacePad_routine, {kDst, kA, static_cast<u32>(c.n)});
        std::vector<u8> want(c.want.begin(), c.want.end());
        want.push_back(0);
        watch.ExpectChanges({{kDst, want}});
    }
}

TEST_F(SystemControlTest, MatchNAgreesWithStrncmpForPositiveCounts) {
    struct Case {
        std::string a, b;
        s32 n;
        u32 result;
    } cases[] = {
        {"abc", "abd", 2, 1},     {"abc", "abd", 3, 0},
        {"ab", "ab", 10, 1},      {"x", "y", 0, 1},
        {"x", "y", -5, 1},        {"ab", "abc", 3, 0},
        {"abc", "ab", 3, 0},      {"", "", 1, 1},
        {"a\x80", "a\x7f", 2, 0}, {"a\xE9\x80", "a\xE9\x80", 3, 1}, // equal bytes past 0x7F on both sides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b + " n=" + std::to_string(c.n));
        PlantString(kA, c.a);
        PlantString(kB, c.b);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StrMatchN_routine, {kA, kB, static_cast<u32>(c.n)}).r0, c.result);
        watch.ExpectUnchanged();
        if (c.n > 0) {
            EXPECT_EQ(c.result, std::strncmp(c.a.c_str(), c.b.c_str(), static_cast<size_t>(c.n)) == 0 ? 1u : 0u);
        }
    }
}

TEST_F(SystemControlTest, HaltDisablesReschedulingOnceAndHaltsForEver) {
    Spy(A(SysRescheduleDisable));
    Spy(A(SysHalt));
    nds->arm9.R[13] = kStackTop;
    MemoryWatch watch = WatchMemory();
    const GuestCallResult out = CallGuest(*nds, GameHaltForever_routine.address, {}, {}, 50);
    EXPECT_FALSE(out.returned);
    watch.ExpectUnchanged();
    ASSERT_GE(callLog.calls.size(), 3u);
    ExpectFirstCalls({{A(SysRescheduleDisable), {}}, {A(SysHalt), {}}, {A(SysHalt), {}}});
    for (size_t i = 1; i < callLog.calls.size(); i++) ASSERT_EQ(callLog.calls[i].address, A(SysHalt)) << i;
}

TEST_F(SystemControlTest, ResetShutsDownClearsBit16LogsAndResets) {
    Plant32(0x02002498, kStatus);
    Plant32(0x0200249C, kFormat);
    Plant32(kStatus, 0xFFFFFFFF);
    for (u32 a : {A(FrameServicesShutdown), A(TaskSetPriority), A(SysRescheduleDisable), A(SysDispOff),
                  A(DebugFormat256), A(SysResetSystem), A(SysHalt)})
        Spy(a);
    Returns(A(TaskFindCurrent), kCurrentTask);
    nds->arm9.R[13] = kStackTop;
    MemoryWatch watch = WatchMemory();
    const GuestCallResult out = CallGuest(*nds, GameSystemReset_routine.address, {7}, {}, 50);
    EXPECT_FALSE(out.returned);
    watch.ExpectChanges({At32(kStatus, 0xFFFEFFFF)});
    ExpectFirstCalls({{A(FrameServicesShutdown), {}},
                      {A(TaskFindCurrent), {}},
                      {A(TaskSetPriority), {kCurrentTask, 1}},
                      {A(SysRescheduleDisable), {}},
                      {A(SysDispOff), {}},
                      {A(DebugFormat256), {kFormat, 7, 0xFFFEFFFF}},
                      {A(SysResetSystem), {7}},
                      {A(SysRescheduleDisable), {}},
                      {A(SysHalt), {}},
                      {A(SysHalt), {}}});
}

TEST_F(SystemControlTest, PoolEntriesReadAndForward) {
    Plant32(0x020024AC, kStatus);
    Plant32(kStatus, 0x80A51215); // every byte of the word counts
    constexpr u32 kTarget = 0x02180000;
    Returns(kTarget, 0x77);
    Plant32(0x020024BC, kTarget);
    Plant32(0x020024CC, kTarget);
    Plant32(0x020024D0, kRecord);
    Returns(A(CardRemovedNotice), 5);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GlobalWordGet_routine, {}).r0, 0x80A51215u);
    EXPECT_EQ(Call(PoolCallZero_routine, {0x1234}).r0, 0x77u);
    EXPECT_EQ(Call(PoolCallRecord_routine, {0x1234}).r0, 0x77u);
    EXPECT_EQ(Call(CardRemovedCallback_routine, {9}).r0, 0u) << "the notice's result is not passed on";
    watch.ExpectUnchanged();
    ExpectCallList({{kTarget, {0}}, {kTarget, {kRecord}}, {A(CardRemovedNotice), {}}});
}

#undef A

} // namespace
} // namespace system_control_test
