// The exchange layer's fixture: the link fixture with `Ov1ExchangeHolder`
// and its work record behind the pool words that reach them, the static
// buffers and routine words of the exchange behind theirs, the indicators'
// records and the main-program words their loaders read, and overlay 0's
// real block-transfer module on its statics, its entry points recorded as
// they run.
#pragma once

#include "game/overlays/ov00/wireless/peer_transfer/iso.h"
#include "game/overlays/ov01/tests/link_fixture.h"

namespace ov01exchange {
using namespace ov01link;

constexpr u32 kHolder = 0x02362000, kWork = 0x02362100; // a planted record when no creation ran
constexpr u32 kEarlyHost = 0x02362400, kEarlyChild = 0x02362600, kRawBlock = 0x02362800, kHostPacket = 0x02362900,
              kChildPacket = 0x02362A00, kIsoBuffer = 0x02362A40, kDescription = 0x02362B00;
constexpr u32 kWord320 = 0x13572468, kCloseMask = 0xFFFE, kCancelMask = 0x7FFE, kDestroyMask = 0xFFFF,
              kCloseWord = 0x0C105E, kDestroyWord = 0x0DE570, kFailWord = 0x80F0FA11, kWorkAreaWord = 0x02362C00,
              kBlockId = 0xB10C, kBlockInfo = 0x02362C40;
// The indicators' records and the main-program cells their loaders read.
constexpr u32 kIconState = 0x02363000, kFigureState = 0x02363004, kIconHandle = 0x02363008,
              kFigureHandle = 0x0236300C, kTableCell = 0x02363010, kTable = 0x02363100, kIconName = 0x02363020,
              kIconObject = 0x02363200, kFigureObject = 0x02363400, kGroupIds = 0x02363600,
              kTextModuleByte = 0x02363700, kMemberCell = 0x02363710, kMembers = 0x02363800, kKindCell = 0x02363720,
              kKinds = 0x02364000;
constexpr u32 kOffScreen = 0x02365000, kReleaseEntry = 0x02365010, kDefaultKind = 7;

class ExchangeTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        Fill(kHolder, 8, 0);
        Fill(kWork, kXwBytes, 0);
        for (u32 pool : {kCreateHolderPool, kErrorLatchHolderPool}) Plant32(pool, kHolder);
        const std::pair<u32, u32> words[] = {
            {kCreateEarlyHostPool, kEarlyHost},
            {kCreateEarlyChildPool, kEarlyChild},
            {kEarlyHostPool, kEarlyHost},
            {kEarlyChildPool, kEarlyChild},
            {kCreateWord320Pool, kWord320},
            {kCreateConfigPool, kConfig},
            {kOpenEventPool, Ov1ExchangeOnLinkEvent_routine.address},
            {kOpenIsoPool, Ov1ExchangeOnIsoResult_routine.address},
            {kOpenHostRecvPool, Ov1ExchangeHostReceive_routine.address},
            {kOpenChildRecvPool, Ov1ExchangeChildReceive_routine.address},
            {kCloseBufferPool, kIsoBuffer},
            {kCloseMaskPool, kCloseMask},
            {kCloseWordPool, kCloseWord},
            {kCancelMaskPool, kCancelMask},
            {kDestroyBufferPool, kIsoBuffer},
            {kDestroyMaskPool, kDestroyMask},
            {kDestroyWordPool, kDestroyWord},
            {kStartInfoPool, kBlockInfo},
            {kStartIdPool, kBlockId},
            {kStartIsoPool, Ov1ExchangeOnIsoResult_routine.address},
            {kMessageIsoPool, Ov1ExchangeOnIsoResult_routine.address},
            {kRawBlockPool, kRawBlock},
            {kIsoDescriptionPool, kDescription},
            {kIsoResultIsoPoolA, Ov1ExchangeOnIsoResult_routine.address},
            {kIsoResultIsoPoolB, Ov1ExchangeOnIsoResult_routine.address},
            {kIsoWorkAreaPool, kWorkAreaWord},
            {kIsoFailWordPool, kFailWord},
            {kHostPacketPool, kHostPacket},
            {kChildPacketPool, kChildPacket},
        };
        for (auto [pool, value] : words) Plant32(pool, value);
        PlantIndicators();
        UseRealModule();
    }

    // A live, zeroed work record of role `role` (no creation run).
    void LiveWork(u32 role) {
        Fill(kWork, kXwBytes, 0);
        Plant32(kHolder + kHolderWork, kWork);
        Plant32(kWork + kXwRole, role);
        Put16(kWork + kXwTargetMask, 1);
    }
    u8 Byte(u32 off) { return Peek8(kWork + off); }

    void PlantIndicators() {
        for (u32 pool :
             {kIconLoadStatePool, kIconReleaseStatePool, kIconShowStatePool, kIconSeqStatePool, kIconHideStatePool})
            Plant32(pool, kIconState);
        for (u32 pool :
             {kFigLoadStatePool, kFigReleaseStatePool, kFigShowStatePool, kFigPoseStatePool, kFigHideStatePool})
            Plant32(pool, kFigureState);
        for (u32 pool : {kIconShowObjectPool, kIconSeqObjectPool, kIconHideObjectPool}) Plant32(pool, kIconObject);
        for (u32 pool : {kFigShowObjectPool, kFigPoseObjectPool, kFigHideObjectPool}) Plant32(pool, kFigureObject);
        for (u32 pool : {kIconLoadHandlePool, kIconReleaseHandlePool, kIconShowHandlePool})
            Plant32(pool, kIconHandle);
        for (u32 pool : {kFigLoadHandlePool, kFigReleaseHandlePool, kFigShowHandlePool}) Plant32(pool, kFigureHandle);
        for (u32 pool : {kIconLoadTablePool, kIconReleaseTablePool, kFigLoadTablePool, kFigReleaseTablePool})
            Plant32(pool, kTableCell);
        Plant32(kTableCell, kTable);
        Plant32(kIconLoadNamePool, kIconName);
        Plant32(kFigLoadKindPool, kDefaultKind);
        Plant32(kGroupIdTablePool, kGroupIds + 8);
        Fill(kIconState, 8, 0);
        Fill(kIconObject, 0x100, 0);
        Fill(kFigureObject, 0x100, 0);
        // The text module's byte, the first roster member and the kind table.
        Plant32(0x020205BC, kTextModuleByte);
        Put8(kTextModuleByte, 0);
        Plant32(0x02055794, kMemberCell);
        Plant32(kMemberCell, kMembers);
        Fill(kMembers, 68, 0);
        Plant32(0x02052704, kKindCell);
        Plant32(kKindCell, kKinds);
        for (u32 kind = 0; kind < 32; kind++) Put16(kKinds + 68 * kind + 16, 0x300 + kind);
        // AnimObjForward's and ObjRecVeneer1d72c's targets: the object taken
        // off the screen, the table entry released.
        Plant32(0x0201C140, kOffScreen);
        Plant32(0x0201D734, kReleaseEntry);
        Returns(kOffScreen, 0);
        Returns(kReleaseEntry, 0);
        // The resource loaders read the game's files: (table, name) and
        // (table, kind 2, pack entry, 0, fifth 0) give a handle.
        Fake(Res56Load_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], kTable);
            EXPECT_EQ(r[1], kIconName);
            return 0x10041u;
        });
        Fake(Res56LoadEx_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], kTable);
            EXPECT_EQ(r[1], 2u);
            EXPECT_EQ(r[3], 0u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            return 0x20000u | r[2];
        });
        // ObjRecSetup binds the object to its loaded resource: (object,
        // sequence, group, flags, four stack words); it leaves the numbers set.
        Fake(ObjRecSetup_routine.address, [](u32* r) {
            RecompWrite16(r[0] + kObjSeqA, r[1]);
            RecompWrite16(r[0] + kObjSeqB, r[1]);
        });
    }

    // Overlay 0's real block-transfer module on its statics, its entry
    // points watched (recorded, then run) so that tests see what the
    // exchange hands it; the module starts closed.
    static constexpr u32 kIsoModule = 0x0236C000, kIsoState = kIsoModule + ov00test::kIsoTestStateOffset,
                         kIsoEntryArea = 0x0236C800, kIsoBitmaps = 0x0236C900, kIsoTypes = 0x0236CC00,
                         kIsoQuickTypes = 0x0236CD00;
    void UseRealModule() {
        ov00test::PlantPeerTransfer(*nds, kIsoModule, kIsoEntryArea, kIsoBitmaps, kIsoTypes, kIsoQuickTypes);
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        const std::pair<u32, void (*)()> entries[] = {
            {IsoForwardA_routine.address, &IsoForwardA},
            {IsoForwardB_routine.address, &IsoForwardB},
            {IsoBufferSetupA_routine.address, &IsoBufferSetupA},
            {IsoBufferSetupB_routine.address, &IsoBufferSetupB},
            {IsoSendA_routine.address, &IsoSendA},
            {IsoSendB_routine.address, &IsoSendB},
            {IsoSendC_routine.address, &IsoSendC},
            {IsoSendCopy_routine.address, &IsoSendCopy},
            {IsoRecordAdd_routine.address, &IsoRecordAdd},
            {IsoStop_routine.address, &IsoStop},
            {IsoSetOwnId_routine.address, &IsoSetOwnId},
            {IsoRun_routine.address, &IsoRun},
            {IsoForwardC_routine.address, &IsoForwardC},
            {IsoForwardD_routine.address, &IsoForwardD},
            {IsoCancelPeers_routine.address, &IsoCancelPeers},
        };
        for (auto [address, real] : entries) Through(address, real);
    }
    // The module opened afresh in `role` (0 parent, else child) with the
    // exchange's completion routine, as the exchange's open leaves it; the
    // calls it takes are not recorded.
    void OpenModule(u32 role) {
        const size_t calls = fentest::callLog.calls.size();
        Call(IsoStop_routine, {});
        if (role == 0)
            Call(IsoBufferSetupA_routine,
                 {kHostPacketBytes, kChildPacketBytes, Ov1ExchangeOnIsoResult_routine.address});
        else
            Call(IsoBufferSetupB_routine, {Ov1ExchangeOnIsoResult_routine.address});
        fentest::callLog.calls.resize(calls);
    }
    // The module's requests in its queue, head first.
    std::vector<u32> IsoQueue() {
        std::vector<u32> out;
        for (u32 q = Peek32(kIsoState + ov00::iso::kSQueue); q != 0 && out.size() < 4; q = Peek32(q))
            out.push_back(q);
        return out;
    }
    // The module has no free request left: every queueing entry refuses.
    void ModuleFull() { Plant32(kIsoState + ov00::iso::kSFree, 0); }
};

} // namespace ov01exchange
