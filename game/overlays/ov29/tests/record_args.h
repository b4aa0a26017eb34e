// Message arguments that name a game record, set for real (ShowMessageArg,
// ShowMessageArgB, SetMessageArgRecord): the main program's text parameter
// entries TextSlotEntrySet fills (three parallel arrays of 20-byte steps
// behind its three words) and the extra blocks behind the three routines'
// words, each three distinct words. Placed apart from the main services'
// copy of the arrays (main_services.h), which the naming and log fixtures'
// neighbours may reach. The argument word goes to the message state of the
// holder the fixture plants.
#pragma once

#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"

namespace ov29recargs {
using fen::u32;

template <class Self>
class WithRecordArgs {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kRaHalves = 0x023CE000, kRaFlags = 0x023CE140, kRaWords = 0x023CE280, kRaBlocks = 0x023CE3C0,
                         kRaSlots = 16, kRaEntryBytes = 20;
    // The extra block of the first routine's word (ShowMessageArg), the
    // second's (ShowMessageArgB) and the third's (SetMessageArgRecord).
    enum Extra : u32 { kExtraA = 0, kExtraB = 1, kExtraRecord = 2 };

    void UseRecordArgs() {
        const u32 arrays[][2] = {{0x02025070, kRaHalves}, {0x02025074, kRaFlags}, {0x02025078, kRaWords}};
        for (const auto& [pool, array] : arrays) {
            self().Plant32(pool, array);
            self().Fill(array, kRaEntryBytes * kRaSlots, 0);
        }
        const u32 pools[] = {0x02344B6C, 0x02344B98, 0x02344BCC};
        for (u32 i = 0; i < 3; i++) {
            self().Plant32(pools[i], kRaBlocks + 16 * i);
            for (u32 k = 0; k < 3; k++) self().Plant32(kRaBlocks + 16 * i + 4 * k, ExtraWord(i, k));
        }
    }
    // The entries and the five argument words cleared (a table test's next case).
    void ForgetRecordArgs() {
        for (u32 array : {kRaHalves, kRaFlags, kRaWords}) self().Fill(array, kRaEntryBytes * kRaSlots, 0);
        for (u32 slot = 0; slot < 5; slot++) self().Plant32(ArgWordAddress(slot), 0);
    }
    static constexpr u32 ExtraWord(u32 block, u32 k) { return 0xE0A00000u | block << 8 | k; }

    // Argument word `slot` of the message state (numbers, +0xCAC).
    u32 RecordArgWord(u32 slot) { return self().Peek32(ArgWordAddress(slot)); }
    u32 ArgWordAddress(u32 slot) {
        const u32 state = self().Peek32(self().Peek32(ov29::kHolderPool) + ov29::kHolderState);
        return state + ov29::kSsWordsCAC + 4 * slot;
    }
    // Entry `slot`: the record's three halfwords (flags and holder, param, id).
    std::vector<u32> RecordArgHalves(u32 slot) {
        std::vector<u32> out;
        for (u32 i = 0; i < 3; i++) out.push_back(self().Peek16(kRaHalves + kRaEntryBytes * slot + 2 * i));
        return out;
    }
    u32 RecordArgFlag(u32 slot) { return self().Peek8(kRaFlags + kRaEntryBytes * slot); }
    std::vector<u32> RecordArgExtra(u32 slot) {
        std::vector<u32> out;
        for (u32 k = 0; k < 3; k++) out.push_back(self().Peek32(kRaWords + kRaEntryBytes * slot + 4 * k));
        return out;
    }
    static std::vector<u32> ExtraWords(Extra block) {
        return {ExtraWord(block, 0), ExtraWord(block, 1), ExtraWord(block, 2)};
    }
    // The three halfwords of the record at `address` as it is now.
    std::vector<u32> RecordHalves(u32 address) {
        return {self().Peek16(address), self().Peek16(address + 2), self().Peek16(address + 4)};
    }
    // Whether entry `slot` was left untouched.
    bool RecordArgUnset(u32 slot) {
        return RecordArgHalves(slot) == std::vector<u32>(3, 0) && RecordArgFlag(slot) == 0 &&
               RecordArgExtra(slot) == std::vector<u32>(3, 0);
    }
};

} // namespace ov29recargs
