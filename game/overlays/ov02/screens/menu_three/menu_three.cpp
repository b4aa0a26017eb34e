// The three-entry menu screen: a cursor over three entries moved by up and
// down (wrapping) or set by touch, A and B answering; without a station
// identification number the palette shows the entries 1 and 2 as unavailable
// and a yes on them is refused. An accepted entry is applied through a routine
// of the game's data, and each entry leaves by a successor of its own.
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x14;
// The menu record: cursor, confirmed flag, the first loaded file and the cursor object.
constexpr u32 kMenu3Cursor = 0, kMenu3Confirmed = 1, kMenu3File = 4, kMenu3Object = 8;
constexpr u32 kEntries = 3, kEntryBytes = 8;
constexpr u32 kCursorCell = 0x5B, kCursorPlace = 0x00E00084, kCursorPriority = 0x0C00;
constexpr u32 kPaletteBytes = 512, kNameN1 = 23, kNameN2 = 22;
// The load routine's frame: N2, N1 and the identification record.
constexpr u32 kLoadN2 = 0, kLoadN1 = 24, kLoadIdRecord = 48, kLoadFrameBytes = 72;
constexpr u32 kIdRecordBytes = 20;

// Ov2MarkCornersShow with the highlight of entry i: the 16-bit values at 8 i from four bases.
template <u32 A, u32 B, u32 C, u32 D>
fen::Flow Highlight(fen::Frame& f, u32* r, u32 i) {
    FEN_CYCLES(10);
    r[0] = fen::Ld16(r, fen::Ld32(r, A) + kEntryBytes * i);
    r[1] = fen::Ld16(r, fen::Ld32(r, B) + kEntryBytes * i);
    r[2] = fen::Ld16(r, fen::Ld32(r, C) + kEntryBytes * i);
    r[3] = fen::Ld16(r, fen::Ld32(r, D) + kEntryBytes * i);
    FEN_CALL(Ov2MarkCornersShow);
    return fen::Flow::Next;
}

// r0 = 1 when the station identification number (the record's first eight bytes) is 0.
template <u32 Site>
fen::Flow NoStationId(fen::Frame& f, u32* r, u32 record) {
    FEN_CYCLES(2);
    r[0] = record;
    FEN_CALL_OVERLAY(SvcqStationIdBuild);
    r[0] = fen::Ld32(r, record) == 0 && fen::Ld32(r, record + 4) == 0 ? 1 : 0;
    return fen::Flow::Next;
}

// Ov2FileLoad (Ov2NameCopy63 (name), 0, 4).
template <u32 Nth>
fen::Flow LoadNamedFile(fen::Frame& f, u32* r, u32 name) {
    FEN_CYCLES(2);
    r[0] = name;
    FEN_CALL_NTH(Ov2NameCopy63, Nth);
    FEN_CYCLES(3);
    r[1] = 0, r[2] = 4;
    FEN_CALL_NTH(Ov2FileLoad, Nth);
    return fen::Flow::Next;
}
} // namespace

// Load step: the screen, the cursor object placed, the current entry highlighted.
FEN_FUNC(Ov2Step_0233A904) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0233A9B0);
    fen::St8(r, r[4] + kMenu3Confirmed, 0);
    FEN_CALL(Ov2Sub_0233A9CC);
    FEN_CYCLES(2);
    r[0] = 16;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(2);
    r[0] = 3;
    FEN_CALL(Ov2StepLoadNamed);
    FEN_CYCLES(4);
    r[0] = 0x39, r[1] = 0xFFFFFFFF, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kCursorCell;
    FEN_CALL(Ov2SpriteNew);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kMenu3Object, r[0]);
    fen::St32(r, r[0], (fen::Ld32(r, r[0]) & fen::Ld32(r, 0x0233A9B4)) | kCursorPlace);
    r[1] = fen::Ld32(r, r[4] + kMenu3Object);
    fen::St16(r, r[1] + 4, fen::Ld16(r, r[1] + 4) | kCursorPriority);
    FEN_DO((Highlight<0x0233A9B8, 0x0233A9BC, 0x0233A9C0, 0x0233A9C4>(f, r, fen::Ld8(r, r[4] + kMenu3Cursor))));
    FEN_DO((Next<0x0233A9C8>(f, r)));
    FEN_POP_RETURN(kR4);
}

