// Whether an effect makes sense before an entity uses one of its slot
// entries: for the user itself (a status it already has, an adjustment at its
// top, the tile under it, the mode's flags, a party member that could profit)
// and against a target (its statuses, its adjustment fields, its slot
// table). Ids without a case answer 1.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kUserBasePool = 0x02333F98, kUserK1Pool = 0x02333F9C, kUserK2Pool = 0x02333FA0,
              kUserModeStatePool = 0x02333FA4, kUserKindTablePool = 0x02333FA8;
constexpr u32 kUserBase = 265; // the case value the base word stands for
constexpr u32 kTargetBasePool = 0x02334CA4, kTargetK3Pool = 0x02334CA8;
constexpr u32 kTargetBase = 266;
constexpr u32 kAdjTop = 20, kCapFromBase = 999;
constexpr u32 kKindTableRow = 12;

// The adjustment fields by offset, tested as their ARM code reads them.
struct Field {
    u32 offset;
    bool word;
};
constexpr Field kTenFields[] = {{0x24, false}, {0x28, false}, {0x2C, false}, {0x34, true}, {0x3C, true},
                                {0x26, false}, {0x2A, false}, {0x2E, false}, {0x38, true}, {0x40, true}};
constexpr u32 kHalfMark = 10, kWordMark = 256, kWordHigh = 63;

s32 S16(u32* r, u32 a) { return static_cast<s16>(fen::Ld16(r, a)); }
s32 S32(u32* r, u32 a) { return static_cast<s32>(fen::Ld32(r, a)); }
u32 B8(u32* r, u32 a) { return fen::Ld8(r, a); }
bool AtTop(u32* r, u32 d, u32 field) { return S16(r, d + field) >= static_cast<s32>(kAdjTop); }
s32 FieldOf(u32* r, u32 d, Field x) { return x.word ? S32(r, d + x.offset) : S16(r, d + x.offset); }

// The id as the switch's case values stand: a large id relative to the base
// word, ~0 for one between the small cases and the base.
u32 CaseKey(u32* r, u32 id, u32 basePool, u32 base) {
    if (id < base) return id;
    const u32 b = fen::Ld32(r, basePool);
    return id >= b ? id - b + base : 0xFFFFFFFF;
}

// The user-side answer of the cases that read only E's data (d) and the
// mode's fields; -1 for the cases that call.
s32 UserFieldCase(u32* r, u32 key, u32 d, u32 ms) {
    const u32 d2 = B8(r, d + kDataStatusD2), d5 = B8(r, d + kDataStatusD5), ec = B8(r, d + kDataStatusEC);
    switch (key) {
    case 61:
    case 340:
    case 535: return d2 != 1;
    case 128: return d2 != 11;
    case 19: return d2 != 12;
    case 338: return d5 != 1;
    case 134: return d5 != 2;
    case 259: return d5 != 3;
    case 38:
    case 51:
    case 472: return d5 != 4;
    case 301:
    case 305: return d5 != 7;
    case 316: return d5 != 8;
    case 104: return d5 != 9;
    case 532: return d5 != 15;
    case 434: return d5 != 16;
    case 98:
    case 349: return ec != 1;
    case 256:
    case 317: return ec != 3;
    case 74: return ec != 4;
    case 313: return B8(r, d + kDataStatusE0) != 2;
    case 334: return B8(r, d + kDataByteD8) != 3;
    case 391: return B8(r, d + kDataHidden) != 1;
    case 493: return B8(r, d + kDataStatusF7) != 1;
    case 55:
    case 181:
    case 195:
    case 333: return !AtTop(r, d, kDataStages);
    case 148:
    case 288: return !AtTop(r, d, kDataStages + 2);
    case 58:
    case 70:
    case 186:
    case 202:
    case 258:
    case 302: return !AtTop(r, d, kDataStages + 4);
    case 215: return !AtTop(r, d, kDataStages + 6);
    case 56:
    case 169: return !AtTop(r, d, kDataStages + 10);
    case 265: return !(AtTop(r, d, kDataStages) && AtTop(r, d, kDataStages + 4));
    case 99:
    case 520: return !(AtTop(r, d, kDataStages + 4) && AtTop(r, d, kDataStages + 6));
    case 319: return !(AtTop(r, d, kDataStages + 2) && AtTop(r, d, kDataStages + 6));
    case 102:
    case 304:
    case 380: return B8(r, ms + kMsByte3E38) == 0;
    case 212: return B8(r, ms + kMsEventByteCD5B) == 0;
    case 307: return B8(r, ms + kMsEventByteCD5C) == 0;
    case 49: return B8(r, d + kDataFlagFD) == 0;
    case 160: return B8(r, d + kDataFlag11E) < 3;
    case 245: return B8(r, d + kDataFlag11E) != 0;
    case 95:
    case 444:
    case 540: return S32(r, d + kDataLevel110) <= 3;
    case 499: return S32(r, d + kDataLevel110) <= 1;
    case 343: return S16(r, d + kDataStages) <= 19 || S32(r, d + kDataLevel110) <= 3;
    case 225: return B8(r, d + kDataSide) == 0 && d5 != 6;
    case 364: return (B8(r, d + kDataHeldItem + kGameRecFlags) & 1) == 0;
    case 378: return (B8(r, d + kDataHeldItem + kGameRecFlags) & 0x09) != 0x01;
    default: return -1;
    }
}

