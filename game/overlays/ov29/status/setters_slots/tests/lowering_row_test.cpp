// The lowering slot row: the guard gates with the log flag, the bottom
// level, a drawn count of turns in each free slot filled, the level before
// and after by the real level routine behind the slot-level veneer (here the
// raising slots minus the lowering ones), the messages, the display and the
// follow-up when the level reaches the bottom. Names, log, draws, the
// effect wrapper, the gates, the follow-up and the mask rebuild are real.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace lowering_row_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kLowerRate = 0x02314AB0, kLevelTexts = 0x02278100, kLevelBits = 0x02278200,
              kLevelRecordCell = 0x02278300, kLevelRecord = 0x02279000;
constexpr u32 kTextBottom = 0x4AAC, kTextUnchanged = 0x4AB4, kLowerEffect = 394;
constexpr u32 kDrawn = 2;
// The two text pool words hold their id with a high halfword the text lookup
// leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 Sent(u32 text) { return text == kTextBottom || text == kTextUnchanged ? kIdHigh | text : text; }

class LoweringRowTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) {
        const u32 e = FreshActor(slot), fresh = Data(e);
        Put16(fresh + kDataId, 0);
        return e;
    }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        Plant32(0x02314AAC, kIdHigh | kTextBottom);
        Plant32(0x02314AB4, kIdHigh | kTextUnchanged);
        Rate(kLowerRate, 0, kDrawn, kDrawn + 1);
        Plant32(0x02314AB8, kLevelTexts);
        for (u32 level = 0; level < 5; level++) Put16(kLevelTexts + 2 * level, 0x5200 + level);
        Plant32(0x022E4568, kLowerEffect); // the effect's anchor word
        // The level routine behind the veneer's word, with words that give
        // no level bits and kinds no entity has.
        Plant32(0x022FFF58, UpdateEntityLevel110_routine.address);
        PlantLevelWords(kLevelBits, 1100, 1101, kLevelRecordCell, kLevelRecord);
        user = Actor(4);
        target = Actor(5);
        d = Data(target);
        Put8(d + kDataBytes119 + 5, 0x77); // the byte past the row
        Ov29Through(StreamRandChance_routine.address, &StreamRandChance);
    }
    // Calls SetStatus119 with r4-r11 planted; they and SP must come back.
    void Lower(u32 who, u32 slots, u32 log) {
        PlantSeed(1);
        Forget();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        watch_.reset(); // never two watches at once
        watch_ = std::make_unique<ov29watch::MemoryRecordWatch>(
            *nds,
            std::initializer_list<ov29watch::Span>{
                {user, kGridEntityBytes}, {Data(user), kDataBytes}, {target, kGridEntityBytes}, {d, kDataBytes}});
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xC9000000u | i << 16 | slots;
        Call(SetStatus119_routine, {user, who, slots, log});
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0xC9000000u | i << 16 | slots) << "r" << i;
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << "SP";
    }
    void Rows(std::vector<u32> raising, std::vector<u32> lowering) {
        for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes114 + i, raising[i]);
        for (u32 i = 0; i < 5; i++) Put8(d + kDataBytes119 + i, lowering[i]);
    }
    // Within both actors' records: the lowering row as `after`, and with a
    // rebuild the mask and the level word the level routine stores; nothing
    // else.
    void ExpectRecords(const std::vector<u32>& after, bool rebuilt) {
        std::vector<fentest::ChangedBytes> rows = {{d + kDataBytes119, std::vector<u8>(after.begin(), after.end())}};
        if (rebuilt)
            rows.insert(rows.end(), {fentest::At32(d + kDataStatusMask, Peek32(d + kDataStatusMask)),
                                     fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4)),
                                     fentest::At32(d + kDataLevel110, Peek32(d + kDataLevel110))});
        watch_->ExpectChanges(rows);
    }
    std::unique_ptr<ov29watch::MemoryRecordWatch> watch_;
    std::vector<u32> Row(u32 field) {
        std::vector<u32> out;
        for (u32 i = 0; i < 5; i++) out.push_back(Peek8(d + field + i));
        return out;
    }
    // Every id logged through LogMessageIfSeen2 for (user, target or `on`), in order.
    void ExpectLog2(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLog2Calls(sent, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(LoweringRowTest, FillsFreeSlotsAndReportsTheLevel) {
    const std::vector<u32> three = {9, 9, 9, 0, 0}, five = {9, 9, 9, 9, 9};
    constexpr u32 k = kDrawn + 1; // a drawn count, plus one
    const struct {
        const char* what;
        std::vector<u32> raising, lowering;
        u32 slots, log;
        std::vector<u32> after, texts;
        u32 draws;
        bool followUp;
    } cases[] = {
        {"3 to 2", three, {0, 0, 0, 0, 0}, 1, 0, {k, 0, 0, 0, 0}, {0x5202}, 1, false},
        {"the first free slot", three, {0, 6, 0, 0, 0}, 1, 0, {k, 6, 0, 0, 0}, {0x5201}, 1, false},
        {"3 to 1: no follow-up", three, {0, 0, 0, 0, 0}, 2, 1, {k, k, 0, 0, 0}, {0x5201}, 2, false},
        {"two free slots for three: two draws, to the bottom",
         five,
         {6, 6, 6, 0, 0},
         3,
         0,
         {6, 6, 6, k, k},
         {0x5200},
         2,
         true},
        {"the last free slot for two", five, {6, 6, 6, 6, 0}, 2, 1, {6, 6, 6, 6, k}, {0x5200}, 1, true},
        {"no slots asked: unchanged, logged",
         three,
         {0, 0, 0, 0, 0},
         0,
         1,
         {0, 0, 0, 0, 0},
         {kTextUnchanged},
         0,
         false},
        {"no slots asked, no log flag", three, {0, 0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0}, {}, 0, false},
        {"a negative count fills none",
         three,
         {0, 0, 0, 0, 0},
         0xFFFFFFFF,
         1,
         {0, 0, 0, 0, 0},
         {kTextUnchanged},
         0,
         false},
        {"at the bottom: logged", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 2, 1, {0, 0, 0, 0, 0}, {kTextBottom}, 0, false},
        {"at the bottom, no log flag", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 2, 0, {0, 0, 0, 0, 0}, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows(c.raising, c.lowering);
        Lower(target, c.slots, c.log);
        EXPECT_EQ(Row(kDataBytes119), c.after);
        ExpectRecords(c.after, true);
        EXPECT_EQ(Logged(), c.texts);
        ExpectLog2(c.texts);
        EXPECT_EQ(DrawsTaken(), c.draws);
        // Each slot's counter from (target, the lowering's rate record, adjust 1).
        ExpectCallsTo(StreamRandChance_routine.address, std::vector<fentest::ArgList>(c.draws, {target, kRates, 1}));
        const bool changed = !c.texts.empty() && (c.texts[0] & 0xFF00) == 0x5200;
        using Shown = std::vector<std::pair<u32, u32>>;
        EXPECT_EQ(effects, (changed ? Shown{{target, kLowerEffect}} : Shown{}));
        const auto reactions = CallsTo(kReact);
        ASSERT_EQ(reactions.size(), c.followUp ? 1u : 0u);
        if (c.followUp) {
            EXPECT_EQ(reactions[0].r0, user);
            EXPECT_EQ(reactions[0].r1, target);
        }
        EXPECT_NE(Peek32(d + kDataStatusMask), 0xFFFFFFFFu) << "the mask is rebuilt";
        ExpectCallsTo(kName, {{0, target, 0}}); // (slot, entity, passed on)
    }
    // A free byte just past the row is no sixth slot: a count left over
    // after the last free slot is dropped.
    Rows({9, 9, 9, 9, 9}, {6, 6, 6, 6, 0});
    Put8(d + kDataBytes119 + 5, 0);
    Lower(target, 2, 0);
    EXPECT_EQ(Row(kDataBytes119), (std::vector<u32>{6, 6, 6, 6, kDrawn + 1}));
    EXPECT_EQ(Peek8(d + kDataBytes119 + 5), 0u);
}

TEST_F(LoweringRowTest, TheGuardGatesRefuseWithTheLogFlag) {
    Rows({9, 9, 9, 0, 0}, {0, 0, 0, 0, 0});
    Put8(d + kDataStatusD5, 2);
    for (u32 log : {0u, 1u, 0x100u}) { // a log flag is the whole word
        Lower(target, 2, log);
        ExpectRecords({0, 0, 0, 0, 0}, false);
        EXPECT_EQ(Logged(), log ? std::vector<u32>{0x1990} : std::vector<u32>{}) << "the D5 gate's own text";
        ExpectLog2(log ? std::vector<u32>{0x1990} : std::vector<u32>{});
        EXPECT_EQ(DrawsTaken(), 0u);
        EXPECT_EQ(Peek32(d + kDataStatusMask), 0xFFFFFFFFu) << "no mask rebuild";
        const auto gates = CallsTo(kD5Gate);
        ASSERT_EQ(gates.size(), 1u);
        EXPECT_EQ(gates[0].r0, user);
        EXPECT_EQ(gates[0].r1, target);
        EXPECT_EQ(gates[0].r2, log);
    }
    // A missing target: nothing at all.
    Put8(d + kDataStatusD5, 0);
    Lower(0, 2, 1);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(DrawsTaken(), 0u);
    EXPECT_TRUE(CallsTo(kD5Gate).empty());
    ExpectRecords({0, 0, 0, 0, 0}, false);
}

} // namespace
} // namespace lowering_row_test
