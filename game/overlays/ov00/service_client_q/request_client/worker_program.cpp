// The worker program: up to four HTTP exchanges over the one session record,
// the identity request between them when the console has no identity yet,
// a sleep the server may ask for, and one outcome and detail code at the end.
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

constexpr u32 kIdleTimeoutPool = 0x022DF62C, kUrlAWordPool = 0x022DF630, kParamsPool = 0x022DF634,
              kThreadSystemPool = 0x022DF638, kCodeNamePool = 0x022DF63C, kErrorWordPool = 0x022DF640,
              kAltCodePool = 0x022DF644, kUrlBWordPool = 0x022DF648, kFourthIdlePool = 0x022DF64C,
              kUrlBComparePool = 0x022DF650, kActionNamePool = 0x022DF654, kFourthActionPool = 0x022DF658,
              kThirdReplyNamePool = 0x022DF65C, kThirdReplyReleaseTagPool = 0x022DF660,
              kFirstReplyTagPool = 0x022DF664, kIdentityParamsPool = 0x022DF668, kIdentitySuccessPool = 0x022DF66C,
              kSecondActionPool = 0x022DF670, kFirstReplyNamePool = 0x022DF674,
              kFirstReplyReleaseTagPool = 0x022DF678, kReturnNamePool = 0x022DF67C, kUrlValueNamePool = 0x022DF680,
              kBodyValueNamePool = 0x022DF684, kWaitValueNamePool = 0x022DF688, kV1TagPool = 0x022DF68C,
              kV2TagPool = 0x022DF690, kV3TagPool = 0x022DF694, kWaitLimitPool = 0x022DF698,
              kThirdIdlePool = 0x022DF69C, kThirdReplyTagPool = 0x022DF6A0, kV1ReleaseTagPool = 0x022DF6A4,
              kV2ReleaseTagPool = 0x022DF6A8, kV3ReleaseTagPool = 0x022DF6AC;
constexpr u32 kErrorRange = 34, kHttpOk = 200, kReturnLimit = 100, kReturnModeSuccess = 114;
constexpr u32 kReceiveSize = 4096, kFourthReceiveSize = 512, kSecondActionLength = 5, kFourthActionLength = 7;
constexpr u32 kThreadSystemCurrent = 4;
constexpr u32 kIdentitySettled = 21, kIdentityUnresolved = 9, kIdentityNotOpened = 11;

// The frame: decoded values V1 to V3, the wait, the return-number text, the
// station identity, the console record and the identity outcome.
constexpr u32 kFV1 = 0, kFV2 = 4, kFV3 = 8, kFWait = 12, kFReturn = 16, kFIdentity = 24, kFConsole = 48,
              kFOutcome = 200, kFrameBytes = 656;
// r4 the worker globals, r5 the worker record, r6 the session, r7 the frame.
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

u32 Local(u32* r, u32 slot) { return fen::Ld32(r, r[7] + slot); }
void SetDetail(u32* r, u32 detail) { fen::St32(r, r[5] + kSqwDetail, detail); }
u32 Mode(u32* r) { return fen::Ld32(r, r[4] + kSqgMode); }

// "End": the state, then V1 to V3 given back.
fen::Flow End(fen::Frame& f, u32* r, u32 state, u32 nth) {
    r[0] = state;
    FEN_CALL_NTH(SvcqSetWorkerState, nth);
    const u32 tags[3] = {kV1ReleaseTagPool, kV2ReleaseTagPool, kV3ReleaseTagPool};
    for (u32 i = 0; i < 3; i++) {
        r[8] = Local(r, kFV1 + 4 * i);
        if (r[8] != 0) FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[5] + kSqwRelease), tags[i], r[8]));
    }
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

fen::Flow Clear(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[6];
    FEN_CALL_NTH(SvcqSessionClear, nth);
    return fen::Flow::Next;
}
fen::Flow ClearEnd(fen::Frame& f, u32* r, u32 state, u32 nthSvcqSessionClear, u32 nthSvcqSetWorkerState) {
    FEN_DO(Clear(f, r, nthSvcqSessionClear));
    return End(f, r, state, nthSvcqSetWorkerState);
}