// The points cap of ids 233 and 236: bonus plus base maximum, at most the
// base word's 999.
u32 PointsCap(u32* r, u32 d) {
    u32 m = S16(r, d + kDataBonusMax) + S16(r, d + kDataBaseMax);
    const u32 cap = fen::Ld32(r, kUserBasePool) + (kCapFromBase - kUserBase);
    if (static_cast<s32>(m) > static_cast<s32>(cap)) m = cap;
    return m;
}

// The party or second-list member (not E) that E sees and that id `key`
// could serve; 1 when one is found.
fen::Flow ListScan(fen::Frame& f, u32* r, u32 key, bool& found) {
    found = false;
    const bool party = B8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) == 0;
    const u32 first = party ? 0 : kPartySlots, count = party ? kPartySlots : kSecondListSlots;
    for (r[6] = 0; r[6] < count; r[6]++) {
        FEN_CYCLES(5);
        r[7] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kUserModeStatePool)) + kMsEntityPtrTable + 4 * (first + r[6]));
        r[0] = r[7];
        FEN_CALL(EntityExists_at_02333FAC);
        FEN_CYCLES(2);
        if (r[0] != 1 || r[7] == r[4]) continue;
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(EntityCanSeeEntity);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        const u32 d = fen::Ld32(r, r[7] + kEntData);
        bool passes = false;
        if (key == 185) passes = !AtTop(r, d, kDataStages) && !AtTop(r, d, kDataStages + 2);
        if (key == 447) passes = B8(r, d + kDataStatusD5) != 17;
        if (key == 492)
            passes = !AtTop(r, d, kDataStages) || !AtTop(r, d, kDataStages + 4) || !AtTop(r, d, kDataStages + 2) ||
                     !AtTop(r, d, kDataStages + 6);
        if (passes) {
            found = true;
            return fen::Flow::Next;
        }
    }
    return fen::Flow::Next;
}
} // namespace

