// Entry checks over a planted team and doubles of the definition, game-state
// and scene-controller answers: limits, kind weights, state flags, listed ids
// and the precedence of the objections.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace entry_checks_test {
namespace {
using namespace tablestest;

constexpr u32 kRoster = 0x02180000, kRosterPtr = 0x0216FF10;
constexpr u32 kTooManyOne = 0x1111, kTooMany = 0x2222, kFlag4 = 0x4444, kListedA = 0x5555, kListedB = 0x6666;

class EntryChecksTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        Plant32(0x0204F35C, kRosterPtr), Plant32(kRosterPtr, kRoster);
        Plant32(0x0204F354, kTooManyOne), Plant32(0x0204F358, kTooMany), Plant32(0x0204F360, kFlag4);
        Plant32(0x0204F484, kListedA), Plant32(0x0204F558, kListedB);
        Team({});
        Returns(Def12ByteB_routine.address, 4);
        Returns(Def12WordA_routine.address, 0);
        Returns(Def12ByteA_routine.address, 0);
        Returns(GameRecCountUsed_routine.address, 10);
        Returns(Def12Bit5_routine.address, 1);
        Returns(GameSlotWordGet_routine.address, 0);
        Returns(GlobalByte0Get_routine.address, 0);
        Fake<KindDefByte19_routine.address>([](u32* r) { return r[0] % 10; }); // kind weight: last digit
    }
    // Active members (indices) with their kinds.
    void Team(std::vector<std::pair<u32, u32>> members) {
        Fake<RosterActiveList_routine.address>([members](u32* r) {
            for (u32 i = 0; i < members.size(); i++) RecompWrite16(r[0] + 2 * i, static_cast<u16>(members[i].first));
            return static_cast<u32>(members.size());
        });
        for (const auto& [index, kind] : members) Put16(kRoster + 68 * index + 4, kind);
    }
    // The team check's mask; a check stores nothing.
    u32 Team(u32 id, u32 kind) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(DefIdTeamCheck_routine, {id, kind}).r0;
        watch.ExpectUnchanged();
        return result;
    }
};

TEST_F(EntryChecksTest, TeamCheckLimitsWeightsAndFlag) {
    Team({{7, 12}, {300, 22}});
    EXPECT_EQ(Team(5, 0), 0u);
    ASSERT_EQ(CallsTo(KindDefByte19_routine.address).size(), 2u);
    EXPECT_EQ(CallsTo(KindDefByte19_routine.address)[1].r0, 22u) << "the kind at +4 of member 300";
    EXPECT_EQ(Team(5, 2), 0u) << "a sum of exactly 6 passes";
    EXPECT_EQ(Team(5, 3), 0x81u);
    Returns(Def12ByteB_routine.address, 1);
    EXPECT_EQ(Team(5, 0), kTooManyOne);
    Returns(Def12ByteB_routine.address, 0);
    EXPECT_EQ(Team(5, 0), kTooMany);
    Returns(Def12ByteB_routine.address, 9);
    Team({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
    EXPECT_EQ(Team(5, 0), 0u);
    EXPECT_EQ(Team(5, 601), kTooMany) << "a team of four has no room for a fifth";
    Team({});
    Returns(Def12WordA_routine.address, 1);
    EXPECT_EQ(Team(5, 0), kFlag4) << "with no members only flag bit 4 objects";
    Team({{1, 9}});
    EXPECT_EQ(Team(5, 0), 0x81u) << "the weight objects before flag bit 4";
    // Kind ids are signed halfwords, handed on sign-extended; the member to be added goes last, as given.
    Returns(KindDefByte19_routine.address, 1);
    Team({{7, 0x8123}, {300, 0x7F16}});
    callLog.calls.clear();
    EXPECT_EQ(Team(5, 0x00018004), kFlag4);
    ExpectCallsTo(KindDefByte19_routine, {{0xFFFF8123}, {0x7F16}, {0x00018004}});
    // The id's limit and flag are asked of the id itself; the list goes to the check's own frame.
    ExpectCallsTo(Def12ByteB_routine, {{5}});
    ExpectCallsTo(Def12WordA_routine, {{5}});
    const auto list = CallsTo(RosterActiveList_routine.address);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_GE(list[0].r0, list[0].sp);
    // The check's only locals are the buffer's 8 bytes, at the bottom of its frame.
    EXPECT_EQ(list[0].r0, list[0].sp);
}

TEST_F(EntryChecksTest, StateCheckMasks) {
    struct Case {
        u32 byteA, count, bit5, slot, want;
    } cases[] = {{3, 10, 1, 5, 0x402}, {3, 10, 0, 5, 0x1402},    {3, 3, 0, 5, 0x1002},
                 {0, 10, 1, 0, 0},     {0xFF, 300, 1, 0, 0x402}, {3, 10, 0, 0xFFFFFFFF, 0x402}};
    for (const Case& c : cases) {
        Returns(Def12ByteA_routine.address, c.byteA);
        Returns(GameRecCountUsed_routine.address, c.count);
        Returns(Def12Bit5_routine.address, c.bit5);
        Returns(GameSlotWordGet_routine.address, c.slot);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DefIdStateCheck_routine, {9}).r0, c.want) << c.byteA << " " << c.count << " " << c.bit5;
        watch.ExpectUnchanged();
        ExpectCallsTo(Def12ByteA_routine, {{9}});
        ExpectCallsTo(Def12Bit5_routine, {{9}});
        // The slot word is asked only while flag bit 5 is clear.
        EXPECT_EQ(CallsTo(GameSlotWordGet_routine.address).size(), c.bit5 ? 0u : 1u);
    }
}

