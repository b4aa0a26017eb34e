// The kind-1 entity section: the 429-byte entity record (its header and a
// sample of its fields at their record offsets), the empty slot's record,
// the block a reader installs after the respawn, the two respawn routines
// with their failures, and the whole section over the twenty list slots.
#include <vector>

#include "game/overlays/ov30/tests/grid_record_fixture.h"

namespace kind1_section_test {
namespace {
using namespace ov30test;
using ov30::Carry;
using ov30::kKind1Fields;
using ByteList = std::vector<u8>;

constexpr u32 kEntityRecord = 429, kSectionBytes = 8605;
constexpr u8 Pattern(u32 i) { return static_cast<u8>(i * 7 + 3); }

class Kind1SectionTest : public GridRecordTest {
protected:
    void SetUp() override {
        GridRecordTest::SetUp();
        ReaderServicesByContract();
    }
    // An actor in EntityPtrTable slot `slot` with every byte of its data
    // block set from Pattern, a few bool fields at 0 and 2, and its header.
    u32 PatternedActor(u32 slot, u32 x = 0x123, u32 y = 0x45) {
        const u32 e = PutActor(slot);
        const u32 d = ActorData(slot);
        for (u32 i = 0; i < kDataBytes; i++) Put8(d + i, Pattern(i + slot));
        Put8(d + 0x7D, 0);
        Put8(d + 0x7E, 2);
        Put8(d + kDataLeader, 0);
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        Put8(e + kEntActive, 2);
        Put16(e + kEntSerial, 0xBEEF);
        return e;
    }
    u8 Rec(u32 at) { return Peek8(kBuffer + at); }
    ByteList RecN(u32 at, u32 n) { return Bytes(kBuffer + at, n); }