// The session params for one exchange; word 5 becomes 1 for a URL B that
// differs from the image's text, and is never cleared.
fen::Flow Params(fen::Frame& f, u32* r, u32 url, u32 choice, u32 size, bool word5Rule, u32 timeout, u32 nth) {
    r[8] = fen::Ld32(r, kParamsPool);
    fen::St32(r, r[8], url);
    fen::St32(r, r[8] + 4, choice);
    fen::St32(r, r[8] + 8, size);
    fen::St32(r, r[8] + 12, fen::Ld32(r, r[5] + kSqwAlloc));
    fen::St32(r, r[8] + 16, fen::Ld32(r, r[5] + kSqwRelease));
    fen::St32(r, r[8] + 24, timeout);
    if (word5Rule) {
        r[0] = url;
        r[1] = fen::Ld32(r, kUrlBComparePool);
        FEN_CALL_NTH(StrCompare, nth);
        if (r[0] != 0) fen::St32(r, r[8] + 20, 1);
    }
    return fen::Flow::Next;
}

// SvcqSessionBegin on the params; a failure ends with state 1.
fen::Flow Begin(fen::Frame& f, u32* r, u32 nthSvcqSessionBegin, u32 nthSvcqSessionClear, u32 nthSvcqSetWorkerState) {
    r[0] = r[6];
    r[1] = fen::Ld32(r, kParamsPool);
    FEN_CALL_NTH(SvcqSessionBegin, nthSvcqSessionBegin);
    if (r[0] != 0) return ClearEnd(f, r, 1, nthSvcqSessionClear, nthSvcqSetWorkerState);
    return fen::Flow::Next;
}

// The request finished and the exchange run to its end on its own thread;
// r0 = the session result.
fen::Flow Complete(fen::Frame& f, u32* r, u32 nthSvcqRequestFinish, u32 nthSvcqSessionClear,
                   u32 nthSvcqSetWorkerState, u32 nthSysThreadGetPriority, u32 nthSvcqExchangeStart,
                   u32 nthSysThreadJoin) {
    r[0] = r[6];
    FEN_CALL_NTH(SvcqRequestFinish, nthSvcqRequestFinish);
    if (r[0] != 0) return ClearEnd(f, r, 1, nthSvcqSessionClear, nthSvcqSetWorkerState);
    r[0] = fen::Ld32(r, fen::Ld32(r, kThreadSystemPool) + kThreadSystemCurrent);
    FEN_CALL_NTH(SysThreadGetPriority, nthSysThreadGetPriority);
    r[1] = r[0] - 1;
    r[0] = r[6];
    FEN_CALL_NTH(SvcqExchangeStart, nthSvcqExchangeStart);
    if (fen::Ld32(r, r[6] + kSqsThread + kSvcqThreadId) != 0) {
        r[0] = r[6] + kSqsThread;
        FEN_CALL_NTH(SysThreadJoin, nthSysThreadJoin);
    }
    r[0] = fen::Ld32(r, r[6] + kSqsStatus);
    return fen::Flow::Next;
}

// Session results other than 8 end with state 3 (2: no host, detail -1).
fen::Flow CommonResult(fen::Frame& f, u32* r, u32 nthSvcqSessionClear, u32 nthSvcqSetWorkerState) {
    if (r[0] == kSvcqUnresolved) SetDetail(r, ~0u);
    if (r[0] != kSvcqComplete) return ClearEnd(f, r, 3, nthSvcqSessionClear, nthSvcqSetWorkerState);
    return fen::Flow::Next;
}

