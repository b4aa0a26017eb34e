// The id change's refusals over the real pair test: an id outside the pair,
// the other id of the pair for the direction asked, and +0xC4 value 1, which
// holds back only the forward change; none of them touches anything. And the
// change itself, forward with its announcement and marker, back without, on
// the real routines it reaches (status_effect_fixture.h, UseIdChangeServices).
#include "game/main/objects/layout.h"
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_effect_fixture.h"

namespace id_change_test {
namespace {
using namespace status_effect_fixture;

class IdChangeTest : public StatusEffectFixture {
protected:
    void SetUp() override {
        StatusEffectFixture::SetUp();
        shownOfRecordsOnly = true;
        UseIdChangeServices();
        Ov29Through(ModeWaitFrames_routine.address, &ModeWaitFrames);
        Ov29Through(WaitEffectsDone_routine.address, &WaitEffectsDone);
        entity = Healthy(6);
        // Member record 0's, facing down.
        Put16(Data(entity) + kDataMember, 0);
        Put8(Data(entity) + kDataDirection, 0);
        Forget();
    }
    u32 entity = 0;
};

TEST_F(IdChangeTest, RefusalsLeaveTheEntityAsItWas) {
    const struct {
        u32 id, direction, c4, result;
    } cases[] = {
        {kPairFirst - 1, 1, 0, 0}, {kPairSecond + 1, 0, 0, 0}, // not of the pair
        {kPairSecond, 1, 0, 1},    {kPairFirst, 0, 0, 1},      // not the id the direction changes
        {kPairFirst, 1, 1, 2},                                 // held back by +0xC4 value 1
        {kPairFirst, 2, 1, 1},                                 // any other direction is the change back
        {kPairFirst, 0x101, 1, 1},                             // the direction compared whole
    };
    for (const auto& c : cases) {
        Put16(Data(entity) + kDataId, c.id);
        Put8(Data(entity) + 0xC4, c.c4);
        SetMs8(kMsFormFlag, 7);
        Forget();
        ov29watch::RecordWatch records(*nds, {{entity, kGridEntityBytes},
                                              {Data(entity), kDataBytes},
                                              {Ms(kMsFormFlag), 1},
                                              {ov29planted::kMemberRecords, 104}});
        EXPECT_EQ(CallChanging(ChangeEntityId_routine, {entity, c.direction}, {}), c.result)
            << c.id << " " << c.direction;
        records.ExpectUnchanged();
        EXPECT_TRUE(effects.empty());
    }
}

TEST_F(IdChangeTest, ForwardAnnouncedAndMarkedBackSilent) {
    const u32 d = Data(entity);
    const u32 record = ov29planted::kMemberRecords; // member record 0, the entity's
    for (u32 direction : {1u, 0u}) {
        const bool forward = direction == 1;
        const u32 from = forward ? kPairFirst : kPairSecond, to = forward ? kPairSecond : kPairFirst;
        Put16(d + kDataId, from);
        Put16(d + kDataKindId, from);
        Put16(record + 0x0C, from);
        SetMs8(kMsFormFlag, forward ? 0 : 1);
        // The neighbours of the stored fields hold values of their own.
        SetMs8(kMsFormFlag - 1, 0x41);
        SetMs8(kMsFormFlag + 1, 0x42);
        Put16(record + 0x0E, 0x4344);
        Put8(d + kDataLeader, 0x45);
        Put8(entity + kEntAllocIndex, 0x46);
        Put8(entity + kEntAnimFlag, 0);
        Put8(d + kDataByte171, 7);
        // Forward the display byte is 3, back the value 2 that skips the
        // palette reload, beside a side byte of its own.
        Put8(d + kDataByteD8, forward ? 3 : 2);
        Put8(d + kDataByteD8 + 1, 0x49);
        Put8(entity + kEntObject + objects::kObjPalette, 0x30);
        Put8(entity + kEntObject + objects::kObjPaletteLoaded, 0x77);
        Forget();
        std::vector<u32> reloads; // the values stored to the palette-loaded byte
        // The pair's ids share their high byte, so only the stores' widths
        // show a halfword id stored as a byte.
        std::vector<fentest::BusStore> idStores;
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(ChangeEntityId_routine, {entity, direction}).r0, 3u) << direction;
            for (const auto& st : watch.AllStores())
                if (st.address == entity + kEntObject + objects::kObjPaletteLoaded) reloads.push_back(st.value);
            for (const auto& st : watch.Stores())
                if (st.address == d + kDataId || st.address == d + kDataKindId || st.address == record + 0x0C)
                    idStores.push_back(st);
        }
        EXPECT_EQ(idStores, (std::vector<fentest::BusStore>{
                                {d + kDataId, 2, to}, {d + kDataKindId, 2, to}, {record + 0x0C, 2, to}}));
        // The reload first (the announcement's animation resets it later).
        EXPECT_EQ(reloads.empty() ? 0u : reloads.front(), forward ? 0x31u : 0u)
            << "the palette reloaded but for display byte 2";
        EXPECT_TRUE(forward || reloads.empty()) << "nothing stored there for the skip value";
        EXPECT_EQ(Peek16(d + kDataId), to);
        EXPECT_EQ(Peek16(d + kDataKindId), to);
        EXPECT_EQ(Peek16(record + 0x0C), to) << "the game state's record keeps the id";
        EXPECT_EQ(Peek16(entity + kEntGfxResource), 0x100 + to) << "the new id's look";
        EXPECT_EQ(Ms8(kMsFormFlag), forward ? 1u : 0u) << "set while the second id is held";
        EXPECT_EQ(Ms8(kMsFormFlag - 1), 0x41u);
        EXPECT_EQ(Ms8(kMsFormFlag + 1), 0x42u);
        EXPECT_EQ(Peek16(record + 0x0E), 0x4344u);
        EXPECT_EQ(Peek8(d + kDataSide), 1u);
        EXPECT_EQ(Peek8(d + kDataLeader), 0x45u);
        EXPECT_EQ(Peek8(entity + kEntAllocIndex), 0x46u);
        EXPECT_EQ(Swaps(), (std::vector<std::pair<u32, u32>>{{from, to}}));
        ASSERT_EQ(CallsTo(ObjRecSetupAndStart_routine.address).size(), 1u) << "the animation started again";
        EXPECT_EQ(CallsTo(ObjRecSetupAndStart_routine.address)[0].r0, entity + kEntObject);
        EXPECT_FALSE(PanelUsed(0)) << "the party panels filled: no member";
        EXPECT_TRUE(PanelsShown());
        // Forward only: the announcement effect and the marker set and reset.
        using Effects = std::vector<std::pair<u32, u32>>;
        EXPECT_EQ(effects, forward ? (Effects{{entity, 0x2B8}}) : Effects{});
        EXPECT_EQ(Peek8(entity + kEntAnimFlag), forward ? 1u : 0u);
        EXPECT_EQ(Peek8(d + kDataByte171), forward ? 0u : 7u);
        EXPECT_EQ(CallsTo(kMarkerRelease).size(), forward ? 1u : 0u);
        // The frame waits (count, tag): the announcement's, then the settling one.
        using Waits = std::vector<std::pair<u32, u32>>;
        Waits waits;
        for (const auto& c : CallsTo(ModeWaitFrames_routine.address)) waits.push_back({c.r0, c.r1});
        EXPECT_EQ(waits, forward ? (Waits{{33, 66}, {1, 66}}) : (Waits{{1, 66}}));
        // Forward, the marker's effects waited for as group 1.
        ExpectCallsTo(WaitEffectsDone_routine.address,
                      forward ? std::vector<fentest::ArgList>{{1}} : std::vector<fentest::ArgList>{});
    }
}

// The member index is signed: -1 names no game-state record (the record
// lookup gives 0), so the id changes in the data block only.
TEST_F(IdChangeTest, MemberIndexMinusOneKeepsTheIdInNoRecord) {
    const u32 d = Data(entity);
    const u32 unsignedRecord = ov29planted::kMemberRecords + 104 * 0xFFFFu + 0x0C;
    Put16(d + kDataId, kPairFirst);
    Put16(d + kDataMember, 0xFFFF);
    Put16(unsignedRecord, 0x5A5A);
    EXPECT_EQ(Call(ChangeEntityId_routine, {entity, 1}).r0, 3u);
    EXPECT_EQ(Peek16(d + kDataId), kPairSecond);
    EXPECT_EQ(Peek16(unsignedRecord), 0x5A5Au) << "the record of member 65535";
}

} // namespace
} // namespace id_change_test