// 1 when slot entry r1's effect may serve entity r0 itself, 0 when it would
// change nothing.
FEN_FUNC(EffectApplicableToUser) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld16(r, r[1] + kEeEffectId);
    r[8] = fen::Ld32(r, r[4] + kEntData);
    const u32 k1 = fen::Ld32(r, kUserK1Pool), key = CaseKey(r, r[5], kUserBasePool, kUserBase);
    s32 answer = 1;
    if (r[5] == k1 + 3) {
        answer = B8(r, r[8] + kDataStatusD5) != 5;
    } else if (r[5] == fen::Ld32(r, kUserK2Pool)) {
        answer = S16(r, r[8] + kDataStages + 2) != static_cast<s32>(kAdjTop);
    } else if (r[5] == k1 || key == 480 || key == 496) {
        r[0] = r[4] + kEntTileX;
        FEN_CALL(TileAcceptsObject);
        FEN_CYCLES(2);
        answer = r[0] != 0;
    } else {
        answer = UserFieldCase(r, key, r[8], fen::Ld32(r, fen::Ld32(r, kUserModeStatePool)));
        if (answer < 0) {
            answer = 1;
            FEN_CYCLES(4);
            switch (key) {
            case 223:
            case 141:
            case 12:
            case 14:
                r[0] = r[4];
                FEN_CALL(AmbientIndexFor);
                FEN_CYCLES(2);
                answer = r[0] != (key == 223 ? 1u : key == 141 ? 2u : key == 12 ? 4u : 5u);
                break;
            case 282:
                if (B8(r, r[8] + kDataHidden) == 2) {
                    answer = 0;
                    break;
                }
                [[fallthrough]];
            case 7:
            case 43:
            case 187:
            case 268:
            case 269:
            case 284:
            case 367:
            case 368:
            case 369:
            case 375:
            case 406:
                FEN_CALL(GridKindDispatch);
                answer = r[0] == 0;
                break;
            case 8:
            case 156:
            case 389:
                r[0] = r[4];
                FEN_CALL(CallWithEntityXY);
                FEN_CYCLES(3);
                r[6] = r[0];
                if (key == 389) {
                    r[1] = fen::Ld32(r, r[6] + kTrObject);
                    answer = r[1] != 0 && fen::Ld32(r, r[1] + kEntKind) == kKindObject2;
                    break;
                }
                FEN_CALL(TileTerrainCheck);
                FEN_CYCLES(3);
                if (key == 156)
                    answer = r[0] == 0;
                else
                    answer = r[0] != 0 && (fen::Ld16(r, r[6] + kTrFlags) & kTerrainClassMask) == 1;
                break;
            case 40:
                r[0] = r[4];
                FEN_CALL(StatusD5Test11);
                answer = r[0] == 0;
                break;
            case 130:
                r[0] = r[4];
                FEN_CALL(StatusD5Special);
                answer = r[0] == 0;
                break;
            case 184:
                r[0] = r[4];
                FEN_CALL(StatusD5Test12);
                answer = r[0] == 0;
                break;
            case 232:
                r[0] = r[4];
                FEN_CALL(EntityPointsAtMostQuarter);
                FEN_CYCLES(2);
                if (r[0] != 0) break;
                [[fallthrough]];
            case 464:
                r[0] = r[4];
                r[1] = 0;
                FEN_CALL(EntityAnyStatusActive);
                answer = r[0] != 0;
                break;
            case 286:
                r[0] = r[4];
                r[1] = B8(r, fen::Ld32(r, kUserKindTablePool) +
                                 kKindTableRow *
                                     fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kUserModeStatePool)) + kMsLayoutId));
                FEN_CALL(EntityByte5EIs);
                answer = r[0] == 0;
                break;
            case 257:
                if (S16(r, r[8] + kDataStages) > 19) {
                    answer = 0;
                    break;
                }
                r[0] = fen::Ld16(r, r[8] + kDataHalf146) | fen::Ld16(r, r[8] + kDataHalf148) << 16;
                FEN_CALL(Num1000Ceil);
                answer = static_cast<s32>(r[0]) >= 1;
                break;
            case 233:
                if (B8(r, r[8] + kDataStatusC4) == 5) {
                    answer = 0;
                    break;
                }
                answer = S16(r, r[8] + kDataPoints) <= static_cast<s32>(fen::DivPow2(PointsCap(r, r[8]), 1));
                break;
            case 236:
                answer = S16(r, r[8] + kDataPoints) < static_cast<s32>(PointsCap(r, r[8])) &&
                         B8(r, r[8] + kDataFlag11E) != 0;
                break;
            case 185:
            case 447:
            case 492: {
                bool found = false;
                FEN_DO(ListScan(f, r, key, found));
                answer = found;
                break;
            }
            default: break;
            }
        }
    }
    r[0] = answer != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// The target-side answer of the cases that read only the two data blocks (e