// SvcqRequestField (session, name at the pool word, value, length); nonzero ends with state 8.
fen::Flow FieldOrEnd(fen::Frame& f, u32* r, u32 namePool, u32 value, u32 length, u32 nthSvcqRequestField,
                     u32 nthSvcqSessionClear, u32 nthSvcqSetWorkerState) {
    r[0] = r[6];
    r[1] = fen::Ld32(r, namePool);
    r[2] = value;
    r[3] = length;
    FEN_CALL_NTH(SvcqRequestField, nthSvcqRequestField);
    if (r[0] != 0) return ClearEnd(f, r, 8, nthSvcqSessionClear, nthSvcqSetWorkerState);
    return fen::Flow::Next;
}

// The decimal of the text at `text` (0 for none) with the error word
// cleared first: r0 the value, r1 = 1 for a range error.
fen::Flow DecimalOf(fen::Frame& f, u32* r, u32 text, u32 nth) {
    fen::St32(r, fen::Ld32(r, kErrorWordPool), 0);
    r[0] = 0;
    if (text != 0) {
        r[0] = text;
        FEN_CALL_NTH(StrToInt, nth);
    }
    r[1] = fen::Ld32(r, fen::Ld32(r, kErrorWordPool)) == kErrorRange ? 1 : 0;
    return fen::Flow::Next;
}
// The decimal of the reply's code pair.
fen::Flow ReplyCode(fen::Frame& f, u32* r, u32 nthSvcqReplyLookup, u32 nthStrToInt) {
    r[0] = r[6];
    r[1] = fen::Ld32(r, kCodeNamePool);
    FEN_CALL_NTH(SvcqReplyLookup, nthSvcqReplyLookup);
    return DecimalOf(f, r, r[0], nthStrToInt);
}

// SvcqReplyParse (session, statusOnly) != 1 ends with state 2.
fen::Flow ParseOrEnd(fen::Frame& f, u32* r, u32 statusOnly, u32 nthSvcqReplyParse, u32 nthSvcqSessionClear,
                     u32 nthSvcqSetWorkerState) {
    r[0] = r[6];
    r[1] = statusOnly;
    FEN_CALL_NTH(SvcqReplyParse, nthSvcqReplyParse);
    if (r[0] != 1) return ClearEnd(f, r, 2, nthSvcqSessionClear, nthSvcqSetWorkerState);
    return fen::Flow::Next;
}

// The reply text copied with its terminator into a block stored at worker `slot`.
fen::Flow SaveReply(fen::Frame& f, u32* r, u32 tagPool, u32 slot, u32 nthSvcqSessionClear, u32 nthSvcqSetWorkerState,
                    u32 nthStrLength, u32 nthStrCopy) {
    r[9] = fen::Ld32(r, r[6] + kSqsReceive + kSqbBase);
    if (r[9] == 0) return ClearEnd(f, r, 2, nthSvcqSessionClear, nthSvcqSetWorkerState);
    r[0] = r[9];
    FEN_CALL_NTH(StrLength, nthStrLength);
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[5] + kSqwAlloc), tagPool, r[0] + 1));
    if (r[0] == 0) return ClearEnd(f, r, 4, nthSvcqSessionClear + 1, nthSvcqSetWorkerState + 1);
    fen::St32(r, r[5] + slot, r[0]);
    r[1] = r[9];
    FEN_CALL_NTH(StrCopy, nthStrCopy);
    return fen::Flow::Next;
}

// Releases the saved reply at worker `slot`.
fen::Flow DropSaved(fen::Frame& f, u32* r, u32 tagPool, u32 slot) {
    FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[5] + kSqwRelease), tagPool, fen::Ld32(r, r[5] + slot)));
    fen::St32(r, r[5] + slot, 0);
    return fen::Flow::Next;
}

