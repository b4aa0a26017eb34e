// The script message process: scene scripts post prints, menus and a close into
// a work object and request the process; the process carries them out on its
// text box, picture window and choice menu once a frame and ends itself when
// the text box is done and nothing more is posted.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::msg;

namespace {
constexpr u32 kPostCommand3Record = 0x02034D08, kCloseRecord = 0x02034D4C, kEnsureRecord = 0x02034DA0,
              kWorkSizePool = 0x02034DA4, kTextBusyRecord = 0x02034E20, kTextBusyDesc = 0x02034E24,
              kSetRec16Record = 0x02034E5C, kSetPairRecord = 0x02034E6C, kPostCommand4Record = 0x02034EB0,
              kPrintIdRecord = 0x02034F18, kPrintIdDesc = 0x02034F1C, kPrintStringRecord = 0x02034F90,
              kPrintStringDesc = 0x02034F94, kMenuBusyRecord = 0x0203501C, kMenuBusyDesc = 0x02035020,
              kMenuOpenRecord = 0x02035090, kMenuOpenDesc = 0x02035094, kSelectionRecord = 0x020350D0,
              kStartRecord = 0x02035150, kExitRecord = 0x020351D8, kUpdateRecord = 0x02035598;
constexpr u32 kCommandPrintId = 1, kCommandPrintString = 2, kCommandStepD = 4;
constexpr u32 kPrintPassesPair = 0x20;
constexpr u32 kMenuFlagShown = 0x20, kMenuFlagTop = 0x8000, kMenuFlagsTop = 0x41800;
constexpr u32 kMenuLastArg = 8, kMenuLastArgTop = 5, kMenuTemplateTopWord = 16;
constexpr u32 kBoxClosed = 0xFFFFFFFA; // -6, the text box's slot word once it has closed
constexpr u32 kPrinterEnded = 16, kPrinterIdle = 0, kPrinterWaiting = 12;
constexpr u32 kPictureScreen = 0, kPictureBank = 3, kPictureFrame = 1;

u32 Record(u32* r, u32 pool) { return fen::Ld32(r, pool); }

// The running part of the menu busy query, shared with its second entry: r1
// holds the window record, r2 the work object.
u32 MenuBusyRunning(u32* r) {
    if (fen::Ld32(r, r[2] + kMenuRequest) != 0) return 1;
    if (fen::LdS8(r, r[1] + kMenuWindow) == fen::Sext8(kNoWindow)) return 0;
    return fen::Ld8(r, r[1] + kMenuShown);
}
} // namespace

// Asks the text box for its next step; not running, it only drops the posts.
FEN_FUNC(ScriptMsgPostCommand3) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r, kPostCommand3Record);
    if (fen::Ld32(r, r[4] + kWindows) == 0) {
        r[0] = fen::Ld32(r, r[4] + kWork);
        if (r[0] != 0) {
            FEN_CALL(MemFree);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kWork, 0);
        }
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4] + kWork);
    if (fen::Ld8(r, r[1] + kCloseRequest) != 0) {
        r[0] = 1;
    } else if (fen::Ld32(r, r[1] + kTextCommand) != 0) {
        r[0] = 0;
    } else {
        fen::St32(r, r[1] + kTextCommand, 3);
        r[0] = 1;
    }
    FEN_POP_RETURN(kR4);
}

// Closes the process at its next update, or drops the posts when it is not running.
FEN_FUNC(ScriptMsgClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r, kCloseRecord);
    if (fen::Ld32(r, r[4] + kWindows) != 0) {
        fen::St8(r, fen::Ld32(r, r[4] + kWork) + kCloseRequest, 1);
    } else {
        r[0] = fen::Ld32(r, r[4] + kWork);
        if (r[0] != 0) {
            FEN_CALL(MemFree);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kWork, 0);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Creates the work object on the first post.
FEN_FUNC(ScriptMsgWorkEnsure) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r, kEnsureRecord);
    if (fen::Ld32(r, r[4] + kWork) == 0) {
        r[0] = fen::Ld32(r, kWorkSizePool);
        r[1] = kWorkHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWork, r[0]);
        FEN_CALL(Rec16Init);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kWork);
        fen::St32(r, r[0] + kTextCommand, 0);
        fen::St32(r, r[0] + kMenuRequest, 0);
        fen::St8(r, r[0] + kCloseRequest, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Whether the text side is busy: a post waits, or the box still prints.
FEN_FUNC(ScriptMsgTextBusy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r, kTextBusyRecord);
    r[1] = fen::Ld32(r, r[4] + kWindows);
    r[2] = fen::Ld32(r, r[4] + kWork);
    if (r[1] == 0) {
        FEN_CYCLES(2);
        if (r[2] == 0) {
            r[0] = fen::Ld32(r, kTextBusyDesc);
            FEN_CALL(ProcIsRequested);
            FEN_CYCLES(1);
            r[0] = r[0] != 0 ? 1 : 0;
            FEN_POP_RETURN(kR4);
        }
        r[0] = fen::Ld32(r, r[2] + kTextCommand) != 0 ? 1 : 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    if (fen::Ld8(r, r[2] + kCloseRequest) != 0 || fen::Ld32(r, r[2] + kTextCommand) != 0)
        r[0] = 1;
    else
        r[0] = fen::Ld8(r, r[1] + kTextActive);
    FEN_POP_RETURN(kR4);
}

// Sets the picture descriptor of the kind-G window (null: none).
FEN_FUNC(ScriptMsgSetRec16) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ScriptMsgWorkEnsure);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Record(r, kSetRec16Record) + kWork);
    if (r[4] == 0) {
        FEN_CALL(Rec16Init);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(8);
    for (u32 i = 0; i < kRec16Bytes; i += 4) fen::St32(r, r[0] + kRec16 + i, fen::Ld32(r, r[4] + i));
    FEN_POP_RETURN(kR4);
}