// the user's, t the target's); -1 for the cases that call.
s32 TargetFieldCase(u32* r, u32 key, u32 e, u32 t) {
    const u32 bd = B8(r, t + kDataStatusBD), bf = B8(r, t + kDataStatusBF), c4 = B8(r, t + kDataStatusC4),
              d0 = B8(r, t + kDataStatusD0), d8 = B8(r, t + kDataByteD8);
    switch (key) {
    case 112:
    case 504: return bd != 2;
    case 5: return bd != 3;
    case 47: return bf != 1;
    case 197: return bf != 3;
    case 196:
    case 199: return bf != 2 && bf != 3;
    case 59:
    case 124:
    case 192:
    case 281: return bf != 4;
    case 86:
    case 89:
    case 194: return c4 != 2;
    case 294: return c4 != 3 && c4 != 4;
    case 13:
    case 24:
    case 45:
    case 171:
    case 191:
    case 274:
    case 382: return d0 != 2;
    case 266:
    case 379: return d0 != 3;
    case 172: return d0 != 5;
    case 326: return d0 != 7;
    case 532: return B8(r, t + kDataStatusD5) != 15;
    case 447: return B8(r, t + kDataStatusD5) != 17;
    case 438:
    case 439: return d8 != 4;
    case 450: return d8 != 5;
    case 466: return d8 != 6;
    case 329: return B8(r, t + kDataStatusE0) != 1;
    case 37: return B8(r, t + kDataStatusEC) != 2;
    case 493: return B8(r, t + kDataStatusF7) != 1;
    case 293: return B8(r, t + kDataByte106) == 0;
    case 10:
    case 456: return S16(r, t + kDataStages + 10) >= 1;
    case 33:
    case 83: return S16(r, t + kDataStages + 6) >= 1;
    case 122:
    case 224: return S16(r, t + kDataStages + 4) >= 1;
    case 142:
    case 146:
    case 273: return S16(r, t + kDataStages + 8) >= 1;
    case 217:
    case 267: return S16(r, t + kDataStages) >= 1;
    case 85: return S16(r, t + kDataStages) >= 1 || S16(r, t + kDataStages + 4) >= 1;
    case 11: return S32(r, t + 0x34) >= static_cast<s32>(kWordHigh);
    case 27: return S32(r, t + 0x3C) >= static_cast<s32>(kWordHigh);
    case 43:
        return S32(r, t + 0x34) >= static_cast<s32>(kWordHigh) || S32(r, t + 0x38) >= static_cast<s32>(kWordHigh);
    case 23:
    case 106:
    case 351: return S32(r, t + kDataLevel110) >= 1;
    case 20:
    case 314: return S16(r, t + kDataPoints) >= 2;
    case 21:
    case 66: return S16(r, t + kDataPoints) - S16(r, e + kDataPoints) >= 1;
    case 88:
        for (Field x : kTenFields)
            if (FieldOf(r, t, x) < static_cast<s32>(x.word ? kWordMark : kHalfMark)) return 1;
        return 0;
    case 115:
        for (Field x : kTenFields)
            if (FieldOf(r, e, x) < FieldOf(r, t, x)) return 1;
        return 0;
    case 492:
        return !AtTop(r, t, kDataStages) || !AtTop(r, t, kDataStages + 4) || !AtTop(r, t, kDataStages + 2) ||
               !AtTop(r, t, kDataStages + 6);
    case 448:
        return S16(r, e + kDataStages + 4) + S16(r, e + kDataStages + 6) <
               S16(r, t + kDataStages + 4) + S16(r, t + kDataStages + 6);
    case 513:
        return S16(r, e + kDataStages) + S16(r, e + kDataStages + 2) <
               S16(r, t + kDataStages) + S16(r, t + kDataStages + 2);
    case 514: return S16(r, e + kDataStages) < S16(r, e + kDataStages + 4);
    case 506: {
        const auto a = [&](u32 x) {
            return static_cast<s16>(S16(r, x + kDataStages) + S16(r, x + kDataStages + 2)) +
                   static_cast<s16>(S16(r, x + kDataStages + 4) + S16(r, x + kDataStages + 6));
        };
        return a(e) < a(t);
    }
    case 249: return (B8(r, t + kDataHeldItem + kGameRecFlags) & 1) != 0;
    case 209:
    case 482:
        return (B8(r, e + kDataHeldItem + kGameRecFlags) & 1) != 0 &&
               (B8(r, t + kDataHeldItem + kGameRecFlags) & 1) != 0;
    case 220:
        return B8(r, e + kDataTraits) != B8(r, t + kDataTraits) ||
               B8(r, e + kDataTraits + 1) != B8(r, t + kDataTraits + 1);
    case 35:
        for (u32 i = 0; i < kObjectEntries; i++) {
            const u32 entry = t + kDataObjects + kObjectEntryBytes * i;
            if ((B8(r, entry) & 0x11) == 0x11 && B8(r, entry + kEeUses) == 0) return 0;
        }
        return 1;
    case 54:
    case 315:
    case 528: {
        const u32 kind = key == 528 ? 16 : 14;
        if ((B8(r, t + kDataKindBytes) == kind || B8(r, t + kDataKindBytes + 1) == kind) &&
            (key == 528 ? B8(r, t + kDataStatusF5) != 1 : B8(r, t + kDataFlagFE) == 0))
            return 1;
        return S16(r, t + kDataStages + 10) > 10;
    }
    default: return -1;
    }
}
} // namespace

