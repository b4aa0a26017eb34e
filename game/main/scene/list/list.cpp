// The scene controller's list: the record indices of each mode, the build of
// the list, rows, list view and remembered cursor when the controller opens,
// and the record under the cursor.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kStateTablePool = 0x020686F0; // the global holding the state table's base
constexpr u32 kAnchorPool = 0x02068E14;     // SceneCtlAnchor, for the build and the cursor readers
constexpr u32 kMenuWordB = 0x02068E18, kMenuWordMarking = 0x02068E34;

u32 Anchor(u32* r) { return fen::Ld32(r, kAnchorPool); }
u32 Work(u32* r) { return fen::Ld32(r, Anchor(r) + kLiveWork); }

// The per-mode list-view halfword and the cursor byte's receiver.
void SetView(u32* r, u32 work, u32 halfPool) {
    fen::St16(r, work + kWorkListView + kViewHalf8, fen::Ld32(r, halfPool));
}
void SetCursorFrom(u32* r, u32 work, u32 anchorByte) {
    fen::St32(r, work + kWorkCursor, fen::LdS8(r, Anchor(r) + anchorByte));
}
void SetCursorByte(u32* r, u32 work, u32 pool) { fen::St32(r, work + kWorkCursorByte, fen::Ld32(r, pool)); }
// The menu words and the marking flag most modes leave.
void SetMenuWords(u32* r, u32 work, u32 wordA, u32 marking) {
    fen::St32(r, work + kWorkMenuWordA, wordA);
    fen::St32(r, work + kWorkMenuWordB, fen::Ld32(r, kMenuWordB));
    fen::St8(r, work + kWorkMarking, marking);
}
// list[i] = i for the preset count of the caller-table modes.
void ListIdentity(u32* r, u32 work, bool clearMarks) {
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(fen::Ld32(r, work + kWorkCount)); i++) {
        FEN_CYCLES(5);
        fen::St16(r, work + kWorkList + 2 * i, i);
        if (clearMarks) fen::St8(r, work + kWorkMarks + i, 0);
    }
}
// The index under the cursor as the area accessors take it: the low byte, signed.
u32 CursorSlot(u32* r, u32 work) {
    return fen::LdS8(r, work + kWorkList + fen::Lsl(fen::Ld32(r, work + kWorkCursor), 1));
}
u32 CursorIndex(u32* r, u32 work) {
    return fen::LdS16(r, work + kWorkList + fen::Lsl(fen::Ld32(r, work + kWorkCursor), 1));
}
} // namespace

// Collects the record indices of a mode into an s16 array; returns their count.
FEN_FUNC(SceneCtlListFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    r[6] = 0; // count
    if (r[4] <= 7 || r[4] == 9) {
        const u32 want = r[4] == 9 ? 2 : r[4];
        for (r[7] = 0; r[7] < kStateRecs; r[7]++) {
            FEN_CYCLES(7);
            r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kStateTablePool)) + r[7] * kStateRecBytes);
            if (want == 0 ? r[0] != 0 : r[0] == want) fen::St16(r, r[5] + 2 * r[6]++, r[7]);
        }
    } else if (r[4] == 18) {
        r[8] = ~0u; // the excluded slot
        FEN_CALL(GameVarMode50);
        if (r[0] == 2) {
            r[0] = r[fen::SP];
            FEN_CALL(GameVarReadPair);
            if (r[0] != 0) r[8] = fen::LdS8(r, r[fen::SP]);
        }
        for (r[7] = 2; r[7] < kStateRecs; r[7]++) {
            FEN_CYCLES(8);
            r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kStateTablePool)) + r[7] * kStateRecBytes);
            if (r[0] != 0 && r[7] != r[8]) fen::St16(r, r[5] + 2 * r[6]++, r[7]);
        }
    } else if (r[4] == 10 || r[4] == 11 || r[4] == 14) {
        for (r[7] = 0; r[7] < kAreaEntries; r[7]++) {
            FEN_CYCLES(5);
            r[0] = r[7];
            if (r[4] == 10)
                FEN_CALL(Area0EntryEmpty);
            else if (r[4] == 11)
                FEN_CALL(Area512EntryEmpty);
            else
                FEN_CALL(Area256EntryEmpty);
            if (r[0] == 0) fen::St16(r, r[5] + 2 * r[6]++, r[7]);
        }
    } else if (r[4] == 12 || r[4] == 13) {
        r[0] = 0;
        if (r[4] == 12)
            FEN_CALL(Area768EntryEmpty);
        else
            FEN_CALL(Area800EntryEmpty);
        if (r[0] == 0) fen::St16(r, r[5] + 2 * r[6]++, 0);
    }
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR8);
}

