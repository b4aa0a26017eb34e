// The wireless entry exchange: one console offers an entry of area +0x100
// with its name, the other answers with its name, stores the entry and shows
// it; both then save. The link, prompts and dialogue are overlay routines
// called by their fixed addresses.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kWorkBytes = 0xC4;
// ExchangeWork fields.
constexpr u32 kXState = 0x00, kXRole = 0x0C, kXRoleByte = 0x10, kXBuffer = 0x14, kXEntryMsg = 0x58, kXNameMsg = 0x90,
              kXXfer = 0xA8, kXSlot = 0xC0;
constexpr u32 kEntryMsgBytes = 56, kNameMsgBytes = 24, kMsgKind = 0, kMsgPrinter = 2, kMsgSum = 3, kMsgName = 4,
              kMsgEntry = 0x18, kNameBytes = 20;
constexpr u32 kKindEntryMsg = 18, kKindNameMsg = 17;
// Overlay and link routines at fixed addresses.
constexpr u32 kLinkRole = 0x0233CAA8, kFullOpen = 0x0233CAD8, kFullStep = 0x0233CB3C, kFullClose = 0x0233CB10,
              kPromptOpenId = 0x0233CDC8, kPromptName = 0x0233CDD8, kPromptStep = 0x0233CDE4, kByteSum = 0x02337B3C,
              kLinkSend = 0x02337BA0, kLinkPoll = 0x02337E0C, kLinkEnd = 0x02337C54;
constexpr u32 kPromptDone = 18, kPromptKind = 28;
// ExchangeStep's locals: the link request, the text block, the name buffer.
constexpr u32 kRequest = 0, kBlock = 0x24, kName = kBlock + 80, kLocals = kName + 44;
constexpr u32 kBlockString = 0x38;

u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, 0x0206A5E0)); }
void SetState(u32* r, u32 state) { fen::St32(r, Work(r) + kXState, state); }
// The transfer descriptor of a role.
void SetXfer(u32* r, u32 w, u32 sendBytes, u32 send, u32 recvBytes, u32 recv, u32 pool) {
    fen::St32(r, w + kXXfer + 0x00, sendBytes);
    fen::St32(r, w + kXXfer + 0x04, send);
    fen::St32(r, w + kXXfer + 0x08, recvBytes);
    fen::St32(r, w + kXXfer + 0x0C, recv);
    fen::St32(r, w + kXXfer + 0x10, fen::Ld32(r, pool));
    fen::St8(r, w + kXXfer + 0x14, 0);
}
void ZeroMessages(u32* r, u32 w) {
    for (u32 i = 0; i < kEntryMsgBytes; i++) fen::St8(r, w + kXEntryMsg + i, 0);
    for (u32 i = 0; i < kNameMsgBytes; i++) fen::St8(r, w + kXNameMsg + i, 0);
}
} // namespace

// Creates the exchange for the offered slot of area +0x100.
FEN_FUNC(ExchangeWorkCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[0] = kWorkBytes, r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    r[5] = fen::Ld32(r, 0x02069D90);
    fen::St32(r, r[5], r[0]);
    r[1] = kWorkBytes;
    FEN_CALL(MemZero8);
    r[0] = fen::Ld32(r, r[5]);
    fen::St32(r, r[0] + kXState, 0);
    fen::St16(r, r[0] + kXSlot, r[4]);
    fen::St32(r, r[0] + kXBuffer, (r[0] + 0x37) & ~0x1Fu);
    FEN_POP_RETURN(kR4ToR5);
}

// Frees the exchange when there is one.
FEN_FUNC(ExchangeWorkFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x02069DBC);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// The message with the partner's name: the received name when the printers
// match, else a fixed name text.
#define X_NAME_MESSAGE(msg, textPool, initBlock, nth)                                  \
    do {                                                                               \
        if (initBlock) {                                                               \
            r[0] = r[fen::SP] + kBlock;                                                \
            FEN_CALL_NTH(ParamBlockInit, nth);                                         \
        }                                                                              \
        r[0] = r[fen::SP] + kName, r[1] = 42;                                          \
        FEN_CALL_NTH(MemZero8, nth);                                                   \
        FEN_CALL_NTH(TextGlobalByte1, nth);                                            \
        if (r[0] == fen::LdS8(r, (msg) + kMsgPrinter)) {                               \
            r[0] = r[fen::SP] + kName, r[1] = (msg) + kMsgName, r[2] = kNameBytes;     \
            FEN_CALL_NTH(TextCopyBounded, nth);                                        \
        } else {                                                                       \
            r[0] = r[fen::SP] + kName, r[1] = fen::Ld32(r, 0x0206A600);                \
            FEN_CALL_NTH(TextCopyByIdVeneer, nth);                                     \
        }                                                                              \
        fen::St32(r, r[fen::SP] + kBlock + kBlockString, r[fen::SP] + kName);          \
        r[0] = kPromptKind, r[1] = fen::Ld32(r, textPool), r[2] = r[fen::SP] + kBlock; \
        r[3] = r[fen::SP] + kName;                                                     \
        FEN_CALL_ADDRESS_NTH(kPromptName, nth);                                        \
    } while (0)