// 1 when slot entry r2's effect of user r0 may serve against target r1.
FEN_FUNC(EffectApplicableToTarget) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4] + kEntData);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (B8(r, r[8] + kDataStatusC4) == 1) {
        r[0] = r[6];
        FEN_CALL(DefInstByte19);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(6);
    const u32 id = fen::Ld16(r, r[6] + kEeEffectId);
    s32 answer = 1;
    if (id == fen::Ld32(r, kTargetK3Pool)) {
        r[0] = r[8] + kDataObjects;
        FEN_CALL_NTH(SlotEntryLastUsedAny, 1);
        answer = r[0] != 0;
    } else {
        const u32 key = CaseKey(r, id, kTargetBasePool, kTargetBase);
        answer = TargetFieldCase(r, key, r[7], r[8]);
        if (answer < 0) {
            answer = 1;
            FEN_CYCLES(4);
            switch (key) {
            case 3:
                if (B8(r, r[8] + kDataStatusBD) == 4) {
                    answer = 0;
                    break;
                }
                [[fallthrough]];
            case 4:
            case 34:
            case 79:
            case 84:
            case 111:
            case 231:
            case 483:
                r[0] = r[5];
                FEN_CALL(EntityStatusBDIs);
                answer = r[0] == 0;
                break;
            case 17:
                if (B8(r, r[8] + kDataStatusD0) == 6) {
                    answer = 0;
                    break;
                }
                [[fallthrough]];
            case 138:
            case 327:
                r[0] = r[8] + kDataObjects;
                FEN_CALL_NTH(SlotEntryLastUsedAny, 2);
                answer = r[0] != 0;
                break;
            case 22: {
                bool marked = (B8(r, r[8] + kDataFifthAction) & 0x20) != 0;
                for (u32 i = 0; i < kObjectEntries; i++)
                    marked = marked || (B8(r, r[8] + kDataObjects + kObjectEntryBytes * i) & 0x21) == 0x21;
                if (marked) {
                    answer = 0;
                    break;
                }
                r[0] = r[8] + kDataObjects;
                FEN_CALL_NTH(SlotEntryLastUsedAny, 3);
                answer = r[0] != 0;
                break;
            }
            case 478:
                FEN_CALL(ModeByte12AFC);
                answer = r[0] == 0;
                break;
            case 534:
                if (S16(r, r[8] + kDataStages + 2) == 0) {
                    answer = 0;
                    break;
                }
                r[0] = fen::LdS16(r, r[7] + kDataId);
                r[1] = fen::LdS16(r, r[8] + kDataId);
                FEN_CALL(KindTypeAny3);
                answer = r[0] == 0;
                break;
            case 237:
                r[0] = r[4];
                r[1] = 14;
                FEN_CALL(EntityByte5EIs);
                FEN_CYCLES(3);
                if (r[0] == 0)
                    answer = S16(r, r[7] + kDataStages) <= 19 || S16(r, r[7] + kDataStages + 4) <= 19;
                else
                    answer = B8(r, r[8] + kDataByteD8) != 1;
                break;
            default: break;
            }
        }
    }
    r[0] = answer != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// 1 when one of the four entries of slot table r0 is present and last used,
// or the byte after them has its last-used bit.
FEN_FUNC(SlotEntryLastUsedAny) {
    FEN_CYCLES(3);
    for (r[1] = 0; r[1] < kObjectEntries; r[1]++) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[0] + kObjectEntryBytes * r[1]) & 0x11) == 0x11) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(3);
    r[0] = (fen::Ld8(r, r[0] + kObjectEntryBytes * kObjectEntries) & 0x10) ? 1 : 0;
    FEN_RETURN_LR();
}
