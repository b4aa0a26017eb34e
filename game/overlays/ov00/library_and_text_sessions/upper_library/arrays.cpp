// The upper library's allocator (three calls through the hook table the
// overlay's start-up fills) and its growable arrays: elements stored by value
// in one block, grown by a fixed step, searched linearly or by bisection.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
using fen::s32;

// Calls the hook in word `slot` of the hook table with r0 and r1 as they are.
fen::Flow ULibCallHook(fen::Frame& f, u32* r, u32 slot) {
    r[12] = fen::Ld32(r, fen::Ld32(r, kULibHookTablePool) + slot);
    FEN_CALL_ADDRESS(r[12]);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(ULibAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    FEN_DO(ULibCallHook(f, r, kUhtAlloc));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(ULibRealloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    FEN_DO(ULibCallHook(f, r, kUhtRealloc));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(ULibFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        FEN_DO(ULibCallHook(f, r, kUhtFree));
    }
    FEN_POP_RETURN(kR3);
}

// (element size, initial capacity, release callback): a new array, or 0 when
// its record or its block cannot be had.
FEN_FUNC(ULibArrayCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[0] = kULibArrayBytes;
    FEN_CALL_NTH(ULibAlloc, 1);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(9);
    if (r[5] == 0) r[5] = kUlaDefaultCapacity;
    fen::St32(r, r[0] + kUlaCount, 0);
    fen::St32(r, r[0] + kUlaCapacity, r[5]);
    fen::St32(r, r[0] + kUlaElementSize, r[6]);
    fen::St32(r, r[0] + kUlaGrowthStep, r[5]);
    fen::St32(r, r[0] + kUlaRelease, r[4]);
    r[4] = r[0];
    r[0] = r[6] * r[5];
    FEN_CALL_NTH(ULibAlloc, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kUlaData, r[0]);
    if (r[0] == 0) {
        // A record without a block would take its first insertion at address 0.
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(ULibFree);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Adds the growth step to the capacity; a block that cannot grow stays as it
// was, capacity and all, so that no element is lost.
FEN_FUNC(ULibArrayGrow) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kUlaCapacity);
    r[1] = r[5] + fen::Ld32(r, r[4] + kUlaGrowthStep);
    fen::St32(r, r[4] + kUlaCapacity, r[1]);
    r[6] = r[1];
    r[0] = fen::Ld32(r, r[4] + kUlaData);
    r[1] = r[6] * fen::Ld32(r, r[4] + kUlaElementSize);
    FEN_CALL(ULibRealloc);
    FEN_CYCLES(3);
    if (r[0] == 0)
        fen::St32(r, r[4] + kUlaCapacity, r[5]);
    else
        fen::St32(r, r[4] + kUlaData, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ULibArrayCount) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + kUlaCount);
    FEN_RETURN_LR();
}

FEN_FUNC(ULibArrayAt) {
    FEN_CYCLES(6);
    if (static_cast<s32>(r[1]) < 0 || static_cast<s32>(r[1]) >= static_cast<s32>(fen::Ld32(r, r[0] + kUlaCount))) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = fen::Ld32(r, r[0] + kUlaData) + r[1] * fen::Ld32(r, r[0] + kUlaElementSize);
    FEN_RETURN_LR();
}

FEN_FUNC(ULibArrayReleaseAt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0] + kUlaRelease);
    if (r[4] != 0) {
        FEN_CYCLES(3);
        FEN_CALL(ULibArrayAt);
        FEN_CALL_ADDRESS(r[4]);
    }
    FEN_POP_RETURN(kR4);
}

// (array, element, index): the element copied over the slot; nothing released.
FEN_FUNC(ULibArraySetAt) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = r[2];
    FEN_CALL(ULibArrayAt);
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[4] + kUlaElementSize);
    FEN_CALL(MemCopy);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(ULibArrayAppend) {
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_RETURN_LR();
    r[2] = fen::Ld32(r, r[0] + kUlaCount);
    FEN_TAIL(ULibArrayInsert);
}

// (array, element, index 0..count): the new slot, or 0 when the array was full
// and could not grow.
FEN_FUNC(ULibArrayInsert) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld32(r, r[4] + kUlaCount) == fen::Ld32(r, r[4] + kUlaCapacity)) {
        FEN_CYCLES(3);
        FEN_CALL(ULibArrayGrow);
        if (fen::Ld32(r, r[4] + kUlaCount) == fen::Ld32(r, r[4] + kUlaCapacity)) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(5);
    r[7] = fen::Ld32(r, r[4] + kUlaCount);
    fen::St32(r, r[4] + kUlaCount, r[7] + 1);
    if (static_cast<s32>(r[6]) < static_cast<s32>(r[7])) {
        FEN_CYCLES(12);
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL_NTH(ULibArrayAt, 1);
        r[8] = r[0];
        r[0] = r[4];
        r[1] = r[6] + 1;
        FEN_CALL_NTH(ULibArrayAt, 2);
        r[1] = r[8];
        r[2] = fen::Ld32(r, r[4] + kUlaElementSize) * (r[7] - r[6]);
        FEN_CALL(MemMove);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(ULibArraySetAt);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (array, element, compare): inserted before the first element that does not
// order before it.
FEN_FUNC(ULibArrayInsertSorted) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    fen::OutArg(r, 0, r[2]);
    fen::OutArg(r, 1, r[fen::SP] + 8);
    r[0] = r[5];
    r[1] = fen::Ld32(r, r[4] + kUlaData);
    r[2] = fen::Ld32(r, r[4] + kUlaCount);
    r[3] = fen::Ld32(r, r[4] + kUlaElementSize);
    FEN_CALL(ULibArrayBinarySearch);
    FEN_CYCLES(6);
    r[0] -= fen::Ld32(r, r[4] + kUlaData);
    r[1] = fen::Ld32(r, r[4] + kUlaElementSize);
    FEN_CALL(HookDivS32);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ULibArrayInsert);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5);
}

