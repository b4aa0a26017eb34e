// The four shields against a status change, on the real message log and
// name formatter: which targets each blocks, a user whose trait 83 lifts
// the trait shields only, the texts (and the shield argument) logged with
// the log flag and never without it. The real trait test over the
// entities' trait bytes, the real shield-bit test over the target's bit
// array, the real special +0xD5 test and the real class-15 record search for
// the shield's argument and the protection message; the action-tile class
// is doubled to its contract.
#include <set>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace blockers_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kTrait = TargetHasTrait_routine.address, kClass = AmbientIndexFor_routine.address,
              kBit = EntityBit228Test_routine.address, kCheck5E = StatusCheck5E_routine.address,
              kShowArg = ShowMessageArg_routine.address, kSpecial = StatusD5Special_routine.address;
constexpr u32 kClassBits = 0x021A6000;
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }
// The message pool words hold their id with a high halfword the text lookup
// leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 kTextPools[] = {0x02301990, 0x02301A08, 0x02301B28, 0x02301C20, 0x02301C24, 0x02301C28};
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) {
    for (u32 p : kTextPools)
        if (Id(p) == text) return kIdHigh | text;
    return text;
}

class BlockersTest : public StatusClearFixture, public class15_records::WithClass15<BlockersTest> {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusClearFixture::Healthy(slot), fresh = Data(e);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        Put16(fresh + kDataMember, 0);
        return e;
    }
    void SetUp() override {
        StatusClearFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        // Second-side creatures go by their own names.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        shownOfRecordsOnly = true;
        for (u32 pool : kTextPools) Plant32(pool, kIdHigh | Id(pool));
        Plant32(0x02301B24, kClassBits);
        PlantBytes(kClassBits, {0, 9, 0, 12});
        // TargetHasTrait(user, target, n, 1): the user may lift the trait.
        Ov29Through(kTrait, &TargetHasTrait, [](u32* r) { EXPECT_EQ(r[3], 1u); });
        UseNoConditions();
        Ov29Through(kClass, &AmbientIndexFor, [this](u32* r) { EXPECT_EQ(r[0], target); });
        Ov29Through(kBit, &EntityBit228Test);
        Ov29Through(kCheck5E, &StatusCheck5E);
        Ov29Through(kSpecial, &StatusD5Special);
        UseTextEntries();
        Ov29Through(kShowArg, &ShowMessageArg, [this](u32* r) {
            shownArg = {r[0], RecompRead8(r[1]), RecompRead16(r[1] + 4)};
        });
        user = Healthy(1);
        target = Healthy(8);
        t = Data(target);
        // The target's shield records: class-15 ids 450 (group 9), 451
        // (group 12) and 452 (group 38, the special status's), all fitting
        // its kind byte 7.
        UseClass15();
        Put8(t + kDataKindBytes, 4);
        Put8(t + kDataKindBytes + 1, 7);
        Class15Id(450, 9, 7);
        Class15Id(451, 12, 7);
        Record(0, 0x01, 0, 1, 451);
        Record(1, 0x01, 0, 1, 450);
        Class15Id(452, 38, 7);
        Record(2, 0x01, 0, 1, 452);
        Forget();
    }
    u32 Block(const fen::Routine& routine, u32 log) {
        Forget();
        shownArg.clear();
        // A blocking test changes neither actor's records.
        ov29watch::MemoryRecordWatch records(
            *nds, {{user, kGridEntityBytes}, {Data(user), kDataBytes}, {target, kGridEntityBytes}, {t, kDataBytes}});
        const u32 result = Call(routine, {user, target, log}).r0;
        records.ExpectUnchanged();
        return result;
    }
    // An entity's two trait bytes.
    void SetTraits(u32 entity, const std::set<u32>& traits) {
        Fill(Data(entity) + kDataTraits, 2, 0);
        u32 at = Data(entity) + kDataTraits;
        for (u32 n : traits) Put8(at++, n);
    }
    // The target's shield bits: bit n of its bit array at +0x228.
    void SetShieldBits(const std::set<u32>& bits) {
        Fill(t + kDataStatsBits, 8, 0);
        for (u32 n : bits)
            Plant32(t + kDataStatsBits + 4 * (n / 32), Peek32(t + kDataStatsBits + 4 * (n / 32)) | 1u << (n % 32));
    }
    std::vector<u32> shownArg;

    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLogCalls(sent, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, t = 0;
};