// The identity request when the console has no primary number yet.
fen::Flow IdentityStep(fen::Frame& f, u32* r, u32 nthSvcqSessionClear, u32 nthSvcqStationIdBuild,
                       u32 nthSvcqIdentityStart, u32 nthSvcqSetWorkerState, u32 nthSvcqIdentityWait,
                       u32 nthSvcqIdentityState, u32 nthSvcqIdentityRelease, u32 nthSvcqIdentityResult) {
    FEN_DO(Clear(f, r, nthSvcqSessionClear));
    r[0] = r[7] + kFIdentity;
    FEN_CALL_NTH(SvcqStationIdBuild, nthSvcqStationIdBuild);
    if (Local(r, kFIdentity + kSiPrimary) != 0 || Local(r, kFIdentity + kSiPrimary + 4) != 0) return fen::Flow::Next;
    SetDetail(r, static_cast<u32>(-3));
    r[8] = fen::Ld32(r, kIdentityParamsPool);
    fen::St16(r, r[8] + kSipWide, 0);
    fen::St8(r, r[8] + kSipNarrow, 0);
    fen::St32(r, r[8] + kSipAlloc, fen::Ld32(r, r[5] + kSqwAlloc));
    fen::St32(r, r[8] + kSipRelease, fen::Ld32(r, r[5] + kSqwRelease));
    r[0] = r[8];
    r[1] = r[6];
    FEN_CALL_NTH(SvcqIdentityStart, nthSvcqIdentityStart);
    if (r[0] != 0) return End(f, r, 5, nthSvcqSetWorkerState);
    FEN_CALL_NTH(SvcqIdentityWait, nthSvcqIdentityWait);
    FEN_CALL_NTH(SvcqIdentityState, nthSvcqIdentityState);
    if (r[0] == kIdentitySettled) {
        FEN_CALL_NTH(SvcqIdentityRelease, nthSvcqIdentityRelease);
        return fen::Flow::Next;
    }
    FEN_CALL_NTH(SvcqIdentityState, nthSvcqIdentityState + 1);
    if (r[0] == kIdentityUnresolved) {
        SetDetail(r, ~0u);
        FEN_CALL_NTH(SvcqIdentityRelease, nthSvcqIdentityRelease + 1);
        return End(f, r, 6, nthSvcqSetWorkerState + 1);
    }
    r[0] = r[7] + kFOutcome;
    FEN_CALL_NTH(SvcqIdentityResult, nthSvcqIdentityResult);
    bool success = false;
    if (Mode(r) == 1) {
        success = Local(r, kFOutcome) == fen::Ld32(r, kIdentitySuccessPool);
        if (!success) {
            FEN_CALL_NTH(SvcqIdentityState, nthSvcqIdentityState + 2);
            success = r[0] == kIdentityNotOpened;
        }
    }
    SetDetail(r, success ? 0 : Local(r, kFOutcome));
    FEN_CALL_NTH(SvcqIdentityRelease, nthSvcqIdentityRelease + 2);
    return End(f, r, success ? kSvcqWorkerSuccess : 6, nthSvcqSetWorkerState + 2);
}

// The console record and console fields, then an action field and a saved reply.
fen::Flow ConsoleRequest(fen::Frame& f, u32* r, u32 actionPool, u32 actionLength, u32 namePool, u32 slot,
                         u32 releaseTagPool, u32 nthSvcqConsoleDataBuild, u32 nthSvcqSessionClear,
                         u32 nthSvcqSetWorkerState, u32 nthSvcqConsoleFieldsAppend, u32 nthSvcqRequestField,
                         u32 nthStrLength) {
    r[0] = r[7] + kFConsole;
    FEN_CALL_NTH(SvcqConsoleDataBuild, nthSvcqConsoleDataBuild);
    if (r[0] == 0) return ClearEnd(f, r, 8, nthSvcqSessionClear, nthSvcqSetWorkerState);
    r[0] = r[6];
    r[1] = r[7] + kFConsole;
    r[2] = 1;
    FEN_CALL_NTH(SvcqConsoleFieldsAppend, nthSvcqConsoleFieldsAppend);
    if (r[0] == 0) return ClearEnd(f, r, 8, nthSvcqSessionClear + 1, nthSvcqSetWorkerState + 1);
    FEN_DO(FieldOrEnd(f, r, kActionNamePool, fen::Ld32(r, actionPool), actionLength, nthSvcqRequestField,
                      nthSvcqSessionClear + 2, nthSvcqSetWorkerState + 2));
    r[0] = fen::Ld32(r, r[5] + slot);
    FEN_CALL_NTH(StrLength, nthStrLength);
    FEN_DO(FieldOrEnd(f, r, namePool, fen::Ld32(r, r[5] + slot), r[0], nthSvcqRequestField + 1,
                      nthSvcqSessionClear + 3, nthSvcqSetWorkerState + 3));
    return DropSaved(f, r, releaseTagPool, slot);
}

