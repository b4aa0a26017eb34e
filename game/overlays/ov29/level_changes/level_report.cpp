// What a level gain brought, told to the player: a heading (said by the
// entity where that applies) and one text listing each quantity that rose,
// joined by separators.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSpeakerModePool = 0x02302F64, kHeadingTextPool = 0x02302F68, kPointsTextPool = 0x02302F6C,
              kSeparatorIndexPool = 0x02302F70, kSeparatorTextsPool = 0x02302F74;
constexpr u32 kGridKindByte = 0x748;
constexpr u32 kTalkColumn = 3;
// The text parameter block: the five changes and the name's address.
constexpr u32 kParamLimit = 0x24, kParamName = 0x38;
// The four items after the points limit: their field and their text's pool word.
constexpr u32 kItems[4][2] = {{0x28, 0x02302F78}, {0x2C, 0x02302F7C}, {0x30, 0x02302F80}, {0x34, 0x02302F84}};
// Frame: the two stacked argument words, the speaker record, the name buffer.
constexpr u32 kSpeaker = 8, kNameBuffer = 0x18, kFrame = 0x58;
} // namespace

// Shows entity r0's level gain report with the text parameter block r1.
FEN_FUNC(ReportLevelGains) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[8] = 0; // items listed
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[7] = fen::Ld32(r, r[4] + kEntData);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 1;
    FEN_CALL_NTH(FocusViewOnEntity, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kNameBuffer;
    r[1] = r[7];
    FEN_CALL(FormatKind1NameAlt);
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kParamName, r[fen::SP] + kNameBuffer);
    r[0] = r[4];
    FEN_CALL(EntityStatusBDTest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(EntityByte48Is214);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[9] = fen::Ld8(r, r[7] + kDataLeader) == 0 ? 1 : 0;
        } else {
            FEN_CYCLES(4);
            r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kSpeakerModePool)) + kGridKindByte);
            FEN_CALL(IdIn123To164);
            FEN_CYCLES(2);
            r[9] = r[0] == 1 ? 1 : 0;
        }
        if (r[9] != 0) {
            FEN_CYCLES(2);
            r[0] = r[7];
            FEN_CALL(TalkTextKey);
            FEN_CYCLES(2);
            r[9] = r[0];
            r[0] = fen::Ld8(r, r[7] + kDataStatus);
            FEN_CALL(TalkTextVariant);
            FEN_CYCLES(3);
            r[2] = r[0];
            r[0] = r[9];
            r[1] = kTalkColumn;
            FEN_CALL(TextIdPickVariant);
            FEN_CYCLES(4);
            r[9] = r[0];
            r[0] = r[fen::SP] + kSpeaker;
            r[1] = fen::LdS16(r, r[7] + kDataKindId);
            r[2] = 0;
            FEN_CALL(InitRec16Default);
            FEN_CYCLES(3);
            r[0] = r[6];
            r[1] = r[9];
            FEN_CALL(TextCopyByIdVeneer);
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[fen::SP] + kSpeaker;
            r[2] = r[6];
            r[3] = 1;
            FEN_CALL(MessageBoxRunForEntity);
        }
    } else {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kHeadingTextPool);
        FEN_CALL_NTH(TextByIdToScratch, 1);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[6];
        FEN_CALL(StrCopy);
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[5]);
        fen::OutArg(r, 1, 1);
        r[0] = r[6];
        r[1] = 1;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL_NTH(MessageBoxRunFwd, 1);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[6], 0);
    if (static_cast<s32>(fen::Ld32(r, r[5] + kParamLimit)) > 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kPointsTextPool);
        FEN_CALL_NTH(TextByIdToScratch, 2);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[6];
        FEN_CALL_NTH(StrConcat, 1);
        r[8]++;
    }
    for (r[9] = 0; r[9] < 4; r[9]++) {
        FEN_CYCLES(4);
        if (static_cast<s32>(fen::Ld32(r, r[5] + kItems[r[9]][0])) <= 0) continue;
        FEN_CYCLES(4);
        const u32 separator = fen::Ld8(r, fen::Ld32(r, kSeparatorIndexPool) + r[8]);
        if (separator != 0) {
            FEN_CYCLES(4);
            r[0] = r[6];
            r[1] = fen::Ld32(r, fen::Ld32(r, kSeparatorTextsPool) + 4 * separator);
            FEN_CALL_NTH(StrConcat, 2);
        }
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kItems[r[9]][1]);
        FEN_CALL_NTH(TextByIdToScratch, 3);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[6];
        FEN_CALL_NTH(StrConcat, 3);
        r[8]++;
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6]) != 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[5]);
        fen::OutArg(r, 1, 1);
        r[0] = r[6];
        r[1] = 1;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL_NTH(MessageBoxRunFwd, 2);
    }
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = 1;
    FEN_CALL_NTH(FocusViewOnEntity, 2);
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