#define X_RETURN(value)          \
    do {                         \
        r[0] = (value);          \
        r[fen::SP] += kLocals;   \
        FEN_POP_RETURN(kR4ToR6); \
    } while (0)
// Steps the open prompt; leaves with 0 until it has finished.
#define X_WAIT_PROMPT(nth)                      \
    do {                                        \
        FEN_CALL_ADDRESS_NTH(kPromptStep, nth); \
        if (r[0] != kPromptDone) X_RETURN(0);   \
    } while (0)

// One frame of the exchange: 0 while it runs, then 1, 2 or 3.
FEN_FUNC(ExchangeStep) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kLocals;
    const u32 s = fen::Ld32(r, Work(r) + kXState);
    const u32 a = fen::Ld32(r, 0x0206A5E4), c = fen::Ld32(r, 0x0206A5E8), d = fen::Ld32(r, 0x0206A5EC);
    if (s == 0) {
        FEN_CALL_ADDRESS_NTH(kLinkRole, 1);
        r[4] = Work(r);
        if (r[0] == 1) {
            fen::St32(r, r[4] + kXRole, 1);
            ZeroMessages(r, r[4]);
            SetXfer(r, r[4], kNameMsgBytes, r[4] + kXNameMsg, kEntryMsgBytes, r[4] + kXEntryMsg, 0x0206A5F0);
            fen::St8(r, r[4] + kXRoleByte, 1);
        } else {
            FEN_CALL_ADDRESS_NTH(kLinkRole, 2);
            if (r[0] != 0) X_RETURN(0);
            r[4] = Work(r);
            fen::St32(r, r[4] + kXRole, 0);
            ZeroMessages(r, r[4]);
            r[0] = fen::LdS8(r, r[4] + kXSlot);
            FEN_CALL_NTH(Area256Entry32At, 1);
            CopyWords(r, Work(r) + kXEntryMsg + kMsgEntry, r[0], kEntryBytes);
            r[4] = Work(r);
            SetXfer(r, r[4], kEntryMsgBytes, r[4] + kXEntryMsg, kNameMsgBytes, r[4] + kXNameMsg, 0x0206A5F4);
            fen::St8(r, r[4] + kXRoleByte, 0);
        }
        fen::St8(r, fen::Ld32(r, r[4] + kXBuffer), 9);
        fen::St8(r, fen::Ld32(r, r[4] + kXBuffer) + 1, 0);
        fen::St8(r, r[4] + kXEntryMsg + kMsgKind, kKindEntryMsg);
        fen::St8(r, r[4] + kXNameMsg + kMsgKind, kKindNameMsg);
        FEN_CALL_NTH(TextGlobalByte1, 1);
        r[4] = Work(r);
        fen::St8(r, r[4] + kXNameMsg + kMsgPrinter, r[0]);
        fen::St8(r, r[4] + kXEntryMsg + kMsgPrinter, r[0]);
        if (fen::Ld32(r, r[4] + kXRole) == 1) {
            r[0] = r[4] + kXNameMsg + kMsgName;
            FEN_CALL_NTH(TextNameOrDefaultCopy, 1);
            r[4] = Work(r);
            if (fen::Ld8(r, r[4] + kXNameMsg + kMsgName) == 0) {
                r[0] = r[4] + kXNameMsg + kMsgName;
                FEN_CALL(TextSetUnknown);
            }
            r[0] = Work(r) + kXNameMsg + kMsgName, r[1] = kNameBytes;
            FEN_CALL_ADDRESS_NTH(kByteSum, 1);
            fen::St8(r, Work(r) + kXNameMsg + kMsgSum, r[0]);
        } else {
            r[0] = r[4] + kXEntryMsg + kMsgName;
            FEN_CALL_NTH(TextNameOrDefaultCopy, 2);
            r[0] = Work(r) + kXEntryMsg + kMsgName, r[1] = kEntryMsgBytes - kMsgName;
            FEN_CALL_ADDRESS_NTH(kByteSum, 2);
            fen::St8(r, Work(r) + kXEntryMsg + kMsgSum, r[0]);
        }
        SetState(r, 0x1000);
        X_RETURN(0);
    }
    if (s == 0x1000) {
        r[4] = Work(r);
        const u32 q = r[fen::SP] + kRequest;
        fen::St32(r, q + 0x00, 1);
        fen::St32(r, q + 0x04, r[4] + kXXfer);
        fen::St32(r, q + 0x10, fen::Ld32(r, r[4] + kXRole));
        fen::St8(r, q + 0x14, fen::Ld8(r, r[4] + kXRoleByte));
        fen::St32(r, q + 0x18, fen::Ld32(r, r[4] + kXBuffer));
        fen::St16(r, q + 0x1C, 32);
        fen::St8(r, q + 0x1E, 0);
        fen::St32(r, q + 0x20, 1);
        r[0] = q;
        FEN_CALL_ADDRESS_NTH(kLinkSend, 1);
        SetState(r, a);
        X_RETURN(0);
    }
    if (s == a) {
        FEN_CALL_ADDRESS_NTH(kLinkPoll, 1);
        if (r[0] == 0) X_RETURN(0);
        r[5] = r[0];
        FEN_CALL_ADDRESS_NTH(kLinkEnd, 1);
        if (r[5] == 1 || r[5] - 5 <= 9) X_RETURN(1);
        if (r[5] != 4) X_RETURN(0);
        // The transfer is complete.
        FEN_CALL_ADDRESS_NTH(kLinkRole, 3);
        if (r[0] == 1) {
            r[6] = Work(r) + kXEntryMsg + kMsgEntry; // e
            r[0] = r[6];
            FEN_CALL_NTH(Entry32IsKind14Var2, 1);
            if (r[0] != 0) {
                r[0] = 2;
                FEN_CALL(GameVar4BTest);
                if (r[0] != 0) {
                    r[0] = kPromptKind, r[1] = fen::Ld32(r, 0x0206A5F8);
                    FEN_CALL_ADDRESS_NTH(kPromptOpenId, 1);
                    SetState(r, fen::Ld32(r, 0x0206A5FC));
                    X_RETURN(0);
                }
                r[0] = r[fen::SP] + kBlock;
                FEN_CALL_NTH(ParamBlockInit, 1);
                r[0] = 2, r[1] = 1;
                FEN_CALL(GameVar4BForward);
                X_NAME_MESSAGE(Work(r) + kXEntryMsg, 0x0206A604, false, 1);
            } else {
                r[0] = r[6];
                FEN_CALL_NTH(ForwardArea24A, 1);
                if (r[0] != 0) {
                    SetState(r, 0x3000);
                    X_RETURN(0);
                }
                FEN_CALL_NTH(ForwardArea24B, 1);
                FEN_CALL_NTH(ForwardArea24C, 1);
                X_NAME_MESSAGE(Work(r) + kXEntryMsg, 0x0206A604, true, 2);
            }
            r[0] = Work(r) + kXEntryMsg + kMsgEntry, r[1] = 0;
            FEN_CALL_NTH(SceneCtlPanelCreate, 1);
            SetState(r, 0x2000);
            X_RETURN(0);
        }
        FEN_CALL_ADDRESS_NTH(kLinkRole, 4);
        if (r[0] != 0) X_RETURN(0);
        X_NAME_MESSAGE(Work(r) + kXNameMsg, 0x0206A608, true, 3);
        SetState(r, 0x8000);
        X_RETURN(0);
    }
    if (s == a + 0x1000) {
        X_WAIT_PROMPT(1);
        X_RETURN(1);
    }
    if (s == 0x2000) {
        FEN_CALL_ADDRESS_NTH(kPromptStep, 2);
        r[5] = r[0];
        FEN_CALL(SceneCtlPanelUpdate);
        if (r[5] == kPromptDone) {
            FEN_CALL(SceneCtlPanelFree);
            SetState(r, 0x4000);
        }
        X_RETURN(0);
    }
    if (s == 0x3000) {
        FEN_CALL_ADDRESS_NTH(kFullOpen, 1);
        SetState(r, fen::Ld32(r, 0x0206A5E8));
        X_RETURN(0);
    }
    if (s == c) {
        FEN_CALL_ADDRESS_NTH(kFullStep, 1);
        if (r[0] == 1) {
            FEN_CALL_ADDRESS_NTH(kFullClose, 1);
            X_RETURN(1);
        }
        if (r[0] != 2) X_RETURN(0);
        FEN_CALL_ADDRESS_NTH(kFullClose, 2);
        r[0] = r[fen::SP] + kBlock;
        FEN_CALL_NTH(ParamBlockInit, 2);
        r[0] = Work(r) + kXEntryMsg + kMsgEntry;
        FEN_CALL_NTH(ForwardArea24A, 2);
        FEN_CALL_NTH(ForwardArea24B, 2);
        FEN_CALL_NTH(ForwardArea24C, 2);
        X_NAME_MESSAGE(Work(r) + kXEntryMsg, 0x0206A604, false, 4);
        r[0] = Work(r) + kXEntryMsg + kMsgEntry, r[1] = 0;
        FEN_CALL_NTH(SceneCtlPanelCreate, 2);
        SetState(r, 0x2000);
        X_RETURN(0);
    }
    if (s == 0x4000) {
        r[0] = 0, r[1] = fen::Ld32(r, 0x0206A60C);
        FEN_CALL_ADDRESS_NTH(kPromptOpenId, 2);
        SetState(r, fen::Ld32(r, 0x0206A610));
        X_RETURN(0);
    }
    if (s == d - 3) {
        r[0] = 3;
        FEN_CALL(SaveDataWrite);
        r[5] = r[0];
        FEN_CALL(SleepModeEnable);
        FEN_CALL(PointerSpriteHide);
        if (r[5] == 0) {
            r[0] = Work(r) + kXEntryMsg + kMsgEntry;
            FEN_CALL_NTH(Entry32IsKind14Var2, 2);
            r[1] = r[0] != 0 ? fen::Ld32(r, 0x0206A618) : 572;
            r[0] = kPromptKind;
            FEN_CALL_ADDRESS_NTH(kPromptOpenId, 3);
            SetState(r, fen::Ld32(r, 0x0206A61C));
            X_RETURN(0);
        }
        if (r[5] == 1) X_RETURN(3);
        r[0] = kPromptKind, r[1] = fen::Ld32(r, 0x0206A620);
        FEN_CALL_ADDRESS_NTH(kPromptOpenId, 4);
        SetState(r, d);
        X_RETURN(0);
    }
    if (s == d - 2) {
        X_WAIT_PROMPT(3);
        r[0] = 0xE0, r[1] = 0x88, r[2] = 1;
        FEN_CALL(PointerSpriteShow);
        FEN_CALL(SleepModeDisable);
        SetState(r, fen::Ld32(r, 0x0206A614));
        X_RETURN(0);
    }
    if (s == d - 1) {
        X_WAIT_PROMPT(4);
        r[0] = kPromptKind, r[1] = fen::Ld32(r, 0x0206A624);
        FEN_CALL_ADDRESS_NTH(kPromptOpenId, 5);
        SetState(r, 0x8000);
        X_RETURN(0);
    }
    if (s == d) {
        X_WAIT_PROMPT(5);
        X_RETURN(1);
    }
    if (s == 0x8000) {
        X_WAIT_PROMPT(6);
        X_RETURN(2);
    }
    X_RETURN(0);
}

