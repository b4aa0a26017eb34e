// Record layouts of overlay 13, the question screen: the `Ov13State` block
// the head takes from the heap and every routine shares, and the overlay's
// static words beside the state-pointer word. Routines reach the block
// through a pool word holding the address of that pointer word and read the
// block's address at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov13.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"
#include "game/main/base/heap/kinds.h"

namespace ov13 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// A call from a helper of a routine's body (which returns fen::Flow).
#define OV13_HELPER_CALL_NTH(callee, nth) FEN_CALL_NTH(callee, nth)

// The pool word of the main state machine that holds the address of the
// state-pointer word; the overlay's routines share that one pointer word.
constexpr u32 kStatePointerPool = 0x0238B4F8;

// The heap kind of the state block.
// Window ids are signed bytes; this one names no window.

// Ov13State.
constexpr u32 kStPhase = 0x00;           // u8: phase of the process update (0..19)
constexpr u32 kStResumePhase = 0x01;     // u8: phase after a posted request has finished
constexpr u32 kStTextBox1 = 0x02;        // s8: questions, results, messages
constexpr u32 kStMenu = 0x03;            // s8: the current menu
constexpr u32 kStTextBox2 = 0x04;        // s8: the hold sequence
constexpr u32 kStPortrait = 0x05;        // s8: the kind-G portrait window
constexpr u32 kStScoreWindow = 0x06;     // s8: the debug score window (kind H)
constexpr u32 kStQuestionText = 0x08;    // u32: address of the question text (+0x6C)
constexpr u32 kStAnswerTexts = 0x0C;     // 5 x u32: addresses of the answer texts
constexpr u32 kStStep = 0x20;            // u32: state of the main state machine (0..65)
constexpr u32 kStQuestion = 0x24;        // u32: question index 0..10
constexpr u32 kStHoldTimer = 0x28;       // u32: frames
constexpr u32 kStResumeStep = 0x30;      // u32: state after the text wait (state 58)
constexpr u32 kStPoints = 0x34;          // u8[16]: points per category
constexpr u32 kStDraws = 0x44;           // u8[16]: tie-break draw per category
constexpr u32 kStQuestionList = 0x54;    // u8[10]
constexpr u32 kStFirstAnswer = 0x5E;     // u8
constexpr u32 kStLastAnswer = 0x5F;      // u8: the variant, 0 or 1
constexpr u32 kStQuestionTextId = 0x60;  // u16
constexpr u32 kStCandidateKinds = 0x374; // s16[21]: companion candidates in menu order
constexpr u32 kStSceneChoice = 0x426;    // u16: h, the host request 5 + h

constexpr u32 kCategoryCount = 16;

// The states of the main state machine these routines set.
constexpr u32 kStepTextWait = 58;

// The process phases that hand work to the script host.
constexpr u32 kPhaseSignal = 0, kPhaseAwaitHost = 12, kPhaseMainStep = 13, kPhaseEnd = 19;
constexpr u32 kPhaseCount = 20;

} // namespace ov13