// Builds the list, rows, list view and starting cursor of the work object's
// mode; 0 when the mode has nothing to show.
FEN_FUNC(SceneCtlListBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kRowBytes;
    r[4] = Work(r);
    r[5] = fen::Ld32(r, r[4] + kWorkMode);
    if (r[5] > 21) {
        r[0] = 0;
        r[fen::SP] += kRowBytes;
        FEN_POP_RETURN(kR4ToR9);
    }
    if (r[5] <= 9 || r[5] == 18) {
        r[0] = r[5];
        FEN_CALL(SceneCtlModeSwitch);
        if (r[0] != 0) {
            r[0] = 0;
            r[fen::SP] += kRowBytes;
            FEN_POP_RETURN(kR4ToR9);
        }
        r[0] = r[5];
        r[1] = Work(r) + kWorkList;
        FEN_CALL(SceneCtlListFill);
        fen::St32(r, Work(r) + kWorkCount, r[0]);
        r[0] = 0;
        FEN_CALL(StateTableEntryAt);
        FEN_CALL_NTH(SceneCtlRowsFromStateRecs, 1);
        FEN_CYCLES(12);
        r[4] = Work(r);
        SetMenuWords(r, r[4], 0, 0);
        switch (r[5]) {
        case 2:
        case 9:
            SetView(r, r[4], 0x02068E28);
            SetCursorFrom(r, r[4], 0x05);
            SetCursorByte(r, r[4], 0x02068E2C);
            break;
        case 3:
        case 4:
            SetView(r, r[4], 0x02068E20);
            SetCursorFrom(r, r[4], 0x02);
            SetCursorByte(r, r[4], 0x02068E1C);
            break;
        case 5: SetView(r, r[4], 0x02068E24); break;
        case 18:
            SetView(r, r[4], 0x02068E30);
            SetCursorFrom(r, r[4], 0x01);
            SetCursorByte(r, r[4], 0x02068E38);
            SetMenuWords(r, r[4], fen::Ld32(r, kMenuWordMarking), 1);
            for (;;) {
                FEN_CYCLES(6);
                if (static_cast<s32>(fen::Ld32(r, Work(r) + kWorkCursor)) <= 0) break;
                FEN_CALL(SceneCtlCurrentStateRec);
                if (fen::Ld8(r, r[0]) != 0) break;
                r[4] = Work(r);
                fen::St32(r, r[4] + kWorkCursor, fen::Ld32(r, r[4] + kWorkCursor) - 1);
            }
            r[4] = Work(r);
            fen::St8(r, Anchor(r) + 0x01, fen::Ld32(r, r[4] + kWorkCursor));
            break;
        default: SetView(r, r[4], 0x02068E3C); break; // 0, 1, 6, 7, 8
        }
        r[0] = 1;
        r[fen::SP] += kRowBytes;
        FEN_POP_RETURN(kR4ToR9);
    }
    if (r[5] <= 13) {
        // One area each: its empty test, entry routine, view, cursor byte and receiver.
        static constexpr struct {
            u32 slots, halfPool, anchorByte, bytePool;
        } kAreaModes[] = {{8, 0x02068E44, 0x12, 0x02068E48},
                          {8, 0x02068E4C, 0x11, 0x02068E50},
                          {1, 0x02068E54, 0x0A, 0x02068E58},
                          {1, 0x02068E5C, 0x0F, 0x02068E60}};
        const auto& m = kAreaModes[r[5] - 10];
        r[6] = 0;
        for (r[7] = 0; r[7] < m.slots; r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[7];
            switch (r[5]) {
            case 10: FEN_CALL(Area0EntryEmpty); break;
            case 11: FEN_CALL(Area512EntryEmpty); break;
            case 12: FEN_CALL(Area768EntryEmpty); break;
            default: FEN_CALL(Area800EntryEmpty); break;
            }
            if (r[0] == 0) fen::St16(r, Work(r) + kWorkList + 2 * r[6]++, r[7]);
        }
        fen::St32(r, Work(r) + kWorkCount, r[6]);
        if (r[6] == 0) {
            r[0] = 0;
            r[fen::SP] += kRowBytes;
            FEN_POP_RETURN(kR4ToR9);
        }
        r[0] = 0;
        switch (r[5]) {
        case 10: FEN_CALL(Area0EntryAt); break;
        case 11: FEN_CALL(Area512EntryAt); break;
        case 12: FEN_CALL(Area768EntryAt); break;
        default: FEN_CALL(Area800EntryAt); break;
        }
        r[1] = fen::Ld32(r, 0x02068E40);
        r[2] = 0;
        FEN_CALL_NTH(SceneCtlRowsFromEntries, 1);
        FEN_CYCLES(12);
        r[4] = Work(r);
        SetView(r, r[4], m.halfPool);
        SetCursorFrom(r, r[4], m.anchorByte);
        SetCursorByte(r, r[4], m.bytePool);
        SetMenuWords(r, r[4], 0, 0);
        r[0] = 1;
        r[fen::SP] += kRowBytes;
        FEN_POP_RETURN(kR4ToR9);
    }
    if (r[5] <= 17) {
        r[6] = 0;
        r[8] = 0; // whether the current team's entries in states 5 to 8 are left out
        if (r[5] == 17) {
            FEN_CALL(GameVarMode50);
            r[8] = r[0] == 1 ? 1 : 0;
        }
        for (r[7] = 0; r[7] < kAreaEntries; r[7]++) {
            FEN_CYCLES(8);
            if (r[8]) {
                r[0] = r[7];
                FEN_CALL_NTH(Area256Entry32At, 1);
                r[9] = r[0];
            }
            r[0] = r[7];
            FEN_CALL(Area256EntryEmpty);
            if (r[0] != 0) continue;
            if (r[8]) {
                FEN_CALL(GlobalArea632Addr);
                if (fen::Ld8(r, r[9] + kEntryKey) == fen::Ld8(r, r[0]) && fen::Ld8(r, r[9] + kEntryState) - 5 <= 3)
                    continue;
            }
            fen::St16(r, Work(r) + kWorkList + 2 * r[6]++, r[7]);
        }
        fen::St32(r, Work(r) + kWorkCount, r[6]);
        if (r[6] == 0) {
            r[0] = 0;
            r[fen::SP] += kRowBytes;
            FEN_POP_RETURN(kR4ToR9);
        }
        r[0] = 0;
        FEN_CALL_NTH(Area256Entry32At, 2);
        r[1] = 0;
        r[2] = 1;
        FEN_CALL_NTH(SceneCtlRowsFromEntries, 2);
        FEN_CYCLES(14);
        r[4] = Work(r);
        if (r[5] == 14) {
            SetView(r, r[4], 0x02068E64);
            SetCursorByte(r, r[4], 0x02068E68);
            SetCursorFrom(r, r[4], 0x00);
        } else {
            SetView(r, r[4], 0x02068E6C);
            SetCursorByte(r, r[4], 0x02068E70);
            SetCursorFrom(r, r[4], 0x13);
        }
        r[0] = fen::Ld32(r, r[4] + kWorkCount);
        if (static_cast<s32>(fen::Ld32(r, r[4] + kWorkCursor)) >= static_cast<s32>(r[0]))
            fen::St32(r, r[4] + kWorkCursor, r[0] - 1);
        SetMenuWords(r, r[4], 0, 0);
        r[0] = 1;
        r[fen::SP] += kRowBytes;
        FEN_POP_RETURN(kR4ToR9);
    }
    if (r[5] == 19) {
        ListIdentity(r, r[4], true);
        r[0] = fen::Ld32(r, r[4] + kWorkTable);
        FEN_CALL_NTH(SceneCtlRowsFromStateRecs, 2);
        r[4] = Work(r);
        SetView(r, r[4], 0x02068E28);
        SetMenuWords(r, r[4], fen::Ld32(r, kMenuWordMarking), 1);
    } else if (r[5] == 20) {
        ListIdentity(r, r[4], false);
        FEN_CALL_NTH(SceneCtlListViewReset, 1);
        r[4] = Work(r);
        r[0] = fen::Ld32(r, r[4] + kWorkTable);
        r[1] = fen::Ld32(r, 0x02068E74);
        r[2] = 0;
        FEN_CALL_NTH(SceneCtlRowsFromEntries, 3);
        r[4] = Work(r);
        SetView(r, r[4], 0x02068E6C);
        SetMenuWords(r, r[4], 0, 0);
    } else { // 21: rows filled here, one EntryView each
        ListIdentity(r, r[4], false);
        fen::St32(r, r[4] + kWorkRowCount, 0);
        for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, Work(r) + kWorkCount)); r[6]++) {
            FEN_CYCLES(10);
            r[4] = Work(r);
            r[7] = fen::Ld32(r, r[4] + kWorkTable) + fen::Lsl(fen::LdS16(r, r[4] + kWorkList + 2 * r[6]), 5);
            r[0] = r[7];
            r[1] = r[fen::SP];
            FEN_CALL(EntryViewFill);
            r[0] = r[7];
            r[1] = r[fen::SP] + 0x47;
            r[2] = r[fen::SP] + 0x48;
            r[3] = 0;
            FEN_CALL(SceneCtlEntryMatchArea);
            fen::St32(r, r[fen::SP] + 0x5C, r[7]);
            r[4] = Work(r);
            r[0] = fen::Ld32(r, r[4] + kWorkRowCount);
            CopyWords(r, r[4] + kWorkRows + r[0] * kRowBytes, r[fen::SP], kRowBytes);
            fen::St32(r, r[4] + kWorkRowCount, r[0] + 1);
        }
        FEN_CALL_NTH(SceneCtlListViewReset, 2);
        FEN_CYCLES(12);
        r[4] = Work(r);
        fen::St32(r, r[4] + kWorkListView + kViewCursor, 0);
        SetView(r, r[4], 0x02068E6C);
        fen::St32(r, r[4] + kWorkListView + 0x0C, 16);
        fen::St32(r, r[4] + kWorkListView + 0x04, 26);
        SetMenuWords(r, r[4], 0, 0);
        SetCursorFrom(r, r[4], 0x03);
        SetCursorByte(r, r[4], 0x02068E78);
    }
    r[0] = 1;
    r[fen::SP] += kRowBytes;
    FEN_POP_RETURN(kR4ToR9);
}