    // What the reader installs for a block that held `original`: every
    // carried byte in its reader's form, the rest 0, +0x4D = 7.
    static ByteList Installed(const ByteList& original) {
        ByteList out(kDataBytes, 0);
        for (const ov30::CarriedField& field : kKind1Fields) {
            const u32 at = field.offset;
            switch (field.carry) {
            case Carry::Bool: out[at] = original[at] != 0; break;
            case Carry::Byte:
            case Carry::HalfFromByte:
            case Carry::WordFromByte:
            case Carry::PairLowFirst:
            case Carry::PairLowSecond: out[at] = original[at]; break;
            case Carry::ByteThenCannotAct:
                out[at] = original[at];
                out[at + 1] = 7;
                break;
            case Carry::BytePair:
                out[at] = original[at];
                out[at + 2] = original[at + 2];
                break;
            default:
                for (u32 i = 0; i < ov30::CarriedBytes(field); i++) out[at + i] = original[at + i];
            }
        }
        return out;
    }
};

TEST_F(Kind1SectionTest, EntityRecordHeaderAndFieldsAtTheirOffsets) {
    const u32 e = PatternedActor(0);
    const u32 d = ActorData(0);
    const auto p = [](u32 i) { return Pattern(i); };
    CursorAt(kBuffer);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SaveKind1Entity_routine, {kCursor, e});
        ExpectWritten(watch, kBuffer, kEntityRecord);
        // The present mark is one byte on the frame (below r4-r7 and lr: the slot word, the block, a pad).
        const u32 frame = kStackTop - 5 * 4 - (8 + kDataBytes + 4);
        std::vector<fentest::BusStore> slot;
        for (const fentest::BusStore& s : watch.StackStores())
            if (s.address >= frame && s.address < frame + 8) slot.push_back(s);
        EXPECT_EQ(slot, (std::vector<fentest::BusStore>{{frame, 1, 1}}));
    }
    EXPECT_EQ(RecN(0, 8), (ByteList{0xAA, 0x55, 1, 0x23, 0x45, 2, 0xEF, 0xBE})) << "the active byte raw";
    struct Row {
        u32 at;
        ByteList bytes;
    } rows[] = {
        {8, {p(0), p(1), p(4), p(5), p(2), p(3), 0xFF, 0x00, 0xFF, p(9), p(10), p(0xC), p(0x48), p(0x49)}},
        {28, {p(0x16), p(0x17), p(0x14), p(0x15), p(0x1A), p(0x1B), p(0x1C), p(0x1D), p(0x20)}},
        {70, {p(0x4C), p(0x5A), p(0x5C), p(0x5E), p(0x5F), p(0x60), p(0x61), p(0x62)}},
        {85, {p(0x6A), p(0x6C), p(0x6E), p(0x70)}},
        {93, {p(0x7C), 0x00, 0xFF, 0xFF, p(0x80), p(0x81), p(0x8C), p(0x8E), p(0x90)}},
        {168, {p(0xD3), p(0xD4), p(0x9C), p(0x9D)}},
        {237, {p(0xDF), p(0xE0), p(0xA8), p(0x44), p(0x45), p(0x46), p(0xB0)}},
        {302, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, p(0x108), 0xFF}},
        {320, {p(0x110), p(0x111), p(0x112), p(0x113), p(0x114)}},
        {329, {p(0x119), p(0x11A), p(0x11B), p(0x11C), p(0x11D), p(0x11E), p(0x11F), p(0x120)}},
        {337, {p(0x124), p(0x126), p(0x128), p(0x129), p(0x12A), p(0x12B), p(0x12C)}},
        {355, {p(0x13C), p(0x13E), p(0x140), p(0x141), p(0x142), p(0x143), p(0x144), p(0x146)}},
        {394, {p(0x17E), p(0x180), p(0x188), p(0x189), p(0x18A), p(0x18B), p(0x192), p(0x193), p(0x18C)}},
        {406, {p(0x190), p(0x191), p(0x210), p(0x211), p(0x212), p(0x213), p(0x214)}},
        {416, {p(0xBC), p(0x166), p(0x167), p(0x168), p(0x169), p(0xAC), p(0xAD), p(0x16A)}},
        {423, {p(0x16A), p(0x16B), p(0x16C), p(0x16D), p(0x16E), p(0x16F)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        EXPECT_EQ(RecN(row.at, static_cast<u32>(row.bytes.size())), row.bytes);
    }
    EXPECT_EQ(RecN(101, 69), Bytes(d + 0x90, 69)) << "the first condition run";
    EXPECT_EQ(RecN(170, 69), Bytes(d + 0x9C, 69)) << "the second, overlapping the first";
}

// The entity writer's calls to the record's writers, field by field in the
// record's order: values whole as loaded (a bool's byte raw, a signed
// halfword sign-extended, an unsigned one not), records by their address in
// the entity's data block.
TEST_F(Kind1SectionTest, EntityWriterHandsEachFieldToItsWriter) {
    const u32 e = PatternedActor(0);
    const u32 d = ActorData(0);
    const struct {
        const fen::Routine& routine;
        void (*native)();
    } codecs[] = {{RecPutBool_routine, &RecPutBool}, {RecPutU8_routine, &RecPutU8},
                  {RecPutU16_routine, &RecPutU16},   {RecPutU16_at_02385D14_routine, &RecPutU16},
                  {RecPutU32_routine, &RecPutU32},   {RecPutBytePair_routine, &RecPutBytePair},
                  {RecPutRec6_routine, &RecPutRec6}};
    std::vector<u32> callees;
    for (const auto& codec : codecs) {
        OverlayThrough(30, codec.routine.address, codec.native);
        callees.push_back(codec.routine.address);
    }
    CursorAt(kBuffer);
    Call(SaveKind1Entity_routine, {kCursor, e});
    const u32 c = kCursor;
    const auto byte = [&](u32 at) -> u32 { return Peek8(at); };
    const auto half = [&](u32 at) -> u32 { return byte(at) | byte(at + 1) << 8; };
    std::vector<fentest::CallRow> rows = {{RecPutU8_routine.address, {c, 0xAA}},
                                          {RecPutU8_routine.address, {c, 0x55}}};
    for (const ov30::CarriedField& field : kKind1Fields) {
        const u32 at = d + field.offset;
        switch (field.carry) {
        case Carry::Bool: rows.push_back({RecPutBool_routine.address, {c, byte(at)}}); break;
        case Carry::U16: rows.push_back({RecPutU16_at_02385D14_routine.address, {c, half(at)}}); break;
        case Carry::S16:
            rows.push_back({RecPutU16_routine.address, {c, static_cast<u32>(static_cast<s16>(half(at)))}});
            break;
        case Carry::U32: rows.push_back({RecPutU32_routine.address, {c, half(at) | half(at + 2) << 16}}); break;
        case Carry::BytePair: rows.push_back({RecPutBytePair_routine.address, {c, at}}); break;
        case Carry::Rec6: rows.push_back({RecPutRec6_routine.address, {c, at}}); break;
        case Carry::Raw:
        case Carry::Far5: break; // moved as bytes: their record offsets are checked above
        default: rows.push_back({RecPutU8_routine.address, {c, byte(at)}}); break;
        }
    }
    ExpectCallsAmong(callees, rows);
}

TEST_F(Kind1SectionTest, EmptySlotIsTheSyncBytesAndZeros) {
    ByteList want(kEntityRecord, 0);
    want[0] = 0xAA, want[1] = 0x55;
    const u32 freed = PatternedActor(3);
    Free(freed);
    MainThrough(MemSet_routine.address, &MemSet);
    for (u32 entity : {0u, freed}) {
        SCOPED_TRACE(entity);
        CursorAt(kBuffer);
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SaveKind1Entity_routine, {kCursor, entity});
        EXPECT_EQ(RecN(0, kEntityRecord), want);
        ExpectWritten(watch, kBuffer, kEntityRecord);
        // The header's parts come from a zero word on the frame, the fields from a zeroed block after it.
        const u32 frame = CallsTo(MemSet_routine.address, from).at(0).sp;
        ExpectCallsTo(MemSet_routine.address, {{frame + 8, 0, kDataBytes}}, from);
        std::vector<fentest::BusStore> slot;
        for (const fentest::BusStore& s : watch.StackStores())
            if (s.address >= frame && s.address < frame + 8) slot.push_back(s);
        EXPECT_EQ(slot, (std::vector<fentest::BusStore>{{frame, 4, 0}}));
    }
}