// Load routine: the first file kept, the palette uploaded (entries 1 and 2
// greyed without an identification number) and released, four controls raised.
FEN_FUNC(Ov2Sub_0233A9CC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kLoadFrameBytes;
    r[12] = fen::Ld32(r, 0x0233AB44);
    for (u32 i = 0; i < kNameN2; i++) fen::St8(r, r[fen::SP] + kLoadN2 + i, fen::Ld8(r, r[12] + i));
    r[12] = fen::Ld32(r, 0x0233AB48);
    for (u32 i = 0; i < kNameN1; i++) fen::St8(r, r[fen::SP] + kLoadN1 + i, fen::Ld8(r, r[12] + i));
    FEN_DO((NameLoad<0x0233AB4C, 0x0233AB50, 1>(f, r)));
    FEN_DO((NameLoad<0x0233AB54, 0x0233AB58, 2>(f, r)));
    FEN_DO(LoadNamedFile<1>(f, r, r[fen::SP] + kLoadN1));
    fen::St32(r, fen::Ld32(r, 0x0233AB5C) + kMenu3File, r[0]);
    FEN_DO(LoadNamedFile<2>(f, r, r[fen::SP] + kLoadN2));
    r[5] = r[0];
    FEN_DO(NoStationId<0x0233A9CC>(f, r, r[fen::SP] + kLoadIdRecord));
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5] + 192, r[1] = r[5] + 64, r[2] = 32;
        FEN_CALL_NTH(SysByteCopy, 1);
        FEN_CYCLES(4);
        r[0] = r[5] + 224, r[1] = r[5] + 96, r[2] = 32;
        FEN_CALL_NTH(SysByteCopy, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[5], r[1] = kPaletteBytes;
    FEN_CALL(SysDCacheFlushRange);
    FEN_CYCLES(3);
    r[0] = r[5], r[1] = 0, r[2] = kPaletteBytes;
    FEN_CALL(SysLoadBgPal);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(Ov2FileRelease);
    FEN_CYCLES(12);
    const u32 a = fen::Ld32(r, 0x0233AB60), b = fen::Ld32(r, 0x0233AB64);
    steps::BgPriority3(r, a);
    steps::BgPriority3(r, a + 2);
    steps::BgPriority3(r, b);
    steps::BgPriority3(r, b + 2);
    r[fen::SP] += kLoadFrameBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2Step_0233AB68) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x0233ABB8); }
FEN_FUNC(Ov2Step_0233ABBC) { return steps::FadeWait(f, r, 0x0233ABF4, 0); }
FEN_FUNC(Ov2Step_0233ABF8) { return steps::ModeCheck(f, r, 0x0233AC1C); }

FEN_FUNC(Ov2Step_0233AC20) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233AC34);
        FEN_CALL(Ov2Sub_0233AD28);
        FEN_CALL(Ov2Sub_0233AD2C);
        return fen::Flow::Next;
    });
}

// Input routine: a touched entry (lowest first) is chosen and answered yes;
// else A, B, up and down in this order; the first that acts ends it.
FEN_FUNC(Ov2Sub_0233AC34) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kEntries; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, 0x0233AD10) + kEntryBytes * r[4];
        FEN_CALL(Ov2TouchBeganIn);
        if (r[0] == 0) continue;
        FEN_CYCLES(3);
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 1);
        fen::St8(r, fen::Ld32(r, 0x0233AD24) + kMenu3Cursor, r[4]);
        FEN_DO((Highlight<0x0233AD14, 0x0233AD18, 0x0233AD1C, 0x0233AD20>(f, r, r[4])));
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL_NTH(Ov2KeyPressed, 1);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 2);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = 2;
    FEN_CALL_NTH(Ov2KeyPressed, 2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 3);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = 0x40;
    FEN_CALL_NTH(Ov2KeyRepeat, 1);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL_NTH(Ov2Sub_0233AF60, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = 0x80;
    FEN_CALL_NTH(Ov2KeyRepeat, 2);
    if (r[0] != 0) {
        r[0] = 3;
        FEN_CALL_NTH(Ov2Sub_0233AF60, 2);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Sub_0233AD28) { FEN_RETURN_LR(); }

// Decision routine: no leaves; yes leaves after the apply, except on entries
// 1 and 2 without an identification number, where it is refused and the input reopens.
FEN_FUNC(Ov2Sub_0233AD2C) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24;
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_DO((Cue<0x0233ADCC, 1>(f, r, steps::kCueCancelled)));
        FEN_DO((Next<0x0233ADCC, 1>(f, r)));
    } else if (r[0] == 1) {
        FEN_DO(NoStationId<0x0233AD2C>(f, r, r[fen::SP]));
        r[4] = fen::Ld32(r, 0x0233ADC8);
        if (fen::Ld8(r, r[4] + kMenu3Cursor) != 0 && r[0] != 0) {
            FEN_DO((Cue<0x0233ADCC, 2>(f, r, steps::kCueRefused)));
            FEN_CYCLES(2);
            r[0] = steps::kChoiceUnset;
            FEN_CALL(Ov2ButtonBarSetChoice);
        } else {
            FEN_DO((Cue<0x0233ADCC, 3>(f, r, steps::kCueConfirmed)));
            FEN_CALL(Ov2Sub_0233AFF0);
            fen::St8(r, fen::Ld32(r, 0x0233ADC8) + kMenu3Confirmed, 1);
            FEN_DO((Next<0x0233ADCC, 2>(f, r)));
        }
    }
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

