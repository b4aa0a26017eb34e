// Callbacks of the session's entry table and of its walks: hash, compare and
// release of DocEntry records, and the per-entry routines the walks run.
#include <initializer_list>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/free_word.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;

namespace {

using ov00::usession::FreeWord;

// The entry's (r4) DocPeerStatus, when it has one: its blocks, then itself.
fen::Flow ReleaseStatus(fen::Frame& f, u32* r) {
    r[5] = fen::Ld32(r, r[4] + kDocEntryDetailA);
    if (r[5] == 0) return fen::Flow::Next;
    FEN_CYCLES(6);
    FEN_DO(FreeWord(f, r, r[5] + kDocPeerStatusBlockA));
    FEN_DO(FreeWord(f, r, r[5] + kDocPeerStatusBlockB));
    return FreeWord(f, r, r[4] + kDocEntryDetailA);
}

// The entry's (r4) DocPeerInfo, when it has one: its four blocks, its pair
// array, then itself.
fen::Flow ReleaseInfo(fen::Frame& f, u32* r) {
    r[5] = fen::Ld32(r, r[4] + kDocEntryDetailB);
    if (r[5] == 0) return fen::Flow::Next;
    for (u32 i = 0; i < kDocPeerInfoBlockCount; i++) {
        FEN_CYCLES(4);
        FEN_DO(FreeWord(f, r, r[5] + kDocPeerInfoBlocks + 4 * i));
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[5] + kDocPeerInfoPairs);
    if (r[0] != 0) {
        FEN_CALL(ULibArrayDestroy);
        fen::St32(r, r[5] + kDocPeerInfoPairs, 0);
    }
    return FreeWord(f, r, r[4] + kDocEntryDetailB);
}

} // namespace

// (handle, entry, number) -> 1: the first of the entry's serials above the
// number (status before info) moves down by one.
FEN_FUNC(DocEntryShiftCb) {
    FEN_CYCLES(8);
    for (u32 cell : {kDocEntryDetailA, kDocEntryDetailB}) {
        r[3] = fen::Ld32(r, r[1] + cell);
        if (r[3] != 0 && static_cast<s32>(fen::Ld32(r, r[3] + kDocPeerSerial)) > static_cast<s32>(r[2])) {
            fen::St32(r, r[3] + kDocPeerSerial, fen::Ld32(r, r[3] + kDocPeerSerial) - 1);
            break;
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// (handle, entry) -> 0 when the entry left the table, 1 when it stays. Its
// token and last text always go; its peer records go in mode 0.
FEN_FUNC(DocEntryPruneCb) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = r[0];
    r[4] = r[1];
    r[7] = fen::Ld32(r, fen::Ld32(r, r[6]) + kDocSessionMode);
    if (r[7] == 0) {
        FEN_DO(ReleaseStatus(f, r));
        FEN_DO(ReleaseInfo(f, r));
    }
    FEN_CYCLES(8);
    FEN_DO(FreeWord(f, r, r[4] + kDocEntryBuffer));
    FEN_DO(FreeWord(f, r, r[4] + kDocEntryLastText));
    fen::St32(r, r[4] + kDocEntryRefs, 0);
    if (fen::Ld32(r, r[4] + kDocEntryIdRecord) == 0 ||
        (r[7] == 1 && fen::Ld32(r, r[4] + kDocEntryDetailA) == 0 && fen::Ld32(r, r[4] + kDocEntryDetailB) == 0)) {
        r[0] = r[6];
        r[1] = r[4];
        FEN_CALL(DocHashForward);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (pair): the key and value blocks of an 8-byte pair element.
FEN_FUNC(DocPairRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(FreeWord(f, r, r[4]));
    FEN_DO(FreeWord(f, r, r[4] + 4));
    FEN_POP_RETURN(kR4);
}

// (entry or key, bucket count) -> bucket: the id modulo the count. Ids are
// positive; a negative one, which only a look-up can bring, is kept inside
// the table instead of indexing before its first bucket.
FEN_FUNC(DocEntryHash) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[0] = fen::Ld32(r, r[0] + kDocEntryId);
    FEN_CALL(HookDivS32);
    r[0] = r[1];
    if (static_cast<s32>(r[0]) < 0) r[0] += r[4];
    FEN_POP_RETURN(kR4);
}

// (a, b) -> id of a minus id of b.
FEN_FUNC(DocEntryCompare) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kDocEntryId) - fen::Ld32(r, r[1] + kDocEntryId);
    FEN_RETURN_LR();
}

// (entry): releases what the entry owns, the table's element release.
FEN_FUNC(DocEntryRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_DO(ReleaseStatus(f, r));
    FEN_DO(ReleaseInfo(f, r));
    FEN_CYCLES(4);
    r[0] = r[4];
    FEN_CALL(DocEntryFreeIdRecord);
    FEN_DO(FreeWord(f, r, r[4] + kDocEntryBuffer));
    FEN_DO(FreeWord(f, r, r[4] + kDocEntryLastText));
    FEN_POP_RETURN(kR4 | kR5);
}

// (handle, entry, {text A, text B, &out, found}) -> 0 when the entry's id
// record holds both texts (the entry through out, found = 1), else 1.
FEN_FUNC(DocEntryFindByTextsCb) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    r[6] = fen::Ld32(r, r[4] + kDocEntryIdRecord);
    if (r[6] != 0) {
        r[0] = fen::Ld32(r, r[5]);
        r[1] = fen::Ld32(r, r[6] + kDocIdRecordTextA);
        FEN_CALL_NTH(StrCompare, 1);
        FEN_CYCLES(4);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, r[5] + 4);
            r[1] = fen::Ld32(r, r[6] + kDocIdRecordTextB);
            FEN_CALL_NTH(StrCompare, 2);
            FEN_CYCLES(4);
            if (r[0] == 0) {
                fen::St32(r, fen::Ld32(r, r[5] + 8), r[4]);
                fen::St32(r, r[5] + 12, 1);
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (element, DocWalkContext) -> the per-entry routine's result for (handle, element, data).
FEN_FUNC(DocEntryWalkAdapter) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[1] = r[0];
    r[0] = fen::Ld32(r, r[4] + kDocWalkHandle);
    r[2] = fen::Ld32(r, r[4] + kDocWalkData);
    r[12] = fen::Ld32(r, r[4] + kDocWalkRoutine);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}

// (handle, entry, {serial, out}) -> 0 with the entry at out when its status's
// serial, or else its info's, is the one sought; 1 to go on.
FEN_FUNC(DocEntryFindBySerialCb) {
    FEN_CYCLES(8);
    for (u32 cell : {kDocEntryDetailA, kDocEntryDetailB}) {
        r[3] = fen::Ld32(r, r[1] + cell);
        if (r[3] != 0 && fen::Ld32(r, r[3] + kDocPeerSerial) == fen::Ld32(r, r[2])) {
            fen::St32(r, r[2] + 4, r[1]);
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}