// The section's own fields go to their writers whole: the list words, the
// flags' bytes as they lie, the halfword unsigned; then each slot's entity.
TEST_F(Kind1SectionTest, SectionHeaderHandsItsFieldsOnWhole) {
    SetMs32(kMsFloorListA, 0x12345678);
    SetMs32(kMsFloorListB, 0x9ABCDEF0);
    const u32 flagFields[] = {kMsSideCondition56, kMsSideCondition56 + 1,
                              kMsSideCondition63, kMsSideCondition63 + 1,
                              kMsByte3E38,        kMsByte3E39,
                              kMsFormFlag};
    const u8 flags[] = {0x81, 0, 2, 0xFF, 1, 0x80, 0x5A}; // the form flag: the halfword's neighbour
    SetMs16(kMsHalf3E3A, 0x0225);                         // a kind id past a byte
    for (u32 i = 0; i < 7; i++) SetMs8(flagFields[i], flags[i]);
    OverlayThrough(30, RecPutU32_routine.address, &RecPutU32);
    OverlayThrough(30, RecPutBool_routine.address, &RecPutBool);
    OverlayThrough(30, RecPutU16_at_02385D14_routine.address, &RecPutU16);
    OverlayDouble(30, SaveKind1Entity_routine.address);
    CursorAt(kBuffer);
    Section(SaveKind1Lists_routine);
    const u32 c = kCursor;
    ExpectCallsTo(RecPutU32_routine.address, {{c, 0x12345678}, {c, 0x9ABCDEF0}});
    std::vector<fentest::ArgList> flagCalls;
    for (u8 v : flags) flagCalls.push_back({c, v});
    ExpectCallsTo(RecPutBool_routine.address, flagCalls);
    ExpectCallsTo(RecPutU16_at_02385D14_routine.address, {{c, 0x0225}});
    std::vector<fentest::ArgList> entities;
    for (u32 slot = 0; slot < kActorSlots; slot++) entities.push_back({c, Peek32(Ms(kMsEntityPtrTable) + 4 * slot)});
    ExpectCallsTo(SaveKind1Entity_routine.address, entities);
}

