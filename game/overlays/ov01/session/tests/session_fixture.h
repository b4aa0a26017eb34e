// The session step's fixture: the front-layer fixture with the real input
// routines, and every overlay-0 session and transfer routine doubled at its
// address by its contract: each answers the value the test gives it (0 until
// then), the error poll writes its two words through its pointers while an
// error is pending, and the receive data call writes the length it reports.
// Overlay 0's entry block is the real one (overlay 0 loaded, its record
// planted behind the literal words); the untranslated routines under it
// (handle kind, record release, peer query) and the routines its forwarders
// jump to are recording doubles. The block code is read by overlay 1's own
// big-endian reader.
#pragma once

#include "game/overlays/ov01/tests/front_fixture.h"

namespace ov01sessiontest {
using namespace ov01fronttest;

// The countdowns' starting words, each past a halfword: a countdown is stored whole.
constexpr u32 kSessionCount = 0x10028, kRecvIdleCount = 0x20032, kRecvStartCount = 0x3003C, kSendIdleCount = 0x40046,
              kSendStepCount = 0x50050, kSendStartCount = 0x6005A, kIdleOnCount = 0x70064, kIdleOffCount = 0x8006E;
constexpr u32 kReceived = 0x02212000; // where overlay 0 holds a received block
// Overlay 0's start-up record (its parameter record at +12) and that record
// (the 16 slots' 12-byte handle entries at +224); the routines the entry
// block's forwarders jump to, and the first forwarder's literal word.
constexpr u32 kOvl0State = 0x02213000, kOvl0Params = 0x02213100, kOvl0Entries = kOvl0Params + 224;
constexpr u32 kForwardATarget = 0x02214000, kForwardBTarget = 0x02214010, kForwardAWord = 0xF0A0;

class SessionTest : public FrontLayerTest {
protected:
    void SetUp() override {
        FrontLayerTest::SetUp();
        UseInput();
        const std::pair<u32, u32> counts[] = {
            {kSwSessionCountPool, kSessionCount},     {kSwRecvIdleCountPool, kRecvIdleCount},
            {kSwRecvStartCountPool, kRecvStartCount}, {kSwSendIdleCountPool, kSendIdleCount},
            {kSwSendStepCountPool, kSendStepCount},   {kSwSendStartCountPool, kSendStartCount},
            {kSwIdleOnCountPool, kIdleOnCount},       {kSwIdleOffCountPool, kIdleOffCount}};
        for (auto [pool, count] : counts) Plant32(pool, count);
        for (const fen::Routine* routine :
             {&Ovl0SessBegin_routine,      &Ovl0SessBeginDone_routine, &Ovl0SessBeginResult_routine,
              &Ovl0SessExtraSetup_routine, &Ovl0SessEndDone_routine,   &Ovl0SessOpen_routine,
              &Ovl0SessPoll_routine,       &Ovl0SessOpenDone_routine,  &Ovl0SessRoleQuery_routine,
              &Ovl0SessLinkQuery_routine,  &Ovl0SessJoin_routine,      &Ovl0SessJoinDone_routine,
              &Ovl0SessClose_routine,      &Ovl0RecvCancel_routine,    &Ovl0SendCancel_routine,
              &Ovl0RecvPrepare_routine,    &Ovl0RecvBegin_routine,     &Ovl0RecvStatus_routine,
              &Ovl0RecvRelease_routine,    &Ovl0SendBegin_routine,     &Ovl0SendReady_routine,
              &Ovl0SendSetup_routine,      &Ovl0SendListFill_routine,  &Ovl0SendHeaders_routine,
              &Ovl0SendBlock_routine,      &Ovl0SendDone_routine,      &Ovl0PeerQuery_routine})
            Answer(*routine, 0);
        UseEntryBlock();
        // Ovl0SessError (&A, &B): non-zero with A and B written while an error is pending.
        Fake(Ovl0SessError_routine.address, [this](u32* r) -> u32 {
            if (!errorPending) return 0;
            RecompWrite32(r[0], errorA);
            RecompWrite32(r[1], errorB);
            return 1;
        });
        // Ovl0RecvData (&length): the received bytes' address, their count written to the word.
        Fake(Ovl0RecvData_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSession + kSwRecvLength);
            RecompWrite32(r[0], receivedLength);
            return kReceived;
        });
    }
    void UseEntryBlock() {
        PlantOverlaySignature(0);
        Fill(kOvl0State, 40, 0);
        Plant32(kOvl0State + 12, kOvl0Params);
        Fill(kOvl0Params, 496, 0);
        for (u32 pool : {0x022BCC88u, 0x022BD0D0u, 0x022BD19Cu}) Plant32(pool, kOvl0State);
        Plant32(0x022BCC8C, kForwardAWord);
        Plant32(0x022DB7B8, kForwardATarget);
        Plant32(0x022DB25C, kForwardBTarget);
        Spy(kForwardATarget);
        Answer(SysgHandleKind_routine, 0);
        Spy(Ovl0ParamRelease_routine.address);
        RecompForgetLoadedOverlays();
    }
    void Answer(const fen::Routine& routine, u32 value) { Returns(routine.address, value); }
    template <u32 Address>
    void Answers(std::vector<u32> values, u32 after = 0) {
        Script<Address>(std::move(values), after);
    }
    // One step, its stores checked at their widths (CheckStoreWidths) outside a test's own watch.
    u32 Step() { return CallSeeingWidths(Ov1SessionStep_routine); }
    void State(u32 state) { SetS32(kSwState, state); }
    // The session's end by itself: detail 6, end marker 8, with `result`.
    void ExpectEnded(u32 result) {
        EXPECT_EQ(S32(kSwResult), result);
        EXPECT_EQ(S32(kSwDetail), 6u);
        EXPECT_EQ(S32(kSwEndMarker), 8u);
    }
    // The session record's words are stored whole and its flags as bytes: a small state, count or
    // flag over a small one shows its width only here.
    static void ExpectSessionWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 word : {kSwState, kSwCountdown, kSwMode, kSwNextMode, kSwResult, kSwDetail, kSwEndMarker,
                             kSwSendStage, kSwBlockIndex, kSwRecvLength, kSwSendParam})
                if (a == kSession + word) return 4;
            for (u32 flag : {kSwIdle, kSwOpen, kSwJoined, kSwReady, kSwReadySeen, kSwExtraDone, kSwEndRequested})
                if (a == kSession + flag) return 1;
            return 0;
        });
    }
    void PlantBlockCode(u32 code) {
        for (u32 i = 0; i < 4; i++) Put8(kReceived + i, code >> (24 - 8 * i));
    }

    bool errorPending = false;
    u32 errorA = 0, errorB = 0;
    u32 receivedLength = 0;
};

} // namespace ov01sessiontest