TEST_F(BlockersTest, D5ShieldValueTwoWhateverTheUser) {
    SetTraits(user, {83});
    for (u32 value : {2u, 1u, 3u}) {
        Put8(t + 0xD5, value);
        EXPECT_EQ(Block(TargetBlockCheckD5_routine, 1), value == 2 ? 1u : 0u);
        EXPECT_EQ(Logged(), value == 2 ? std::vector<u32>{Id(0x02301990)} : std::vector<u32>{});
        ExpectLogCalls(value == 2 ? std::vector<u32>{Id(0x02301990)} : std::vector<u32>{});
        // The target's name into slot 0 when it blocks.
        using Names = std::vector<std::pair<u32, u32>>;
        EXPECT_EQ(names, (value == 2 ? Names{{0, t}} : Names{}));
    }
    Put8(t + 0xD5, 2);
    EXPECT_EQ(Block(TargetBlockCheckD5_routine, 0), 1u);
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(names.empty());
}

TEST_F(BlockersTest, Trait123OnClassOneTiles) {
    const struct {
        u32 cls;
        std::set<u32> targetTraits, userTraits;
        u32 want;
    } cases[] = {
        {1, {123}, {}, 1}, {2, {123}, {}, 0}, {0, {123}, {}, 0}, {1, {}, {}, 0}, {1, {123}, {83}, 0},
    };
    for (const auto& c : cases) {
        SetMs8(kMsEventByteCD38, c.cls);
        SetTraits(target, c.targetTraits);
        SetTraits(user, c.userTraits);
        EXPECT_EQ(Block(TargetBlockTrait123_routine, 1), c.want) << c.cls;
        // (user, target, 123, 1), asked on class 1 tiles only.
        if (c.cls == 1) {
            ExpectCallsTo(kTrait, {{user, target, 123, 1}});
        } else {
            ExpectCallsTo(kTrait, {});
        }
        EXPECT_EQ(Logged(), c.want ? std::vector<u32>{Id(0x02301A08)} : std::vector<u32>{});
        ExpectLogCalls(c.want ? std::vector<u32>{Id(0x02301A08)} : std::vector<u32>{});
        EXPECT_EQ(Block(TargetBlockTrait123_routine, 0), c.want);
        EXPECT_TRUE(Logged().empty());
    }
}

TEST_F(BlockersTest, ShieldBitOfTheTilesClass) {
    const struct {
        u32 cls, side;
        std::set<u32> bits, userTraits;
        u32 want;
    } cases[] = {
        {1, 0, {9}, {}, 1},   {3, 0, {12}, {}, 1},
        {1, 0, {12}, {}, 0},  {0, 0, {0, 9}, {}, 0}, // table byte 0: no shield
        {1, 1, {9}, {}, 0},                          // another side never
        {1, 0, {9}, {83}, 1},                        // not lifted by the user
    };
    for (const auto& c : cases) {
        SetMs8(kMsEventByteCD38, c.cls);
        Put8(t + kDataSide, c.side);
        SetShieldBits(c.bits);
        SetTraits(user, c.userTraits);
        EXPECT_EQ(Block(TargetBlockTileBit_routine, 1), c.want) << c.cls << "/" << c.side;
        // (target, the table byte of the class), never for a byte 0.
        if (c.cls == 0) {
            ExpectCallsTo(kBit, {});
        } else {
            ExpectCallsTo(kBit, {{target, c.cls == 1 ? 9u : 12u}});
        }
        if (c.want) {
            EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02301B28)});
            ExpectLogCalls(std::vector<u32>{Id(0x02301B28)});
            // StatusCheck5E(target, the table byte, record), then
            // ShowMessageArg(1, record): the record the 8 bytes of the test's
            // own frame below its five pushed registers.
            const u32 record = kStackTop - 5 * 4 - 8;
            ExpectCallsTo(kCheck5E, {{target, c.cls == 1 ? 9u : 12u, record}});
            ExpectCallsTo(kShowArg, {{1, record}});
            EXPECT_EQ(shownArg, (std::vector<u32>{1, 0x01, c.cls == 1 ? 450u : 451u})) << "the record of the shield";
        } else {
            EXPECT_TRUE(Logged().empty());
        }
        EXPECT_EQ(Block(TargetBlockTileBit_routine, 0), c.want);
        EXPECT_TRUE(Logged().empty());
        EXPECT_TRUE(CallsTo(kShowArg).empty());
    }
}

