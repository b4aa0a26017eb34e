// The upper request client's byte buffers: own storage that grows in fixed
// steps, caller storage of a fixed size, and read-only views. Failures are
// reported into the owner request.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

// The owner request fails with `code`.
void FailOwner(u32* r, u32 buf, u32 code) {
    const u32 owner = fen::Ld32(r, buf + kUbOwner);
    fen::St32(r, owner + kUhrError, code);
    fen::St32(r, owner + kUhrFinished, 1);
}

bool Positive(u32 v) { return static_cast<s32>(v) > 0; }

} // namespace

// (buf, n) -> 1 when the storage grew by n bytes; 0 leaves it as it was.
FEN_FUNC(UpBufGrow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == 0 || !Positive(r[5])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::Ld32(r, r[4] + kUbData);
    r[1] = fen::Ld32(r, r[4] + kUbCapacity) + r[5];
    FEN_CALL(ULibRealloc);
    FEN_CYCLES(5);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    fen::St32(r, r[4] + kUbData, r[0]);
    fen::St32(r, r[4] + kUbCapacity, fen::Ld32(r, r[4] + kUbCapacity) + r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// (owner, buf, initial, step) -> 1 with own storage holding an empty text.
FEN_FUNC(UpBufInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    if (r[0] == 0 || r[1] == 0 || !Positive(r[2]) || !Positive(r[3])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[4] = r[1];
    fen::St32(r, r[4] + kUbOwner, r[0]);
    fen::St32(r, r[4] + kUbData, 0);
    fen::St32(r, r[4] + kUbCapacity, 0);
    fen::St32(r, r[4] + kUbLength, 0);
    fen::St32(r, r[4] + kUbReadPos, 0);
    fen::St32(r, r[4] + kUbGrowStep, r[3]);
    fen::St32(r, r[4] + kUbFixed, 0);
    fen::St32(r, r[4] + kUbBorrowed, 0);
    fen::St32(r, r[4] + kUbSealed, 0);
    r[0] = r[4];
    r[1] = r[2];
    FEN_CALL(UpBufGrow);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    fen::St8(r, fen::Ld32(r, r[4] + kUbData), 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

namespace {

// The fields of a buffer over caller storage; a view holds all of it sealed.
void SetBorrowed(u32* r, bool view) {
    fen::St32(r, r[1] + kUbOwner, r[0]);
    fen::St32(r, r[1] + kUbData, r[2]);
    fen::St32(r, r[1] + kUbCapacity, r[3]);
    fen::St32(r, r[1] + kUbLength, view ? r[3] : 0);
    fen::St32(r, r[1] + kUbReadPos, 0);
    fen::St32(r, r[1] + kUbGrowStep, 0);
    fen::St32(r, r[1] + kUbFixed, 1);
    fen::St32(r, r[1] + kUbBorrowed, 1);
    fen::St32(r, r[1] + kUbSealed, view ? 1 : 0);
}

} // namespace

// (owner, buf, storage, size) -> 1 over the caller's storage, holding an empty text.
FEN_FUNC(UpBufInitFixed) {
    FEN_CYCLES(8);
    if (r[0] == 0 || r[1] == 0 || r[2] == 0 || !Positive(r[3])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    SetBorrowed(r, false);
    fen::St8(r, r[2], 0);
    r[0] = 1;
    FEN_RETURN_LR();
}

// (owner, buf, data, size) -> 1: a sealed view of size bytes.
FEN_FUNC(UpBufView) {
    FEN_CYCLES(8);
    if (r[0] == 0 || r[1] == 0 || r[2] == 0 || !Positive(r[3])) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    SetBorrowed(r, true);
    r[0] = 1;
    FEN_RETURN_LR();
}

// (buf): frees own storage and clears the record.
FEN_FUNC(UpBufRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kUbData) == 0) FEN_POP_RETURN(kR4);
    if (fen::Ld32(r, r[4] + kUbBorrowed) == 0) {
        r[0] = fen::Ld32(r, r[4] + kUbData);
        FEN_CALL(ULibFree);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = 0;
    r[2] = kUpBufBytes;
    FEN_CALL(MemSet);
    FEN_POP_RETURN(kR4);
}

// (buf, src, n) -> 1 after appending n bytes (n = 0: the text src), kept terminated.
FEN_FUNC(UpBufAppend) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[4] == 0 || r[5] == 0 || static_cast<s32>(r[6]) < 0 || fen::Ld32(r, r[4] + kUbSealed) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[6] == 0) {
        r[0] = r[5];
        FEN_CALL(StrLength);
        r[6] = r[0];
    }
    // In 64 bits: a length near the top of the range must not wrap past the test.
    while (static_cast<s64>(static_cast<s32>(fen::Ld32(r, r[4] + kUbLength))) + static_cast<s32>(r[6]) >=
           static_cast<s32>(fen::Ld32(r, r[4] + kUbCapacity))) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[4] + kUbFixed) != 0) {
            FailOwner(r, r[4], kUpBufErrorFull);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[4] + kUbGrowStep);
        FEN_CALL(UpBufGrow);
        if (r[0] == 0) {
            FailOwner(r, r[4], kUpBufErrorNoMemory);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kUbData) + fen::Ld32(r, r[4] + kUbLength);
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(MemCopy);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kUbLength) + r[6];
    fen::St32(r, r[4] + kUbLength, r[0]);
    fen::St8(r, fen::Ld32(r, r[4] + kUbData) + r[0], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (buf, src, n) -> 1 after appending n bytes (n = 0: the text src) as
// protected records once the owner's cipher is on, else plainly.
FEN_FUNC(UpBufAppendEncrypted) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 12; // two outgoing words, then the free count
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[4] == 0 || r[5] == 0 || static_cast<s32>(r[6]) < 0 || fen::Ld32(r, r[4] + kUbSealed) != 0) {
        r[0] = 0;
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[8] = fen::Ld32(r, r[4] + kUbOwner);
    if (fen::Ld32(r, r[8] + kUhrSslMode) == 0 || fen::Ld32(r, r[8] + kUhrSslCipherOn) == 0) {
        r[fen::SP] += 12;
        fen::Pop(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
        FEN_TAIL(UpBufAppend);
    }
    if (r[6] == 0) {
        r[0] = r[5];
        FEN_CALL(StrLength);
        r[6] = r[0];
        if (r[6] == 0) {
            r[0] = 1;
            r[fen::SP] += 12;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }
    FEN_CYCLES(5);
    fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[4] + kUbCapacity) - fen::Ld32(r, r[4] + kUbLength));
    r[7] = 0;
    for (;;) {
        FEN_CYCLES(12);
        r[9] = r[6] - r[7];
        r[0] = fen::Ld32(r, kUpBufRecordLimitPool);
        if (static_cast<s32>(r[0]) < static_cast<s32>(r[9])) r[9] = r[0];
        for (;;) {
            FEN_CYCLES(10);
            fen::OutArg(r, 0, fen::Ld32(r, r[4] + kUbData) + fen::Ld32(r, r[4] + kUbLength));
            fen::OutArg(r, 1, r[fen::SP] + 8);
            r[0] = r[8];
            r[1] = r[8] + kUhrSslSlot;
            r[2] = r[5] + r[7];
            r[3] = r[9];
            FEN_CALL_ADDRESS(fen::Ld32(r, r[8] + kUhrSslWriteHook));
            if (r[0] != 2) break;
            r[0] = r[4];
            r[1] = fen::Ld32(r, r[4] + kUbGrowStep);
            FEN_CALL(UpBufGrow);
            if (r[0] == 0) {
                r[fen::SP] += 12;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
            }
            fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[4] + kUbCapacity) - fen::Ld32(r, r[4] + kUbLength));
        }
        if (r[0] != 1) {
            r[0] = 0;
            r[fen::SP] += 12;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[7] += r[9];
        fen::St32(r, r[4] + kUbLength, fen::Ld32(r, r[4] + kUbCapacity) - fen::Ld32(r, r[fen::SP] + 8));
        if (static_cast<s32>(r[7]) >= static_cast<s32>(r[6])) break;
    }
    r[0] = 1;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (buf, name, value) -> 1 after appending one header line.
FEN_FUNC(UpBufAppendHeader) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[2] = 0;
    FEN_CALL_NTH(UpBufAppend, 1);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kUpBufSeparatorPool);
    r[2] = 2;
    FEN_CALL_NTH(UpBufAppend, 2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(UpBufAppend, 3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kUpBufLineEndPool);
    r[2] = 2;
    FEN_CALL_NTH(UpBufAppend, 4);
    FEN_POP_RETURN(kR4 | kR5);
}