#undef X_NAME_MESSAGE
#undef X_RETURN
#undef X_WAIT_PROMPT

// Checks a received entry message (role 1 only): sum, kind, validity, not held or seen.
FEN_FUNC(ExchangeEntryMsgCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL_ADDRESS_NTH(kLinkRole, 1);
    if (r[0] != 1) {
        r[0] = 1;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = r[4] + kMsgName, r[1] = kEntryMsgBytes - kMsgName;
    FEN_CALL_ADDRESS_NTH(kByteSum, 1);
    r[5] = r[4] + kMsgEntry;
    u32 result = 1;
    if ((r[0] & 0xFF) != fen::Ld8(r, r[4] + kMsgSum)) {
        result = 3;
    } else if (fen::Ld8(r, r[4] + kMsgKind) != kKindEntryMsg) {
        result = 2;
    } else {
        r[0] = r[5];
        FEN_CALL(Entry32IsKind14Var2);
        if (r[0] == 0) {
            r[0] = r[5];
            FEN_CALL(Entry32ValidateStored);
            if (r[0] == 0) {
                result = 6;
            } else {
                r[0] = fen::LdS16(r, r[5] + kEntryIdD), r[1] = 1;
                FEN_CALL_NTH(IdAllowedUnlisted, 1);
                if (r[0] == 0) result = 6;
            }
            if (result == 1 && fen::Ld8(r, r[5] + kEntryParamKind) - 1 <= 3) {
                r[0] = fen::LdS16(r, r[5] + kEntryParam), r[1] = 1;
                FEN_CALL_NTH(IdAllowedUnlisted, 2);
                if (r[0] == 0) result = 6;
            }
            if (result == 1) {
                r[0] = r[5];
                FEN_CALL(Area256AnyEqual);
                if (r[0] != 0) {
                    result = 4;
                } else {
                    r[0] = r[5];
                    FEN_CALL(EntryHistoryContains);
                    if (r[0] != 0) result = 4;
                }
            }
        }
    }
    r[0] = result;
    FEN_POP_RETURN(kR4ToR5);
}