TEST_F(BlockersTest, SpecialD5StatusAndTraitsFifteenAndTwentyFour) {
    // The special status: +0xD5 at 14, or the side-0 bit 38 standing in for it.
    const struct {
        u32 d5;
        bool bit38;
        std::set<u32> targetTraits, userTraits;
        u32 want;
        std::vector<u32> texts;
        bool argMessage;
    } cases[] = {
        {14, false, {}, {}, 1, {Id(0x02301C20)}, false},
        {0, true, {}, {}, 1, {Id(0x02301C24)}, true}, // the protection message with its source
        {14, false, {15}, {83}, 1, {Id(0x02301C20)}, false},
        {13, false, {15}, {}, 1, {Id(0x02301C28)}, false},
        {0, false, {24}, {}, 1, {Id(0x02301C28)}, false},
        {0, false, {15, 24}, {83}, 0, {}, false}, // lifted by the user
        {0, false, {}, {}, 0, {}, false},
    };
    for (const auto& c : cases) {
        Put8(t + kDataStatusD5, c.d5);
        Put8(t + kDataSide, c.bit38 ? 0 : 1);
        SetShieldBits(c.bit38 ? std::set<u32>{38} : std::set<u32>{});
        SetTraits(target, c.targetTraits);
        SetTraits(user, c.userTraits);
        EXPECT_EQ(Block(TargetBlockCheckC_routine, 1), c.want) << c.d5;
        // (target) alone, whatever follows.
        ExpectCallsTo(kSpecial, {{target}});
        // (user, target, trait, 1): none under the special status, 24 only
        // when 15 does not shield.
        std::vector<fentest::ArgList> traits;
        if (c.d5 != 14 && !c.bit38) traits.push_back({user, target, 15, 1});
        if (c.d5 != 14 && !c.bit38 && (c.targetTraits.count(15) == 0 || c.userTraits.count(83) != 0))
            traits.push_back({user, target, 24, 1});
        ExpectCallsTo(kTrait, traits);
        EXPECT_EQ(Logged(), c.texts) << c.d5;
        ExpectLogCalls(c.texts);
        // The protection message shows the class-15 record of group 38.
        EXPECT_EQ(shownArg, c.argMessage ? (std::vector<u32>{1, 0x01, 452}) : std::vector<u32>{}) << c.d5;
        EXPECT_EQ(Named(0), c.bit38 ? "Ally0" : PlainKindName(1)) << "the target's name, a party one by its member";

        EXPECT_EQ(Block(TargetBlockCheckC_routine, 0), c.want);
        ExpectCallsTo(kSpecial, {{target}});
        EXPECT_TRUE(Logged().empty());
        EXPECT_TRUE(shownArg.empty());
        EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, t}})) << "the name goes into slot 0 in any case";
    }
}

} // namespace
} // namespace blockers_test
