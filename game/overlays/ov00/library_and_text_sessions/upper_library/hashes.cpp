// The upper library's hash tables: a fixed number of array buckets holding
// whole entries; the owner's routines pick the bucket and tell equal keys.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
using fen::s32;

// r0 = the bucket the hash routine names for the record in r5 of table r4.
fen::Flow ULibHashBucket(fen::Frame& f, u32* r) {
    r[0] = r[5];
    r[1] = fen::Ld32(r, r[4] + kUlhBucketCount);
    r[12] = fen::Ld32(r, r[4] + kUlhHash);
    FEN_CALL_ADDRESS(r[12]);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUlhBuckets) + 4 * r[0]);
    return fen::Flow::Next;
}

// r6 = the bucket of record r5 in table r4; r0 = the index there of the entry
// whose key equals the record's, or -1.
fen::Flow ULibHashLocate(fen::Frame& f, u32* r) {
    FEN_DO(ULibHashBucket(f, r));
    r[6] = r[0];
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    r[0] = r[6];
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[4] + kUlhCompare);
    r[3] = 0;
    FEN_CALL(ULibArrayFind);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(ULibHashCreateDefault) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::InArg(r, f, 0));
    r[3] = r[2];
    r[2] = kUlhDefaultBucketCapacity;
    FEN_CALL(ULibHashCreate);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// (entry size, n, bucket capacity, hash, compare, release): a table of n
// empty buckets.
FEN_FUNC(ULibHashCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = kULibHashBytes;
    FEN_CALL_NTH(ULibAlloc, 1);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = r[6] * 4;
    FEN_CALL_NTH(ULibAlloc, 2);
    fen::St32(r, r[4] + kUlhBuckets, r[0]);
    if (r[0] == 0) {
        // No bucket table: nothing to hash into.
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(ULibFree);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[10] = fen::InArg(r, f, 1);
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[6]); r[9]++) {
        FEN_CYCLES(8);
        r[0] = r[5];
        r[1] = r[7];
        r[2] = r[10];
        FEN_CALL(ULibArrayCreate);
        fen::St32(r, fen::Ld32(r, r[4] + kUlhBuckets) + 4 * r[9], r[0]);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kUlhBucketCount, r[6]);
    fen::St32(r, r[4] + kUlhRelease, r[10]);
    fen::St32(r, r[4] + kUlhCompare, fen::InArg(r, f, 0));
    fen::St32(r, r[4] + kUlhHash, r[8]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

FEN_FUNC(ULibHashDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[4] + kUlhBucketCount)); r[5]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUlhBuckets) + 4 * r[5]);
        FEN_CALL(ULibArrayDestroy);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kUlhBuckets);
    FEN_CALL_NTH(ULibFree, 1);
    r[0] = r[4];
    FEN_CALL_NTH(ULibFree, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ULibHashCount) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = 0;
    if (r[4] != 0) {
        for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[4] + kUlhBucketCount)); r[5]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUlhBuckets) + 4 * r[5]);
            FEN_CALL(ULibArrayCount);
            r[6] += r[0];
        }
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (table, entry): the stored copy, which replaces an entry with an equal key.
FEN_FUNC(ULibHashPut) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(ULibHashLocate(f, r));
    FEN_CYCLES(4);
    if (r[0] == ~0u) {
        r[0] = r[6];
        r[1] = r[5];
        FEN_CALL(ULibArrayAppend);
    } else {
        r[2] = r[0];
        r[0] = r[6];
        r[1] = r[5];
        FEN_CALL(ULibArrayReplace);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (table, key record): 1 when an entry with that key was deleted.
FEN_FUNC(ULibHashRemove) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(ULibHashLocate(f, r));
    FEN_CYCLES(4);
    if (r[0] == ~0u) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[1] = r[0];
    r[0] = r[6];
    FEN_CALL(ULibArrayDeleteAt);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (table, key record): the stored entry with that key, or 0.
FEN_FUNC(ULibHashGet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(ULibHashLocate(f, r));
    FEN_CYCLES(4);
    if (r[0] == ~0u) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[1] = r[0];
    r[0] = r[6];
    FEN_CALL(ULibArrayAt);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (table, visit, context): every entry, bucket by bucket, each bucket from
// its last entry down.
FEN_FUNC(ULibHashForEachA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, r[4] + kUlhBucketCount)); r[7]++) {
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUlhBuckets) + 4 * r[7]);
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(ULibArrayWalkBack);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The same walk, ended by the first entry whose visit returns 0: that entry.
FEN_FUNC(ULibHashForEachB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, r[4] + kUlhBucketCount)); r[7]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUlhBuckets) + 4 * r[7]);
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(ULibArrayWalkBackUntil);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
