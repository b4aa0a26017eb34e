// The current subject of the scene controller's entry area: a kind (0 or 1)
// and an id that select one 32-byte entry; set, queried, tested and applied.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kSetPool = 0x022E8164, kResolvePool = 0x022E81B8, kTestPool = 0x022E8254, kApplyPool = 0x022E82C8;
// SubjectRef.
constexpr u32 kSubjectId = 0x00, kSubjectKind = 0x02;
// The scene entry.
constexpr u32 kEntryKindByte = 0x01, kEntryValue = 0x02;
constexpr u32 kNoEntryKind = 13;
constexpr u32 kResultSize = 8, kResultFirst = 2, kResultSecond = 4;
constexpr u32 kAnyKind = 0xFF;

inline s32 KindOf(u32* r, u32 subject) { return static_cast<s32>(fen::LdS16(r, subject + kSubjectKind)); }
inline u32 IdOf(u32* r, u32 subject) { return static_cast<u32>(fen::LdS16(r, subject + kSubjectId)); }
} // namespace

// Makes {kind, id} the subject and hands its entry's two values to the main program.
FEN_FUNC(SubjectRefSet) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= kResultSize;
    r[2] = fen::Ld32(r, kSetPool);
    fen::St16(r, r[2] + kSubjectKind, r[0]);
    fen::St16(r, r[2] + kSubjectId, r[1]);
    FEN_CALL(SubjectRefResolve);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[1] = r[0];
        r[0] = r[fen::SP];
        r[2] = kAnyKind;
        FEN_CALL(RecordKindDispatch13);
        FEN_CYCLES(3);
        r[0] = fen::Ld16(r, r[fen::SP] + kResultFirst);
        r[1] = fen::Ld16(r, r[fen::SP] + kResultSecond);
        FEN_CALL(ValueRecSet16And14);
    }
    r[fen::SP] += kResultSize;
    FEN_POP_RETURN(kR3);
}

// The subject's entry: kind 0 from the first table, kind 1 from the second, else 0.
FEN_FUNC(SubjectRefResolve) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kResolvePool);
    r[0] = IdOf(r, r[1]);
    switch (KindOf(r, r[1])) {
    case 0: FEN_CALL(Area768EntryAt); break;
    case 1: FEN_CALL(Area800EntryAt); break;
    default: r[0] = 0; break;
    }
    FEN_POP_RETURN(kR3);
}

// The subject entry's kind byte, 13 without an entry.
FEN_FUNC(SubjectRefByte1) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SubjectRefResolve);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? kNoEntryKind : fen::Ld8(r, r[0] + kEntryKindByte);
    FEN_POP_RETURN(kR3);
}

// The subject entry's signed value byte, 0 without an entry.
FEN_FUNC(SubjectRefByte2) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SubjectRefResolve);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 0 : static_cast<u32>(fen::LdS8(r, r[0] + kEntryValue));
    FEN_POP_RETURN(kR3);
}

// 1 when the subject's entry is in use.
FEN_FUNC(SubjectRefTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kTestPool);
    r[0] = IdOf(r, r[1]);
    switch (KindOf(r, r[1])) {
    case 0: FEN_CALL(Area768EntryEmpty); break;
    case 1: FEN_CALL(Area800EntryEmpty); break;
    default: r[0] = 0; FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(2);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// Hands the subject's entry on unless the first forwarder refuses it.
FEN_FUNC(SubjectRefApply) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kApplyPool);
    FEN_CALL(SubjectRefResolve);
    FEN_CALL(ForwardArea24A);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(ForwardArea24B);
    FEN_CALL(ForwardArea24C);
    FEN_CYCLES(4);
    r[0] = IdOf(r, r[4]);
    switch (KindOf(r, r[4])) {
    case 0: FEN_CALL(Area768EntryForward); break;
    case 1: FEN_CALL(Area800EntryForward); break;
    default: r[0] = 0; FEN_POP_RETURN(kR4);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
