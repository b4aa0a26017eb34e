// The fixture of the level, list and gate routines: the message fixture with
// the real message log behind it (the formatter's tags, the line sink that
// collects the logged lines, the shown test answering from the test's set),
// actors laid out in a scratch area with their data blocks, the kind table
// behind the accessors' pool words, and the translated naming and message
// routines run behind recording doubles so that call orders show them.
// Also the level records behind FileKindLoad's pool words and the sound sink
// behind PlaySoundId's veneer; the live-entity copy EntityExists_at_022F7364 runs for
// real. MessageBoxRunForEntity is not translated: its double is a box shown
// and closed, recorded. Creature names are the real ones (planted_names.h).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "game/overlays/ov29/tests/planted_names.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace level_fixture {
using namespace ov29msgtest;

// A message asked for: the pair (or the entity and 0) and the id.
struct Logged {
    u32 a, b, id;
    bool operator==(const Logged&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Logged& l) {
    return os << std::hex << "{" << l.a << ", " << l.b << ", " << l.id << "}" << std::dec;
}

template <class Self>
class LevelFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kEntities = 0x02200000, kDataBlocks = 0x02204000;
    static constexpr u32 kKindTablePtr = 0x0220F000, kKindTable = 0x02210000, kKindEntry = 68;
    static constexpr u32 kTagWords = 0x021C8100, kSeparator = 0x021C8000;
    // FileKindLoad's cached kind and its records; the kind entry table;
    // where PlaySoundId's veneer goes.
    static constexpr u32 kStepKind = 0x0220E000, kStepRecords = 0x0220E100, kKindEntries = 0x0220D000,
                         kSoundSink = 0x02301000;
    static constexpr u32 kName = FormatEntityName_routine.address, kCreatureName = FormatCreatureName_routine.address,
                         kLog2 = LogMessageIfSeen2_routine.address, kLogById = LogMessageById_routine.address,
                         kArgCAC = SetSecondWordCAC_routine.address, kArgCC0 = SetSecondWordCC0_routine.address,
                         kArgC9C = SetSecondWordC9C_routine.address, kBase = SecondStateBase_routine.address;

    // LevelFixture's set-up: Ov29MessagesTest's, then its own.
    void SetUpLevelFixture() {
        self().SetUpOv29MessagesTest();
        ov29msg::PlantLogTags(*self().nds, kTagWords, kSeparator);
        self().Plant32(0x0234BB4C, kLineSink);
        lines.clear();
        self().Fake(kLineSink, [this](u32* r) { lines.push_back(fentest::GuestString(r[0])); });
        shown.clear();
        self().Plant32(0x022E2738, kShownTest);
        self().Fake(kShownTest, [this](u32* r) { return shown.count(r[0]) ? 1u : 0u; });
        self().UseFormatter(); // the string copies' pool words with it
        self().Call(SecondStateInit_routine, {});
        self().Ov29Through(kName, &FormatEntityName);
        self().Ov29Through(kLog2, &LogMessageIfSeen2);
        self().Ov29Through(kLogById, &LogMessageById);
        self().Ov29Through(kArgCAC, &SetSecondWordCAC);
        self().Ov29Through(kArgCC0, &SetSecondWordCC0);
        self().Ov29Through(kArgC9C, &SetSecondWordC9C);
        self().Ov29Through(kBase, &SecondStateBase);
        self().UsePlantedNames(kKindTablePtr, [](u32* r) {
            EXPECT_EQ(r[0], kSecond + kSsParams) << "the message block";
            EXPECT_EQ(r[3], 0u);
            EXPECT_EQ(fen::StackArg(0), 0u);
        });
        self().Double(HookDivS32_routine.address, &entity_fixture::Divide);
        self().Spy(MessageBoxRunForEntity_routine.address);
        self().Ov29Through(EntityExists_at_022F7364_routine.address, &EntityExists);
        // Logged lines of the box routines reach the real log.
        self().Plant32(0x0234B34C, LogAppend_routine.address);
        self().Plant32(0x0234B4C8, LogAppend_routine.address);
        sounds.clear();
        self().Plant32(0x02017C7C, kSoundSink);
        self().Fake(kSoundSink, [this](u32* r) { sounds.push_back(r[0]); });
        self().Plant32(0x02053844, kStepKind);
        self().Plant32(0x02053848, kStepRecords);
        self().Put16(kStepKind, 0);
        self().Plant32(0x020138F0, 600);
        self().Plant32(0x020138C8, kKindEntries - 0x10);
        self().Plant32(kKindEntries - 0x10, kKindEntries);
        self().Plant32(0x02053A08, 0xFFFF);
        self().Plant32(0x020538FC, 0xFFFF);
        self().CacheLeader(0);
        self().Plant32(kKindTablePtr, kKindTable);
        for (u32 pool : entity_grid_fixture::kKindTablePools) self().Plant32(pool, kKindTablePtr);
        self().Fill(kKindTable, kKindEntry * 64, 0);
        self().ForgetCalls();
    }

