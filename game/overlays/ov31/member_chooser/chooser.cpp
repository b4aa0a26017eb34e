// The party member chooser: one menu row per present member with the
// member's name and a colour by how full its points are, greyed rows for
// members who may not be chosen, and while the cursor moves the status panel
// and the tile marks follow the highlighted member, with the member summary
// screen (mode 1) or a detail window (modes 2 and 3) beside the menu.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kSizePool = 0x02388080, kCapPool = 0x0238808C;
// The colour strings by quarter of the maximum: set B, then set A.
constexpr u32 kColoursB[] = {0x02388090, 0x02388094, 0x02388098, 0x0238809C};
constexpr u32 kColoursA[] = {0x023880A0, 0x023880A4, 0x023880A8, 0x023880AC};
constexpr u32 kFormatPool = 0x023880B0, kHeaderTextPool = 0x023880B4, kMenuTemplatePool = 0x023880B8,
              kHDrawPool = 0x023880BC, kHTemplatePool = 0x023880C0, kDetailTitlePool = 0x023880C4,
              kDetailTemplatePool = 0x023880C8, kDetailDrawPool = 0x023880CC, kBlockedTextPool = 0x023880D0,
              kItemNamePool = 0x023880D4;

constexpr u32 kCursorSlot = 11;
constexpr u32 kNoPrevious = 0xFFFFFC27; // -985: no slot shown yet
constexpr u32 kNameLetter = 0x44, kGreyedLetter = 0x57;
constexpr u32 kTitleFlag = 16, kTitleFlags = 0x800, kMenuFlags = 0x33;
constexpr u32 kSummaryMode = 7;
constexpr u32 kNoHeldText = 0xA37;
constexpr u32 kBlockedState = 7;
constexpr u32 kWaitTag = 27, kFramesCount = 4, kFramesTag = 0x3E;
constexpr u32 kModeMenus = 11;
constexpr u32 kStateRecordKind = 8; // u16 +8 of the 104-byte state record
constexpr u32 kTpString0 = 0x38, kTpString1 = 0x3C;
constexpr u32 kDetailRecord = 0x48; // the kind-I window's detail record

// The frame: two outgoing words, four 32-byte rows (party slot at +4), the
// row flags, the name, the colour string, the text block and the two
// parameter records.
constexpr u32 kRows = 0x008, kRowBytes = 32, kRowSlot = 4, kRowFlags = 0x088, kName = 0x090, kNameBytes = 0x80,
              kColour = 0x110, kText = 0x150, kMenuParams = 0x1A0, kDetailParams = kMenuParams + kParamsSize,
              kFrame = kDetailParams + kParamsSize;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

inline u32 RowSlot(u32* r, u32 row) { return fen::Ld32(r, r[fen::SP] + kRows + row * kRowBytes + kRowSlot); }
inline u32 RowFlag(u32* r, u32 row) { return fen::Ld8(r, r[fen::SP] + kRowFlags + row); }
} // namespace

