// Program words already decoded, by program address: the handler, the word,
// its expansion word and the instruction's length, so that a loop pass costs
// one lookup instead of a fetch through the host and a table index.
//
// Entries belong to one generation; dropping every entry is starting a new
// one. The interpreter does so at the start of every run (the host may have
// changed program memory in between) and when the program page changes;
// writes into program memory made through the DSP drop the entries of the
// word and of the instruction that may have it as expansion word.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "dsp/matcher.h"

namespace DspCore {

struct Decoded {
    Handler run;
    u16 word;
    u16 expansion;
    u16 generation; // 0: never valid
    u16 length;
};
static_assert(sizeof(Decoded) == 16);

class DecodeCache {
public:
    // Program words below this map to program memory in the host's byte
    // space; the words above alias data memory and are never kept.
    static constexpr u32 kCachedWords = 0x20000;
    // Entries cover every program counter a fetch can see: an 18-bit address
    // plus a length past the last word (which the fetch refuses).
    static constexpr u32 kEntries = 0x40000 + 2;

    DecodeCache() { Allocate(); }
    ~DecodeCache() { std::free(entries_); }
    DecodeCache(const DecodeCache&) = delete;
    DecodeCache& operator=(const DecodeCache&) = delete;

    Decoded& Entry(u32 pc) { return entries_[pc]; }
    // Raised on every drop: a loop that runs a decoded word without looking
    // it up again must look.
    void SetWake(std::atomic<bool>* wake) { wake_ = wake; }
    u16 Generation() const { return generation_; }

    void DropAll() {
        Wake();
        if (++generation_ == 0) {
            // Old generations would come back to life: start from zeroed
            // memory, which the system hands out without touching it.
            std::free(entries_);
            Allocate();
        }
    }
    void DropWord(u32 address) {
        Wake();
        if (address < kCachedWords) entries_[address].generation = 0;
        if (address - 1 < kCachedWords) entries_[address - 1].generation = 0;
    }

private:
    void Wake() {
        if (wake_) wake_->store(true, std::memory_order_relaxed);
    }
    void Allocate() {
        entries_ = static_cast<Decoded*>(std::calloc(kEntries, sizeof(Decoded)));
        if (!entries_) throw std::bad_alloc();
        generation_ = 1;
    }

    std::atomic<bool>* wake_ = nullptr;
    Decoded* entries_ = nullptr;
    u16 generation_ = 1;
};

} // namespace DspCore