TEST_F(EntryChecksTest, EntryCheckOrder) {
    Returns(IdTable213Find_routine.address, 0x30);
    Returns(IdClassify214_routine.address, 2);
    Returns(Def12ByteA_routine.address, 3);
    auto query = [this](u32 result, u16 h1, u16 h0) {
        Fake<Area256RequirementCheck_routine.address>([=](u32* r) {
            RecompWrite16(r[1], h1);
            RecompWrite16(r[2], h0);
            return result;
        });
    };
    struct Case {
        u32 g, result;
        u16 h1, h0;
        u32 id, want;
    } cases[] = {
        {2, 1, 0, 0x8000, 9, 33}, {2, 1, 0x8000, 0, 9, 65}, {2, 1, 4, 4, 9, 33},         {2, 0, 4, 4, 9, 0x402},
        {2, 1, 0, 0, 9, 0x402},   {0, 1, 4, 4, 9, 0x402},   {0, 0, 0, 0, 174, kListedA}, {2, 0, 0, 0, 38, kListedA},
    };
    for (const Case& c : cases) {
        Returns(GlobalByte0Get_routine.address, c.g);
        query(c.result, c.h1, c.h0);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(DefIdEntryCheck_routine, {c.id}, {}), c.want)
            << c.g << " " << c.id << " " << c.h1 << c.h0;
        EXPECT_EQ(CallsTo(Area256RequirementCheck_routine.address).size(), c.g == 2 ? 1u : 0u);
        if (c.g == 2) {
            ExpectCallsTo(IdTable213Find_routine, {{c.id}});
            EXPECT_EQ(CallsTo(IdClassify214_routine.address)[0].r0, 0x30u);
            // (id, &H1, &H0): two halfwords of the caller's own frame, apart.
            const auto q = CallsTo(Area256RequirementCheck_routine.address);
            ASSERT_EQ(q.size(), 1u);
            EXPECT_EQ(q[0].r0, c.id);
            EXPECT_GE(q[0].r1, q[0].sp);
            EXPECT_GE(q[0].r2, q[0].sp);
            EXPECT_GE(q[0].r1 > q[0].r2 ? q[0].r1 - q[0].r2 : q[0].r2 - q[0].r1, 2u);
        } else {
            ExpectCallsTo(IdTable213Find_routine, {});
            ExpectCallsTo(IdClassify214_routine, {});
        }
        // The class byte is asked once; the team and state checks run, on the id, only when neither the query
        // nor the list answered.
        ExpectCallsTo(GlobalByte0Get_routine, {{}});
        const bool checks = c.want == 0x402;
        const std::vector<ArgList> onId = checks ? std::vector<ArgList>{{c.id}} : std::vector<ArgList>{};
        for (const fen::Routine* callee :
             {&Def12ByteB_routine, &Def12WordA_routine, &Def12ByteA_routine, &Def12Bit5_routine})
            ExpectCallsTo(*callee, onId);
        ExpectCallsTo(GameRecCountUsed_routine, checks ? std::vector<ArgList>{{}} : std::vector<ArgList>{});
        EXPECT_EQ(CallsTo(RosterActiveList_routine.address).size(), checks ? 1u : 0u);
        if (HasFailure()) FAIL() << c.g << " " << c.id << " " << c.result;
    }
    // A class other than 2 skips the query.
    Returns(GlobalByte0Get_routine.address, 2);
    Returns(IdClassify214_routine.address, 1);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(DefIdEntryCheck_routine, {9}, {}), 0x402u);
    EXPECT_TRUE(CallsTo(Area256RequirementCheck_routine.address).empty());
    // The listed ids come before any team test.
    Team({{1, 9}});
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(DefIdEntryCheck_routine, {110}, {}), kListedA);
    EXPECT_TRUE(CallsTo(RosterActiveList_routine.address).empty());
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(DefIdEntryCheck_routine, {111}, {}), 0x81u | 0x402u);
    // The team check has no member to add: only the team's own kind is weighed.
    ExpectCallsTo(KindDefByte19_routine, {{9}});
    ExpectCallsTo(Def12ByteB_routine, {{111}});
    ExpectCallsTo(Def12ByteA_routine, {{111}});
    ExpectCallsTo(Def12Bit5_routine, {{111}});
}

