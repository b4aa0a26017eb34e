// The exchange screen's state entries: entering a state closes the menus,
// prints its message over the block's parameters with the panel's variant,
// opens the menus, overlay 11's list menu and the detail window, names the
// state the message wait goes on to, and carries out the exchange.
#include "game/overlays/ov25/layout.h"

using namespace ov25;

namespace {
constexpr u32 kPointerPool = 0x0238B0D0;
constexpr u32 kFlagsA = 0x0238B0D4, kOpenText = 0x0238B0D8, kSideTemplate = 0x0238B0DC, kSideValue = 0x0238B0E0,
              kMainFlags = 0x0238B0E4, kMainItems = 0x0238B0E8, kMainTemplate = 0x0238B0EC, kPromptText = 0x0238B0F0,
              kFlagsB = 0x0238B0F4, kLeaveText = 0x0238B0F8, kNoneText = 0x0238B0FC, kBackText = 0x0238B100,
              kConfirmTemplate = 0x0238B104, kConfirmItems = 0x0238B108, kDetailFormat = 0x0238B10C,
              kDetailFlags = 0x0238B110, kDetailArgA = 0x0238B114, kDetailArgB = 0x0238B118, kDetailArgD = 0x0238B11C,
              kExchangeItems = 0x0238B120, kExchangeTemplate = 0x0238B124, kReplacedTo = 0x0238B128,
              kNewNameFlags = 0x0238B12C, kExchangedText = 0x0238B130;
constexpr u32 kBackMessage = 0x3E4, kNothingHeld = 0x3D8, kTooLittle = 0x3E0, kAskText = 0x3DC;
constexpr u32 kConfirmFlags = 0x13, kExchangeFlags = 0x80000013;
constexpr u32 kMainRows = 4, kConfirmRows = 3, kExchangeRows = 2;
constexpr u32 kDetailTexts = 0x29D1;
// The exchange: ids that become 85 unless Rec16IsClass0or1 holds, and the
// second value 10 of a record whose id keeps.
constexpr u32 kReplacement = 0x55, kReplacedA = 0xBB, kReplacedFrom = 0x16C, kReplacedB = 0xB7;
constexpr u32 kKeptValue = 10;
constexpr u32 kResultExchanged = 6, kResultAfter = 7, kResultLast = 8;

// The frame: three outgoing words, the record, the pair, the detail's parameters.
constexpr u32 kRecord = 12, kPair = 20, kDetailParams = 24, kFrame = kDetailParams + text::kParamBlockSize;
constexpr u32 kEntryCount = 30;

inline u32 W(u32* r) { return Work(r, kPointerPool); }
} // namespace

// The panel's descriptor with the variant's low byte, shown again.
#define OV25_REFRESH(nthRec16SetByte2, nthWinKindGUpdate)  \
    do {                                                   \
        r[0] = W(r) + kWPanelDesc;                         \
        r[1] = fen::Sext8(fen::Ld32(r, W(r) + kWVariant)); \
        FEN_CALL_NTH(Rec16SetByte2, nthRec16SetByte2);     \
        r[0] = fen::LdS8(r, W(r) + kWPanel);               \
        r[1] = W(r) + kWPanelDesc;                         \
        FEN_CALL_NTH(WinKindGUpdate, nthWinKindGUpdate);   \
    } while (0)
// Text `text` with flags `flags` into the box over the block's parameters.
#define OV25_PRINT(flags, text, nth)       \
    do {                                   \
        r[1] = (flags);                    \
        r[2] = (text);                     \
        r[0] = fen::LdS8(r, W(r) + kWBox); \
        r[3] = W(r) + kWParams;            \
        FEN_CALL_NTH(TextBoxPrintId, nth); \
    } while (0)