TEST_F(Kind1SectionTest, ReaderInstallsTheCarriedBlockOverTheRespawnedEntity) {
    const u32 e = PatternedActor(1, 0x123, 0x11E);
    const u32 d = ActorData(1);
    Put8(d + kDataSide, 5);        // the respawn writes 0; the record's flag wins
    Put8(d + kDataByte08, 0);      // and this stays 0
    Put8(d + kDataLeader, 3);      // asks for the leader's tile
    Put8(d + kDataFirstBlock, 40); // the respawn's run is elsewhere
    const ByteList original = Bytes(d, kDataBytes);
    CursorAt(kBuffer);
    Call(SaveKind1Entity_routine, {kCursor, e});
    BindModeState();
    LayOutTables();
    Plant32(kClearedWord, 0xDEAD);
    ForgetCalls();
    CursorAt(kBuffer);
    Call(LoadKind1Entity_routine, {kCursor, 1, 1});
    EXPECT_EQ(Moved(), kEntityRecord);
    EXPECT_EQ(Slot(1), e) << "created again in its slot";
    EXPECT_EQ(Peek32(e + kEntData), d);
    ByteList want = Installed(original);
    EXPECT_EQ(want[kDataSide], 1);
    EXPECT_EQ(want[0x4D], 7);
    EXPECT_EQ(Bytes(d, kDataBytes), want);
    // The entity record keeps what the respawn set.
    EXPECT_EQ(Peek8(e + kEntAllocIndex), 3u);
    EXPECT_EQ(Peek16(e + kEntFirstUnit), 0x1Au) << "the fresh run from 0, not the block's 40";
    EXPECT_EQ(Peek8(e + kEntAnimRequest), 7u);
    // The tile position from the record's low bytes, everywhere.
    for (u32 field : {kEntTileX, kEntPrevTileX}) EXPECT_EQ(Peek16(e + field), 0x23u);
    for (u32 field : {kEntTileY, kEntPrevTileY}) EXPECT_EQ(Peek16(e + field), 0x1Eu);
    EXPECT_EQ(Peek32(Tile(0x23, 0x1E) + kTrOccupant), e);
    EXPECT_EQ(Peek8(e + kEntActive), 1u) << "2 comes back as 1";
    EXPECT_EQ(Peek16(e + kEntSerial), 0xBEEFu);
    EXPECT_EQ(static_cast<s32>(Peek32(e + kEntPixelX)), 0x23 * 6144 + 3072);
    EXPECT_EQ(Peek32(kClearedWord), 0u);
    const auto leader = CallsTo(OverviewLeaderSet_routine.address);
    ASSERT_EQ(leader.size(), 1u);
    EXPECT_EQ(leader[0].r0, 0x23u);
    EXPECT_EQ(leader[0].r1, 0x1Eu);
    const auto blockCalls = CallsTo(kDataBlockRoutine);
    ASSERT_EQ(blockCalls.size(), 1u);
    EXPECT_EQ(blockCalls[0].r0, d) << "CallWithDataBlock hands on the installed block";
}

TEST_F(Kind1SectionTest, TheReaderHandsTheIdAndKindOnSignExtended) {
    const u32 e = PatternedActor(1, 0x123, 0x11E);
    const u32 d = ActorData(1);
    Put16(d + kDataId, 0x8005), Put16(d + kDataKindId, 0x8009);
    CursorAt(kBuffer);
    Call(SaveKind1Entity_routine, {kCursor, e});
    OverlayDouble(30, RespawnPartyKind1_routine.address, fentest::ReturnsValue(0)); // no entity made
    ForgetCalls();
    CursorAt(kBuffer);
    Call(LoadKind1Entity_routine, {kCursor, 1, 1});
    const auto respawn = CallsTo(RespawnPartyKind1_routine.address);
    ASSERT_EQ(respawn.size(), 1u);
    EXPECT_EQ((std::vector<u32>{respawn[0].r0, respawn[0].r1, respawn[0].r2}),
              (std::vector<u32>{0xFFFF8005, 0xFFFF8009, 1}));
}