// Keeps the two words handed to the text box's printer after a print.
FEN_FUNC(ScriptMsgSetTextPair) {
    FEN_CYCLES(4);
    r[2] = Record(r, kSetPairRecord);
    fen::St32(r, r[2] + kPairA, r[0]);
    fen::St32(r, r[2] + kPairB, r[1]);
    FEN_RETURN_LR();
}

// Asks the text box for step D; waits while a post is pending.
FEN_FUNC(ScriptMsgPostCommand4) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, Record(r, kPostCommand4Record) + kWork);
    if (r[1] == 0 || fen::Ld8(r, r[1] + kCloseRequest) != 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[1] + kTextCommand) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[1] + kTextCommand, kCommandStepD);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Posts a text by id with its parameters and requests the process.
FEN_FUNC(ScriptMsgPrintId) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(ScriptMsgWorkEnsure);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, Record(r, kPrintIdRecord) + kWork);
    fen::St16(r, r[0] + kPrintFlags, r[4]);
    fen::St16(r, r[0] + kTextId, r[5]);
    r[0] += kParams;
    r[1] = r[6];
    FEN_CALL(ParamBlockCopyOrInit);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, Record(r, kPrintIdRecord) + kWork) + kTextCommand, kCommandPrintId);
    r[0] = fen::Ld32(r, kPrintIdDesc);
    FEN_CALL(ProcIsRequested);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = fen::Ld32(r, kPrintIdDesc);
        FEN_CALL(ProcRequest);
    }
    FEN_POP_RETURN(kR4ToR6);
}

// Posts a string with its parameters and requests the process.
FEN_FUNC(ScriptMsgPrintString) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(ScriptMsgWorkEnsure);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, Record(r, kPrintStringRecord) + kWork);
    fen::St16(r, r[0] + kPrintFlags, r[4]);
    r[0] += kString;
    r[1] = r[5];
    FEN_CALL(StrCopy);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Record(r, kPrintStringRecord) + kWork) + kParams;
    r[1] = r[6];
    FEN_CALL(ParamBlockCopyOrInit);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, Record(r, kPrintStringRecord) + kWork) + kTextCommand, kCommandPrintString);
    r[0] = fen::Ld32(r, kPrintStringDesc);
    FEN_CALL(ProcIsRequested);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = fen::Ld32(r, kPrintStringDesc);
        FEN_CALL(ProcRequest);
    }
    FEN_POP_RETURN(kR4ToR6);
}

// Whether the menu side is busy: a menu is posted, or the shown menu runs.
FEN_FUNC(ScriptMsgMenuBusy) {
    FEN_CYCLES(6);
    r[0] = Record(r, kMenuBusyRecord);
    r[1] = fen::Ld32(r, r[0] + kWindows);
    if (r[1] != 0) {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[0] + kWork);
        if (fen::Ld8(r, r[2] + kCloseRequest) != 0) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
        FEN_CYCLES(5);
        r[0] = MenuBusyRunning(r);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kMenuBusyDesc);
    FEN_CALL(ProcIsRequested);
    FEN_CYCLES(5);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[2] = fen::Ld32(r, r[4] + kWork);
    r[0] = r[2] != 0 && fen::Ld32(r, r[2] + kMenuRequest) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Second entry into the menu busy query, past its close-request test, with the
// window record in r1 and the work object in r2 as the running path leaves them.
FEN_FUNC_INSIDE(ScriptMsgMenuBusyTail) {
    FEN_CYCLES(5);
    r[0] = MenuBusyRunning(r);
    FEN_RETURN_LR();
}