// Sets state r0 and runs its entry.
FEN_FUNC(Ov25SetState) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= kFrame;
    const u32 state = r[0];
    fen::St32(r, W(r) + kWState, state);
    const auto put = [&](u32 field, u32 v) { fen::St32(r, W(r) + field, v); };
    if (state >= kEntryCount) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3);
    }
    switch (state) {
    case 0:
        put(kPValue0, kPrice);
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        fen::St8(r, W(r) + kWBox, r[0]);
        OV25_PRINT(fen::Ld32(r, kFlagsA), fen::Ld32(r, kOpenText), 1);
        r[0] = 0;
        r[1] = 3;
        r[2] = 1;
        FEN_CALL(WinKindGCreate);
        fen::St8(r, W(r) + kWPanel, r[0]);
        r[0] = W(r) + kWPanelDesc;
        r[1] = kPanelPicture;
        FEN_CALL(Rec16InitId);
        r[0] = W(r) + kWPanelDesc;
        r[1] = 0;
        FEN_CALL(Rec16SetEntry);
        OV25_REFRESH(1, 1);
        break;
    case 1:
        FEN_CALL(Ov25MenusClose);
        put(kWVariant, 0);
        OV25_REFRESH(2, 2);
        OV25_PRINT(fen::Ld32(r, kFlagsA), fen::Ld32(r, kPromptText), 2);
        break;
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
        // A message, then the prompt again.
        FEN_CALL(Ov25MenusClose);
        if (state == 9) put(kPValue0, kPrice);
        put(kWNext, 1);
        put(kWVariant, 0);
        OV25_REFRESH(3, 3);
        const u32 text = state == 2   ? kBackMessage
                         : state == 5 ? kNothingHeld
                         : state >= 8 ? kTooLittle
                                      : fen::Ld32(r, kNoneText);
        OV25_PRINT(fen::Ld32(r, kFlagsB), text, 3);
        break;
    }
    case 3:
        FEN_CALL(Ov25MenusClose);
        put(kWNext, kStateEnd);
        OV25_REFRESH(4, 4);
        OV25_PRINT(fen::Ld32(r, kFlagsB), fen::Ld32(r, kLeaveText), 4);
        break;
    case 10:
        FEN_CALL(Ov25MenusClose);
        put(kWNext, 12);
        put(kWState, 25);
        put(kWVariant, 0);
        OV25_REFRESH(5, 5);
        break;
    case 11:
        put(kWNext, 13);
        put(kWState, 25);
        put(kWVariant, 0);
        OV25_REFRESH(6, 6);
        OV25_PRINT(fen::Ld32(r, kFlagsA), fen::Ld32(r, kPromptText), 5);
        break;
    case 12:
    case 13:
        r[0] = fen::LdS8(r, W(r) + kWBox);
        FEN_CALL(TextBoxStepC);
        r[0] = fen::LdS8(r, W(r) + kWBox);
        FEN_CALL(TextBoxStepA);
        r[0] = fen::LdS8(r, W(r) + kWPanel);
        FEN_CALL(WinKindGSet);
        r[0] = 1;
        r[1] = 0;
        FEN_CALL_OVERLAY(CatalogOpen);
        break;
    case 14:
        put(kPValue0, kPrice);
        fen::OutArg(r, 0, kConfirmRows);
        r[0] = fen::Ld32(r, kConfirmTemplate);
        r[1] = kConfirmFlags;
        r[2] = 0;
        r[3] = fen::Ld32(r, kConfirmItems);
        FEN_CALL_NTH(MenuBCreate, 1);
        fen::St8(r, W(r) + kWMenu, r[0]);
        break;
    case 15:
        // The detail window of the chosen pair, with the id's text.
        FEN_CYCLES(10);
        put(kPWord0, fen::Ld16(r, W(r) + kWChosenValue));
        put(kPRef0, fen::LdS16(r, W(r) + kWChosenId));
        put(kPValue0, fen::Ld16(r, W(r) + kWChosenValue));
        fen::OutArg(r, 0, W(r) + kWParams);
        r[0] = W(r) + kWDetail;
        r[1] = kWDetailBytes;
        r[2] = fen::Ld32(r, kDetailFormat);
        r[3] = fen::Ld32(r, kDetailFlags);
        FEN_CALL(TextTagFormat);
        r[0] = r[fen::SP] + kDetailParams;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(12);
        fen::St32(r, r[fen::SP] + kDetailParams + text::kParamStrings, W(r) + kWDetail);
        fen::OutArg(r, 0, r[fen::SP] + kDetailParams);
        fen::OutArg(r, 1, (fen::LdS16(r, W(r) + kWChosenId) + kDetailTexts) & 0xFFFF);
        fen::OutArg(r, 2, W(r) + kWParams);
        r[0] = fen::Ld32(r, kDetailArgA);
        r[1] = fen::Ld32(r, kDetailArgB);
        r[2] = 0;
        r[3] = fen::Ld32(r, kDetailArgD);
        FEN_CALL(WinKindECreate);
        fen::St8(r, W(r) + kWDetailWindow, r[0]);
        break;
    case 16:
        put(kWVariant, 0);
        r[0] = W(r) + kWPanelDesc;
        r[1] = fen::Sext8(fen::Ld32(r, W(r) + kWVariant));
        FEN_CALL_NTH(Rec16SetByte2, 7);
        put(kWState, kStateMessageWait);
        put(kWNext, 29);
        r[0] = fen::LdS8(r, W(r) + kWPanel);
        r[1] = W(r) + kWPanelDesc;
        FEN_CALL_NTH(WinKindGUpdate, 7);
        put(kPRef1, fen::LdS16(r, W(r) + kWChosenId));
        put(kPValue1, fen::Ld16(r, W(r) + kWChosenValue));
        OV25_PRINT(fen::Ld32(r, kFlagsA), kAskText, 6);
        break;
    case 17: {
        // The exchange: 150 from the balance, the chosen record removed, a
        // record of its second value added.
        r[0] = static_cast<u32>(-static_cast<s32>(kPrice));
        FEN_CALL(GameSlotWordCall);
        FEN_CYCLES(8);
        const u32 rec = r[fen::SP] + kRecord, pair = r[fen::SP] + kPair;
        fen::St8(r, rec, 1);
        fen::St16(r, rec + 2, fen::Ld16(r, W(r) + kWChosenValue));
        fen::St16(r, rec + 4, fen::LdS16(r, W(r) + kWChosenId));
        r[0] = pair;
        r[1] = rec;
        FEN_CALL(GameRecToPair);
        r[0] = pair;
        FEN_CALL(GameRecRemovePair);
        FEN_CYCLES(4);
        fen::St16(r, rec + 4, fen::Ld16(r, W(r) + kWChosenValue));
        fen::St16(r, rec + 2, 0);
        r[0] = fen::Ld16(r, rec + 4);
        FEN_CALL(Rec16IsClass0or1);
        FEN_CYCLES(8);
        if (r[0] != 0) {
            fen::St16(r, rec + 2, kKeptValue);
        } else {
            u32 id = fen::Ld16(r, rec + 4);
            if (id == kReplacedA) id = kReplacement;
            if (static_cast<s32>(id) >= static_cast<s32>(kReplacedFrom) &&
                static_cast<s32>(id) <= static_cast<s32>(fen::Ld32(r, kReplacedTo)))
                id = kReplacement;
            if (id == kReplacedB) id = kReplacement;
            fen::St16(r, rec + 4, id);
        }
        fen::St8(r, rec, 1);
        r[0] = rec;
        FEN_CALL(GameStateVeneerD);
        FEN_CALL_OVERLAY(Ov11WorkFlagSet);
        FEN_CYCLES(6);
        put(kWNext, 19);
        put(kWResult, kResultExchanged);
        r[0] = W(r) + kWNewName;
        r[1] = rec;
        r[2] = fen::Ld32(r, kNewNameFlags);
        FEN_CALL(GameRecFormatNameA);
        FEN_CYCLES(6);
        put(kPString0, W(r) + kWNewName);
        put(kPRef1, fen::Ld16(r, rec + 4));
        put(kPValue1, fen::Ld16(r, W(r) + kWChosenValue));
        OV25_REFRESH(8, 8);
        OV25_PRINT(fen::Ld32(r, kFlagsB), fen::Ld32(r, kExchangedText), 7);
        break;
    }
    case 18:
        put(kWNext, 13);
        put(kWState, kStateMessageWait);
        put(kWVariant, 0);
        OV25_REFRESH(9, 9);
        OV25_PRINT(fen::Ld32(r, kFlagsB), fen::Ld32(r, kBackText), 8);
        break;
    case 19: put(kWResult, kResultAfter); break;
    case 20: put(kWResult, kResultLast); break;
    case 21:
        put(kWResult, kResultLast);
        put(kWNext, 1);
        break;
    case 26:
    case 29:
        r[0] = fen::Ld32(r, kSideTemplate);
        r[1] = fen::Ld32(r, kSideValue);
        FEN_CALL(WinKindHOpen);
        fen::St8(r, W(r) + kWSideWindow, r[0]);
        if (state == 26) {
            fen::OutArg(r, 0, kMainRows);
            r[0] = fen::Ld32(r, kMainTemplate);
            r[1] = fen::Ld32(r, kMainFlags);
            r[3] = fen::Ld32(r, kMainItems);
        } else {
            fen::OutArg(r, 0, kExchangeRows);
            r[0] = fen::Ld32(r, kExchangeTemplate);
            r[1] = kExchangeFlags;
            r[3] = fen::Ld32(r, kExchangeItems);
        }
        r[2] = 0;
        FEN_CALL_NTH(MenuBCreate, 2);
        fen::St8(r, W(r) + kWMenu, r[0]);
        break;
    default: break; // 4, 22 to 25, 27, 28
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3);
}
#undef OV25_REFRESH
#undef OV25_PRINT