// r0 = the decoded length of the value named at the pool word (a length query).
fen::Flow ValueLength(fen::Frame& f, u32* r, u32 namePool, u32 nth) {
    r[0] = r[6];
    r[1] = fen::Ld32(r, namePool);
    r[2] = 0;
    r[3] = 0;
    FEN_CALL_NTH(SvcqReplyField, nth);
    return fen::Flow::Next;
}
// The value named at the pool word decoded into the block at frame `slot`
// (capacity length + 1) and terminated; a negative result ends with state 9.
fen::Flow DecodeInto(fen::Frame& f, u32* r, u32 namePool, u32 slot, u32 length, u32 nthSvcqReplyField,
                     u32 nthSvcqSessionClear, u32 nthSvcqSetWorkerState) {
    r[0] = r[6];
    r[1] = fen::Ld32(r, namePool);
    r[2] = Local(r, slot);
    r[3] = length + 1;
    FEN_CALL_NTH(SvcqReplyField, nthSvcqReplyField);
    if (static_cast<s32>(r[0]) < 0) return ClearEnd(f, r, 9, nthSvcqSessionClear, nthSvcqSetWorkerState);
    fen::St8(r, Local(r, slot) + r[0], 0);
    return fen::Flow::Next;
}
fen::Flow AllocInto(fen::Frame& f, u32* r, u32 tagPool, u32 size, u32 slot, u32 nthSvcqSessionClear,
                    u32 nthSvcqSetWorkerState) {
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[5] + kSqwAlloc), tagPool, size));
    fen::St32(r, r[7] + slot, r[0]);
    if (r[0] == 0) return ClearEnd(f, r, 4, nthSvcqSessionClear, nthSvcqSetWorkerState);
    return fen::Flow::Next;
}