// Cursor routine (r0 = 1 back, else forward): wraps over the three entries.
FEN_FUNC(Ov2Sub_0233AF60) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0233AFDC);
    r[1] = r[0] == 1 ? 2 : 1;
    r[0] = fen::Ld8(r, r[4] + kMenu3Cursor) + r[1];
    r[1] = kEntries;
    FEN_CALL(SysHwDivRem32);
    fen::St8(r, r[4] + kMenu3Cursor, r[0]);
    FEN_DO((Cue<0x0233AF60>(f, r, steps::kCueMoved)));
    FEN_DO((Highlight<0x0233AFE0, 0x0233AFE4, 0x0233AFE8, 0x0233AFEC>(f, r, fen::Ld8(r, r[4] + kMenu3Cursor))));
    FEN_POP_RETURN(kR4);
}

// Apply routine: the routine of the game's data with the first file and the entry's byte.
FEN_FUNC(Ov2Sub_0233AFF0) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, 0x0233B010);
    r[1] = fen::Ld8(r, fen::Ld32(r, 0x0233B014) + fen::Ld8(r, r[3] + kMenu3Cursor));
    r[2] = r[1];
    r[0] = fen::Ld32(r, r[3] + kMenu3File);
    FEN_JUMP(fen::Ld32(r, 0x0233B018));
}

FEN_FUNC(Ov2Step_0233ADD0) { return steps::Delay(f, r, 8, 0x0233ADEC); }
FEN_FUNC(Ov2Step_0233ADF0) {
    FEN_CYCLES(2);
    const bool confirmed = fen::Ld8(r, fen::Ld32(r, 0x0233AE4C) + kMenu3Confirmed) != 0;
    return FadeOut<0x0233AE50>(f, r, confirmed, kPlanes1, kPlanes0);
}
// Close step: the cursor object, highlight and first file released; the entry picks the successor.
FEN_FUNC(Ov2Step_0233AE54) {
    fen::Push(r, kR4 | kLr);
    FEN_DO(CloseWait<0x0233AE54>(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, 0x0233AF4C);
    r[0] = fen::Ld32(r, r[4] + kMenu3Object);
    FEN_CALL(Ov2SpriteEntryRelease);
    FEN_CALL(Ov2MarkSetClear);
    FEN_CALL(Ov2NoticeHide);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kMenu3File);
    FEN_CALL(Ov2FileRelease);
    FEN_DO(HidePlanes<0x0233AE54>(f, r, kPlanes1, kPlanes0));
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kMenu3Confirmed) == 0) {
        FEN_DO((PairA<0x0233AE54, 1>(f, r, 0, 0)));
        FEN_DO((Next<0x0233AF50, 1>(f, r)));
        FEN_POP_RETURN(kR4);
    }
    FEN_DO((PairA<0x0233AE54, 2>(f, r, 0, 1)));
    switch (fen::Ld8(r, r[4] + kMenu3Cursor)) {
    case 0: FEN_DO((Next<0x0233AF54, 2>(f, r))); break;
    case 1: FEN_DO((Next<0x0233AF58, 3>(f, r))); break;
    case 2: FEN_DO((Next<0x0233AF5C, 4>(f, r))); break;
    default: break; // no routine stores another cursor
    }
    FEN_POP_RETURN(kR4);
}