    // Actor i (0..15) with a zeroed data block; side 0 unless given.
    u32 PutActor(u32 i, u32 side = 0) {
        const u32 e = kEntities + i * kGridEntityBytes, d = kDataBlocks + i * kDataBytes;
        self().Fill(e, kGridEntityBytes, 0);
        self().Fill(d, kDataBytes, 0);
        self().Plant32(e + kEntKind, kKindActor);
        self().Plant32(e + kEntData, d);
        self().Put8(d + kDataSide, side);
        return e;
    }
    u32 Data(u32 entity) { return self().Peek32(entity + kEntData); }

    // The level records of kind `kind` as FileKindLoad finds them cached:
    // record n for level n + 1 (threshold, points gain, four byte gains).
    struct LevelRecord {
        u32 threshold, points;
        u8 gains[4];
    };
    void LevelRecords(u32 kind, const std::vector<LevelRecord>& records) {
        self().Put16(kStepKind, kind % 600);
        for (u32 n = 0; n < records.size(); n++) {
            const u32 at = kStepRecords + 12 * n;
            self().Plant32(at, records[n].threshold);
            self().Put16(at + 4, records[n].points);
            for (u32 i = 0; i < 4; i++) self().Put8(at + 6 + i, records[n].gains[i]);
        }
    }
    static constexpr u32 KindEntry(u32 kind) { return kKindTable + kKindEntry * kind; }

    // The message ids LogMessageIfSeen2 (or LogMessageById, b 0) was asked
    // to log, with the pair they were asked for.
    std::vector<Logged> LoggedPairs() {
        std::vector<Logged> out;
        for (const fentest::Call& c : fentest::callLog.calls) {
            if (c.address == kLog2) out.push_back({c.r0, c.r1, c.r2});
            if (c.address == kLogById) out.push_back({c.r0, 0, c.r1});
        }
        return out;
    }
    // The slots FormatEntityName was asked to fill, with the entity.
    std::vector<std::pair<u32, u32>> Named() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : self().CallsTo(kName)) {
            EXPECT_EQ(c.r2, 0u) << "name flag";
            out.emplace_back(c.r0, c.r1);
        }
        return out;
    }
    // The text message slot `slot` names, "" for none.
    std::string SlotName(u32 slot) {
        const u32 text = ArgWord(kSsParams + 0x38, slot);
        return text != 0 ? self().String(text) : "";
    }
    // The word of a SecondState argument table.
    u32 ArgWord(u32 table, u32 slot) { return self().Peek32(kSecond + table + 4 * slot); }

    std::vector<std::string> lines;
    std::set<u32> shown;
    std::vector<u32> sounds;
};

class LevelFixture : public ov29test::ModeStateTest,
                     public Ov29BaseTestPart<LevelFixture>,
                     public fentest::ClibFormat<LevelFixture>,
                     public ov29services::MainServices<LevelFixture>,
                     public ov29colours::WithGridColours<LevelFixture>,
                     public Ov29MessagesTestPart<LevelFixture>,
                     public ov29planted::WithPlantedNames<LevelFixture>,
                     public LevelFixturePart<LevelFixture> {
public:
    // The overlay's rows for doubles at its addresses.
    using Ov29BaseTestPart<LevelFixture>::Spy, Ov29BaseTestPart<LevelFixture>::Fake;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpLevelFixture();
    }
};

} // namespace level_fixture
