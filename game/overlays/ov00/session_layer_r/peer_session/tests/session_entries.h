// A text-protocol session object with entries in a real entry table, for
// layer R's tests whose routines read the session's entries through layer
// Q's own look-ups: one bucket of one entry for each id modulo the bucket
// count, hashed and compared by the session's own routines; an entry's
// detail record A carries its position (the serial the session finds it by),
// a status and its text A.
#pragma once

#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/tests/fixture/call_log.h"

namespace svcr_test {
using namespace ov00;

template <class Base>
class WithSessionEntries : public Base {
protected:
    static constexpr u32 kEntryBuckets = 32;
    // The session at `session` (1536 bytes cleared) in the holder word `holder`;
    // the table, its buckets and the entries from `area` on (0x600 bytes and 0x200 an entry).
    void PlantSessionEntries(u32 holder, u32 session, u32 area) {
        session_ = session, area_ = area, entries_ = 0;
        this->Plant32(holder, session);
        this->Fill(session, 1536, 0);
        const u32 table = area, words = area + 0x20;
        this->Plant32(session + ov00::kDocSessionHash, table);
        this->Fill(table, ov00::kULibHashBytes, 0);
        this->Plant32(table + ov00::kUlhBuckets, words);
        this->Plant32(table + ov00::kUlhBucketCount, kEntryBuckets);
        this->Plant32(table + ov00::kUlhHash, DocEntryHash_routine.address);
        this->Plant32(table + ov00::kUlhCompare, DocEntryCompare_routine.address);
        for (u32 i = 0; i < kEntryBuckets; i++) {
            this->Plant32(words + 4 * i, Bucket(i));
            this->Fill(Bucket(i), ov00::kULibArrayBytes, 0);
            this->Plant32(Bucket(i) + ov00::kUlaCapacity, 1);
            this->Plant32(Bucket(i) + ov00::kUlaElementSize, ov00::kDocEntryBytes);
        }
        this->Spy(HookDivS32_routine.address, fentest::SignedDivide); // the bucket's modulo
    }
    // Entry `id` at the next position with detail record A: (status, text A).
    u32 AddSessionEntry(u32 id, u32 status, const std::string& textA) {
        const u32 position = entries_++, e = area_ + 0x600 + 0x200 * position;
        this->Plant32(Bucket(id) + ov00::kUlaCount, 1);
        this->Plant32(Bucket(id) + ov00::kUlaData, e);
        this->Fill(e, 0x200, 0);
        this->Plant32(e + ov00::kDocEntryId, id);
        this->Plant32(e + ov00::kDocEntryDetailA, e + 0x40);
        this->Plant32(e + 0x40 + ov00::kDocDetailFirst, position);
        this->Plant32(e + 0x40 + ov00::kDocDetailStatus, status);
        this->Plant32(e + 0x40 + ov00::kDocDetailATextA, e + 0x100);
        this->PlantString(e + 0x100, textA);
        this->Plant32(session_ + ov00::kDocSessionCount, entries_);
        return e;
    }

private:
    u32 Bucket(u32 id) const { return area_ + 0x100 + 0x20 * (id % kEntryBuckets); }
    u32 session_ = 0, area_ = 0, entries_ = 0;
};

} // namespace svcr_test