// The state-table record under the cursor.
FEN_FUNC(SceneCtlCurrentStateRec) {
    FEN_CYCLES(8);
    r[1] = Work(r);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02069418)) + CursorIndex(r, r[1]) * kStateRecBytes;
    FEN_RETURN_LR();
}

// The caller-table record under the cursor (mode 19).
FEN_FUNC(SceneCtlCurrentWorkRec) {
    FEN_CYCLES(8);
    r[1] = Work(r);
    r[0] = fen::Ld32(r, r[1] + kWorkTable) + CursorIndex(r, r[1]) * kStateRecBytes;
    FEN_RETURN_LR();
}

// The entry under the cursor in the entry modes, else 0.
FEN_FUNC(SceneCtlCurrentEntry32) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[1] = Work(r);
    r[2] = fen::Ld32(r, r[1] + kWorkMode);
    r[0] = CursorSlot(r, r[1]);
    switch (r[2]) {
    case 10: FEN_CALL(Area0EntryAt); break;
    case 11: FEN_CALL(Area512EntryAt); break;
    case 12: FEN_CALL(Area768EntryAt); break;
    case 13: FEN_CALL(Area800EntryAt); break;
    case 14:
    case 15:
    case 16:
    case 17: FEN_CALL(Area256Entry32At); break;
    case 20:
    case 21: r[0] = fen::Ld32(r, r[1] + kWorkTable) + fen::Lsl(CursorIndex(r, r[1]), 5); break;
    default: r[0] = 0; break;
    }
    FEN_POP_RETURN(0);
}