// Chooses a party member: r0 the word for the chosen party slot (or 0), r1
// the mode (1, 2 or 3), r2 whether the chooser marks the members that may be
// chosen itself, r3 whether the status panel turns back to the leader. The
// chosen member's entity, or 0 when the player backed out.
FEN_FUNC(ChoosePartyMember) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] != 0) fen::St32(r, r[4], 0xFFFFFFFF);
    r[0] = fen::Ld32(r, kSizePool);
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[8] = r[0];
    fen::St32(r, fen::Ld32(r, kSubStateGlobalPool), r[8]);
    FEN_CALL(Ov31SubStateInit);

    // The rows: present members in slot order, greyed unless marked.
    r[9] = 0;
    for (r[10] = 0; r[10] < kPartySlots; r[10]++) {
        FEN_CYCLES(4);
        r[0] = PartyEntity(r, r[10]);
        FEN_CALL_NTH(Ov31HolderIsSet, 1);
        if (r[0] == 0) continue;
        FEN_CYCLES(3);
        if (r[6] != 0) {
            r[0] = PartyEntity(r, r[10]);
            FEN_CALL_OVERLAY(SelectedRecordUsable);
            FEN_CYCLES(2);
            fen::St8(r, fen::Ld32(r, PartyEntity(r, r[10]) + kEntData) + kDataChoiceFlag, r[0]);
        }
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + kRows + r[9] * kRowBytes + kRowSlot, r[10]);
        r[0] = fen::Ld8(r, fen::Ld32(r, PartyEntity(r, r[10]) + kEntData) + kDataChoiceFlag);
        fen::St8(r, r[fen::SP] + kRowFlags + r[9], r[0] != 0 ? 0 : kItemGreyed);
        r[9]++;
    }
    for (r[10] = r[9]; r[10] < kPartySlots; r[10]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kRows + r[10] * kRowBytes + kRowSlot, 0xFFFFFFFF);
        fen::St8(r, r[fen::SP] + kRowFlags + r[10], 0);
    }
    r[0] = kCursorSlot;
    FEN_CALL_NTH(MenuCursorMemoryGet, 1);
    FEN_CYCLES(10);
    fen::St32(r, r[8] + kCsCursor, r[0]);
    fen::St32(r, r[8] + kCsRows, r[9]);
    fen::St32(r, r[8] + kCsRowsB, r[9]);
    for (u32 word : {kCsWord76C, kCsWord770, kCsWord754, kCsWord758}) fen::St32(r, r[8] + word, 0);
    r[0] = 0;
    FEN_CALL_OVERLAY(ChooserRowPrepare);
    r[0] = r[8] + kCsMenu;
    FEN_CALL_OVERLAY(MenuCloseById);
    for (r[0] = 0; r[0] < kNameBytes; r[0] += 4) {
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + kName + r[0], 0);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kText + kTpString0, r[fen::SP] + kName);
    fen::St32(r, r[fen::SP] + kText + kTpString1, r[fen::SP] + kColour);

    // One item per row of a member still present.
    r[9] = 0; // items made
    for (r[10] = 0; r[10] < kPartySlots; r[10]++) {
        FEN_CYCLES(4);
        r[11] = RowSlot(r, r[10]);
        if (static_cast<s32>(r[11]) < 0) continue;
        r[0] = PartyEntity(r, r[11]);
        FEN_CALL_NTH(Ov31HolderIsSet, 2);
        if (r[0] == 0) continue;
        FEN_CYCLES(5);
        r[11] = fen::Ld32(r, PartyEntity(r, r[11]) + kEntData);
        r[0] = r[fen::SP] + kName;
        r[1] = r[11];
        r[2] = RowFlag(r, r[10]) == kItemGreyed ? kGreyedLetter : kNameLetter;
        FEN_CALL_OVERLAY(MemberNameColoured);
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[11] + kDataMember);
        FEN_CALL(StateRecord104At);
        r[0] = fen::Ld16(r, r[0] + kStateRecordKind);
        FEN_CALL_OVERLAY(PoolVeneer9C34);
        FEN_CYCLES(12);
        const u32* colours = r[0] == 0 ? kColoursA : kColoursB;
        r[1] = MaxPoints(r, r[11]);
        r[2] = fen::Ld32(r, kCapPool);
        if (static_cast<s32>(r[1]) > static_cast<s32>(r[2])) r[1] = r[2];
        r[2] = fen::DivPow2(r[1], 2); // a quarter, toward zero
        r[3] = fen::LdS16(r, r[11] + kDataPoints);
        u32 band = 3;
        if (static_cast<s32>(r[3]) <= static_cast<s32>(r[2]))
            band = 0;
        else if (static_cast<s32>(r[3]) <= static_cast<s32>(r[2] * 2))
            band = 1;
        else if (static_cast<s32>(r[3]) <= static_cast<s32>(r[2] * 3))
            band = 2;
        r[0] = r[fen::SP] + kColour;
        r[1] = fen::Ld32(r, colours[band]);
        FEN_CALL(StrCopy);
        FEN_CYCLES(8);
        r[11] = r[8] + kCsTexts + r[9] * kCsTextBytes;
        r[0] = r[11];
        r[1] = kCsTextBytes;
        r[2] = fen::Ld32(r, kFormatPool);
        r[3] = 0;
        fen::OutArg(r, 0, r[fen::SP] + kText);
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(4);
        fen::St32(r, r[8] + kCsItems + r[9] * kItemBytes + kItemText, r[11]);
        fen::St32(r, r[8] + kCsItems + r[9] * kItemBytes + kItemValue, r[9] + 1);
        r[9]++;
    }
    FEN_CYCLES(6);
    fen::St32(r, r[8] + kCsItems + r[9] * kItemBytes + kItemText, 0);
    fen::St32(r, r[8] + kCsItems + r[9] * kItemBytes + kItemValue, kCancelValue);

    // The menu and its kind-H window.
    r[10] = 0; // the menu's flags
    if (fen::Ld8(r, ModeState(r) + kMsRunParam09) != 0) {
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP] + kMenuParams + kParTitleId, fen::Ld32(r, kHeaderTextPool));
        fen::St32(r, r[fen::SP] + kMenuParams + kParTitleHeight, kTitleFlag);
        r[10] = kTitleFlags;
    }
    r[0] = kCursorSlot;
    FEN_CALL_NTH(MenuCursorMemoryGet, 2);
    FEN_CYCLES(10);
    fen::St32(r, r[8] + kCsCursor, r[0]);
    fen::St32(r, r[fen::SP] + kMenuParams + kParInitial, r[0] + 1);
    fen::St32(r, r[fen::SP] + kMenuParams + kParAttributes, r[fen::SP] + kRowFlags);
    r[0] = fen::Ld32(r, kMenuTemplatePool);
    r[1] = r[10] | kMenuFlags;
    r[2] = r[fen::SP] + kMenuParams;
    r[3] = r[8] + kCsItems;
    FEN_CALL(MenuAOpenStrings);
    FEN_CYCLES(3);
    fen::St8(r, r[8] + kCsMenu, r[0]);
    r[0] = fen::Ld32(r, kHTemplatePool);
    r[1] = fen::Ld32(r, kHDrawPool);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(4);
    fen::St8(r, r[8] + kCsHWindow, r[0]);
    const bool detail = r[5] == 2 || r[5] == 3;
    if (detail) {
        FEN_CYCLES(12);
        fen::St16(r, r[fen::SP] + kDetailParams + kParTitleId, fen::Ld32(r, kDetailTitlePool));
        fen::St32(r, r[fen::SP] + kDetailParams + kParTitleHeight, kTitleFlag);
        fen::St32(r, r[fen::SP] + kDetailParams + kDetailRecord, r[8] + kCsName);
        fen::St16(r, r[8] + kCsTitle, fen::Ld32(r, kDetailTitlePool) + (r[5] == 2 ? 2 : 3));
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[0] = fen::Ld32(r, kDetailTemplatePool);
        r[1] = kTitleFlags;
        r[2] = r[fen::SP] + kDetailParams;
        r[3] = fen::Ld32(r, kDetailDrawPool);
        FEN_CALL(WinKindIFn305b4);
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kCsDetailWindow, r[0]);
    } else {
        FEN_CYCLES(3);
        fen::St16(r, r[8] + kCsTitle, fen::Ld32(r, kDetailTitlePool) + 3);
    }

    // The menu's frames: the status panel and the window beside the menu
    // follow the highlighted member.
    r[11] = kNoPrevious;
    do {
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, r[8] + kCsMenu);
        FEN_CALL(MenuACursor);
        FEN_CYCLES(3);
        fen::St32(r, r[8] + kCsCursor, r[0]);
        r[1] = r[0];
        r[0] = kCursorSlot;
        FEN_CALL(MenuCursorMemorySet);
        FEN_CYCLES(3);
        r[9] = RowSlot(r, fen::Ld32(r, r[8] + kCsCursor));
        if (static_cast<s32>(r[9]) >= 0) {
            r[10] = PartyEntity(r, r[9]);
            r[0] = r[10];
            FEN_CALL_NTH(Ov31HolderIsSet, 3);
            FEN_CYCLES(2);
            if (r[0] != 0 && r[9] != r[11]) {
                if (r[5] == 1) {
                    r[0] = r[10];
                    FEN_CALL(EntitySlotsStore);
                    FEN_CYCLES(2);
                    if (fen::LdS8(r, r[8] + kCsSummaryWindow) == kNone) {
                        r[0] = kSummaryMode;
                        r[1] = 0;
                        r[2] = 0;
                        r[3] = 0;
                        FEN_CALL(ForwardR3ZeroA);
                        fen::St8(r, r[8] + kCsSummaryWindow, r[0]);
                    } else {
                        FEN_CALL(Rec68ModuleFlagSet);
                    }
                    FEN_CALL(MenuC3F8Update);
                } else if (detail && fen::LdS8(r, r[8] + kCsDetailWindow) != kNone) {
                    FEN_CYCLES(3);
                    r[0] = r[8] + kCsName;
                    r[1] = r[10];
                    r[2] = 0;
                    FEN_CALL_OVERLAY(FormatNameByKind);
                    FEN_CYCLES(3);
                    r[1] = fen::Ld32(r, r[10] + kEntData);
                    bool blocked = fen::Ld8(r, r[1] + kDataByteBC) == kBlockedState;
                    if (!blocked) {
                        r[0] = r[1];
                        FEN_CALL_OVERLAY(EntityHasStatus250);
                        blocked = r[0] != 0;
                    }
                    FEN_CYCLES(3);
                    r[1] = fen::Ld32(r, r[10] + kEntData);
                    if (blocked) {
                        r[0] = r[8] + kCsDetail;
                        r[1] = fen::Ld32(r, kBlockedTextPool);
                        FEN_CALL_NTH(TextCopyByIdVeneer, 1);
                    } else if (fen::Ld8(r, r[1] + kDataHeldItem + kGameRecFlags) & kIrInUse) {
                        FEN_CYCLES(4);
                        r[0] = r[8] + kCsDetail;
                        r[1] += kDataHeldItem;
                        r[2] = fen::Ld32(r, kItemNamePool);
                        r[3] = 1;
                        fen::OutArg(r, 0, 1);
                        FEN_CALL(GameRecFormatName);
                    } else {
                        r[0] = r[8] + kCsDetail;
                        r[1] = kNoHeldText;
                        FEN_CALL_NTH(TextCopyByIdVeneer, 2);
                    }
                    FEN_CYCLES(2);
                    r[0] = fen::LdS8(r, r[8] + kCsDetailWindow);
                    FEN_CALL(WinKindISet450);
                }
            }
            FEN_CYCLES(4);
            r[0] = r[10];
            r[1] = 0;
            r[2] = 1;
            FEN_CALL_OVERLAY_NTH(FocusViewOnEntity, 1);
            r[0] = r[10] + kEntTileX;
            r[1] = 0;
            r[2] = 1;
            r[3] = 1;
            FEN_CALL_OVERLAY(DrawLineHighlight);
            r[11] = r[9];
        }
        FEN_CYCLES(2);
        r[0] = kWaitTag;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 1);
        r[0] = fen::LdS8(r, r[8] + kCsMenu);
        FEN_CALL(MenuAIsOpen);
    } while (r[0] != 0);

    // The choice; a greyed row counts as backing out.
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[8] + kCsMenu);
    FEN_CALL(MenuASelectedItem);
    FEN_CYCLES(4);
    r[9] = r[0] - 1;
    const bool backed = static_cast<s32>(r[9]) < 0 || RowFlag(r, r[9]) == kItemGreyed;
    if (!backed) fen::St32(r, r[8] + kCsCursor, r[9]);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[8] + kCsDetailWindow);
    if (r[0] != kNone) {
        FEN_CALL_NTH(WinKindIClose, 1);
        fen::St8(r, r[8] + kCsDetailWindow, kNoneByte);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[8] + kCsSummaryWindow);
    if (r[0] != kNone) {
        FEN_CALL_NTH(WinKindIClose, 2);
        FEN_CALL(MenuC3F8Close);
        fen::St8(r, r[8] + kCsSummaryWindow, kNoneByte);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[8] + kCsHWindow);
    FEN_CALL(WinKindHClose);
    FEN_CYCLES(2);
    fen::St8(r, r[8] + kCsHWindow, kNoneByte);
    r[0] = kWaitTag;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 2);
    FEN_CYCLES(2);
    if (r[5] != 3 || backed) {
        FEN_CALL_OVERLAY(ClearHighlightLayer);
        if (r[7] != 0) {
            FEN_CALL_OVERLAY(GetPartyLeader);
            r[1] = 0;
            r[2] = 1;
            FEN_CALL_OVERLAY_NTH(FocusViewOnEntity, 2);
        }
    }
    FEN_CYCLES(4);
    r[0] = kModeMenus;
    r[1] = 0;
    FEN_CALL_OVERLAY(SetScreenMode);
    r[0] = kFramesCount;
    r[1] = kFramesTag;
    FEN_CALL_OVERLAY(ModeWaitFrames);
    FEN_CYCLES(3);
    if (backed) {
        FEN_CALL_NTH(Ov31SubStateClose, 1);
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved);
    }
    r[9] = RowSlot(r, fen::Ld32(r, r[8] + kCsCursor));
    if (r[4] != 0) fen::St32(r, r[4], r[9]);
    FEN_CALL_NTH(Ov31SubStateClose, 2);
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[9]) >= 0 ? PartyEntity(r, r[9]) : 0;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}
