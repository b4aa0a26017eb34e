// The code DispatchEffectById runs for an accepted target by its effect
// id: a handler called with the handler arguments (a few with arguments of
// their own), the shared hit written out for three groups of ids, or nothing.
// The id-to-code map is the game's own table of 512 slots.
#include "game/overlays/ov29/effects/dispatcher/dispatcher_frame.h"

namespace ov29_dispatch {
namespace {
constexpr u32 kBoundPool = 0x0232F85C;
constexpr u32 kPowerNone = 0, kPowerPlain = 0x100, kPowerHalf = 0x80;
constexpr u32 kResolveFlag = 1;
constexpr u32 kAdjustOne = 1, kAdjustTwo = 2;
constexpr u32 kSkipHitNo = 0;

// The shared hit of the inline groups on the current target, at `power`, with
// the group's outcome record; r0 = 1 when the effect took place.
#define INLINE_HIT(power, record, nth)          \
    do {                                        \
        FEN_CYCLES(3);                          \
        r[0] = r[5];                            \
        r[1] = r[6];                            \
        FEN_CALL_NTH(ActionDefByte2, nth);      \
        SetSlot(r, kFrType, r[0]);              \
        r[0] = r[5];                            \
        r[1] = r[6];                            \
        FEN_CALL_NTH(DefInstValueFor, nth);     \
        SetSlot(r, kFrStrength, r[0]);          \
        r[0] = r[6];                            \
        FEN_CALL_NTH(DefInstByte15, nth);       \
        FEN_CYCLES(12);                         \
        fen::OutArg(r, 0, r[0]);                \
        fen::OutArg(r, 1, fen::Sp(r, record));  \
        fen::OutArg(r, 2, power);               \
        fen::OutArg(r, 3, r[10]);               \
        fen::OutArg(r, 4, kResolveFlag);        \
        r[0] = r[5];                            \
        r[1] = r[8];                            \
        r[2] = Slot(r, kFrType);                \
        r[3] = Slot(r, kFrStrength);            \
        FEN_CALL_NTH(ResolveOutcomeLarge, nth); \
        FEN_CYCLES(3);                          \
        r[0] = r[6];                            \
        r[1] = r[7];                            \
        FEN_CALL_NTH(EffectOutcomeId, nth);     \
        FEN_CYCLES(5);                          \
        fen::OutArg(r, 0, r[0]);                \
        r[0] = r[5];                            \
        r[1] = r[8];                            \
        r[2] = r[6];                            \
        r[3] = fen::Sp(r, record);              \
        FEN_CALL_NTH(EffectOutcomeFinish, nth); \
        r[0] = r[0] != 0 ? 1 : 0;               \
    } while (0)
// EffectHitThenAdjust28(user, target, entry, argument A; stacked amount, the
// percent of `percentSlot`, the pass-through value).
#define HIT_THEN_ADJUST(amount, percentSlot, nth) \
    do {                                          \
        FEN_CYCLES(6);                            \
        fen::OutArg(r, 0, amount);                \
        fen::OutArg(r, 1, Slot(r, percentSlot));  \
        fen::OutArg(r, 2, r[7]);                  \
        r[3] = Slot(r, kFrArgA);                  \
        FEN_CALL_NTH(EffectHitThenAdjust28, nth); \
    } while (0)
} // namespace

fen::Flow RunEffectCode(fen::Frame& f, u32* r, Next& next) {
    FEN_CYCLES(4);
    if (r[10] > fen::Ld32(r, kBoundPool)) {
        r[0] = 0;
        next = kGoOn;
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[8];
    r[2] = r[6];
    r[3] = r[7];
    switch (r[10]) {
    case 0: INLINE_HIT(kPowerNone, kFrRecordPlain, 1); break;
    case 36:
    case 68:
    case 81:
    case 87:
    case 90:
    case 251:
    case 336: INLINE_HIT(kPowerPlain, kFrRecordFull, 2); break;
    case 355: INLINE_HIT(kPowerHalf, kFrRecordHalf, 3); break;
    case 109:
    case 332: HIT_THEN_ADJUST(kAdjustOne, kFrStackArg1, 1); break;
    case 484: HIT_THEN_ADJUST(kAdjustOne, kFrStackArg2, 2); break;
    case 468: HIT_THEN_ADJUST(kAdjustTwo, kFrStackArg3, 3); break;
    case 244:
        fen::OutArg(r, 0, r[7]);
        r[3] = Slot(r, kFrArgB);
        FEN_CALL(EffectHandler244);
        break;
    case 325:
        fen::OutArg(r, 0, r[7]);
        r[3] = Slot(r, kFrArgB);
        FEN_CALL(EffectHandler325);
        break;
    case 204:
        fen::OutArg(r, 0, kSkipHitNo);
        FEN_CALL_NTH(EffectHandler204, 2);
        break;
    case 206:
        fen::OutArg(r, 0, kSkipHitNo);
        FEN_CALL_NTH(EffectHandler206, 2);
        break;
    case 138:
        FEN_CALL(EffectHandler138);
        FEN_CYCLES(2);
        if (r[0] != 0) SetSlot(r, kFrSuppress, 1); // no chance step on the user after it
        break;
    case 9:
    case 18:
    case 28:
    case 39:
    case 126:
    case 132:
    case 136:
    case 145:
    case 154:
    case 161:
    case 163:
    case 166:
    case 167:
    case 168:
    case 174:
    case 175:
    case 176:
    case 178:
    case 179:
    case 180:
    case 182:
    case 189:
    case 190:
    case 201:
    case 208:
    case 211:
    case 222:
    case 240:
    case 241:
    case 248:
    case 250:
    case 260:
    case 285:
    case 290:
    case 297:
    case 300:
    case 306:
    case 308:
    case 311:
    case 312:
    case 321:
    case 322:
    case 323:
    case 346:
    case 347:
    case 350:
    case 353:
    case 360:
    case 362:
    case 366:
    case 432:
    case 433:
    case 435:
    case 445:
    case 451:
    case 460:
    case 462:
    case 463:
    case 467:
    case 470:
    case 476:
    case 479:
    case 481:
    case 486:
    case 487:
    case 491:
    case 502:
    case 508:
    case 510:
    case 511: FEN_CALL(EffectHandlerDefault); break;
    case 1: FEN_CALL(EffectHandler1); break;
    case 2:
    case 105: FEN_CALL(EffectHandler2); break;
    case 3: FEN_CALL(EffectHandler3); break;
    case 4:
    case 34:
    case 79:
    case 84:
    case 111:
    case 231:
    case 483: FEN_CALL(EffectHandler4); break;
    case 5: FEN_CALL(EffectHandler5); break;
    case 6: FEN_CALL(EffectHandler6); break;
    case 7: FEN_CALL(EffectHandler7); break;
    case 8: FEN_CALL(EffectHandler8); break;
    case 10: FEN_CALL(EffectHandler10); break;
    case 11: FEN_CALL(EffectHandler11); break;
    case 12: FEN_CALL(EffectHandler12); break;
    case 13:
    case 171:
    case 191:
    case 274:
    case 382: FEN_CALL(EffectHandler13); break;
    case 14: FEN_CALL(EffectHandler14); break;
    case 15:
    case 26:
    case 339: FEN_CALL(EffectHandler15); break;
    case 16: FEN_CALL(EffectHandler16); break;
    case 17: FEN_CALL(EffectHandler17); break;
    case 19: FEN_CALL(EffectHandler19); break;
    case 20: FEN_CALL(EffectHandler20); break;
    case 21: FEN_CALL(EffectHandler21); break;
    case 22: FEN_CALL(EffectHandler22); break;
    case 23: FEN_CALL(EffectHandler23); break;
    case 24: FEN_CALL(EffectHandler24); break;
    case 25: FEN_CALL(EffectHandler25); break;
    case 27: FEN_CALL(EffectHandler27); break;
    case 29:
    case 361: FEN_CALL(EffectHandler29); break;
    case 30:
    case 46:
    case 431:
    case 436:
    case 442:
    case 473:
    case 498: FEN_CALL(EffectHandler30); break;
    case 31: FEN_CALL(EffectHandler31); break;
    case 32: FEN_CALL(EffectHandler32); break;
    case 33: FEN_CALL(EffectHandler33); break;
    case 35: FEN_CALL(EffectHandler35); break;
    case 37: FEN_CALL(EffectHandler37); break;
    case 38:
    case 51:
    case 472: FEN_CALL(EffectHandler38); break;
    case 40: FEN_CALL(EffectHandler40); break;
    case 41: FEN_CALL(EffectHandler41); break;
    case 42: FEN_CALL(EffectHandler42); break;
    case 43: FEN_CALL(EffectHandler43); break;
    case 44: FEN_CALL(EffectHandler44); break;
    case 45: FEN_CALL(EffectHandler45); break;
    case 47: FEN_CALL(EffectHandler47); break;
    case 48: FEN_CALL(EffectHandler48); break;
    case 49: FEN_CALL(EffectHandler49); break;
    case 50:
    case 406:
    case 503: FEN_CALL(EffectHandler50); break;
    case 52: FEN_CALL(EffectHandler52); break;
    case 53:
    case 157:
    case 230:
    case 262:
    case 292: FEN_CALL(EffectHandler53); break;
    case 54:
    case 315: FEN_CALL(EffectHandler54); break;
    case 55:
    case 195:
    case 333: FEN_CALL(EffectHandler55); break;
    case 56: FEN_CALL(EffectHandler56); break;
    case 57: FEN_CALL(EffectHandler57); break;
    case 58:
    case 70: FEN_CALL(EffectHandler58); break;
    case 59: FEN_CALL(EffectHandler59); break;
    case 60: FEN_CALL(EffectHandler60); break;
    case 61:
    case 340: FEN_CALL(EffectHandler61); break;
    case 62: FEN_CALL(EffectHandler62); break;
    case 63:
    case 221:
    case 271:
    case 303: FEN_CALL(EffectHandler63); break;
    case 64:
    case 65:
    case 507: FEN_CALL(EffectHandler64); break;
    case 66: FEN_CALL(EffectHandler66); break;
    case 67: FEN_CALL(EffectHandler67); break;
    case 69:
    case 125:
    case 143:
    case 291: FEN_CALL(EffectHandler69); break;
    case 71:
    case 255: FEN_CALL(EffectHandler71); break;
    case 72: FEN_CALL(EffectHandler72); break;
    case 73:
    case 97:
    case 299: FEN_CALL(EffectHandler73); break;
    case 74:
    case 428: FEN_CALL(EffectHandler74); break;
    case 75: FEN_CALL(EffectHandler75); break;
    case 76:
    case 80:
    case 320:
    case 500: FEN_CALL(EffectHandler76); break;
    case 77:
    case 121: FEN_CALL(EffectHandler77); break;
    case 78: FEN_CALL(EffectHandler78); break;
    case 82:
    case 93:
    case 437: FEN_CALL(EffectHandler82); break;
    case 83: FEN_CALL(EffectHandler83); break;
    case 85: FEN_CALL(EffectHandler85); break;
    case 86:
    case 89: FEN_CALL(EffectHandler86); break;
    case 88: FEN_CALL(EffectHandler88); break;
    case 91:
    case 253: FEN_CALL(EffectHandler91); break;
    case 92:
    case 458: FEN_CALL(EffectHandler92); break;
    case 94: FEN_CALL(EffectHandler94); break;
    case 95:
    case 372:
    case 426:
    case 444: FEN_CALL(EffectHandler95); break;
    case 96: FEN_CALL(EffectHandler96); break;
    case 98:
    case 349: FEN_CALL(EffectHandler98); break;
    case 99: FEN_CALL(EffectHandler99); break;
    case 100: FEN_CALL(EffectHandler100); break;
    case 101:
    case 270:
    case 344:
    case 345: FEN_CALL(EffectHandler101); break;
    case 102:
    case 304:
    case 380: FEN_CALL(EffectHandler102); break;
    case 103: FEN_CALL(EffectHandler103); break;
    case 104: FEN_CALL(EffectHandler104); break;
    case 106:
    case 351: FEN_CALL(EffectHandler106); break;
    case 107:
    case 114:
    case 234:
    case 446: FEN_CALL(EffectHandler107); break;
    case 108: FEN_CALL(EffectHandler108); break;
    case 110: FEN_CALL(EffectHandler110); break;
    case 112: FEN_CALL(EffectHandler112); break;
    case 113: FEN_CALL(EffectHandler113); break;
    case 115: FEN_CALL(EffectHandler115); break;
    case 116:
    case 203:
    case 354:
    case 441: FEN_CALL(EffectHandler116); break;
    case 117:
    case 218: FEN_CALL(EffectHandler117); break;
    case 118: FEN_CALL(EffectHandler118); break;
    case 119: FEN_CALL(EffectHandler119); break;
    case 120:
    case 144:
    case 235:
    case 342: FEN_CALL(EffectHandler120); break;
    case 122:
    case 224: FEN_CALL(EffectHandler122); break;
    case 123: FEN_CALL(EffectHandler123); break;
    case 124: FEN_CALL(EffectHandler124); break;
    case 127: FEN_CALL(EffectHandler127); break;
    case 128: FEN_CALL(EffectHandler128); break;
    case 129: FEN_CALL(EffectHandler129); break;
    case 130: FEN_CALL(EffectHandler130); break;
    case 131: FEN_CALL(EffectHandler131); break;
    case 133:
    case 261:
    case 289: FEN_CALL(EffectHandler133); break;
    case 134: FEN_CALL(EffectHandler134); break;
    case 135: FEN_CALL(EffectHandler135); break;
    case 137: FEN_CALL(EffectHandler137); break;
    case 139: FEN_CALL(EffectHandler139); break;
    case 140: FEN_CALL(EffectHandler140); break;
    case 141: FEN_CALL(EffectHandler141); break;
    case 142:
    case 146:
    case 273: FEN_CALL(EffectHandler142); break;
    case 147:
    case 459:
    case 485:
    case 495: FEN_CALL(EffectHandler147); break;
    case 148: FEN_CALL(EffectHandler148); break;
    case 149: FEN_CALL(EffectHandler149); break;
    case 150:
    case 247: FEN_CALL(EffectHandler150); break;
    case 151: FEN_CALL(EffectHandler151); break;
    case 152: FEN_CALL(EffectHandler152); break;
    case 153: FEN_CALL(EffectHandler153); break;
    case 155: FEN_CALL(EffectHandler155); break;
    case 156: FEN_CALL(EffectHandler156); break;
    case 158: FEN_CALL(EffectHandler158); break;
    case 159:
    case 501: FEN_CALL(EffectHandler159); break;
    case 160: FEN_CALL(EffectHandler160); break;
    case 162: FEN_CALL(EffectHandler162); break;
    case 164: FEN_CALL(EffectHandler164); break;
    case 165:
    case 318: FEN_CALL(EffectHandler165); break;
    case 169: FEN_CALL(EffectHandler169); break;
    case 170: FEN_CALL(EffectHandler170); break;
    case 172: FEN_CALL(EffectHandler172); break;
    case 173: FEN_CALL(EffectHandler173); break;
    case 177: FEN_CALL(EffectHandler177); break;
    case 181: FEN_CALL(EffectHandler181); break;
    case 183: FEN_CALL(EffectHandler183); break;
    case 184: FEN_CALL(EffectHandler184); break;
    case 185: FEN_CALL(EffectHandler185); break;
    case 186:
    case 202:
    case 258: FEN_CALL(EffectHandler186); break;
    case 187:
    case 369:
    case 424: FEN_CALL(EffectHandler187); break;
    case 188: FEN_CALL(EffectHandler188); break;
    case 192: FEN_CALL(EffectHandler192); break;
    case 193: FEN_CALL(EffectHandler193); break;
    case 194: FEN_CALL(EffectHandler194); break;
    case 196:
    case 199: FEN_CALL(EffectHandler196); break;
    case 197: FEN_CALL(EffectHandler197); break;
    case 198: FEN_CALL(EffectHandler198); break;
    case 200:
    case 279:
    case 280: FEN_CALL(EffectHandler200); break;
    case 205: FEN_CALL(EffectHandler205); break;
    case 207: FEN_CALL(EffectHandler207); break;
    case 209:
    case 482: FEN_CALL(EffectHandler209); break;
    case 210: FEN_CALL(EffectHandler210); break;
    case 212:
    case 307: FEN_CALL(EffectHandler212); break;
    case 213: FEN_CALL(EffectHandler213); break;
    case 214:
    case 287: FEN_CALL(EffectHandler214); break;
    case 215: FEN_CALL(EffectHandler215); break;
    case 216: FEN_CALL(EffectHandler216); break;
    case 217: FEN_CALL(EffectHandler217); break;
    case 219: FEN_CALL(EffectHandler219); break;
    case 220: FEN_CALL(EffectHandler220); break;
    case 223: FEN_CALL(EffectHandler223); break;
    case 225: FEN_CALL(EffectHandler225); break;
    case 226: FEN_CALL(EffectHandler226); break;
    case 227: FEN_CALL(EffectHandler227); break;
    case 228: FEN_CALL(EffectHandler228); break;
    case 229: FEN_CALL(EffectHandler229); break;
    case 232: FEN_CALL(EffectHandler232); break;
    case 233: FEN_CALL(EffectHandler233); break;
    case 236: FEN_CALL(EffectHandler236); break;
    case 237: FEN_CALL(EffectHandler237); break;
    case 238:
    case 239:
    case 242:
    case 453:
    case 455:
    case 494: FEN_CALL(EffectHandler238); break;
    case 243: FEN_CALL(EffectHandler243); break;
    case 245: FEN_CALL(EffectHandler245); break;
    case 246: FEN_CALL(EffectHandler246); break;
    case 249: FEN_CALL(EffectHandler249); break;
    case 252:
    case 367: FEN_CALL(EffectHandler252); break;
    case 254: FEN_CALL(EffectHandler254); break;
    case 256:
    case 317: FEN_CALL(EffectHandler256); break;
    case 257: FEN_CALL(EffectHandler257); break;
    case 259: FEN_CALL(EffectHandler259); break;
    case 263: FEN_CALL(EffectHandler263); break;
    case 264:
    case 310: FEN_CALL(EffectHandler264); break;
    case 265: FEN_CALL(EffectHandler265); break;
    case 266:
    case 379:
    case 429: FEN_CALL(EffectHandler266); break;
    case 267: FEN_CALL(EffectHandler267); break;
    case 268:
    case 284:
    case 368: FEN_CALL(EffectHandler268); break;
    case 269: FEN_CALL(EffectHandler269); break;
    case 272: FEN_CALL(EffectHandler272); break;
    case 275: FEN_CALL(EffectHandler275); break;
    case 276: FEN_CALL(EffectHandler276); break;
    case 277: FEN_CALL(EffectHandler277); break;
    case 278: FEN_CALL(EffectHandler278); break;
    case 281: FEN_CALL(EffectHandler281); break;
    case 282: FEN_CALL(EffectHandler282); break;
    case 283: FEN_CALL(EffectHandler283); break;
    case 286: FEN_CALL(EffectHandler286); break;
    case 288: FEN_CALL(EffectHandler288); break;
    case 293: FEN_CALL(EffectHandler293); break;
    case 294: FEN_CALL(EffectHandler294); break;
    case 295: FEN_CALL(EffectHandler295); break;
    case 296: FEN_CALL(EffectHandler296); break;
    case 298: FEN_CALL(EffectHandler298); break;
    case 301:
    case 305: FEN_CALL(EffectHandler301); break;
    case 302: FEN_CALL(EffectHandler302); break;
    case 309: FEN_CALL(EffectHandler309); break;
    case 313: FEN_CALL(EffectHandler313); break;
    case 314: FEN_CALL(EffectHandler238_at_0232B8B0); break;
    case 316: FEN_CALL(EffectHandler316); break;
    case 319: FEN_CALL(EffectHandler319); break;
    case 324: FEN_CALL(EffectHandler324); break;
    case 326: FEN_CALL(EffectHandler326); break;
    case 327: FEN_CALL(EffectHandler327); break;
    case 328: FEN_CALL(EffectHandler328); break;
    case 329: FEN_CALL(EffectHandler329); break;
    case 330: FEN_CALL(EffectHandler330); break;
    case 331: FEN_CALL(EffectHandler331); break;
    case 334: FEN_CALL(EffectHandler334); break;
    case 335:
    case 443:
    case 454: FEN_CALL(EffectHandler335); break;
    case 337: FEN_CALL(EffectHandler337); break;
    case 338: FEN_CALL(EffectHandler338); break;
    case 341: FEN_CALL(EffectHandler341); break;
    case 343: FEN_CALL(EffectHandler343); break;
    case 348: FEN_CALL(EffectHandler348); break;
    case 352: FEN_CALL(EffectHandler352); break;
    case 357:
    case 358:
    case 359: FEN_CALL(EffectHandler357); break;
    case 363: FEN_CALL(EffectHandler363); break;
    case 364: FEN_CALL(EffectHandler364); break;
    case 365: FEN_CALL(EffectHandler365); break;
    case 370: FEN_CALL(EffectHandler370); break;
    case 371: FEN_CALL(EffectHandler371); break;
    case 373: FEN_CALL(EffectHandler373); break;
    case 374:
    case 425: FEN_CALL(EffectHandler374); break;
    case 375: FEN_CALL(EffectHandler375); break;
    case 376: FEN_CALL(EffectHandler376); break;
    case 377: FEN_CALL(EffectHandler377); break;
    case 378: FEN_CALL(EffectHandler378); break;
    case 381: FEN_CALL(EffectHandler381); break;
    case 383: FEN_CALL(EffectHandler383); break;
    case 384: FEN_CALL(EffectHandler384); break;
    case 385: FEN_CALL(EffectHandler385); break;
    case 386: FEN_CALL(EffectHandler386); break;
    case 387: FEN_CALL(EffectHandler387); break;
    case 388: FEN_CALL(EffectHandler388); break;
    case 389: FEN_CALL(EffectHandler389); break;
    case 390: FEN_CALL(EffectHandler390); break;
    case 391: FEN_CALL(EffectHandler391); break;
    case 392: FEN_CALL(EffectHandler392); break;
    case 393: FEN_CALL(EffectHandler393); break;
    case 394: FEN_CALL(EffectHandler394); break;
    case 395: FEN_CALL(EffectHandler395); break;
    case 396: FEN_CALL(EffectHandler396); break;
    case 397: FEN_CALL(EffectHandler397); break;
    case 398: FEN_CALL(EffectHandler398); break;
    case 399: FEN_CALL(EffectHandler399); break;
    case 400: FEN_CALL(EffectHandler400); break;
    case 401: FEN_CALL(EffectHandler401); break;
    case 403: FEN_CALL(EffectHandler403); break;
    case 407: FEN_CALL(EffectHandler407); break;
    case 409: FEN_CALL(EffectHandler409); break;
    case 410: FEN_CALL(EffectHandler410); break;
    case 412: FEN_CALL(EffectHandler412); break;
    case 421: FEN_CALL(EffectHandler421); break;
    case 422: FEN_CALL(EffectHandler422); break;
    case 423: FEN_CALL(EffectHandler423); break;
    case 427: FEN_CALL(EffectHandler427); break;
    case 430: FEN_CALL(EffectHandler430); break;
    case 434: FEN_CALL(EffectHandler434); break;
    case 438: FEN_CALL(EffectHandler438); break;
    case 439: FEN_CALL(EffectHandler439); break;
    case 440: FEN_CALL(EffectHandler440); break;
    case 447: FEN_CALL(EffectHandler447); break;
    case 448: FEN_CALL(EffectHandler448); break;
    case 449: FEN_CALL(EffectHandler449); break;
    case 450: FEN_CALL(EffectHandler450); break;
    case 452: FEN_CALL(EffectHandler452); break;
    case 456: FEN_CALL(EffectHandler456); break;
    case 457: FEN_CALL(EffectHandler457); break;
    case 461: FEN_CALL(EffectHandler461); break;
    case 464: FEN_CALL(EffectHandler464); break;
    case 466: FEN_CALL(EffectHandler466); break;
    case 469:
    case 488: FEN_CALL(EffectHandler469); break;
    case 471: FEN_CALL(EffectHandler471); break;
    case 474:
    case 505: FEN_CALL(EffectHandler474); break;
    case 475: FEN_CALL(EffectHandler475); break;
    case 477: FEN_CALL(EffectHandler477); break;
    case 478: FEN_CALL(EffectHandler478); break;
    case 480: FEN_CALL(EffectHandler480); break;
    case 489: FEN_CALL(EffectHandler489); break;
    case 490: FEN_CALL(EffectHandler490); break;
    case 492: FEN_CALL(EffectHandler492); break;
    case 493: FEN_CALL(EffectHandler493); break;
    case 496: FEN_CALL(EffectHandler496); break;
    case 497: FEN_CALL(EffectHandler497); break;
    case 499: FEN_CALL(EffectHandler499); break;
    case 504: FEN_CALL(EffectHandler504); break;
    case 506: FEN_CALL(EffectHandler506); break;
    case 509: FEN_CALL(EffectHandler509); break;
    default: r[0] = 0; break; // the ids without code
    }
    next = kGoOn;
    return fen::Flow::Next;
}

} // namespace ov29_dispatch