TEST_F(EntryChecksTest, EntryCheckExOrder) {
    Returns(IdTable213Find_routine.address, 0x31);
    struct Case {
        u32 flag54, byte180, var50, value, id, want;
    } cases[] = {
        {1, 5, 1, 0, 9, 17},        {3, 0, 0, 0, 9, 9}, {2, 0, 0, 0, 9, 5}, {0, 0xFF, 0, 0, 9, 0},
        {0, 0, 1, 0, 9, 0},         {0, 5, 0, 6, 9, 9}, {0, 5, 0, 5, 9, 0}, {0, 5, 0, 0xFFFFFFFF, 9, 0},
        {0, 5, 0, 0, 63, kListedB}, {3, 0, 1, 1, 9, 9},
    };
    for (const Case& c : cases) {
        Returns(GameVarFlag54_routine.address, c.flag54);
        Returns(DefTable180Byte_routine.address, c.byte180);
        Returns(GameVar50Test_routine.address, c.var50);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(DefIdEntryCheckEx_routine, {c.id, c.value, 0}, {}), c.want)
            << c.flag54 << " " << c.byte180 << " " << c.var50 << " " << c.value << " " << c.id;
        ExpectCallsTo(IdTable213Find_routine, {{c.id}});
        EXPECT_EQ(CallsTo(GameVarFlag54_routine.address)[0].r0, 0x31u);
        EXPECT_EQ(CallsTo(DefTable180Byte_routine.address)[0].r0, c.id);
        // The variable-50 test runs for a byte of 0 or below, on the found entry.
        ExpectCallsTo(GameVar50Test_routine, c.flag54 != 1 && static_cast<s32>(c.byte180) <= 0
                                                 ? std::vector<ArgList>{{0x31}}
                                                 : std::vector<ArgList>{});
    }
    // The joining member goes to the team check.
    Returns(GameVarFlag54_routine.address, 0);
    Returns(DefTable180Byte_routine.address, 5);
    Team({{1, 5}});
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(DefIdEntryCheckEx_routine, {9, 0, 2}, {}), 0x81u);
    ExpectCallsTo(KindDefByte19_routine, {{5}, {2}});
    ExpectCallsTo(Def12ByteA_routine, {{9}});
    EXPECT_EQ(CallChanging(DefIdEntryCheckEx_routine, {9, 0, 1}, {}), 0u);
}

} // namespace
} // namespace entry_checks_test