// The second exchange: the console's request with the saved first reply; its
// reply names the third exchange's URL and body and the wait before it.
fen::Flow SecondExchange(fen::Frame& f, u32* r, u32 nthStrCompare, u32 nthSvcqSessionBegin, u32 nthSvcqSessionClear,
                         u32 nthSvcqSetWorkerState, u32 nthSvcqConsoleDataBuild, u32 nthSvcqConsoleFieldsAppend,
                         u32 nthSvcqRequestField, u32 nthStrLength, u32 nthSvcqRequestFinish,
                         u32 nthSysThreadGetPriority, u32 nthSvcqExchangeStart, u32 nthSysThreadJoin,
                         u32 nthSvcqReplyParse, u32 nthSvcqReplyLookup, u32 nthStrToInt, u32 nthSvcqReplyField,
                         u32 nthStrCopy) {
    SetDetail(r, static_cast<u32>(-4));
    FEN_DO(Params(f, r, fen::Ld32(r, fen::Ld32(r, kUrlBWordPool)), 0, kReceiveSize, true,
                  fen::Ld32(r, kIdleTimeoutPool), nthStrCompare));
    FEN_DO(Begin(f, r, nthSvcqSessionBegin, nthSvcqSessionClear, nthSvcqSetWorkerState));
    FEN_DO(ConsoleRequest(f, r, kSecondActionPool, kSecondActionLength, kFirstReplyNamePool, kSqwSavedFirst,
                          kFirstReplyReleaseTagPool, nthSvcqConsoleDataBuild, nthSvcqSessionClear + 1,
                          nthSvcqSetWorkerState + 1, nthSvcqConsoleFieldsAppend, nthSvcqRequestField, nthStrLength));
    FEN_DO(Complete(f, r, nthSvcqRequestFinish, nthSvcqSessionClear + 5, nthSvcqSetWorkerState + 5,
                    nthSysThreadGetPriority, nthSvcqExchangeStart, nthSysThreadJoin));
    if (r[0] == kSvcqNotOpened) {
        FEN_DO(Clear(f, r, nthSvcqSessionClear + 6));
        if (Mode(r) == 1) {
            SetDetail(r, 0);
            return End(f, r, kSvcqWorkerSuccess, nthSvcqSetWorkerState + 6);
        }
        return End(f, r, 3, nthSvcqSetWorkerState + 7);
    }
    FEN_DO(CommonResult(f, r, nthSvcqSessionClear + 7, nthSvcqSetWorkerState + 8));
    FEN_DO(ParseOrEnd(f, r, 0, nthSvcqReplyParse, nthSvcqSessionClear + 8, nthSvcqSetWorkerState + 9));
    FEN_DO(ReplyCode(f, r, nthSvcqReplyLookup, nthStrToInt));
    if (r[1] != 0) return ClearEnd(f, r, 2, nthSvcqSessionClear + 9, nthSvcqSetWorkerState + 10);
    if (r[0] != kHttpOk) {
        r[8] = r[0];
        FEN_DO(Clear(f, r, nthSvcqSessionClear + 10));
        if (Mode(r) == 1 && r[8] == fen::Ld32(r, kAltCodePool)) {
            SetDetail(r, 0);
            return End(f, r, kSvcqWorkerSuccess, nthSvcqSetWorkerState + 11);
        }
        return End(f, r, 2, nthSvcqSetWorkerState + 12);
    }
    r[0] = r[6];
    r[1] = fen::Ld32(r, kReturnNamePool);
    r[2] = r[7] + kFReturn;
    r[3] = 4;
    FEN_CALL_NTH(SvcqReplyField, nthSvcqReplyField);
    // Four characters leave no room for the terminator: not a usable number.
    if (static_cast<s32>(r[0]) < 1 || r[0] >= 4)
        return ClearEnd(f, r, 9, nthSvcqSessionClear + 11, nthSvcqSetWorkerState + 13);
    FEN_DO(DecimalOf(f, r, r[7] + kFReturn, nthStrToInt + 1));
    if (r[1] != 0) return ClearEnd(f, r, 9, nthSvcqSessionClear + 12, nthSvcqSetWorkerState + 14);
    if (Mode(r) == 1 && r[0] == kReturnModeSuccess) {
        SetDetail(r, 0);
        return End(f, r, kSvcqWorkerSuccess, nthSvcqSetWorkerState + 15);
    }
    if (static_cast<s32>(r[0]) >= static_cast<s32>(kReturnLimit))
        return ClearEnd(f, r, 6, nthSvcqSessionClear + 13, nthSvcqSetWorkerState + 16);
    FEN_DO(ValueLength(f, r, kUrlValueNamePool, nthSvcqReplyField + 1));
    r[9] = r[0];
    if (static_cast<s32>(r[9]) < 1) return ClearEnd(f, r, 9, nthSvcqSessionClear + 14, nthSvcqSetWorkerState + 17);
    FEN_DO(ValueLength(f, r, kBodyValueNamePool, nthSvcqReplyField + 2));
    r[10] = r[0];
    if (static_cast<s32>(r[10]) < 1) return ClearEnd(f, r, 9, nthSvcqSessionClear + 15, nthSvcqSetWorkerState + 18);
    FEN_DO(ValueLength(f, r, kWaitValueNamePool, nthSvcqReplyField + 3));
    r[11] = r[0];
    FEN_DO(AllocInto(f, r, kV1TagPool, r[9] + 1, kFV1, nthSvcqSessionClear + 16, nthSvcqSetWorkerState + 19));
    FEN_DO(AllocInto(f, r, kV2TagPool, r[10] + 1, kFV2, nthSvcqSessionClear + 17, nthSvcqSetWorkerState + 20));
    if (static_cast<s32>(r[11]) > 0)
        FEN_DO(AllocInto(f, r, kV3TagPool, r[11] + 1, kFV3, nthSvcqSessionClear + 18, nthSvcqSetWorkerState + 21));
    FEN_DO(DecodeInto(f, r, kUrlValueNamePool, kFV1, r[9], nthSvcqReplyField + 4, nthSvcqSessionClear + 19,
                      nthSvcqSetWorkerState + 22));
    FEN_DO(DecodeInto(f, r, kBodyValueNamePool, kFV2, r[10], nthSvcqReplyField + 5, nthSvcqSessionClear + 20,
                      nthSvcqSetWorkerState + 23));
    fen::St32(r, r[7] + kFWait, 0);
    if (static_cast<s32>(r[11]) > 0) {
        FEN_DO(DecodeInto(f, r, kWaitValueNamePool, kFV3, r[11], nthSvcqReplyField + 6, nthSvcqSessionClear + 21,
                          nthSvcqSetWorkerState + 24));
        FEN_DO(DecimalOf(f, r, Local(r, kFV3), nthStrToInt + 2));
        if (r[1] != 0) return ClearEnd(f, r, 9, nthSvcqSessionClear + 22, nthSvcqSetWorkerState + 25);
        r[0] *= 1000;
        const u32 limit = fen::Ld32(r, kWaitLimitPool);
        if (static_cast<s32>(r[0]) > static_cast<s32>(limit)) r[0] = limit;
        fen::St32(r, r[7] + kFWait, r[0]);
    }
    // The third exchange: the server's URL with its body; its reply is kept for the fourth.
    FEN_DO(Clear(f, r, nthSvcqSessionClear + 23));
    SetDetail(r, static_cast<u32>(-5));
    FEN_DO(Params(f, r, Local(r, kFV1), 0, kReceiveSize, false, fen::Ld32(r, kThirdIdlePool), nthStrCompare + 1));
    FEN_DO(Begin(f, r, nthSvcqSessionBegin + 1, nthSvcqSessionClear + 24, nthSvcqSetWorkerState + 26));
    r[0] = r[6];
    r[1] = Local(r, kFV2);
    FEN_CALL(SvcqRequestAppendText);
    if (r[0] != 0) return ClearEnd(f, r, 8, nthSvcqSessionClear + 25, nthSvcqSetWorkerState + 27);
    FEN_DO(Complete(f, r, nthSvcqRequestFinish + 1, nthSvcqSessionClear + 26, nthSvcqSetWorkerState + 28,
                    nthSysThreadGetPriority + 1, nthSvcqExchangeStart + 1, nthSysThreadJoin + 1));
    FEN_DO(CommonResult(f, r, nthSvcqSessionClear + 27, nthSvcqSetWorkerState + 29));
    FEN_DO(ParseOrEnd(f, r, 1, nthSvcqReplyParse + 1, nthSvcqSessionClear + 28, nthSvcqSetWorkerState + 30));
    FEN_DO(SaveReply(f, r, kThirdReplyTagPool, kSqwSavedThird, nthSvcqSessionClear + 29, nthSvcqSetWorkerState + 31,
                     nthStrLength + 1, nthStrCopy));
    FEN_DO(Clear(f, r, nthSvcqSessionClear + 31));
    r[0] = Local(r, kFWait);
    FEN_CALL(SysThreadSleep);
    return fen::Flow::Next;
}