// Posts a choice menu from an item list and requests the process.
FEN_FUNC(ScriptMsgMenuOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(ScriptMsgWorkEnsure);
    FEN_CYCLES(12);
    r[1] = Record(r, kMenuOpenRecord);
    fen::St32(r, r[1] + kSelection, 0);
    r[0] = fen::Ld32(r, r[1] + kWork);
    fen::St32(r, r[0] + kMenuFlags, r[4]);
    fen::St32(r, r[0] + kMenuListB, r[5]);
    fen::St32(r, r[0] + kMenuTemplate, r[6]);
    fen::St32(r, r[0] + kMenuStart, r[7]);
    fen::St32(r, r[0] + kMenuRequest, 2);
    r[0] = fen::Ld32(r, kMenuOpenDesc);
    FEN_CALL(ProcIsRequested);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = fen::Ld32(r, kMenuOpenDesc);
        FEN_CALL(ProcRequest);
    }
    FEN_POP_RETURN(kR4ToR7);
}

// The last menu selection, read from the menu first while one is shown.
FEN_FUNC(ScriptMsgMenuSelection) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Record(r, kSelectionRecord);
    r[1] = fen::Ld32(r, r[4] + kWindows);
    if (r[1] != 0 && fen::LdS8(r, r[1] + kMenuWindow) != fen::Sext8(kNoWindow)) {
        r[0] = fen::LdS8(r, r[1] + kMenuWindow);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(1);
        fen::St32(r, r[4] + kSelection, r[0]);
    }
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, r[4] + kSelection);
    FEN_POP_RETURN(kR4);
}

// Start routine: the window record with the picture window and the text box.
FEN_FUNC(ScriptMsgStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kWindowsBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(8);
    r[4] = r[0];
    fen::St32(r, Record(r, kStartRecord) + kWindows, r[4]);
    fen::St32(r, r[4] + kClosing, 0);
    fen::St8(r, r[4] + kTextActive, 0);
    fen::St8(r, r[4] + kMenuShown, 0);
    fen::St8(r, r[4] + kPrinted, 0);
    r[0] = kPictureScreen;
    r[1] = kPictureBank;
    r[2] = kPictureFrame;
    FEN_CALL(WinKindGCreate);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kPictureWindow, r[0]);
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kTextBox, r[0]);
    fen::St8(r, r[4] + kMenuWindow, kNoWindow);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Exit routine: closes the windows and frees the records.
