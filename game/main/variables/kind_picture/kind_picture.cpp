// The kind picture descriptor a picture window shows: initialising and
// filling it from the place table, whether it names a picture, and loading
// the picture out of the picture file with its mirrored and fallback rules.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kDefaultX = 2, kDefaultY = 9, kPlaceUnchanged = 32, kPlaceRowBytes = 6;
constexpr u32 kWordsPerKind = 40, kKindForms = 600, kEntryBytes = 12;
constexpr u32 kFilePool = 0x0204DA14, kPathPool = 0x0204DA18;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Abs(u32 v) { return S(v) < 0 ? 0 - v : v; }
} // namespace

// An empty descriptor at the default place.
FEN_FUNC(Rec16Init) {
    FEN_CYCLES(10);
    r[1] = 0;
    fen::St16(r, r[0] + kPicKind, r[1]);
    fen::St8(r, r[0] + kPicVariant, kPicNoVariant);
    fen::St8(r, r[0] + kPicPlace, r[1]);
    fen::St32(r, r[0] + kPicX, kDefaultX);
    fen::St32(r, r[0] + kPicY, kDefaultY);
    for (u32 at = kPicMirrored; at <= kPicVariantFallback; at++) fen::St8(r, r[0] + at, r[1]);
    FEN_RETURN_LR();
}

// A descriptor of a kind's variant 0 at the default place.
FEN_FUNC(Rec16InitId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(Rec16Init);
    FEN_CYCLES(4);
    fen::St16(r, r[0] + kPicKind, r[4]);
    fen::St8(r, r[0] + kPicVariant, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Chooses the variant of a descriptor that has a kind.
FEN_FUNC(Rec16SetByte2) {
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[0] + kPicKind) != 0) fen::St8(r, r[0] + kPicVariant, r[1]);
    FEN_RETURN_LR();
}

// Places a descriptor that has a kind at a row of the place table (32 keeps it).
FEN_FUNC(Rec16SetEntry) {
    FEN_CYCLES(5);
    if (fen::LdS16(r, r[0] + kPicKind) != 0 && r[1] != kPlaceUnchanged) {
        FEN_CYCLES(10);
        r[2] = fen::Ld32(r, 0x0204D844) + r[1] * kPlaceRowBytes;
        fen::St8(r, r[0] + kPicPlace, r[1]);
        fen::St32(r, r[0] + kPicX, fen::LdS16(r, r[2]));
        fen::St32(r, r[0] + kPicY, fen::LdS16(r, r[2] + 2));
        fen::St8(r, r[0] + kPicMirrored, fen::Ld8(r, r[2] + 4));
    }
    FEN_RETURN_LR();
}

// Places a descriptor that has a kind at an origin plus its place row's offsets.
FEN_FUNC(Rec16SetFromTable) {
    FEN_CYCLES(5);
    if (fen::LdS16(r, r[0] + kPicKind) != 0) {
        FEN_CYCLES(10);
        r[2] = fen::Ld32(r, 0x0204D890) + fen::Ld8(r, r[0] + kPicPlace) * kPlaceRowBytes;
        fen::St32(r, r[0] + kPicX, fen::Ld32(r, r[1]) + fen::LdS16(r, r[2]));
        fen::St32(r, r[0] + kPicY, fen::Ld32(r, r[1] + 4) + fen::LdS16(r, r[2] + 2));
    }
    FEN_RETURN_LR();
}

// Whether a descriptor names a picture: a kind and a variant.
FEN_FUNC(Rec16HasPicture) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, r[0] + kPicKind) != 0 && fen::Ld8(r, r[0] + kPicVariant) != kPicNoVariant;
    FEN_RETURN_LR();
}

// Finds the descriptor's picture in the picture file (kinds of 600 and up fall
// back to kind - 600, and a variant without a picture to variant 0 when the
// descriptor allows it), sets the two facing flags and reads the picture into
// the destination unless it is 0. 1 when found.
FEN_FUNC(Rec16LoadPicture) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kEntryBytes + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::LdS16(r, r[4] + kPicKind);
    r[7] = fen::LdS8(r, r[4] + kPicVariant);
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kFilePool);
    r[1] = fen::Ld32(r, kPathPool);
    FEN_CALL(FileOpenRetry);
    r[10] = 0; // result
    for (;;) {
        FEN_CYCLES(4);
        if (S(r[6]) <= 0) {
            if (fen::Ld8(r, r[4] + kPicVariantFallback) != 0 && r[7] != 0) {
                r[7] = 0;
                r[6] = fen::LdS16(r, r[4] + kPicKind);
                continue;
            }
            break;
        }
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kFilePool);
        r[1] = (r[6] * kWordsPerKind + r[7] * 2) * 4;
        r[2] = 0;
        FEN_CALL_NTH(FileSeekChecked, 1);
        FEN_CYCLES(4);
        r[6] -= kKindForms;
        r[0] = fen::Ld32(r, kFilePool);
        r[1] = r[fen::SP];
        r[2] = kEntryBytes;
        FEN_CALL_NTH(FileReadExact, 1);
        FEN_CYCLES(12);
        const u32 w0 = fen::Ld32(r, r[fen::SP]), w1 = fen::Ld32(r, r[fen::SP] + 4), w2 = fen::Ld32(r, r[fen::SP] + 8);
        fen::St8(r, r[4] + kPicHasMirrored, S(w1) >= 0);
        if (fen::Ld8(r, r[4] + kPicMirrored) == 0 || S(w1) < 0) {
            r[8] = w0;
            r[9] = Abs(w1) - w0;
            fen::St8(r, r[4] + kPicDrawMirrored, fen::Ld8(r, r[4] + kPicMirrored) != 0);
        } else {
            r[8] = w1;
            r[9] = Abs(w2) - w1;
            fen::St8(r, r[4] + kPicDrawMirrored, 0);
        }
        if (S(r[8]) < 1) continue;
        if (r[5] != 0) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, kFilePool);
            r[1] = r[8];
            r[2] = 0;
            FEN_CALL_NTH(FileSeekChecked, 2);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, kFilePool);
            r[1] = r[5];
            r[2] = r[9];
            FEN_CALL_NTH(FileReadExact, 2);
        }
        r[10] = 1;
        break;
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kFilePool);
    FEN_CALL(FileCloseChecked);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(3);
    r[0] = r[10];
    r[fen::SP] += kEntryBytes + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