// The fourth exchange: the console's request with the saved third reply; not parsed.
fen::Flow FourthExchange(fen::Frame& f, u32* r, u32 nthSvcqSessionClear, u32 nthStrCompare, u32 nthSvcqSessionBegin,
                         u32 nthSvcqSetWorkerState, u32 nthSvcqConsoleDataBuild, u32 nthSvcqConsoleFieldsAppend,
                         u32 nthSvcqRequestField, u32 nthStrLength, u32 nthSvcqRequestFinish,
                         u32 nthSysThreadGetPriority, u32 nthSvcqExchangeStart, u32 nthSysThreadJoin) {
    SetDetail(r, static_cast<u32>(-6));
    FEN_DO(Clear(f, r, nthSvcqSessionClear));
    FEN_DO(Params(f, r, fen::Ld32(r, fen::Ld32(r, kUrlBWordPool)), 0, kFourthReceiveSize, true,
                  fen::Ld32(r, kFourthIdlePool), nthStrCompare));
    FEN_DO(Begin(f, r, nthSvcqSessionBegin, nthSvcqSessionClear + 1, nthSvcqSetWorkerState));
    FEN_DO(ConsoleRequest(f, r, kFourthActionPool, kFourthActionLength, kThirdReplyNamePool, kSqwSavedThird,
                          kThirdReplyReleaseTagPool, nthSvcqConsoleDataBuild, nthSvcqSessionClear + 2,
                          nthSvcqSetWorkerState + 1, nthSvcqConsoleFieldsAppend, nthSvcqRequestField, nthStrLength));
    FEN_DO(Complete(f, r, nthSvcqRequestFinish, nthSvcqSessionClear + 6, nthSvcqSetWorkerState + 5,
                    nthSysThreadGetPriority, nthSvcqExchangeStart, nthSysThreadJoin));
    if (r[0] == kSvcqUnresolved) SetDetail(r, ~0u);
    return ClearEnd(f, r, r[0] == kSvcqComplete ? 7 : 3, nthSvcqSessionClear + 7, nthSvcqSetWorkerState + 6);
}

} // namespace