TEST_F(Kind1SectionTest, RespawnSetsTheFreshFieldsOfEitherList) {
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u32 slot, entitySlot, displaySide, side, unitBase;
        bool party;
    } cases[] = {
        {"party", RespawnPartyKind1_routine, 2, 2, 1, 0, 0x1A, true},
        {"second list", RespawnListKind1_routine, 3, 7, 2, 1, 0x62, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindModeState();
        LayOutTables();
        const u32 e = Actor(c.entitySlot), d = ActorData(c.entitySlot);
        Put8(e + kEntByte22, 0xEE);
        Put8(d + kDataByte08, 0x5C);
        Fill(Ms(kMsThirdListPtrs), 4 * kThirdListSlots, 0xEE);
        ForgetCalls();
        nextDisplayIndex = 3;
        EXPECT_EQ(Call(c.routine, {0xFFFF8155, 9, c.slot}).r0, e);
        const auto index = CallsTo(kDisplayIndexRoutine);
        ASSERT_EQ(index.size(), 1u);
        EXPECT_EQ(index[0].r0, c.displaySide);
        EXPECT_EQ(Peek32(e + kEntKind), kKindActor);
        EXPECT_EQ(Peek8(e + kEntSlot), c.slot);
        EXPECT_EQ(Peek32(e + kEntData), d);
        EXPECT_EQ(Peek16(d + kDataId), 0x8155u);
        EXPECT_EQ(Peek16(d + kDataKindId), 9u);
        EXPECT_EQ(Peek8(d + kDataSide), c.side);
        EXPECT_EQ(Peek8(d + kDataByte08), c.party ? 0u : 0x5Cu);
        EXPECT_EQ(Peek8(e + kEntByte22), c.party ? 0xEEu : 0u);
        EXPECT_EQ(Peek16(e + kEntGfxResource), 27u) << "ModeTable16B's value of kind 9";
        EXPECT_EQ(Peek16(e + kEntFirstUnit), c.unitBase) << "the run found at 0";
        EXPECT_EQ(Peek8(d + kDataFirstBlock), 0u);
        EXPECT_EQ(Peek8(d + kDataBlockCount), 6u);
        EXPECT_EQ(Bytes(e + kEntAnimRequest, 6), (ByteList{7, 0xFF, 0, 1, Peek8(e + kEntAnimState), 1}));
        EXPECT_EQ(Peek32(e + kEntHeight), 0u);
        EXPECT_EQ(Peek8(e + kEntAllocIndex), 3u);
        EXPECT_EQ(Peek8(e + kEntAnimStep), 0u);
        EXPECT_EQ(Peek32(Ms(kMsThirdListPtrs)), e) << "the third list rebuilt with it";
        EXPECT_EQ(Peek32(Ms(kMsThirdListPtrs) + 4), 0u);
        const auto marks = CallsTo(SetFlag32_routine.address);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].r0, 3u);
        if (c.party) {
            // (the start and count words of the frame below r4-r10 and lr, id, 27, the display index on the stack)
            ExpectCallsTo(FindPartyBlocks_routine, {{kStackTop - 32 - 16 + 8, kStackTop - 32 - 16 + 12, 9, 27, 3}});
            const auto mark = CallsTo(MarkPartyBlocks_routine.address);
            ASSERT_EQ(mark.size(), 1u);
            EXPECT_EQ(mark[0].r0, 0u);
            EXPECT_EQ(mark[0].r1, 6u);
        } else {
            EXPECT_EQ(Bytes(kSecondBlockTable, 7), (ByteList{1, 1, 1, 1, 1, 1, 0})) << "the run marked";
        }
    }
}

TEST_F(Kind1SectionTest, RespawnFailsWithoutAFreeRunOrDisplayIndex) {
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u32 entitySlot, displayIndex;
        bool noRun;
    } cases[] = {
        {"no party run", RespawnPartyKind1_routine, 1, 3, true},
        {"negative index for the second list", RespawnListKind1_routine, 5, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindModeState();
        LayOutTables();
        partyRunFails = c.noRun;
        nextDisplayIndex = c.displayIndex;
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {0x155, 9, 1}).r0, 0u);
        watch.ExpectUnchanged(); // the entity stays free, its data word as it was
        EXPECT_EQ(Peek32(Actor(c.entitySlot) + kEntKind), kKindFree);
        EXPECT_TRUE(CallsTo(SetFlag32_routine.address).empty());
        EXPECT_TRUE(CallsTo(MarkPartyBlocks_routine.address).empty());
    }
}

TEST_F(Kind1SectionTest, DroppedEntityLeavesItsSlotAndTileAlone) {
    const u32 e = PatternedActor(0, 8, 9);
    CursorAt(kBuffer);
    Call(SaveKind1Entity_routine, {kCursor, e});
    BindModeState();
    LayOutTables();
    partyRunFails = true;
    ForgetCalls();
    CursorAt(kBuffer);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LoadKind1Entity_routine, {kCursor, 1, 0});
    // The record read whole and the global word cleared; the slot and its tile as they were.
    watch.ExpectChanges({fentest::At32(kCursor + kCursorNext, kBuffer + kEntityRecord),
                         fentest::At32(kCursor + kCursorMoved, kEntityRecord), fentest::At32(kClearedWord, 0)});
    EXPECT_EQ(Peek32(e + kEntKind), kKindFree);
    EXPECT_TRUE(CallsTo(kDataBlockRoutine).empty());
}

