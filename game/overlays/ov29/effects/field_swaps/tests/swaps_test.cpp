// The field exchanges of the effect handlers on two actors: every field pair
// of the family with a table of the tabled offsets, widths and messages, the
// own-block exchange, and the announcement through the real naming and log.
#include <string>
#include <vector>

#include "game/overlays/ov29/tests/upkeep_fixture.h"

namespace swaps_test {
namespace {
using namespace upkeep_fixture;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kOwnText = 3888;

struct Family {
    const fen::Routine* routine;
    u32 field, width, textPool;
};
const Family kFamily[] = {
    {&SwapDataHalfwords28_routine, 0x28, 2, 0x0230D8E4}, {&SwapDataWords3C_routine, 0x3C, 4, 0x0230D958},
    {&SwapDataHalfwords24_routine, 0x24, 2, 0x0230D9CC}, {&SwapDataWords34_routine, 0x34, 4, 0x0230DA40},
    {&SwapDataHalfwords2C_routine, 0x2C, 2, 0x0230DAB4},
};

class UpkSwapsTest : public UpkeepFixture {
protected:
    void SetUp() override {
        UpkeepFixture::SetUp();
        user = Named(1, 11);
        target = Named(5, 12);
        for (u32 i = 0; i < 0x30; i += 2) {
            Put16(ActorData(1) + 0x20 + i, 0x1100 + i);
            Put16(ActorData(5) + 0x20 + i, 0x5500 + i);
        }
        for (const Family& m : kFamily) Plant32(m.textPool, 0x0D00 + m.field);
        shown = {user, target};
        // No display mode that names creatures by the hidden-creature text.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
    }
    u32 user = 0, target = 0;
};

TEST_F(UpkSwapsTest, EachMemberExchangesItsPairAndNothingElse) {
    for (const Family& m : kFamily) {
        SCOPED_TRACE(std::to_string(m.field));
        const u32 bytes = 2 * m.width;
        const std::vector<u8> a = Bytes(ActorData(1) + m.field, bytes), b = Bytes(ActorData(5) + m.field, bytes);
        MemoryWatch watch = WatchMemory();
        Call(*m.routine, {user, target, 0});
        // Both fields of the pair, each block taking the other's, and not a
        // byte else (flag 0 logs nothing).
        watch.ExpectChanges({ChangedBytes{ActorData(1) + m.field, b}, ChangedBytes{ActorData(5) + m.field, a}});
    }
}

TEST_F(UpkSwapsTest, AnnouncedExchangeNamesBothAndLogsItsMessage) {
    // Text ids past a halfword: the log call takes the whole word (the log's
    // own lookup reads its halfword).
    for (const Family& m : kFamily) Plant32(m.textPool, 0x10000 | (0x0D00 + m.field));
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    for (const Family& m : kFamily) {
        const size_t from = fentest::callLog.calls.size();
        Call(*m.routine, {user, target, 1});
        ExpectCallsTo(LogMessageIfSeen2_routine.address, {{user, target, 0x10000 | (0x0D00 + m.field)}}, from);
        const std::vector<ov29real::Logged> lines = TakeLogged();
        EXPECT_EQ(lines, std::vector<ov29real::Logged>{Line(user, 0x0D00 + m.field)}) << m.field;
        EXPECT_NE(SlotName(0).find("K11"), std::string::npos) << SlotName(0);
        EXPECT_NE(SlotName(1).find("K12"), std::string::npos) << SlotName(1);
    }
    // Neither entity shown: the exchange still happens, no line.
    shown.clear();
    const u32 before = Peek16(ActorData(1) + 0x28);
    Call(SwapDataHalfwords28_routine, {user, target, 1});
    EXPECT_NE(Peek16(ActorData(1) + 0x28), before);
    EXPECT_TRUE(TakeLogged().empty());
}

TEST_F(UpkSwapsTest, SameEntityOnBothSidesKeepsItsValues) {
    // Each pair is stored back over itself: its bytes as they were, none else.
    std::vector<ChangedBytes> kept;
    for (const Family& m : kFamily)
        kept.push_back(ChangedBytes{ActorData(1) + m.field, Bytes(ActorData(1) + m.field, 2 * m.width)});
    MemoryWatch watch = WatchMemory();
    for (const Family& m : kFamily) Call(*m.routine, {user, user, 0});
    watch.ExpectChanges(kept);
}

TEST_F(UpkSwapsTest, ExchangeIsARawCopyWithoutBounds) {
    Put16(ActorData(1) + 0x24, 0xFFF6); // -10 and 300: far outside 0..20
    Put16(ActorData(5) + 0x24, 300);
    Plant32(ActorData(1) + 0x34, 0x80000000);
    Plant32(ActorData(5) + 0x34, 1);
    Call(SwapDataHalfwords24_routine, {user, target, 0});
    Call(SwapDataWords34_routine, {user, target, 0});
    EXPECT_EQ(Peek16(ActorData(1) + 0x24), 300u);
    EXPECT_EQ(Peek16(ActorData(5) + 0x24), 0xFFF6u);
    EXPECT_EQ(Peek32(ActorData(1) + 0x34), 1u);
    EXPECT_EQ(Peek32(ActorData(5) + 0x34), 0x80000000u);
}

TEST_F(UpkSwapsTest, OwnBlockExchangesFactorsAndFirstStages) {
    // Words with their high halves set: a halfword exchange of them shows.
    Plant32(ActorData(1) + 0x34, 0x12340180);
    Plant32(ActorData(1) + 0x3C, 0x567800C0);
    Put16(ActorData(1) + 0x24, 0x0E14);
    Put16(ActorData(1) + 0x28, 0x0603);
    MemoryWatch watch = WatchMemory();
    Call(SwapOwnWordsAndHalfwords_routine, {user, target, 0});
    // The second entity's block is not touched, nothing logged.
    watch.ExpectChanges({fentest::At32(ActorData(1) + 0x34, 0x567800C0),
                         fentest::At32(ActorData(1) + 0x3C, 0x12340180), fentest::At16(ActorData(1) + 0x24, 0x0603),
                         fentest::At16(ActorData(1) + 0x28, 0x0E14)});
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    const size_t from = fentest::callLog.calls.size();
    Call(SwapOwnWordsAndHalfwords_routine, {user, target, 1});
    // The first entity named into slot 0 (slot, entity, flag); the message
    // about the pair (A, B, text).
    ExpectCallsTo(FormatEntityName_routine.address, {{0, user, 0}}, from);
    ExpectCallsTo(LogMessageIfSeen2_routine.address, {{user, target, kOwnText}}, from);
    const std::vector<ov29real::Logged> lines = TakeLogged();
    EXPECT_EQ(lines, std::vector<ov29real::Logged>{Line(user, kOwnText)});
    EXPECT_NE(SlotName(0).find("K11"), std::string::npos) << SlotName(0);
    EXPECT_EQ(SlotName(1).find("K12"), std::string::npos) << "only slot 0 is named";
}

} // namespace
} // namespace swaps_test