// The worker thread's program.
FEN_FUNC(SvcqWorkerMain) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[7] = r[fen::SP];
    for (u32 i = 0; i < 3; i++) fen::St32(r, r[7] + kFV1 + 4 * i, 0);
    r[4] = fen::Ld32(r, kSvcqWorkerMainGlobalsPool);
    r[5] = fen::Ld32(r, r[4] + kSqgWorker);
    r[6] = fen::Ld32(r, r[4] + kSqgSession);
    for (;;) {
        FEN_CYCLES(12);
        SetDetail(r, static_cast<u32>(-2));
        FEN_DO(Params(f, r, fen::Ld32(r, fen::Ld32(r, kUrlAWordPool)), 1, kReceiveSize, false,
                      fen::Ld32(r, kIdleTimeoutPool) >> 1, 1));
        FEN_DO(Begin(f, r, 1, 1, 1));
        FEN_DO(Complete(f, r, 1, 2, 2, 1, 1, 1));
        FEN_DO(CommonResult(f, r, 3, 3));
        FEN_DO(ParseOrEnd(f, r, 0, 1, 4, 4));
        FEN_DO(ReplyCode(f, r, 1, 1));
        if (r[1] != 0) return End(f, r, 2, 5);
        if (r[0] == kHttpOk) {
            fen::St32(r, r[4] + kSqgTaken, fen::Ld32(r, r[6] + kSqsServer));
            FEN_DO(IdentityStep(f, r, 5, 1, 1, 6, 1, 1, 1, 1));
            SetDetail(r, 0);
            return End(f, r, kSvcqWorkerSuccess, 9);
        }
        if (r[0] != fen::Ld32(r, kAltCodePool)) return ClearEnd(f, r, 10, 6, 10);
        fen::St32(r, r[4] + kSqgAltCode, 1);
        if (fen::Ld32(r, r[5] + kSqwSavedThird) != 0)
            return FourthExchange(f, r, 7, 1, 2, 11, 1, 1, 1, 1, 2, 2, 2, 2);
        FEN_DO(SaveReply(f, r, kFirstReplyTagPool, kSqwSavedFirst, 15, 18, 2, 1));
        FEN_DO(IdentityStep(f, r, 17, 2, 2, 20, 2, 4, 4, 2));
        FEN_DO(SecondExchange(f, r, 2, 3, 18, 23, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 2, 1, 2));
    }
}
