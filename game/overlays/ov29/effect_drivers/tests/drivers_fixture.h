// The fixture of the effect drivers and the record routines: the upkeep
// fixture (a planted grid behind the real tile lookups, the mode's real random
// generator, the real message log and naming, conditions from the test's
// set) with the translated carried-record test running for real, the game
// state's 50 records behind their pool words, the id records the record
// values and classes read, text ids behind pool words, and the records the
// game state hands its array to collected.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/upkeep_fixture.h"

namespace drivers_fixture {
using namespace upkeep_fixture;

// The text id a pool word holds in these tests: 0x1000 plus its low 12 bits.
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }

// A game record as the tests write and read it.
struct Rec {
    u32 flags, holder, value;
    s32 id;
    bool operator==(const Rec&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << std::hex << r.flags << std::dec << "," << r.holder << "," << r.value << "," << r.id << "}";
}

template <class Self>
class DriversFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The GameState object behind its pointer cell, its current array of 50
    // records; the id records (16 bytes each) and their table block.
    static constexpr u32 kStateCell = 0x0228FF00, kState = 0x02290000, kRecs = 0x02290000 + 0x400;
    static constexpr u32 kRec16Block = 0x022A0000, kRec16Table = 0x022A1000, kRec16Count = 600;
    static constexpr u32 kHandedOn = 0x022A4000; // the routine GameRecsCall hands the array to
    static constexpr u32 kScratchRecords = 0x022B0000;
    // The text module's record argument slots (20 bytes each: three halfwords,
    // a flag, three words in three tables).
    static constexpr u32 kTextSlotHalves = 0x022A5000, kTextSlotFlags = 0x022A5200, kTextSlotWords = 0x022A5400;
    // The routine the roster's release continues at.
    static constexpr u32 kRosterRelease = 0x022A4100;

    // The default tile's word and GridCellLookup's scratch record.
    static constexpr u32 kDefaultTileWord = 0x022A4400, kTileScratch = 0x022A4420;