// (buf, c) -> 1 after appending one character.
FEN_FUNC(UpBufAppendChar) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kUbSealed) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (static_cast<s64>(static_cast<s32>(fen::Ld32(r, r[4] + kUbLength))) + 1 >=
        static_cast<s32>(fen::Ld32(r, r[4] + kUbCapacity))) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + kUbFixed) != 0) {
            FailOwner(r, r[4], kUpBufErrorFull);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5);
        }
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[4] + kUbGrowStep);
        FEN_CALL(UpBufGrow);
        if (r[0] == 0) {
            FailOwner(r, r[4], kUpBufErrorNoMemory);
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, r[4] + kUbLength);
    r[1] = fen::Ld32(r, r[4] + kUbData);
    fen::St8(r, r[1] + r[0], r[5]);
    r[0] += 1;
    fen::St32(r, r[4] + kUbLength, r[0]);
    fen::St8(r, r[1] + r[0], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// (buf, value) -> 1 after appending value as decimal text.
FEN_FUNC(UpBufAppendDecimal) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[2] = r[1];
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kUpBufDecimalFormatPool);
    FEN_CALL(SysVariadicForwardA);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = 0;
    FEN_CALL(UpBufAppend);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// (buf): empties the buffer; a view keeps its bytes.
FEN_FUNC(UpBufClear) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kUbLength, 0);
    fen::St32(r, r[0] + kUbReadPos, 0);
    if (fen::Ld32(r, r[0] + kUbSealed) == 0) fen::St8(r, fen::Ld32(r, r[0] + kUbData), 0);
    FEN_RETURN_LR();
}

// (buf, dst, n) -> 1 after copying n bytes from the read position onwards.
FEN_FUNC(UpBufRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    if (r[5] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[3] = fen::Ld32(r, r[4] + kUbReadPos);
    if (static_cast<s64>(static_cast<s32>(fen::Ld32(r, r[4] + kUbLength))) - static_cast<s32>(r[3]) <
        static_cast<s32>(r[5])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[1];
    r[1] = fen::Ld32(r, r[4] + kUbData) + r[3];
    r[2] = r[5];
    FEN_CALL(MemCopy);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kUbReadPos, fen::Ld32(r, r[4] + kUbReadPos) + r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}
