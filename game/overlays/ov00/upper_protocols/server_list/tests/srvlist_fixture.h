// The server-list client's tests' fixture: the upper library's real arrays
// and hash tables over ulib_fixture.h's allocator model, a connection record
// with a recording event routine, server records whose dictionaries are real
// hash tables, and the interned-text table played by a host map of reference
// counts (its routines read words of the game's data that these tests do not
// have); the dictionary's hash and compare routines, which forward to the
// main program, are doubled by their contracts. The socket layer's send is
// doubled only where a test asks for it (DoubleSockets).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace srvlist_test {
using namespace ulib_test;

class SrvListTest : public ULibTest {
protected:
    static constexpr u32 kObject = 0x02120000, kConn = kObject + kUslConn, kObjectBytes = 0x900;
    static constexpr u32 kEvent = 0x02180100, kUser = 0x5EED0002;
    static constexpr u32 kTexts = 0x02140000;

    struct Interned {
        u32 copy, count;
    };
    std::map<std::string, Interned> interned;
    u32 nextText = kTexts;

    static constexpr u32 kSockState = 0x02130010;
    struct Sent {
        u32 socket;
        std::vector<u8> data;
    };
    std::vector<Sent> sent;
    std::deque<u32> sendResults; // the next sends' results (default: all sent)

    void SetUp() override {
        ULibTest::SetUp();
        PlantStringWordTest();
        Fake(UpLinkInternText_routine.address, [this](u32* r) { return Intern(String(r[1])); });
        Fake(UpLinkInternRelease_routine.address, [this](u32* r) {
            auto it = interned.find(String(r[1]));
            if (it == interned.end()) return;
            if (--it->second.count == 0) {
                Fill(it->second.copy, static_cast<u32>(it->first.size()) + 1, 0xEE);
                interned.erase(it);
            }
        });
        // A bucket index below the count, from the key text alone.
        Fake(UpLinkDictHashEntry_routine.address, [this](u32* r) {
            u32 h = 0;
            for (char c : String(Peek32(r[0] + kUdeKey))) h = h * 31 + static_cast<u8>(c);
            return h % r[1];
        });
        // 0 for equal keys, 1 when either key is missing.
        Fake(UpLinkDictCompareEntry_routine.address, [this](u32* r) {
            const u32 a = Peek32(r[0] + kUdeKey), b = Peek32(r[1] + kUdeKey);
            if (a == 0 || b == 0) return 1u;
            return String(a) == String(b) ? 0u : 1u;
        });
        Spy(kEvent);
        Fill(kObject, kObjectBytes, 0);
        Plant32(kConn + kUlcEvent, kEvent);
        Plant32(kConn + kUlcUser, kUser);
        const u32 records = Call(ULibArrayCreate_routine, {4, 0, 0}).r0;
        EXPECT_NE(records, 0u);
        Plant32(kConn + kUlcRecords, records);
    }

    // The socket layer's send played by a double, for the few send results
    // a real stream cannot be made to give (the rest run on the real layer,
    // srvlist_ip_fixture.h): sends are kept with their socket and answered
    // from sendResults.
    void DoubleSockets() {
        Plant32(kULibSockStatePool, kSockState);
        Fake(SockSend_routine.address, [this](u32* r) {
            sent.push_back({r[0], Bytes(r[1], r[2])});
            EXPECT_EQ(r[3], 0u) << "flags";
            if (sendResults.empty()) return r[2];
            const u32 v = sendResults.front();
            sendResults.pop_front();
            return v;
        });
    }

    u32 Intern(const std::string& s) {
        auto it = interned.find(s);
        if (it != interned.end()) {
            it->second.count++;
            return it->second.copy;
        }
        const u32 copy = Allocate(static_cast<u32>(s.size()) + 1);
        PlantString(copy, s);
        interned[s] = {copy, 1};
        return copy;
    }
    u32 Count(const std::string& s) {
        auto it = interned.find(s);
        return it == interned.end() ? 0 : it->second.count;
    }
    // A guest text of the test's own, not interned.
    u32 Text(const std::string& s) {
        const u32 at = nextText;
        PlantString(at, s);
        nextText += (static_cast<u32>(s.size()) + 16) & ~7u;
        return at;
    }

    // A server record as its creator leaves it: 44 bytes from the allocator,
    // the address and port, a dictionary of 8 buckets of capacity 4 over the
    // dictionary entry routines.
    u32 Record(u32 address, u32 port) {
        const u32 rec = Allocate(kUpServerRecordBytes);
        Fill(rec, kUpServerRecordBytes, 0);
        Plant32(rec + kUsrAddress, address);
        Put16(rec + kUsrPort, port);
        const u32 dict = Call(ULibHashCreate_routine, {kUpLinkEntryBytes, 8, 4, UpLinkDictHashEntry_routine.address},
                              {UpLinkDictCompareEntry_routine.address, UpLinkDictReleaseEntry_routine.address})
                             .r0;
        EXPECT_NE(dict, 0u);
        Plant32(rec + kUsrDict, dict);
        return rec;
    }
    void Put(u32 rec, const std::string& key, const std::string& value) {
        Call(UpLinkDictPut_routine, {rec, Text(key), Text(value)});
    }
    // The dictionary's pairs, read from its buckets.
    std::map<std::string, std::string> Pairs(u32 rec) {
        std::map<std::string, std::string> out;
        const u32 dict = Peek32(rec + kUsrDict);
        for (u32 b = 0; b < Peek32(dict + kUlhBucketCount); b++) {
            const u32 bucket = Peek32(Peek32(dict + kUlhBuckets) + 4 * b);
            for (u32 i = 0; i < Peek32(bucket + kUlaCount); i++) {
                const u32 e = Peek32(bucket + kUlaData) + i * kUpLinkEntryBytes;
                EXPECT_EQ(out.count(String(Peek32(e + kUdeKey))), 0u) << "a key held twice";
                out[String(Peek32(e + kUdeKey))] = String(Peek32(e + kUdeValue));
            }
        }
        return out;
    }
    // Forgets the calls logged so far; the doubles stay.
    static void ClearCalls() { fentest::callLog.calls.clear(); }
    u32 Records() { return Peek32(Peek32(kConn + kUlcRecords) + kUlaCount); }
    u32 RecordAt(u32 i) { return Peek32(Peek32(Peek32(kConn + kUlcRecords) + kUlaData) + 4 * i); }
};

} // namespace srvlist_test