// (array, index): the later elements moved down over it; returns the new count.
FEN_FUNC(ULibArrayRemoveAt) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kUlaCount) - 1;
    if (static_cast<s32>(r[5]) < static_cast<s32>(r[6])) {
        FEN_CYCLES(12);
        r[1] = r[5] + 1;
        FEN_CALL_NTH(ULibArrayAt, 1);
        r[12] = r[0];
        fen::Push(r, kR12);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(ULibArrayAt, 2);
        fen::Pop(r, kR1);
        r[2] = fen::Ld32(r, r[4] + kUlaElementSize) * (r[6] - r[5]);
        FEN_CALL(MemMove);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kUlaCount, r[6]);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ULibArrayDeleteAt) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(ULibArrayReleaseAt);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ULibArrayRemoveAt);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ULibArrayReplace) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = r[2];
    FEN_CALL(ULibArrayReleaseAt);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(ULibArraySetAt);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (array, key, compare, start, sorted): the index from element 0 of an element
// equal to the key, or -1.
FEN_FUNC(ULibArrayFind) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kUlaCount) == 0) {
        r[0] = ~0u;
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(10);
    r[1] = r[7];
    FEN_CALL(ULibArrayAt);
    r[1] = r[0];
    r[2] = fen::Ld32(r, r[4] + kUlaCount) - r[7];
    r[3] = fen::Ld32(r, r[4] + kUlaElementSize);
    r[0] = r[5];
    fen::St32(r, r[fen::SP] + 8, 1);
    fen::OutArg(r, 0, r[6]);
    if (fen::InArg(r, f, 0) == 0) {
        FEN_CALL(ULibArrayLinearSearch);
    } else {
        fen::OutArg(r, 1, r[fen::SP] + 8);
        FEN_CALL(ULibArrayBinarySearch);
    }
    FEN_CYCLES(5);
    if (r[0] == 0 || fen::Ld32(r, r[fen::SP] + 8) == 0) {
        r[0] = ~0u;
    } else {
        FEN_CYCLES(4);
        r[0] -= fen::Ld32(r, r[4] + kUlaData);
        r[1] = fen::Ld32(r, r[4] + kUlaElementSize);
        FEN_CALL(HookDivS32);
    }
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (array, visit, context): every element, last to first; results ignored.
FEN_FUNC(ULibArrayWalkBack) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = fen::Ld32(r, r[4] + kUlaCount) - 1; static_cast<s32>(r[7]) >= 0; r[7]--) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(ULibArrayAt);
        r[1] = r[6];
        FEN_CALL_ADDRESS(r[5]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (array, visit, context): the highest-indexed element whose visit returns 0,
// or 0.
FEN_FUNC(ULibArrayWalkBackUntil) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = fen::Ld32(r, r[4] + kUlaCount) - 1; static_cast<s32>(r[7]) >= 0; r[7]--) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(ULibArrayAt);
        r[8] = r[0];
        r[1] = r[6];
        FEN_CALL_ADDRESS(r[5]);
        if (r[0] == 0) {
            r[0] = r[8];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

FEN_FUNC(ULibArrayDeleteAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = fen::Ld32(r, r[4] + kUlaCount) - 1; static_cast<s32>(r[5]) >= 0; r[5]--) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ULibArrayDeleteAt);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Releases every element, first to last, then frees the block and the record.
FEN_FUNC(ULibArrayDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[4] + kUlaCount)); r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ULibArrayReleaseAt);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kUlaData);
    FEN_CALL_NTH(ULibFree, 1);
    r[0] = r[4];
    FEN_CALL_NTH(ULibFree, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (key, first element, n, element size, compare): the first element with
// compare(key, element) = 0, or 0.
FEN_FUNC(ULibArrayLinearSearch) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    for (; static_cast<s32>(r[6]) > 0; r[6]--, r[5] += r[7]) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_ADDRESS(r[8]);
        if (r[0] == 0) {
            r[0] = r[5];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (key, first element, n, element size, compare, found word): the first
// element that does not order before the key; the found word says whether an
// equal one was met.
FEN_FUNC(ULibArrayBinarySearch) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[6] = fen::InArg(r, f, 1);
    fen::St32(r, r[6], 0);
    r[9] = 0;
    for (r[10] = r[2] - 1; static_cast<s32>(r[9]) <= static_cast<s32>(r[10]);) {
        FEN_CYCLES(12);
        r[12] = fen::Asr(r[9] + r[10], 1);
        fen::Push(r, kR12);
        r[0] = r[5] + r[12] * r[7];
        r[1] = r[4];
        FEN_CALL_ADDRESS(r[8]);
        fen::Pop(r, kR12);
        if (r[0] == 0) fen::St32(r, r[6], 1);
        if (static_cast<s32>(r[0]) < 0)
            r[9] = r[12] + 1;
        else
            r[10] = r[12] - 1;
    }
    r[0] = r[5] + r[9] * r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