    // DriversFixture's set-up: UpkeepFixture's, then its own.
    void SetUpDriversFixture() {
        self().SetUpUpkeepFixture();
        self().RemoveRow(EntityFlags62_routine.address);
        // The real tile lookups over the planted grid, through the pointer
        // table as InitTileTable builds it.
        self().RemoveRow(GetTilePtr_routine.address);
        self().RemoveRow(GridCellLookup_routine.address);
        for (u32 pool : {0x0233615Cu, 0x023361C8u}) self().Plant32(pool, kDefaultTileWord);
        self().Plant32(kDefaultTileWord, Self::kDefaultTile);
        self().Plant32(0x023361CC, kTileScratch);
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++)
                self().Plant32(self().Ms(kMsTilePtrTable) + static_cast<u32>(y) * kTilePtrRowBytes +
                                   4 * static_cast<u32>(x),
                               self().Tile(x, y));
        self().Fill(kState, gamestate::kGameStateBytes, 0);
        self().Plant32(kStateCell, kState);
        for (u32 pool : {0x0200D30Cu, 0x0200FDACu, 0x0201005Cu, 0x0200FA64u}) self().Plant32(pool, kStateCell);
        self().Plant32(kState + gamestate::kCurrentArray, kRecs);
        self().Fill(kRecs, 6 * 50, 0);
        self().Fill(kRec16Table, kRec16Count * 16, 0);
        self().Plant32(kRec16Block + 4, kRec16Table);
        for (u32 pool : {0x0200E7E4u, 0x0200EB54u, 0x0200E9D4u, 0x0200E9F4u, 0x0200E824u, 0x0200EA14u, 0x0200EA9Cu,
                         0x0200EA7Cu, 0x0200EA34u, 0x0200EA54u, 0x0200EB2Cu})
            self().Plant32(pool, kRec16Block);
        self().Plant32(0x0200E860, kRec16Count);
        self().Plant32(0x02025070, kTextSlotHalves);
        self().Plant32(0x02025074, kTextSlotFlags);
        self().Plant32(0x02025078, kTextSlotWords);
        self().Fill(kTextSlotHalves, 0x600, 0);
        self().Plant32(0x020582EC, kRosterRelease);
        self().Fake(kRosterRelease, [](u32* r) { EXPECT_EQ(r[1], 1u); });
        self().Plant32(0x0200F38C, kHandedOn);
        self().Fake(kHandedOn, [](u32* r) { EXPECT_EQ(r[1], 50u) << "the array's length"; });
        // MemberBonusRefresh (entity), which has no translation: the member's
        // derived stats and bonuses, nothing these tests read.
        self().Ov29Fake(MemberBonusRefresh_routine.address, [](u32* r) { EXPECT_NE(r[0], 0u) << "an entity"; });
    }


    // The game state's record routines behind their words (ROM targets):
    // the record init (record, id, value) in use with no holder, and the
    // class of an id from `classes` (0 for the others).
    static constexpr u32 kRecordInit = 0x022A4200, kRecordClass = 0x022A4300;
    void UseRecordRoutines() {
        self().Plant32(0x0200CF74, kRecordInit);
        self().Fake(kRecordInit, [](u32* r) {
            RecompWrite8(r[0], 1);
            RecompWrite8(r[0] + 1, 0);
            RecompWrite16(r[0] + 2, r[2]);
            RecompWrite16(r[0] + 4, r[1]);
        });
        self().Plant32(0x0200CAF8, kRecordClass);
        self().Fake(kRecordClass, [this](u32* r) { return classes.count(r[0]) ? classes[r[0]] : 0u; });
    }
    std::map<u32, u32> classes;

    // Id record n: its valid bit, class byte and the two value halfwords.
    void IdRecord(u32 n, u32 cls, u32 a, u32 b) {
        const u32 rec = kRec16Table + 16 * n;
        self().Put16(rec + 0, a);
        self().Put16(rec + 2, b);
        self().Put8(rec + 4, cls);
        self().Put8(rec + 14, self().Peek8(rec + 14) | 1);
    }

    static constexpr u32 RecAt(u32 i) { return kRecs + 6 * i; }
    void PutRec(u32 at, Rec r) {
        self().Put8(at, r.flags);
        self().Put8(at + 1, r.holder);
        self().Put16(at + 2, r.value);
        self().Put16(at + 4, static_cast<u32>(r.id));
    }
    Rec GetRec(u32 at) {
        return {self().Peek8(at), self().Peek8(at + 1), self().Peek16(at + 2),
                static_cast<s16>(self().Peek16(at + 4))};
    }

    // The record named by text argument slot `slot`, and its extra words' first.
    Rec SlotRecord(u32 slot) { return GetRec(kTextSlotHalves + 20 * slot); }
    u32 SlotFlag(u32 slot) { return self().Peek8(kTextSlotFlags + 20 * slot); }
    u32 SlotExtra(u32 slot) { return self().Peek32(kTextSlotWords + 20 * slot); }
    // An extra block of three words of their own (base, base + 1, base + 2),
    // and slot `slot`'s three extra words checked against it: a block pointer
    // a byte off would read the same words of a block filled with one byte.
    void PlantExtraWords(u32 at, u32 base) {
        for (u32 k = 0; k < 3; k++) self().Plant32(at + 4 * k, base + k);
    }
    void ExpectSlotExtras(u32 slot, u32 base) {
        for (u32 k = 0; k < 3; k++) EXPECT_EQ(self().Peek32(kTextSlotWords + 20 * slot + 4 * k), base + k) << k;
    }
    // The message argument word of slot `slot` (SecondState +0xCAC).
    u32 ArgWord(u32 slot) { return self().Peek32(Self::kLogSecond + ov29::kSsWordsCAC + 4 * slot); }

    // An 8-byte instance (flags +0, state +2, id +4, uses +6).
    void PutInst(u32 at, u32 id, u32 flags = 1, u32 uses = 0, u32 state = 0) {
        // The spare byte and the bonus are set, so that a byte read too wide
        // (the flags, the uses) or the id read as a word sees them.
        self().Put8(at + kEeFlags, flags);
        self().Put8(at + kEeFlags + 1, 0x5A);
        self().Put16(at + kEeState, state);
        self().Put16(at + kEeEffectId, id);
        self().Put8(at + kEeUses, uses);
        self().Put8(at + kEeBonus, 0xA7);
    }
    // Text ids behind the pool words.
    void PlantTexts(std::initializer_list<u32> pools) {
        for (u32 pool : pools) self().Plant32(pool, Id(pool));
    }
    // A signed halfword behind a pool word.
    void PlantS16(u32 pool, u32 value) { Put16(self().PlantPool(pool, 4), value); }

    // LoggedIds, every line logged about `key`.
    std::vector<u32> LoggedIdsAbout(u32 key) {
        std::vector<u32> out;
        for (const auto& l : self().TakeLogged()) {
            EXPECT_EQ(l.key, key) << "the entity of \"" << l.text << "\"";
            const auto t = l.text.find('T');
            out.push_back(t == std::string::npos ? 0 : static_cast<u32>(std::stoul(l.text.substr(t + 1))));
        }
        return out;
    }
    // The text ids of the lines logged since the last call, in order.
    std::vector<u32> LoggedIds() {
        std::vector<u32> out;
        for (const auto& l : self().TakeLogged()) {
            const auto t = l.text.find('T');
            out.push_back(t == std::string::npos ? 0 : static_cast<u32>(std::stoul(l.text.substr(t + 1))));
        }
        return out;
    }
};

class DriversFixture : public ov29test::ModeStateTest,
                       public EntityFixturePart<DriversFixture>,
                       public EntityGridFixturePart<DriversFixture>,
                       public ov29generator::WithGenerator<DriversFixture>,
                       public fentest::ClibFormat<DriversFixture>,
                       public ov29services::MainServices<DriversFixture>,
                       public ov29real::WithMessageLog<DriversFixture>,
                       public UpkeepFixturePart<DriversFixture>,
                       public DriversFixturePart<DriversFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpDriversFixture();
    }
};

} // namespace drivers_fixture