FEN_FUNC(ScriptMsgExit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Record(r, kExitRecord);
    r[4] = fen::Ld32(r, r[5] + kWindows);
    if (r[4] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kMenuWindow);
        if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(MenuBClose);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxClose);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kPictureWindow);
        FEN_CALL(WinKindGClose);
        r[0] = r[4];
        FEN_CALL_NTH(MemFree, 1);
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kWindows, 0);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[5] + kWork);
    if (r[0] != 0) {
        FEN_CALL_NTH(MemFree, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kWork, 0);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Update routine: carries out the posted print, menu and close; 4 once the text
// box has closed.
FEN_FUNC(ScriptMsgUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    r[6] = Record(r, kUpdateRecord);
    r[4] = fen::Ld32(r, r[6] + kWindows);
    r[5] = fen::Ld32(r, r[6] + kWork);
    r[0] = fen::Ld32(r, r[4] + kClosing);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        if (r[0] == 1) {
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            FEN_CALL(WindowSlotWordGet);
            FEN_CYCLES(2);
            r[0] = r[0] == kBoxClosed ? proc::kUpdateExit : proc::kUpdateGoOn;
        } else {
            r[0] = proc::kUpdateGoOn;
        }
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR8);
    }
    // The text part; r7 is the text active value.
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[5] + kTextCommand);
    if (r[1] == 0) {
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxBusy);
        r[7] = r[0];
    } else {
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        if (r[1] == kCommandPrintId) {
            r[1] = fen::Ld16(r, r[5] + kPrintFlags);
            r[2] = fen::Ld16(r, r[5] + kTextId);
            r[3] = r[5] + kParams;
            FEN_CALL(TextBoxPrintId);
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kPrinted, 1);
        } else if (r[1] == kCommandPrintString) {
            r[1] = fen::Ld16(r, r[5] + kPrintFlags);
            r[2] = r[5] + kString;
            r[3] = r[5] + kParams;
            FEN_CALL(TextBoxPrintString);
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kPrinted, 1);
        } else if (r[1] == kCommandStepD) {
            FEN_CALL(TextBoxStepD);
        } else {
            FEN_CALL(TextBoxStepA);
        }
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kPrinted) != 0 && (fen::Ld16(r, r[5] + kPrintFlags) & kPrintPassesPair) != 0) {
            r[0] = fen::LdS8(r, r[4] + kTextBox);
            r[1] = fen::Ld32(r, r[6] + kPairA);
            r[2] = fen::Ld32(r, r[6] + kPairB);
            FEN_CALL(TextBoxPrinterPair);
        }
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kTextCommand, 0);
        r[7] = 1;
    }
    fen::St8(r, r[4] + kTextActive, r[7]);
    // The menu part.
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kMenuRequest);
    if (r[8] != 0) {
        FEN_CYCLES(14);
        for (u32 i = 0; i < 16; i += 4) fen::St32(r, r[fen::SP] + i, 0);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[5] + kMenuTemplate));
        r[1] = fen::Ld32(r, r[5] + kMenuFlags) | kMenuFlagShown;
        fen::St32(r, r[5] + kMenuFlags, r[1]);
        r[7] = kMenuLastArg;
        if ((r[1] & kMenuFlagTop) != 0) {
            fen::St32(r, r[5] + kMenuFlags, r[1] | kMenuFlagsTop);
            fen::St16(r, r[fen::SP] + 8, 0);
            fen::St32(r, r[fen::SP] + 12, kMenuTemplateTopWord);
            r[7] = kMenuLastArgTop;
        }
        r[0] = fen::LdS8(r, r[4] + kMenuWindow);
        if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL_NTH(MenuBClose, 1);
        FEN_CYCLES(8);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[7]);
        r[0] = 0;
        r[1] = fen::Ld32(r, r[5] + kMenuFlags);
        r[2] = r[fen::SP] + 8;
        if (r[8] == 1) {
            r[3] = fen::Ld32(r, r[5] + kMenuListA);
            FEN_CALL(MenuBCreate);
        } else {
            r[3] = fen::Ld32(r, r[5] + kMenuListB);
            FEN_CALL(MenuBCreateEx);
        }
        FEN_CYCLES(3);
        r[fen::SP] += 8;
        fen::St8(r, r[4] + kMenuWindow, r[0]);
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxStepC);
        FEN_CYCLES(3);
        r[1] = fen::Ld32(r, r[5] + kMenuStart);
        if (S(r[1]) > 0) {
            r[0] = fen::LdS8(r, r[4] + kMenuWindow);
            FEN_CALL(MenuCSetDrawArg);
        }
        FEN_CYCLES(4);
        fen::St32(r, r[5] + kMenuRequest, 0);
        fen::St8(r, r[4] + kMenuShown, 1);
        r[7] = 1;
    } else if (fen::LdS8(r, r[4] + kMenuWindow) != fen::Sext8(kNoWindow)) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kMenuWindow);
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(4);
        fen::St32(r, r[6] + kSelection, r[0]);
        fen::St8(r, r[4] + kMenuShown, 1);
        r[7] = 1;
        r[0] = fen::LdS8(r, r[4] + kMenuWindow);
        FEN_CALL(MenuBIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, r[4] + kMenuWindow);
            FEN_CALL_NTH(MenuBClose, 2);
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kMenuWindow, kNoWindow);
        }
    }
    // The close part.
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kCloseRequest) != 0) {
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL(TextBoxStepB);
        r[0] = fen::LdS8(r, r[4] + kPictureWindow);
        FEN_CALL_NTH(WinKindGSet, 1);
        FEN_CYCLES(1);
        fen::St32(r, r[4] + kClosing, 1);
    } else if (r[7] == 0) {
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL_NTH(TextBoxFn2f16c, 1);
        FEN_CYCLES(2);
        if (r[0] == kPrinterEnded || r[0] == kPrinterIdle) {
            r[0] = fen::LdS8(r, r[4] + kPictureWindow);
            FEN_CALL_NTH(WinKindGSet, 2);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kClosing, 1);
            fen::St8(r, r[4] + kTextActive, 1);
        }
    } else if (fen::Ld8(r, r[4] + kPrinted) != 0) {
        r[0] = fen::LdS8(r, r[4] + kTextBox);
        FEN_CALL_NTH(TextBoxFn2f16c, 2);
        FEN_CYCLES(2);
        if (r[0] != kPrinterWaiting) {
            r[0] = r[5] + kRec16;
            FEN_CALL(Rec16HasPicture);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = fen::LdS8(r, r[4] + kPictureWindow);
                r[1] = r[5] + kRec16;
                FEN_CALL(WinKindGUpdate);
            } else {
                r[0] = fen::LdS8(r, r[4] + kPictureWindow);
                FEN_CALL_NTH(WinKindGSet, 3);
            }
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kTextActive, 1);
            fen::St8(r, r[4] + kPrinted, 0);
        }
    }
    r[0] = proc::kUpdateGoOn;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR8);
}