TEST_F(Kind1SectionTest, SectionRebuildsPresentSlotsInListOrderAndTheLastLeaderWins) {
    for (u32 slot = 0; slot < kActorSlots; slot++) PatternedActor(slot, 2 * slot, slot);
    // The records are sent by slot whatever their side byte says.
    Put8(ActorData(0) + kDataSide, 1);
    Put8(ActorData(5) + kDataSide, 0);
    Put8(ActorData(1) + kDataLeader, 1);
    Put8(ActorData(12) + kDataLeader, 1);
    Free(Actor(2));
    Free(Actor(10));
    SetMs32(kMsFloorListA, 0x400);
    SetMs32(kMsFloorListB, 0xFFFFFFF6);
    const u8 flags[] = {0, 1, 2, 0, 0, 9, 1};
    const u32 flagFields[] = {0x3E34, 0x3E35, 0x3E36, 0x3E37, 0x3E38, 0x3E39, 0x3E3C};
    for (u32 i = 0; i < 7; i++) SetMs8(flagFields[i], flags[i]);
    SetMs16(kMsHalf3E3A, 0x8123);
    CursorAt(kBuffer);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Section(SaveKind1Lists_routine);
        ExpectWritten(watch, kBuffer, kSectionBytes);
    }
    EXPECT_EQ(RecN(0, 8), MarkerBytes(kMarker1));
    EXPECT_EQ(RecN(8, 17),
              (ByteList{0x00, 0x04, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0x23, 0x81}));

    BindModeState();
    LayOutTables();
    ForgetCalls();
    CursorAt(kBuffer);
    fentest::MemoryWatch watch = WatchMemory();
    Section(LoadKind1Lists_routine);
    // The header's words, flags (each as a flag) and halfword at their widths
    // and the cursor past the section (the entities are the respawns').
    std::vector<fentest::ChangedBytes> rows{
        fentest::At32(Ms(kMsFloorListA), 0x400), fentest::At32(Ms(kMsFloorListB), 0xFFFFFFF6),
        fentest::At16(Ms(kMsHalf3E3A), 0x8123), fentest::At32(kCursor + kCursorNext, kBuffer + kSectionBytes),
        fentest::At32(kCursor + kCursorMoved, kSectionBytes)};
    for (u32 i = 0; i < 7; i++) rows.push_back(fentest::At8(Ms(flagFields[i]), flags[i] != 0 ? 1 : 0));
    watch.ExpectChangesWithin({{Ms(kMsFloorListA), Ms(kMsFloorListA) + 4},
                               {Ms(kMsFloorListB), Ms(kMsFloorListB) + 4},
                               {Ms(0x3E34), Ms(0x3E3E)},
                               {kCursor, kCursor + kCursorBytes}},
                              rows);
    EXPECT_EQ(Moved(), kSectionBytes);
    EXPECT_EQ(Ms32(kMsFloorListA), 0x400u);
    EXPECT_EQ(Ms32(kMsFloorListB), 0xFFFFFFF6u);
    for (u32 i = 0; i < 7; i++) EXPECT_EQ(Ms8(flagFields[i]), flags[i] != 0 ? 1u : 0u) << i;
    EXPECT_EQ(Ms16(kMsHalf3E3A), 0x8123u);
    std::vector<u32> sides;
    for (const fentest::Call& c : CallsTo(kDisplayIndexRoutine)) sides.push_back(c.r0);
    EXPECT_EQ(sides, (std::vector<u32>{1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    for (u32 slot = 0; slot < kActorSlots; slot++) {
        SCOPED_TRACE(slot);
        const bool present = slot != 2 && slot != 10;
        EXPECT_EQ(Peek32(Actor(slot) + kEntKind), present ? kKindActor : kKindFree);
        if (!present) continue;
        EXPECT_EQ(Peek32(Actor(slot) + kEntData), ActorData(slot));
        EXPECT_EQ(Peek16(Actor(slot) + kEntTileX), 2 * slot);
        EXPECT_EQ(Peek32(Tile(2 * slot, slot) + kTrOccupant), Actor(slot));
    }
    const auto leader = CallsTo(OverviewLeaderSet_routine.address);
    ASSERT_EQ(leader.size(), 2u);
    EXPECT_EQ(leader.back().r0, 24u) << "the last one read";
    EXPECT_EQ(leader.back().r1, 12u);
}

} // namespace
} // namespace kind1_section_test
