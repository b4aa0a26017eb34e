// The instruction encoding. Each row names its first-word pattern (bit 15
// first: 0 and 1 fixed, a letter per operand-field bit, '-' ignored), the
// interpreter operation, and the operation's arguments in call order: fields
// by letter, the expansion word, and constants that tell shared operations
// apart. Masks and field positions are worked out from the pattern at compile
// time, and a field whose width differs from its operand type does not
// compile.
#include "dsp/decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dsp/instructions.h"

namespace DspCore {

namespace {

template <std::size_t N>
struct Pattern {
    char text[N]{};

    consteval Pattern(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }

    // The character of bit b, bit 0 being the last one written.
    constexpr char Bit(unsigned b) const {
        unsigned seen = 0;
        for (std::size_t i = N - 1; i-- > 0;) {
            if (text[i] == ' ') continue;
            if (seen++ == b) return text[i];
        }
        return '?';
    }
    constexpr unsigned Bits() const {
        unsigned count = 0;
        for (std::size_t i = 0; i + 1 < N; ++i) count += text[i] != ' ';
        return count;
    }
    constexpr u16 Mask() const {
        u16 mask = 0;
        for (unsigned b = 0; b < 16; ++b)
            if (Bit(b) == '0' || Bit(b) == '1') mask |= static_cast<u16>(1u << b);
        return mask;
    }
    constexpr u16 Expected() const {
        u16 expected = 0;
        for (unsigned b = 0; b < 16; ++b)
            if (Bit(b) == '1') expected |= static_cast<u16>(1u << b);
        return expected;
    }
    constexpr int Low(char letter) const {
        for (unsigned b = 0; b < 16; ++b)
            if (Bit(b) == letter) return static_cast<int>(b);
        return -1;
    }
    constexpr unsigned Width(char letter) const {
        unsigned width = 0;
        for (unsigned b = 0; b < 16; ++b) width += Bit(b) == letter;
        return width;
    }
    constexpr bool Contiguous(char letter) const {
        int low = Low(letter);
        for (unsigned b = 0; b < Width(letter); ++b)
            if (Bit(static_cast<unsigned>(low) + b) != letter) return false;
        return true;
    }
};

template <auto P, char L, unsigned W>
constexpr u16 ExtractField(u16 word) {
    constexpr int low = P.Low(L);
    static_assert(low >= 0, "operand letter missing from the pattern");
    static_assert(P.Width(L) == W, "field width differs from the operand type");
    static_assert(P.Contiguous(L), "operand field is not contiguous");
    return static_cast<u16>((word >> low) & ((1u << W) - 1));
}

// Each operand's Get takes the pattern and C, the word with the constant
// (folded) fields' bits; all but X ignore C.
//
// InPlace<P, C>(): the operand can only be an operation, a flag or a
// register other than the loop counts, never an address (see InvokePasses).
// Only the operand types of the folded forms are listed; any other counts as
// addressing memory.
template <typename T>
constexpr bool kNamesRegister = false;
template <>
constexpr bool kNamesRegister<MulOpField> = true;
template <>
constexpr bool kNamesRegister<Ax> = true;
template <>
constexpr bool kNamesRegister<Bx> = true;
template <>
constexpr bool kNamesRegister<Ab> = true;

// A field of the first word, passed as its operand type.
template <char L, typename T>
struct F {
    static constexpr char kLetter = L;
    static constexpr bool kExpansion = false;
    static constexpr bool kFolded = false;
    template <auto P, u16 C>
    static consteval bool InPlace() {
        return kNamesRegister<T>;
    }
    template <auto P, u16 C>
    static T Get(u16 word, u16) {
        T t{};
        t.value = ExtractField<P, L, T::kWidth>(word);
        return t;
    }
};

// A field of the first word, passed as the register it names.
template <char L, typename T>
struct N {
    static constexpr char kLetter = L;
    static constexpr bool kExpansion = false;
    static constexpr bool kFolded = false;
    template <auto P, u16 C>
    static consteval bool InPlace() {
        return kNamesRegister<T>;
    }
    template <auto P, u16 C>
    static RegName Get(u16 word, u16) {
        return T::NameOf(ExtractField<P, L, T::kWidth>(word));
    }
};

// A field (F or N) whose every value gets its own handler with the value as a
// constant: for the forms of the hot multiply-accumulate loops, whose
// operations branch on these fields.
template <typename A>
struct X {
    static constexpr char kLetter = A::kLetter;
    static constexpr bool kExpansion = false;
    static constexpr bool kFolded = true;
    template <auto P, u16 C>
    static consteval bool InPlace() {
        return A::template InPlace<P, C>();
    }
    template <auto P, u16 C>
    static auto Get(u16, u16 expansion) {
        return A::template Get<P, C>(C, expansion);
    }
};

// The expansion word.
template <typename T>
struct W {
    static constexpr char kLetter = 0;
    static constexpr bool kExpansion = true;
    static constexpr bool kFolded = false;
    template <auto P, u16 C>
    static consteval bool InPlace() {
        return false;
    }
    template <auto P, u16 C>
    static T Get(u16, u16 expansion) {
        T t{};
        t.value = expansion;
        return t;
    }
};

// A fixed operand value.
template <typename T, u16 V>
struct K {
    static constexpr char kLetter = 0;
    static constexpr bool kExpansion = false;
    static constexpr bool kFolded = false;
    template <auto P, u16 C>
    static consteval bool InPlace() {
        return kNamesRegister<T>;
    }
    template <auto P, u16 C>
    static T Get(u16, u16) {
        T t{};
        t.value = V;
        return t;
    }
};

template <typename T, T V>
struct Constant {
    static constexpr char kLetter = 0;
    static constexpr bool kExpansion = false;
    static constexpr bool kFolded = false;
    template <auto P, u16 C>
    static consteval bool InPlace() {
        return true;
    }
    template <auto P, u16 C>
    static T Get(u16, u16) {
        return V;
    }
};
using Tr = Constant<bool, true>;
using Fa = Constant<bool, false>;
using S0 = Constant<SumBase, SumBase::Zero>;
using S1 = Constant<SumBase, SumBase::Acc>;
using S2 = Constant<SumBase, SumBase::SvBase>;
using S3 = Constant<SumBase, SumBase::SvRnd>;

template <auto P, typename... Args>
consteval bool EveryFieldBound() {
    constexpr char letters[] = {Args::kLetter..., 0};
    for (unsigned b = 0; b < 16; ++b) {
        char c = P.Bit(b);
        if (c == '0' || c == '1' || c == '-') continue;
        bool bound = false;
        for (char letter : letters) bound = bound || letter == c;
        if (!bound) return false;
    }
    return true;
}

// The bits of the folded fields.
template <auto P, typename... Args>
consteval u16 FoldedBits() {
    constexpr char letters[] = {(Args::kFolded ? Args::kLetter : '\0')..., '\0'};
    u16 mask = 0;
    for (unsigned b = 0; b < 16; ++b)
        for (char letter : letters)
            if (letter != '\0' && letter == P.Bit(b)) mask |= static_cast<u16>(1u << b);
    return mask;
}

// Index k's bits spread over the set bits of mask, and back.
constexpr u16 Deposit(u32 k, u16 mask) {
    u16 word = 0;
    for (unsigned b = 0; b < 16; ++b)
        if (mask >> b & 1) word |= static_cast<u16>((k & 1) << b), k >>= 1;
    return word;
}
constexpr u32 Extract(u16 word, u16 mask) {
    u32 k = 0;
    unsigned n = 0;
    for (unsigned b = 0; b < 16; ++b)
        if (mask >> b & 1) k |= static_cast<u32>(word >> b & 1) << n++;
    return k;
}

// Flattened: the operation and its helpers are inlined with the row's
// constants, which is what makes the multiply-accumulate forms cheap.
template <auto P, auto Op, u16 C, typename... Args>
[[gnu::flatten]] void Invoke(Interpreter& interpreter, [[maybe_unused]] u16 word, [[maybe_unused]] u16 expansion) {
    (interpreter.*Op)(Args::template Get<P, C>(word, expansion)...);
}

// A register operand left to run time is in place unless it names lc.
template <typename A>
constexpr bool kRegisterAtRunTime = false;
template <char L>
constexpr bool kRegisterAtRunTime<F<L, Register>> = true;
template <auto P, u16 C, typename A>
consteval bool MaybeInPlace() {
    return kRegisterAtRunTime<A> || A::template InPlace<P, C>();
}
template <auto P, u16 C, typename A>
bool InPlaceAt([[maybe_unused]] u16 word) {
    if constexpr (kRegisterAtRunTime<A>)
        return Register::NameOf(ExtractField<P, A::kLetter, Register::kWidth>(word)) != RegName::lc;
    else
        return A::template InPlace<P, C>();
}
// Whether a register operand left to run time is one of r0-r7, which a pass
// reads without a call.
template <auto P, u16 C, typename A>
bool AddressRegisterAt([[maybe_unused]] u16 word) {
    if constexpr (kRegisterAtRunTime<A>) {
        const RegName name = Register::NameOf(ExtractField<P, A::kLetter, Register::kWidth>(word));
        return static_cast<unsigned>(name) - static_cast<unsigned>(RegName::r0) < 8;
    } else {
        return true;
    }
}

// Operations whose passes have a loop of their own. Whether one has is a
// flag of its own: GCC at -O0 will not compare a member pointer with null in
// a constant expression.
template <auto Op>
constexpr bool kHasOwnPasses = false;
template <auto Op>
constexpr auto kPassesOf = nullptr;
template <>
constexpr bool kHasOwnPasses<&Interpreter::mul_r45_r0123> = true;
template <>
constexpr auto kPassesOf<&Interpreter::mul_r45_r0123> = &Interpreter::mul_r45_r0123_passes;

// The passes of a repeat or a one-instruction block with the operation
// inlined into the loop: no call per pass. A form whose operands address no
// memory runs them as a loop over registers alone.
template <auto P, auto Op, u16 C, typename... Args>
[[gnu::flatten]] void InvokePasses(Interpreter& interpreter, [[maybe_unused]] u16 word,
                                   [[maybe_unused]] u16 expansion, bool block, u64 passes) {
    const auto step = [&] { (interpreter.*Op)(Args::template Get<P, C>(word, expansion)...); };
    if constexpr (kHasOwnPasses<Op>) {
        (interpreter.*kPassesOf<Op>)(block, passes, Args::template Get<P, C>(word, expansion)...);
    } else if constexpr ((Args::template InPlace<P, C>() && ...)) {
        interpreter.RunRegisterPasses(block, passes, step);
    } else if constexpr ((MaybeInPlace<P, C, Args>() && ...)) {
        if (!(InPlaceAt<P, C, Args>(word) && ...)) {
            interpreter.RunPasses(block, passes, step);
        } else if ((AddressRegisterAt<P, C, Args>(word) && ...)) {
            // Checked just above; said again inside so that the pass
            // compiles without the general register read.
            interpreter.RunRegisterPasses(block, passes, [&] {
                if (!(AddressRegisterAt<P, C, Args>(word) && ...)) __builtin_unreachable();
                step();
            });
        } else {
            interpreter.RunRegisterPasses(block, passes, step);
        }
    } else {
        interpreter.RunPasses(block, passes, step);
    }
}

template <typename T>
int ProbeValue(const T& t) {
    if constexpr (requires { t.value; })
        return static_cast<int>(t.value);
    else
        return static_cast<int>(t);
}

template <auto P, u16 C, typename... Args>
unsigned Probe([[maybe_unused]] u16 word, [[maybe_unused]] u16 expansion, int (&out)[kMaxOperands]) {
    static_assert(sizeof...(Args) <= kMaxOperands);
    [[maybe_unused]] unsigned n = 0;
    ((out[n++] = ProbeValue(Args::template Get<P, C>(word, expansion))), ...);
    return sizeof...(Args);
}

// A row's handlers: one, or one per value of its folded fields together with
// a handler that picks among them by the word.
template <auto P, auto Op, typename... Args>
struct Handlers {
    static constexpr u16 kFolded = FoldedBits<P, Args...>();
    static constexpr u32 kCount = 1u << std::popcount(kFolded);

    template <std::size_t... K>
    static constexpr std::array<Handler, kCount> Build(std::index_sequence<K...>) {
        return {&Invoke<P, Op, Deposit(K, kFolded), Args...>...};
    }
    static constexpr std::array<Handler, kCount> kVariants = Build(std::make_index_sequence<kCount>());

    static void Pick(Interpreter& interpreter, u16 word, u16 expansion) {
        kVariants[Extract(word, kFolded)](interpreter, word, expansion);
    }
    static constexpr Handler kGeneral = kFolded == 0 ? kVariants[0] : &Pick;
    static Handler For(u16 word) { return kVariants[Extract(word, kFolded)]; }

    // Only the folded forms, those of the hot multiply-accumulate loops, get
    // their passes compiled as loops of their own.
    template <std::size_t... K>
    static constexpr std::array<PassesHandler, kCount> BuildPasses(std::index_sequence<K...>) {
        return {&InvokePasses<P, Op, Deposit(K, kFolded), Args...>...};
    }
    static PassesHandler PassesFor(u16 word) {
        if constexpr (kFolded == 0) {
            return nullptr;
        } else {
            static constexpr std::array<PassesHandler, kCount> passes =
                BuildPasses(std::make_index_sequence<kCount>());
            return passes[Extract(word, kFolded)];
        }
    }

    template <std::size_t... K>
    static constexpr std::array<OperandProbe, kCount> BuildProbes(std::index_sequence<K...>) {
        return {&Probe<P, Deposit(K, kFolded), Args...>...};
    }
    static OperandProbe ProbeFor(u16 word) {
        static constexpr std::array<OperandProbe, kCount> probes = BuildProbes(std::make_index_sequence<kCount>());
        return probes[Extract(word, kFolded)];
    }
};

template <Pattern P, auto Op, typename... Args>
Matcher Row(const char* name) {
    static_assert(P.Bits() == 16, "a pattern has 16 bits");
    static_assert(EveryFieldBound<P, Args...>(), "a pattern field has no operand");
    using H = Handlers<P, Op, Args...>;
    Matcher m;
    m.name = name;
    m.mask = P.Mask();
    m.expected = P.Expected();
    m.expanded = (false || ... || Args::kExpansion);
    m.handler = H::kGeneral;
    m.specialised = &H::For;
    m.specialised_passes = &H::PassesFor;
    m.probe = &H::ProbeFor;
    return m;
}

// Undefined words: the DSP stops on them.
void CatchAll(Interpreter&, u16, u16) { Unreachable(); }

std::vector<Matcher> BuildMatcherList() {
    using I = Interpreter;
    std::vector<Matcher> list;
    list.reserve(443);
    auto add = [&list](const Matcher& m) { list.push_back(m); };
    add(Row<"0000 0000 0000 0000", &I::nop>("nop"));
    add(Row<"1001 010a 110c cbbb", &I::norm, F<'a', Ax>, F<'b', Rn>, F<'c', StepField>>("norm"));
    add(Row<"0100 1001 1000 aaaa", &I::swap, F<'a', SwapTypeField>>("swap"));
    add(Row<"0000 0000 0010 0000", &I::trap>("trap"));
    add(Row<"101a aaac bbbb bbbb", &I::alm_memimm8, F<'a', AlmOpField>, F<'b', MemImm8>, F<'c', Ax>>("alm"));
    add(Row<"100a aaad 100c cbbb", &I::alm_rn, F<'a', AlmOpField>, F<'b', Rn>, F<'c', StepField>, F<'d', Ax>>("alm"));
    add(Row<"100a aaac 101b bbbb", &I::alm_register, F<'a', AlmOpField>, F<'b', Register>, F<'c', Ax>>("alm"));
    add(Row<"1101 0011 100a 1000", &I::alm_r6, K<AlmOpField, 0>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 0011 100a 1001", &I::alm_r6, K<AlmOpField, 1>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 0011 100a 1010", &I::alm_r6, K<AlmOpField, 2>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 0011 100a 1011", &I::alm_r6, K<AlmOpField, 3>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 0011 100a 1100", &I::alm_r6, K<AlmOpField, 4>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 0011 100a 1101", &I::alm_r6, K<AlmOpField, 5>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 0011 100a 1110", &I::alm_r6, K<AlmOpField, 6>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 0011 100a 1111", &I::alm_r6, K<AlmOpField, 7>, F<'a', Ax>>("alm_r6"));
    add(Row<"1001 0100 0110 001a", &I::alm_r6, K<AlmOpField, 8>, F<'a', Ax>>("alm_r6"));
    add(Row<"1001 0100 0110 010a", &I::alm_r6, K<AlmOpField, 9>, F<'a', Ax>>("alm_r6"));
    add(Row<"1001 0100 0110 011a", &I::alm_r6, K<AlmOpField, 10>, F<'a', Ax>>("alm_r6"));
    add(Row<"0101 111a 0010 0011", &I::alm_r6, K<AlmOpField, 11>, F<'a', Ax>>("alm_r6"));
    add(Row<"0101 111a 0010 0010", &I::alm_r6, K<AlmOpField, 12>, F<'a', Ax>>("alm_r6"));
    add(Row<"0101 1111 0100 0001", &I::alm_r6, K<AlmOpField, 13>, K<Ax, 0>>("alm_r6"));
    add(Row<"1001 000a 0110 001-", &I::alm_r6, K<AlmOpField, 14>, F<'a', Ax>>("alm_r6"));
    add(Row<"1000 1010 0110 a011", &I::alm_r6, K<AlmOpField, 15>, F<'a', Ax>>("alm_r6"));
    add(Row<"1101 010b 1111 1aaa", &I::alu_memimm16, F<'a', Alu3Field>, W<MemImm16>, F<'b', Ax>>("alu")
            .Except(0x0007, 0x0004)
            .Except(0x0007, 0x0005));
    add(Row<"1101 010b 1101 1aaa", &I::alu_memr7imm16, F<'a', Alu3Field>, W<MemR7Imm16>, F<'b', Ax>>("alu")
            .Except(0x0007, 0x0004)
            .Except(0x0007, 0x0005));
    add(Row<"1000 aaab 1100 0000", &I::alu_imm16, F<'a', Alu3Field>, W<Imm16>, F<'b', Ax>>("alu")
            .Except(0x0E00, 0x0800)
            .Except(0x0E00, 0x0A00));
    add(Row<"1100 aaac bbbb bbbb", &I::alu_imm8, F<'a', Alu3Field>, F<'b', Imm8>, F<'c', Ax>>("alu")
            .Except(0x0E00, 0x0800)
            .Except(0x0E00, 0x0A00));
    add(Row<"0100 aaac 0bbb bbbb", &I::alu_memr7imm7s, F<'a', Alu3Field>, F<'b', MemR7Imm7s>, F<'c', Ax>>("alu")
            .Except(0x0E00, 0x0800)
            .Except(0x0E00, 0x0A00));
    add(Row<"1101 aa10 1bc1 0001", &I::or_ab_ax_ax, F<'a', Ab>, F<'b', Ax>, F<'c', Ax>>("or_"));
    add(Row<"1101 010a 1010 01bc", &I::or_ax_bx_ax, F<'a', Ax>, F<'b', Bx>, F<'c', Ax>>("or_"));
    add(Row<"1101 0a11 1100 01bc", &I::or_bx_bx_ax, F<'a', Bx>, F<'b', Bx>, F<'c', Ax>>("or_"));
    add(Row<"1110 aaa1 bbbb bbbb", &I::alb_memimm8, F<'a', AlbOpField>, W<Imm16>, F<'b', MemImm8>>("alb"));
    add(Row<"1000 aaa0 111c cbbb", &I::alb_rn, F<'a', AlbOpField>, W<Imm16>, F<'b', Rn>, F<'c', StepField>>("alb"));
    add(Row<"1000 aaa1 111b bbbb", &I::alb_register, F<'a', AlbOpField>, W<Imm16>, F<'b', Register>>("alb"));
    add(Row<"0100 0111 1011 1aaa", &I::alb_r6, F<'a', AlbOpField>, W<Imm16>>("alb_r6"));
    add(Row<"0100 0011 1100 1aaa", &I::alb_sttmod, K<AlbOpField, 0>, W<Imm16>, F<'a', SttMod>>("alb"));
    add(Row<"0100 0011 1000 1aaa", &I::alb_sttmod, K<AlbOpField, 1>, W<Imm16>, F<'a', SttMod>>("alb"));
    add(Row<"0000 0000 0011 1aaa", &I::alb_sttmod, K<AlbOpField, 2>, W<Imm16>, F<'a', SttMod>>("alb"));
    add(Row<"1001 0100 0111 0aaa", &I::alb_sttmod, K<AlbOpField, 4>, W<Imm16>, F<'a', SttMod>>("alb"));
    add(Row<"1001 0100 0111 1aaa", &I::alb_sttmod, K<AlbOpField, 5>, W<Imm16>, F<'a', SttMod>>("alb"));
    add(Row<"1101 aa10 1101 101b", &I::add_ab_bx, F<'a', Ab>, F<'b', Bx>>("add"));
    add(Row<"0101 1101 1111 00ab", &I::add_bx_ax, F<'a', Bx>, F<'b', Ax>>("add"));
    add(Row<"1101 0111 1000 001a", &I::add_p1, F<'a', Ax>>("add_p1"));
    add(Row<"0101 1101 1111 10ab", &I::add_px_bx, F<'a', Px>, F<'b', Bx>>("add"));
    add(Row<"1000 101b 011a a001", &I::sub_ab_bx, F<'a', Ab>, F<'b', Bx>>("sub"));
    add(Row<"1000 1000 011a b001", &I::sub_bx_ax, F<'a', Bx>, F<'b', Ax>>("sub"));
    add(Row<"1101 010a 1011 1001", &I::sub_p1, F<'a', Ax>>("sub_p1"));
    add(Row<"1000 1111 1101 00ab", &I::sub_px_bx, F<'a', Px>, F<'b', Bx>>("sub"));
    add(Row<"0101 1101 1100 aa00", &I::app, F<'a', Ab>, S0, Fa, Fa, Fa, Fa>("app"));
    add(Row<"0101 1101 1100 aa01", &I::app, F<'a', Ab>, S0, Fa, Fa, Fa, Tr>("app"));
    add(Row<"0100 0101 1001 aa00", &I::app, F<'a', Ab>, S1, Fa, Fa, Fa, Fa>("app"));
    add(Row<"0100 0101 1001 aa10", &I::app, F<'a', Ab>, S1, Fa, Fa, Fa, Tr>("app"));
    add(Row<"0100 0101 1001 aa11", &I::app, F<'a', Ab>, S1, Fa, Tr, Fa, Tr>("app"));
    add(Row<"0101 1101 1100 aa10", &I::app, F<'a', Ab>, S0, Fa, Fa, Tr, Fa>("app"));
    add(Row<"0101 1101 1100 aa11", &I::app, F<'a', Ab>, S0, Fa, Fa, Tr, Tr>("app"));
    add(Row<"1000 aa00 1100 0110", &I::app, F<'a', Ab>, S1, Tr, Fa, Tr, Fa>("app"));
    add(Row<"1000 aa10 1100 0110", &I::app, F<'a', Ab>, S1, Tr, Fa, Tr, Tr>("app"));
    add(Row<"1000 aa11 1100 0110", &I::app, F<'a', Ab>, S1, Tr, Tr, Tr, Tr>("app"));
    add(Row<"1001 0000 0110 11aa", &I::app, F<'a', Ab>, S1, Fa, Fa, Tr, Fa>("app"));
    add(Row<"0100 1001 11aa 0010", &I::app, F<'a', Ab>, S1, Tr, Fa, Fa, Fa>("app"));
    add(Row<"1001 0001 0110 11aa", &I::app, F<'a', Ab>, S1, Fa, Fa, Tr, Tr>("app"));
    add(Row<"0100 1001 11aa 0011", &I::app, F<'a', Ab>, S1, Tr, Fa, Fa, Tr>("app"));
    add(Row<"0110 1111 100d dacb", &I::add_add, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, F<'d', Ab>>(
        "add_add"));
    add(Row<"0110 1111 101d dacb", &I::add_sub, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, F<'d', Ab>>(
        "add_sub"));
    add(Row<"0110 1111 110d dacb", &I::sub_add, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, F<'d', Ab>>(
        "sub_add"));
    add(Row<"0110 1111 111d dacb", &I::sub_sub, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, F<'d', Ab>>(
        "sub_sub"));
    add(Row<"0101 1101 1011 ccab", &I::add_sub_sv, F<'a', ArRn1>, F<'b', ArStep1>, F<'c', Ab>>("add_sub_sv"));
    add(Row<"0101 1101 1110 ccab", &I::sub_add_sv, F<'a', ArRn1>, F<'b', ArStep1>, F<'c', Ab>>("sub_add_sv"));
    add(Row<"1000 000a 011d d1cb", &I::sub_add_i_mov_j_sv, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>,
            F<'d', Ab>>("sub_add_i_mov_j_sv"));
    add(Row<"0101 1101 100d dacb", &I::sub_add_j_mov_i_sv, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>,
            F<'d', Ab>>("sub_add_j_mov_i_sv"));
    add(Row<"1001 000a 0111 ddcb", &I::add_sub_i_mov_j, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>,
            F<'d', Ab>>("add_sub_i_mov_j"));
    add(Row<"0101 111a 0011 ddcb", &I::add_sub_j_mov_i, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>,
            F<'d', Ab>>("add_sub_j_mov_i"));
    add(Row<"1000 daaa 000c cbbb", &I::mul_rn_imm16, F<'a', MulOpField>, F<'b', Rn>, F<'c', StepField>, W<Imm16>,
            F<'d', Ax>>("mul"));
    add(Row<"1000 daaa 001c cbbb", &I::mul_y0_rn, F<'a', MulOpField>, F<'b', Rn>, F<'c', StepField>, F<'d', Ax>>(
        "mul_y0"));
    add(Row<"1000 caaa 010b bbbb", &I::mul_y0_register, X<F<'a', MulOpField>>, F<'b', Register>, X<F<'c', Ax>>>(
        "mul_y0"));
    add(Row<"1101 faaa 0cce ebdd", &I::mul_r45_r0123, X<F<'a', MulOpField>>, F<'b', R45>, F<'c', StepField>,
            F<'d', R0123>, F<'e', StepField>, X<F<'f', Ax>>>("mul"));
    add(Row<"0101 1110 1010 aaab", &I::mul_y0_r6, F<'a', MulOpField>, F<'b', Ax>>("mul_y0_r6"));
    add(Row<"1110 caa0 bbbb bbbb", &I::mul_y0_memimm8, F<'a', Mul2Field>, F<'b', MemImm8>, F<'c', Ax>>("mul_y0"));
    add(Row<"0000 1000 aaaa aaaa", &I::mpyi, F<'a', Imm8s>>("mpyi"));
    add(Row<"1101 000e 1bbd dacc", &I::msu_r45_r0123, F<'a', R45>, F<'b', StepField>, F<'c', R0123>,
            F<'d', StepField>, F<'e', Ax>>("msu"));
    add(Row<"1001 000c 110b baaa", &I::msu_rn_imm16, F<'a', Rn>, F<'b', StepField>, W<Imm16>, F<'c', Ax>>("msu"));
    add(Row<"1000 001c 011a a1bb", &I::msusu, F<'a', ArRn2>, F<'b', ArStep2>, F<'c', Ax>>("msusu"));
    add(Row<"0100 1101 1000 01a-", &I::mac_x1to0, F<'a', Ax>>("mac_x1to0"));
    add(Row<"0101 111d 0010 1acb", &I::mac1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, F<'d', Ax>>("mac1"));
    add(Row<"011b 0111 aaaa cccc", &I::moda4, F<'a', ModaOpField>, F<'b', Ax>, F<'c', CondField>>("moda4").Except(
        0x00F0, 0x0070));
    add(Row<"011b 1111 0aaa cccc", &I::moda3, F<'a', Moda3Field>, F<'b', Bx>, F<'c', CondField>>("moda3"));
    add(Row<"1101 0111 1100 001a", &I::pacr1, F<'a', Ax>>("pacr1"));
    add(Row<"1000 1110 1101 aabb", &I::clr, F<'a', Ab>, F<'b', Ab>>("clr"));
    add(Row<"1000 1101 1101 aabb", &I::clrr, F<'a', Ab>, F<'b', Ab>>("clrr"));
    add(Row<"0101 1100 aaaa aaaa", &I::bkrep_imm8, F<'a', Imm8>, W<Address16>>("bkrep"));
    add(Row<"0101 1101 0bba aaaa", &I::bkrep_register, F<'a', Register>, W<Address18_16>, F<'b', Address18_2>>(
        "bkrep"));
    add(Row<"1000 1111 1101 11aa", &I::bkrep_r6, W<Address18_16>, F<'a', Address18_2>>("bkrep_r6"));
    add(Row<"1101 1010 1001 11aa", &I::bkreprst, F<'a', ArRn2>>("bkreprst"));
    add(Row<"0101 1111 0100 10--", &I::bkreprst_memsp>("bkreprst_memsp"));
    add(Row<"1101 1-10 1101 11aa", &I::bkrepsto, F<'a', ArRn2>>("bkrepsto"));
    add(Row<"1001 0100 0110 1---", &I::bkrepsto_memsp>("bkrepsto_memsp"));
    add(Row<"0100 1011 10aa aaaa", &I::banke, F<'a', BankFlags>>("banke"));
    add(Row<"1000 1100 1101 1111", &I::bankr>("bankr"));
    add(Row<"1000 1100 1101 110a", &I::bankr_ar, F<'a', Ar>>("bankr"));
    add(Row<"1000 1100 1101 0abb", &I::bankr_ar_arp, F<'a', Ar>, F<'b', Arp>>("bankr"));
    add(Row<"1000 1100 1101 10aa", &I::bankr_arp, F<'a', Arp>>("bankr"));
    add(Row<"0101 1110 1011 1aaa", &I::bitrev, F<'a', Rn>>("bitrev"));
    add(Row<"1101 0111 1110 1aaa", &I::bitrev_dbrv, F<'a', Rn>>("bitrev_dbrv"));
    add(Row<"1101 0111 1110 0aaa", &I::bitrev_ebrv, F<'a', Rn>>("bitrev_ebrv"));
    add(Row<"0100 0001 10aa bbbb", &I::br, W<Address18_16>, F<'a', Address18_2>, F<'b', CondField>>("br"));
    add(Row<"0101 0aaa aaaa bbbb", &I::brr, F<'a', RelAddr7>, F<'b', CondField>>("brr"));
    add(Row<"1101 0011 1100 0000", &I::break_>("break_"));
    add(Row<"0100 0001 11aa bbbb", &I::call, W<Address18_16>, F<'a', Address18_2>, F<'b', CondField>>("call"));
    add(Row<"1101 010a 1000 0000", &I::calla_axl, F<'a', Axl>>("calla"));
    add(Row<"1101 0011 100a 0001", &I::calla_ax, F<'a', Ax>>("calla"));
    add(Row<"0001 0aaa aaaa bbbb", &I::callr, F<'a', RelAddr7>, F<'b', CondField>>("callr"));
    add(Row<"1101 0011 1000 0000", &I::cntx_s>("cntx_s"));
    add(Row<"1101 0011 1001 0000", &I::cntx_r>("cntx_r"));
    add(Row<"0100 0101 1000 aaaa", &I::ret, F<'a', CondField>>("ret"));
    add(Row<"1101 0111 1000 0000", &I::retd>("retd"));
    add(Row<"0100 0101 1100 aaaa", &I::reti, F<'a', CondField>>("reti"));
    add(Row<"0100 0101 1101 aaaa", &I::retic, F<'a', CondField>>("retic"));
    add(Row<"1101 0111 1100 0000", &I::retid>("retid"));
    add(Row<"1101 0011 1100 0011", &I::retidc>("retidc"));
    add(Row<"0000 1001 aaaa aaaa", &I::rets, F<'a', Imm8>>("rets"));
    add(Row<"0100 1101 1000 00aa", &I::load_ps, F<'a', Imm2>>("load_ps"));
    add(Row<"1101 1011 1aaa aaaa", &I::load_stepi, F<'a', Imm7s>>("load_stepi"));
    add(Row<"1101 1111 1aaa aaaa", &I::load_stepj, F<'a', Imm7s>>("load_stepj"));
    add(Row<"0000 0100 aaaa aaaa", &I::load_page, F<'a', Imm8>>("load_page"));
    add(Row<"0000 001a aaaa aaaa", &I::load_modi, F<'a', Imm9>>("load_modi"));
    add(Row<"0000 101a aaaa aaaa", &I::load_modj, F<'a', Imm9>>("load_modj"));
    add(Row<"1101 0111 1101 1aa-", &I::load_movpd, F<'a', Imm2>>("load_movpd"));
    add(Row<"0000 0000 0001 aaaa", &I::load_ps01, F<'a', Imm4>>("load_ps01"));
    add(Row<"0101 1111 0100 0000", &I::push_imm16, W<Imm16>>("push"));
    add(Row<"0101 1110 010a aaaa", &I::push_register, F<'a', Register>>("push"));
    add(Row<"1101 0111 1100 1aa-", &I::push_abe, F<'a', Abe>>("push"));
    add(Row<"1101 0011 1101 aaaa", &I::push_ararpsttmod, F<'a', ArArpSttMod>>("push"));
    add(Row<"1101 0111 1111 11--", &I::push_prpage>("push_prpage"));
    add(Row<"1101 0111 1000 11a-", &I::push_px, F<'a', Px>>("push"));
    add(Row<"1101 0100 11-1 0111", &I::push_r6>("push_r6"));
    add(Row<"1101 0111 1111 10--", &I::push_repc>("push_repc"));
    add(Row<"1101 0100 11-1 0100", &I::push_x0>("push_x0"));
    add(Row<"1101 0100 11-1 0101", &I::push_x1>("push_x1"));
    add(Row<"1101 0100 11-1 0110", &I::push_y1>("push_y1"));
    add(Row<"0100 0011 1a00 01--", &I::pusha_ax, F<'a', Ax>>("pusha"));
    add(Row<"1101 0111 1000 10a-", &I::pusha_bx, F<'a', Bx>>("pusha"));
    add(Row<"0101 1110 011a aaaa", &I::pop_register, F<'a', Register>>("pop"));
    add(Row<"0100 0111 1011 01aa", &I::pop_abe, F<'a', Abe>>("pop"));
    add(Row<"1000 aaaa 1100 0111", &I::pop_ararpsttmod, F<'a', ArArpSttMod>>("pop"));
    add(Row<"0000 0000 00a0 011-", &I::pop_bx, F<'a', Bx>>("pop"));
    add(Row<"1101 0111 1111 01--", &I::pop_prpage>("pop_prpage"));
    add(Row<"1101 0100 1001 011a", &I::pop_px, F<'a', Px>>("pop"));
    add(Row<"0000 0000 0010 010-", &I::pop_r6>("pop_r6"));
    add(Row<"1101 0111 1111 00--", &I::pop_repc>("pop_repc"));
    add(Row<"1101 0100 1001 0100", &I::pop_x0>("pop_x0"));
    add(Row<"1101 0100 1001 0101", &I::pop_x1>("pop_x1"));
    add(Row<"0000 0000 0000 010-", &I::pop_y1>("pop_y1"));
    add(Row<"0100 0111 1011 00aa", &I::popa, F<'a', Ab>>("popa"));
    add(Row<"0000 1100 aaaa aaaa", &I::rep_imm8, F<'a', Imm8>>("rep"));
    add(Row<"0000 1101 000a aaaa", &I::rep_register, F<'a', Register>>("rep"));
    add(Row<"0000 0000 0000 001-", &I::rep_r6>("rep_r6"));
    add(Row<"1101 aa10 1bb0 cccc", &I::shfc, F<'a', Ab>, F<'b', Ab>, F<'c', CondField>>("shfc"));
    add(Row<"1001 aa1b b1cc cccc", &I::shfi, F<'a', Ab>, F<'b', Ab>, F<'c', Imm6s>>("shfi"));
    add(Row<"1000 aabb 1100 0001", &I::tst4b, F<'a', ArRn2>, F<'b', ArStep2>>("tst4b"));
    add(Row<"0100 0111 100c aabb", &I::tst4b_ax, F<'a', ArRn2>, F<'b', ArStep2>, F<'c', Ax>>("tst4b"));
    add(Row<"1111 bbbb aaaa aaaa", &I::tstb_memimm8, F<'a', MemImm8>, F<'b', Imm4>>("tstb"));
    add(Row<"1001 cccc 001b baaa", &I::tstb_rn, F<'a', Rn>, F<'b', StepField>, F<'c', Imm4>>("tstb"));
    add(Row<"1001 bbbb 000a aaaa", &I::tstb_register, F<'a', Register>, F<'b', Imm4>>("tstb").Except(0x001F, 0x0018));
    add(Row<"1001 aaaa 0001 1000", &I::tstb_r6, F<'a', Imm4>>("tstb_r6"));
    add(Row<"0000 0000 0010 1aaa", &I::tstb_sttmod, F<'a', SttMod>, W<Imm16>>("tstb"));
    add(Row<"011c 0111 0111 aabb", &I::and_, F<'a', Ab>, F<'b', Ab>, F<'c', Ax>>("and_"));
    add(Row<"0100 0011 1100 0000", &I::dint>("dint"));
    add(Row<"0100 0011 1000 0000", &I::eint>("eint"));
    add(Row<"1001 0100 0110 000a", &I::exp_bx, F<'a', Bx>>("exp"));
    add(Row<"1001 000b 0110 000a", &I::exp_bx_ax, F<'a', Bx>, F<'b', Ax>>("exp"));
    add(Row<"1001 1100 010b baaa", &I::exp_rn, F<'a', Rn>, F<'b', StepField>>("exp"));
    add(Row<"1001 100c 010b baaa", &I::exp_rn_ax, F<'a', Rn>, F<'b', StepField>, F<'c', Ax>>("exp"));
    add(Row<"1001 0100 010a aaaa", &I::exp_register, F<'a', Register>>("exp"));
    add(Row<"1001 000b 010a aaaa", &I::exp_register_ax, F<'a', Register>, F<'b', Ax>>("exp"));
    add(Row<"1101 0111 1100 0001", &I::exp_r6>("exp_r6"));
    add(Row<"1101 0011 100a 0010", &I::exp_r6_ax, F<'a', Ax>>("exp_r6"));
    add(Row<"0000 0000 100b baaa", &I::modr, F<'a', Rn>, F<'b', StepField>>("modr"));
    add(Row<"0000 0000 101b baaa", &I::modr_dmod, F<'a', Rn>, F<'b', StepField>>("modr_dmod"));
    add(Row<"0100 1001 1001 0aaa", &I::modr_i2, F<'a', Rn>>("modr_i2"));
    add(Row<"0100 1001 1001 1aaa", &I::modr_i2_dmod, F<'a', Rn>>("modr_i2_dmod"));
    add(Row<"0101 1101 1010 0aaa", &I::modr_d2, F<'a', Rn>>("modr_d2"));
    add(Row<"0101 1101 1010 1aaa", &I::modr_d2_dmod, F<'a', Rn>>("modr_d2_dmod"));
    add(Row<"1101 aa10 1cc1 01bb", &I::modr_eemod, F<'a', ArpRn2>, F<'b', ArpStep2>, F<'c', ArpStep2>>("modr_eemod"));
    add(Row<"0000 1101 1aac cbb0", &I::modr_edmod, F<'a', ArpRn2>, F<'b', ArpStep2>, F<'c', ArpStep2>>("modr_edmod"));
    add(Row<"1000 01aa 011c c1bb", &I::modr_demod, F<'a', ArpRn2>, F<'b', ArpStep2>, F<'c', ArpStep2>>("modr_demod"));
    add(Row<"0000 1101 1aac cbb1", &I::modr_ddmod, F<'a', ArpRn2>, F<'b', ArpStep2>, F<'c', ArpStep2>>("modr_ddmod"));
    add(Row<"1101 aa10 1bb1 0000", &I::mov_ab_ab, F<'a', Ab>, F<'b', Ab>>("mov"));
    add(Row<"1101 aa10 1001 1000", &I::mov_dvm, F<'a', Abl>>("mov_dvm"));
    add(Row<"1101 aa10 1101 1000", &I::mov_x0, F<'a', Abl>>("mov_x0"));
    add(Row<"1101 0011 1001 01aa", &I::mov_x1, F<'a', Abl>>("mov_x1"));
    add(Row<"1101 0011 1000 01aa", &I::mov_y1, F<'a', Abl>>("mov_y1"));
    add(Row<"0011 aaa0 bbbb bbbb", &I::mov_ablh_memimm8, F<'a', Ablh>, F<'b', MemImm8>>("mov"));
    add(Row<"1101 010a 1011 1100", &I::mov_axl_memimm16, F<'a', Axl>, W<MemImm16>>("mov"));
    add(Row<"1101 010a 1001 1100", &I::mov_axl_memr7imm16, F<'a', Axl>, W<MemR7Imm16>>("mov"));
    add(Row<"1101 110a 1bbb bbbb", &I::mov_axl_memr7imm7s, F<'a', Axl>, F<'b', MemR7Imm7s>>("mov"));
    add(Row<"1101 010a 1011 1000", &I::mov_memimm16_ax, W<MemImm16>, F<'a', Ax>>("mov"));
    add(Row<"011b b001 aaaa aaaa", &I::mov_memimm8_ab, F<'a', MemImm8>, F<'b', Ab>>("mov"));
    add(Row<"011b bb10 aaaa aaaa", &I::mov_memimm8_ablh, F<'a', MemImm8>, F<'b', Ablh>>("mov"));
    add(Row<"011b 0101 aaaa aaaa", &I::mov_eu, F<'a', MemImm8>, F<'b', Axh>>("mov_eu"));
    add(Row<"011b bb00 aaaa aaaa", &I::mov_memimm8_rnold, F<'a', MemImm8>, F<'b', RnOld>>("mov"));
    add(Row<"0110 1101 aaaa aaaa", &I::mov_sv_memimm8, F<'a', MemImm8>>("mov_sv"));
    add(Row<"1101 0100 1aa1 0001", &I::mov_dvm_to, F<'a', Ab>>("mov_dvm_to"));
    add(Row<"1101 0100 1aa1 0010", &I::mov_icr_to, F<'a', Ab>>("mov_icr_to"));
    add(Row<"0101 111a 0010 0000", &I::mov_imm16_bx, W<Imm16>, F<'a', Bx>>("mov"));
    add(Row<"0101 1110 000a aaaa", &I::mov_imm16_register, W<Imm16>, F<'a', Register>>("mov"));
    add(Row<"0100 1111 100a aaaa", &I::mov_icr_imm5, F<'a', Imm5>>("mov_icr"));
    add(Row<"001b 0101 aaaa aaaa", &I::mov_imm8s_axh, F<'a', Imm8s>, F<'b', Axh>>("mov"));
    add(Row<"0010 1001 aaaa aaaa", &I::mov_ext0, F<'a', Imm8s>>("mov_ext0"));
    add(Row<"0010 1101 aaaa aaaa", &I::mov_ext1, F<'a', Imm8s>>("mov_ext1"));
    add(Row<"0011 1001 aaaa aaaa", &I::mov_ext2, F<'a', Imm8s>>("mov_ext2"));
    add(Row<"0011 1101 aaaa aaaa", &I::mov_ext3, F<'a', Imm8s>>("mov_ext3"));
    add(Row<"001b bb11 aaaa aaaa", &I::mov_imm8s_rnold, F<'a', Imm8s>, F<'b', RnOld>>("mov"));
    add(Row<"0000 0101 aaaa aaaa", &I::mov_sv_imm8s, F<'a', Imm8s>>("mov_sv"));
    add(Row<"001b 0001 aaaa aaaa", &I::mov_imm8_axl, F<'a', Imm8>, F<'b', Axl>>("mov"));
    add(Row<"1101 010a 1001 1000", &I::mov_memr7imm16_ax, W<MemR7Imm16>, F<'a', Ax>>("mov"));
    add(Row<"1101 100b 1aaa aaaa", &I::mov_memr7imm7s_ax, F<'a', MemR7Imm7s>, F<'b', Ax>>("mov"));
    add(Row<"1001 100c 110b baaa", &I::mov_rn_bx, F<'a', Rn>, F<'b', StepField>, F<'c', Bx>>("mov"));
    add(Row<"0001 11cc cccb baaa", &I::mov_rn_register, F<'a', Rn>, F<'b', StepField>, F<'c', Register>>("mov"));
    add(Row<"0100 0111 111a aaaa", &I::mov_memsp_to, F<'a', Register>>("mov_memsp_to"));
    add(Row<"0100 0111 110a aaaa", &I::mov_mixp_to_register, F<'a', Register>>("mov_mixp_to"));
    add(Row<"0010 aaa0 bbbb bbbb", &I::mov_rnold_memimm8, F<'a', RnOld>, F<'b', MemImm8>>("mov"));
    add(Row<"0100 1111 110a aaaa", &I::mov_icr_register, F<'a', Register>>("mov_icr"));
    add(Row<"0101 1110 100a aaaa", &I::mov_mixp, F<'a', Register>>("mov_mixp"));
    add(Row<"0001 10aa aaac cbbb", &I::mov_register_rn, F<'a', Register>, F<'b', Rn>, F<'c', StepField>>("mov")
            .Except(0x03E0, 0x0300)
            .Except(0x03E0, 0x0320));
    add(Row<"0101 1110 11ba aaaa", &I::mov_register_bx, F<'a', Register>, F<'b', Bx>>("mov"));
    add(Row<"0101 10bb bbba aaaa", &I::mov_register_register, F<'a', Register>, F<'b', Register>>("mov")
            .Except(0x001F, 0x0018)
            .Except(0x001F, 0x0019));
    add(Row<"1101 0100 1aa1 0000", &I::mov_repc_to_ab, F<'a', Ab>>("mov_repc_to"));
    add(Row<"0111 1101 aaaa aaaa", &I::mov_sv_to, F<'a', MemImm8>>("mov_sv_to"));
    add(Row<"1101 0100 1aa1 0011", &I::mov_x0_to, F<'a', Ab>>("mov_x0_to"));
    add(Row<"0100 1001 11aa 0001", &I::mov_x1_to, F<'a', Ab>>("mov_x1_to"));
    add(Row<"1101 aa10 1001 1001", &I::mov_y1_to, F<'a', Ab>>("mov_y1_to"));
    add(Row<"0000 0000 0000 1aaa", &I::mov_imm16_ararp, W<Imm16>, F<'a', ArArp>>("mov"));
    add(Row<"0000 0000 0010 0011", &I::mov_r6_imm16, W<Imm16>>("mov_r6"));
    add(Row<"0000 0000 0000 0001", &I::mov_repc_imm16, W<Imm16>>("mov_repc"));
    add(Row<"1000 1001 0111 0001", &I::mov_stepi0, W<Imm16>>("mov_stepi0"));
    add(Row<"1000 1001 0111 1001", &I::mov_stepj0, W<Imm16>>("mov_stepj0"));
    add(Row<"0000 0000 0011 0aaa", &I::mov_imm16_sttmod, W<Imm16>, F<'a', SttMod>>("mov"));
    add(Row<"0101 1101 1101 aaaa", &I::mov_prpage_imm4, F<'a', Imm4>>("mov_prpage"));
    add(Row<"0101 1111 1ddb bcaa", &I::movd, F<'a', R0123>, F<'b', StepField>, F<'c', R45>, F<'d', StepField>>(
        "movd"));
    add(Row<"0000 0000 01ab bbbb", &I::movp_axl, F<'a', Axl>, F<'b', Register>>("movp"));
    add(Row<"0000 1101 01ab bbbb", &I::movp_ax, F<'a', Ax>, F<'b', Register>>("movp"));
    add(Row<"0000 011d dccb baaa", &I::movp_rn, F<'a', Rn>, F<'b', StepField>, F<'c', R0123>, F<'d', StepField>>(
        "movp"));
    add(Row<"1101 010a 1001 1001", &I::movpdw, F<'a', Ax>>("movpdw"));
    add(Row<"1101 0100 1001 1011", &I::mov_a0h_stepi0>("mov_a0h_stepi0"));
    add(Row<"1101 0101 1001 1011", &I::mov_a0h_stepj0>("mov_a0h_stepj0"));
    add(Row<"1101 0100 1000 0010", &I::mov_stepi0_a0h>("mov_stepi0_a0h"));
    add(Row<"1101 0101 1000 0010", &I::mov_stepj0_a0h>("mov_stepj0_a0h"));
    add(Row<"1001 0001 0110 01aa", &I::mov_prpage_abl, F<'a', Abl>>("mov_prpage"));
    add(Row<"1001 0000 0110 01aa", &I::mov_repc_abl, F<'a', Abl>>("mov_repc"));
    add(Row<"1001 0101 010a abbb", &I::mov_abl_ararp, F<'a', Abl>, F<'b', ArArp>>("mov"));
    add(Row<"1001 1100 011a abbb", &I::mov_abl_sttmod, F<'a', Abl>, F<'b', SttMod>>("mov"));
    add(Row<"0101 1110 1011 00aa", &I::mov_prpage_to, F<'a', Abl>>("mov_prpage_to"));
    add(Row<"1101 aa10 1101 1001", &I::mov_repc_to_abl, F<'a', Abl>>("mov_repc_to"));
    add(Row<"1001 0101 011b baaa", &I::mov_ararp_abl, F<'a', ArArp>, F<'b', Abl>>("mov"));
    add(Row<"1101 bb10 1111 1aaa", &I::mov_sttmod_abl, F<'a', SttMod>, F<'b', Abl>>("mov"));
    add(Row<"1101 0111 1101 00ab", &I::mov_repc_to_ar, F<'a', ArRn1>, F<'b', ArStep1>>("mov_repc_to"));
    add(Row<"1101 010b 10c0 1aaa", &I::mov_ararp_ar, F<'a', ArArp>, F<'b', ArRn1>, F<'c', ArStep1>>("mov"));
    add(Row<"0100 1001 101b caaa", &I::mov_sttmod_ar, F<'a', SttMod>, F<'b', ArRn1>, F<'c', ArStep1>>("mov"));
    add(Row<"1101 0111 1101 01ab", &I::mov_repc_ar, F<'a', ArRn1>, F<'b', ArStep1>>("mov_repc"));
    add(Row<"1000 0ccc 011a b010", &I::mov_ar_ararp, F<'a', ArRn1>, F<'b', ArStep1>, F<'c', ArArp>>("mov"));
    add(Row<"1000 0ccc 011a b011", &I::mov_ar_sttmod, F<'a', ArRn1>, F<'b', ArStep1>, F<'c', SttMod>>("mov"));
    add(Row<"1101 0011 1100 1---", &I::mov_repc_to_memr7imm16, W<MemR7Imm16>>("mov_repc_to"));
    add(Row<"0101 1111 0101 aaaa", &I::mov_ararpsttmod_memr7imm16, F<'a', ArArpSttMod>, W<MemR7Imm16>>("mov"));
    add(Row<"1101 0-10 1101 11--", &I::mov_repc_memr7imm16, W<MemR7Imm16>>("mov_repc"));
    add(Row<"0100 1101 1001 aaaa", &I::mov_memr7imm16_ararpsttmod, W<MemR7Imm16>, F<'a', ArArpSttMod>>("mov"));
    add(Row<"1000 100a 0110 1011", &I::mov_pc_ax, F<'a', Ax>>("mov_pc"));
    add(Row<"1000 100a 0110 0011", &I::mov_pc_bx, F<'a', Bx>>("mov_pc"));
    add(Row<"1000 1010 0111 a011", &I::mov_mixp_to_bx, F<'a', Bx>>("mov_mixp_to"));
    add(Row<"0100 0011 1000 0001", &I::mov_mixp_r6>("mov_mixp_r6"));
    add(Row<"0100 0011 1000 001a", &I::mov_p0h_to_bx, F<'a', Bx>>("mov_p0h_to"));
    add(Row<"1101 0011 1100 0010", &I::mov_p0h_r6>("mov_p0h_r6"));
    add(Row<"0100 1011 011a aaaa", &I::mov_p0h_to_register, F<'a', Register>>("mov_p0h_to"));
    add(Row<"1000 1111 1101 01aa", &I::mov_p0, F<'a', Ab>>("mov_p0"));
    add(Row<"1000 1111 1101 10aa", &I::mov_p1_to, F<'a', Ab>>("mov_p1_to"));
    add(Row<"1000 10bb 1101 cca0", &I::mov2_px_ar, F<'a', Px>, F<'b', ArRn2>, F<'c', ArStep2>>("mov2"));
    add(Row<"1000 10bb 1101 cca1", &I::mov2s, F<'a', Px>, F<'b', ArRn2>, F<'c', ArStep2>>("mov2s"));
    add(Row<"1101 aa10 1bb1 001c", &I::mov2_ar_px, F<'a', ArRn2>, F<'b', ArStep2>, F<'c', Px>>("mov2"));
    add(Row<"0100 1101 11aa bbcc", &I::mova_ab_ar, F<'a', Ab>, F<'b', ArRn2>, F<'c', ArStep2>>("mova"));
    add(Row<"0100 1011 11cc aabb", &I::mova_ar_ab, F<'a', ArRn2>, F<'b', ArStep2>, F<'c', Ab>>("mova"));
    add(Row<"1101 010a 1000 0001", &I::mov_r6_to_bx, F<'a', Bx>>("mov_r6_to"));
    add(Row<"0100 0011 1100 0001", &I::mov_r6_mixp>("mov_r6_mixp"));
    add(Row<"0101 1111 000a aaaa", &I::mov_r6_to_register, F<'a', Register>>("mov_r6_to"));
    add(Row<"0101 1111 011a aaaa", &I::mov_r6_register, F<'a', Register>>("mov_r6"));
    add(Row<"1101 0-10 1001 11--", &I::mov_memsp_r6>("mov_memsp_r6"));
    add(Row<"0001 1011 000b baaa", &I::mov_r6_to_rn, F<'a', Rn>, F<'b', StepField>>("mov_r6_to"));
    add(Row<"0001 1011 001b baaa", &I::mov_r6_rn, F<'a', Rn>, F<'b', StepField>>("mov_r6"));
    add(Row<"011b b011 aaaa aaaa", &I::movs_memimm8, F<'a', MemImm8>, F<'b', Ab>>("movs"));
    add(Row<"0000 0001 1ccb baaa", &I::movs_rn, F<'a', Rn>, F<'b', StepField>, F<'c', Ab>>("movs"));
    add(Row<"0000 0001 0bba aaaa", &I::movs_register, F<'a', Register>, F<'b', Ab>>("movs"));
    add(Row<"0101 1111 0100 001a", &I::movs_r6_to, F<'a', Ax>>("movs_r6_to"));
    add(Row<"0100 aaa0 1bbc cccc", &I::movsi, F<'a', RnOld>, F<'b', Ab>, F<'c', Imm5s>>("movsi"));
    add(Row<"0100 0011 1a01 bbcc", &I::mov2_axh_m_y0_m, F<'a', Axh>, F<'b', ArRn2>, F<'c', ArStep2>>(
        "mov2_axh_m_y0_m"));
    add(Row<"0100 0011 101a abdc", &I::mov2_ax_mij, F<'a', Ab>, F<'b', ArpRn1>, F<'c', ArpStep1>, F<'d', ArpStep1>>(
        "mov2_ax_mij"));
    add(Row<"0100 0011 111a abdc", &I::mov2_ax_mji, F<'a', Ab>, F<'b', ArpRn1>, F<'c', ArpStep1>, F<'d', ArpStep1>>(
        "mov2_ax_mji"));
    add(Row<"1000 ddac 1100 010b", &I::mov2_mij_ax, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, F<'d', Ab>>(
        "mov2_mij_ax"));
    add(Row<"1101 0100 11a0 ddcb", &I::mov2_mji_ax, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, F<'d', Ab>>(
        "mov2_mji_ax"));
    add(Row<"1001 1101 01aa bbcd", &I::mov2_abh_m, F<'a', Abh>, F<'b', Abh>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "mov2_abh_m"));
    add(Row<"1000 11bb 011a ddcc", &I::exchange_iaj, F<'a', Axh>, F<'b', ArpRn2>, F<'c', ArpStep2>, F<'d', ArpStep2>>(
        "exchange_iaj"));
    add(Row<"0111 1111 1abb ddcc", &I::exchange_riaj, F<'a', Axh>, F<'b', ArpRn2>, F<'c', ArpStep2>,
            F<'d', ArpStep2>>("exchange_riaj"));
    add(Row<"0100 1001 0abb ddcc", &I::exchange_jai, F<'a', Axh>, F<'b', ArpRn2>, F<'c', ArpStep2>, F<'d', ArpStep2>>(
        "exchange_jai"));
    add(Row<"0100 1000 0abb ddcc", &I::exchange_rjai, F<'a', Axh>, F<'b', ArpRn2>, F<'c', ArpStep2>,
            F<'d', ArpStep2>>("exchange_rjai"));
    add(Row<"1000 10cc 011a a1bb", &I::movr_ar, F<'a', ArRn2>, F<'b', ArStep2>, F<'c', Abh>>("movr"));
    add(Row<"1001 110c 111b baaa", &I::movr_rn, F<'a', Rn>, F<'b', StepField>, F<'c', Ax>>("movr"));
    add(Row<"1001 110b 110a aaaa", &I::movr_register, F<'a', Register>, F<'b', Ax>>("movr"));
    add(Row<"0101 1101 1111 01ab", &I::movr_bx, F<'a', Bx>, F<'b', Ax>>("movr"));
    add(Row<"1000 1001 0110 a001", &I::movr_r6_to, F<'a', Ax>>("movr_r6_to"));
    add(Row<"0100 1001 11ab 0000", &I::lim, F<'a', Ax>, F<'b', Ax>>("lim"));
    add(Row<"0101 1111 0100 0101", &I::vtrclr0>("vtrclr0"));
    add(Row<"0101 1111 0100 0110", &I::vtrclr1>("vtrclr1"));
    add(Row<"0101 1111 0100 0111", &I::vtrclr>("vtrclr"));
    add(Row<"1101 0010 1001 101a", &I::vtrmov0, F<'a', Axl>>("vtrmov0"));
    add(Row<"1101 0110 1001 101a", &I::vtrmov1, F<'a', Axl>>("vtrmov1"));
    add(Row<"1101 0011 100a 0011", &I::vtrmov, F<'a', Axl>>("vtrmov"));
    add(Row<"1101 0111 1000 0001", &I::vtrshr>("vtrshr"));
    add(Row<"0101 1101 1111 1110", &I::clrp0>("clrp0"));
    add(Row<"0101 1101 1111 1101", &I::clrp1>("clrp1"));
    add(Row<"0101 1101 1111 1111", &I::clrp>("clrp"));
    add(Row<"1000 010a 011b b000", &I::max_ge, F<'a', Ax>, F<'b', StepField>>("max_ge"));
    add(Row<"1000 011a 011b b000", &I::max_gt, F<'a', Ax>, F<'b', StepField>>("max_gt"));
    add(Row<"1000 100a 011b b000", &I::min_le, F<'a', Ax>, F<'b', StepField>>("min_le"));
    add(Row<"1000 101a 011b b000", &I::min_lt, F<'a', Ax>, F<'b', StepField>>("min_lt"));
    add(Row<"1000 000a 011b b000", &I::max_ge_r0, F<'a', Ax>, F<'b', StepField>>("max_ge_r0"));
    add(Row<"1000 001a 011b b000", &I::max_gt_r0, F<'a', Ax>, F<'b', StepField>>("max_gt_r0"));
    add(Row<"0100 0111 1010 a0bb", &I::min_le_r0, F<'a', Ax>, F<'b', StepField>>("min_le_r0"));
    add(Row<"0100 0111 1010 a1bb", &I::min_lt_r0, F<'a', Ax>, F<'b', StepField>>("min_lt_r0"));
    add(Row<"0000 111b aaaa aaaa", &I::divs, F<'a', MemImm8>, F<'b', Ax>>("divs"));
    add(Row<"1101 0111 1001 aabb", &I::sqr_sqr_add3_ab, F<'a', Ab>, F<'b', Ab>>("sqr_sqr_add3"));
    add(Row<"0100 1011 00aa bbcc", &I::sqr_sqr_add3_ar, F<'a', ArRn2>, F<'b', ArStep2>, F<'c', Ab>>("sqr_sqr_add3"));
    add(Row<"0100 1001 11aa 01bb", &I::sqr_mpysu_add3a, F<'a', Ab>, F<'b', Ab>>("sqr_mpysu_add3a"));
    add(Row<"0100 1101 1000 11ab", &I::cmp_ax_bx, F<'a', Ax>, F<'b', Bx>>("cmp"));
    add(Row<"1101 0100 1000 0011", &I::cmp_b0_b1>("cmp_b0_b1"));
    add(Row<"1101 0101 1000 0011", &I::cmp_b1_b0>("cmp_b1_b0"));
    add(Row<"1101 1a10 1001 101b", &I::cmp_bx_ax, F<'a', Bx>, F<'b', Ax>>("cmp"));
    add(Row<"1000 1011 011a 0011", &I::cmp_p1_to, F<'a', Ax>>("cmp_p1_to"));
    add(Row<"0101 111a 0010 0001", &I::max2_vtr, F<'a', Ax>>("max2_vtr"));
    add(Row<"0100 0011 1100 001a", &I::min2_vtr, F<'a', Ax>>("min2_vtr"));
    add(Row<"1101 0111 1000 01ab", &I::max2_vtr_ax_bx, F<'a', Ax>, F<'b', Bx>>("max2_vtr"));
    add(Row<"1101 010a 1011 101b", &I::min2_vtr_ax_bx, F<'a', Ax>, F<'b', Bx>>("min2_vtr"));
    add(Row<"0100 1010 010b a0cd", &I::max2_vtr_movl_ax_bx, F<'a', Ax>, F<'b', Bx>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "max2_vtr_movl"));
    add(Row<"0100 1010 010b a1cd", &I::max2_vtr_movh_ax_bx, F<'a', Ax>, F<'b', Bx>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "max2_vtr_movh"));
    add(Row<"0100 1010 011a b0cd", &I::max2_vtr_movl_bx_ax, F<'a', Bx>, F<'b', Ax>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "max2_vtr_movl"));
    add(Row<"0100 1010 011a b1cd", &I::max2_vtr_movh_bx_ax, F<'a', Bx>, F<'b', Ax>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "max2_vtr_movh"));
    add(Row<"0100 1010 000b a0cd", &I::min2_vtr_movl_ax_bx, F<'a', Ax>, F<'b', Bx>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "min2_vtr_movl"));
    add(Row<"0100 1010 000b a1cd", &I::min2_vtr_movh_ax_bx, F<'a', Ax>, F<'b', Bx>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "min2_vtr_movh"));
    add(Row<"0100 1010 001a b0cd", &I::min2_vtr_movl_bx_ax, F<'a', Bx>, F<'b', Ax>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "min2_vtr_movl"));
    add(Row<"0100 1010 001a b1cd", &I::min2_vtr_movh_bx_ax, F<'a', Bx>, F<'b', Ax>, F<'c', ArRn1>, F<'d', ArStep1>>(
        "min2_vtr_movh"));
    add(Row<"1101 0101 1ab1 0ced", &I::max2_vtr_movij, F<'a', Ax>, F<'b', Bx>, F<'c', ArpRn1>, F<'d', ArpStep1>,
            F<'e', ArpStep1>>("max2_vtr_movij"));
    add(Row<"0100 0101 101a bced", &I::max2_vtr_movji, F<'a', Ax>, F<'b', Bx>, F<'c', ArpRn1>, F<'d', ArpStep1>,
            F<'e', ArpStep1>>("max2_vtr_movji"));
    add(Row<"1101 ab10 1011 1ced", &I::min2_vtr_movij, F<'a', Ax>, F<'b', Bx>, F<'c', ArpRn1>, F<'d', ArpStep1>,
            F<'e', ArpStep1>>("min2_vtr_movij"));
    add(Row<"0100 0101 111a bced", &I::min2_vtr_movji, F<'a', Ax>, F<'b', Bx>, F<'c', ArpRn1>, F<'d', ArpStep1>,
            F<'e', ArpStep1>>("min2_vtr_movji"));
    add(Row<"0100 1011 0100 ab0c", &I::mov_sv_app, F<'a', ArRn1>, F<'b', ArStep1>, F<'c', Bx>, S2, Tr, Fa, Fa, Fa>(
        "mov_sv_app"));
    add(Row<"1001 1001 011a bc00", &I::mov_sv_app_alt, F<'a', ArRn1>, F<'b', ArStep1Alt>, F<'c', Bx>, S2, Tr, Fa, Fa,
            Fa>("mov_sv_app"));
    add(Row<"0100 1011 0100 ab1c", &I::mov_sv_app, F<'a', ArRn1>, F<'b', ArStep1>, F<'c', Bx>, S3, Tr, Fa, Fa, Fa>(
        "mov_sv_app"));
    add(Row<"1001 1001 111a bc00", &I::mov_sv_app_alt, F<'a', ArRn1>, F<'b', ArStep1Alt>, F<'c', Bx>, S3, Tr, Fa, Fa,
            Fa>("mov_sv_app"));
    add(Row<"0101 1111 0100 11ab", &I::mov_sv_app, F<'a', ArRn1>, F<'b', ArStep1>, K<Bx, 0>, S2, Tr, Fa, Tr, Fa>(
        "mov_sv_app"));
    add(Row<"1000 100a 0111 b011", &I::mov_sv_app, F<'a', ArRn1>, F<'b', ArStep1>, K<Bx, 1>, S2, Tr, Fa, Tr, Fa>(
        "mov_sv_app"));
    add(Row<"1001 1000 011a bc00", &I::mov_sv_app_alt, F<'a', ArRn1>, F<'b', ArStep1Alt>, F<'c', Bx>, S2, Tr, Fa, Tr,
            Fa>("mov_sv_app"));
    add(Row<"1101 1110 1001 11ab", &I::mov_sv_app, F<'a', ArRn1>, F<'b', ArStep1>, K<Bx, 0>, S3, Tr, Fa, Tr, Fa>(
        "mov_sv_app"));
    add(Row<"1101 0100 1011 01ab", &I::mov_sv_app, F<'a', ArRn1>, F<'b', ArStep1>, K<Bx, 1>, S3, Tr, Fa, Tr, Fa>(
        "mov_sv_app"));
    add(Row<"1001 1000 111a bc00", &I::mov_sv_app_alt, F<'a', ArRn1>, F<'b', ArStep1Alt>, F<'c', Bx>, S3, Tr, Fa, Tr,
            Fa>("mov_sv_app"));
    add(Row<"1001 000b 0110 100a", &I::cbs_axh, F<'a', Axh>, F<'b', CbsCondField>>("cbs"));
    add(Row<"1101 010a 10b1 111c", &I::cbs_axh_bxh, F<'a', Axh>, F<'b', Bxh>, F<'c', CbsCondField>>("cbs"));
    add(Row<"1101 0101 1100 dacb", &I::cbs_arp, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>,
            F<'d', CbsCondField>>("cbs"));
    add(Row<"0100 1101 1000 10a0", &I::mma_reg, X<N<'a', Ax>>, Tr, Tr, Tr, Tr, S0, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"1101 0100 10a1 1101", &I::mma_reg, X<N<'a', Bx>>, Tr, Tr, Tr, Tr, S0, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"0101 1110 0010 01aa", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Tr, S0, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1000 00aa 0110 0001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1000 00aa 0111 0001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1000 01aa 0110 0001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Tr, S1, Tr, Fa, Tr, Fa>("mma"));
    add(Row<"1000 01aa 0111 0001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Tr, S1, Tr, Fa, Tr, Tr>("mma"));
    add(Row<"1101 0100 1000 01aa", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Tr, S1, Fa, Tr, Fa, Tr>("mma"));
    add(Row<"1101 0100 1010 00aa", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"0100 1101 1000 10a1", &I::mma_reg, X<N<'a', Ax>>, Tr, Tr, Tr, Fa, S0, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"1101 0101 10a1 1101", &I::mma_reg, X<N<'a', Bx>>, Tr, Tr, Tr, Fa, S0, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"0101 1111 0010 01aa", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Fa, S0, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1000 00aa 0110 1001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1000 00aa 0111 1001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1000 01aa 0110 1001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Fa, S1, Tr, Fa, Tr, Fa>("mma"));
    add(Row<"1000 01aa 0111 1001", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Fa, S1, Tr, Fa, Tr, Tr>("mma"));
    add(Row<"1101 0101 1000 01aa", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Fa, S1, Fa, Tr, Fa, Tr>("mma"));
    add(Row<"1101 0101 1010 00aa", &I::mma_reg, X<N<'a', Ab>>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"1100 1010 ddac b000", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Fa, Tr, S1, Tr, Fa, Tr, Tr>("mma"));
    add(Row<"1100 1010 ddac b001", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Tr, Fa, S1, Tr, Fa, Tr, Tr>("mma"));
    add(Row<"1100 1010 ddac b010", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Fa, Tr, S1, Tr, Tr, Tr, Tr>("mma"));
    add(Row<"1100 1010 ddac b011", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Tr, Fa, S1, Tr, Tr, Tr, Tr>("mma"));
    add(Row<"1100 1010 ddac b100", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Fa, Tr, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1100 1010 ddac b101", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Tr, Fa, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1100 1010 ddac b110", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Fa, Tr, S1, Fa, Tr, Fa, Tr>("mma"));
    add(Row<"1100 1010 ddac b111", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Fa, Tr, Tr, Fa, S1, Fa, Tr, Fa, Tr>("mma"));
    add(Row<"1100 1011 ddac b000", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Fa, Tr, S1, Tr, Fa, Tr, Fa>("mma"));
    add(Row<"1100 1011 ddac b001", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Fa, S1, Tr, Fa, Tr, Fa>("mma"));
    add(Row<"1100 1011 ddac b010", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Fa, Tr, S1, Tr, Fa, Tr, Tr>("mma"));
    add(Row<"1100 1011 ddac b011", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Fa, S1, Tr, Fa, Tr, Tr>("mma"));
    add(Row<"1100 1011 ddac b100", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Fa, Tr, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1100 1011 ddac b101", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1100 1011 ddac b110", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Fa, Tr, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1100 1011 ddac b111", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"0000 1101 0011 acbd", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Tr,
            N<'d', Ax>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"0000 1101 0010 acbd", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Tr, Fa,
            N<'d', Ax>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"0100 1011 0101 acbd", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Tr, Tr,
            N<'d', Ax>, Tr, Tr, Tr, Fa, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1001 100d 011a cb01", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Tr,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1001 100d 011a cb10", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Tr, Fa,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1001 100d 011a cb11", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Tr, Tr,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1001 100d 111a cb01", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Tr,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1001 100d 111a cb10", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Tr, Fa,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1001 100d 111a cb11", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Tr, Tr,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1000 dd00 1100 1acb", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"1000 dd01 1100 1acb", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Tr, Tr>("mma"));
    add(Row<"1000 dd10 1100 1acb", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S0, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1000 dd11 1100 1acb", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S0, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"1000 ddcb 1100 001a", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Tr>("mma"));
    add(Row<"0100 1001 11dd 1acb", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S1, Tr, Fa, Tr, Tr>("mma"));
    add(Row<"0000 0000 11dd acb0", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S0, Fa, Fa, Tr, Fa>("mma"));
    add(Row<"0000 0000 11dd acb1", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S0, Fa, Fa, Tr, Tr>("mma"));
    add(Row<"1101 0111 101d acb0", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S2, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1101 0111 101d acb1", &I::mma_arp1, F<'a', ArpRn1>, F<'b', ArpStep1>, F<'c', ArpStep1>, Fa, Fa,
            N<'d', Ax>, Tr, Tr, Tr, Tr, S3, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1100 1000 ddaa ccbb", &I::mma_arp2, F<'a', ArpRn2>, F<'b', ArpStep2>, F<'c', ArpStep2>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Fa>("mma"));
    add(Row<"1100 1001 ddaa ccbb", &I::mma_arp2, F<'a', ArpRn2>, F<'b', ArpStep2>, F<'c', ArpStep2>, Fa, Fa,
            N<'d', Ab>, Tr, Tr, Tr, Tr, S1, Tr, Fa, Tr, Fa>("mma"));
    add(Row<"1101 0101 1110 c0ab", &I::mma_mx_xy, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Tr,
            Fa, Tr, Fa>("mma_mx_xy"));
    add(Row<"1101 0101 1110 c1ab", &I::mma_mx_xy, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Fa,
            Fa, Fa, Fa>("mma_mx_xy"));
    add(Row<"1000 100c 011a b010", &I::mma_xy_mx, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Tr,
            Fa, Tr, Fa>("mma_xy_mx"));
    add(Row<"1000 101c 011a b010", &I::mma_xy_mx, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Fa,
            Fa, Fa, Fa>("mma_xy_mx"));
    add(Row<"0100 1101 101c ab00", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Fa, S1, Tr,
            Fa, Tr, Fa>("mma_my_my"));
    add(Row<"0100 1101 101c ab01", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Fa, S1, Tr,
            Fa, Tr, Tr>("mma_my_my"));
    add(Row<"0100 1101 101c ab10", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Fa, S1, Fa,
            Fa, Fa, Fa>("mma_my_my"));
    add(Row<"0100 1101 101c ab11", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Fa, S1, Fa,
            Fa, Fa, Tr>("mma_my_my"));
    add(Row<"1001 010c 111a b000", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Tr,
            Fa, Tr, Fa>("mma_my_my"));
    add(Row<"1001 010c 111a b001", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Fa, Tr, S1, Tr,
            Fa, Tr, Fa>("mma_my_my"));
    add(Row<"1001 010c 111a b010", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Tr,
            Fa, Tr, Tr>("mma_my_my"));
    add(Row<"1001 010c 111a b011", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Fa, Tr, S1, Tr,
            Fa, Tr, Tr>("mma_my_my"));
    add(Row<"1001 010c 111a b100", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Fa,
            Fa, Fa, Fa>("mma_my_my"));
    add(Row<"1001 010c 111a b101", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Fa, Tr, S1, Fa,
            Fa, Fa, Fa>("mma_my_my"));
    add(Row<"1001 010c 111a b110", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S1, Fa,
            Fa, Fa, Tr>("mma_my_my"));
    add(Row<"1001 010c 111a b111", &I::mma_my_my, F<'a', ArRn1>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Fa, Tr, S1, Fa,
            Fa, Fa, Tr>("mma_my_my"));
    add(Row<"0100 1111 1a1e ebcd", &I::mma_mov_axh_bxh, F<'a', Axh>, F<'b', Bxh>, F<'c', ArRn1>, F<'d', ArStep1>,
            N<'e', Ab>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Fa, Fa>("mma_mov"));
    add(Row<"1101 0011 1a1e ebcd", &I::mma_mov_axh_bxh, F<'a', Axh>, F<'b', Bxh>, F<'c', ArRn1>, F<'d', ArStep1>,
            N<'e', Ab>, Tr, Tr, Tr, Tr, S1, Fa, Fa, Tr, Fa>("mma_mov"));
    add(Row<"1000 0eab 1101 cd00", &I::mma_mov_axh_bxh, F<'a', Axh>, F<'b', Bxh>, F<'c', ArRn1>, F<'d', ArStep1>,
            N<'e', Ax>, Tr, Tr, Tr, Tr, S2, Fa, Fa, Tr, Fa>("mma_mov"));
    add(Row<"1000 0eab 1101 cd01", &I::mma_mov_axh_bxh, F<'a', Axh>, F<'b', Bxh>, F<'c', ArRn1>, F<'d', ArStep1>,
            N<'e', Ax>, Tr, Tr, Tr, Tr, S3, Fa, Fa, Tr, Fa>("mma_mov"));
    add(Row<"1000 0eab 1101 cd10", &I::mma_mov_axh_bxh, F<'a', Axh>, F<'b', Bxh>, F<'c', ArRn1>, F<'d', ArStep1>,
            N<'e', Ax>, Tr, Tr, Tr, Tr, S2, Fa, Fa, Fa, Fa>("mma_mov"));
    add(Row<"1000 0eab 1101 cd11", &I::mma_mov_axh_bxh, F<'a', Axh>, F<'b', Bxh>, F<'c', ArRn1>, F<'d', ArStep1>,
            N<'e', Ax>, Tr, Tr, Tr, Tr, S3, Fa, Fa, Fa, Fa>("mma_mov"));
    add(Row<"0101 100a ab01 100c", &I::mma_mov_ar, F<'a', ArRn2>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S2, Fa,
            Fa, Tr, Fa>("mma_mov"));
    add(Row<"0101 100a ab11 100c", &I::mma_mov_ar, F<'a', ArRn2>, F<'b', ArStep1>, N<'c', Ax>, Tr, Tr, Tr, Tr, S3, Fa,
            Fa, Tr, Fa>("mma_mov"));
    add(Row<"1001 000d 111c aabb", &I::addhp, F<'a', ArRn2>, F<'b', ArStep2>, F<'c', Px>, F<'d', Ax>>("addhp"));
    return list;
}

// The arithmetic, multiply and data-move forms: they change registers, flags
// and data memory only, so the loop may run them again in place without
// looking at pc and the loop state after every pass.
Passes PassesOf(std::string_view name) {
    static constexpr std::string_view kPlain[] = {
        "add",
        "add_add",
        "add_p1",
        "add_sub",
        "add_sub_i_mov_j",
        "add_sub_j_mov_i",
        "add_sub_sv",
        "addhp",
        "alm",
        "alm_r6",
        "alu",
        "and_",
        "app",
        "cbs",
        "clr",
        "clrp",
        "clrp0",
        "clrp1",
        "clrr",
        "cmp",
        "cmp_b0_b1",
        "cmp_b1_b0",
        "cmp_p1_to",
        "divs",
        "exp",
        "exp_r6",
        "lim",
        "mac1",
        "mac_x1to0",
        "max2_vtr",
        "max_ge",
        "max_ge_r0",
        "max_gt",
        "max_gt_r0",
        "min2_vtr",
        "min_le",
        "min_le_r0",
        "min_lt",
        "min_lt_r0",
        "mma",
        "mma_mov",
        "mma_mx_xy",
        "mma_my_my",
        "mma_xy_mx",
        "moda3",
        "moda4",
        "modr",
        "modr_d2",
        "modr_d2_dmod",
        "modr_ddmod",
        "modr_demod",
        "modr_dmod",
        "modr_edmod",
        "modr_eemod",
        "modr_i2",
        "modr_i2_dmod",
        "movr",
        "movr_r6_to",
        "movs",
        "movs_r6_to",
        "movsi",
        "mov_sv_app",
        "mpyi",
        "msu",
        "msusu",
        "mul",
        "mul_y0",
        "mul_y0_r6",
        "norm",
        "or_",
        "pacr1",
        "shfc",
        "shfi",
        "sqr_mpysu_add3a",
        "sqr_sqr_add3",
        "sub",
        "sub_add",
        "sub_add_i_mov_j_sv",
        "sub_add_j_mov_i_sv",
        "sub_add_sv",
        "sub_p1",
        "sub_sub",
        "swap",
        "tst4b",
        "tstb",
        "tstb_r6",
    };
    if (name == "nop") return Passes::Nop;
    for (std::string_view plain : kPlain)
        if (name == plain) return Passes::Plain;
    return Passes::General;
}

Matcher CatchAllMatcher() {
    Matcher m;
    m.handler = &CatchAll;
    m.specialised = +[](u16) -> Handler { return &CatchAll; };
    return m;
}

} // namespace

const std::vector<Matcher>& MatcherList() {
    static const std::vector<Matcher> list = BuildMatcherList();
    return list;
}

Matcher Decode(u16 word) {
    const std::vector<Matcher>& table = MatcherList();
    auto matches = [word](const Matcher& m) { return m.Matches(word); };
    auto found = std::find_if(table.begin(), table.end(), matches);
    if (found == table.end()) return CatchAllMatcher();
    auto other = std::find_if(found + 1, table.end(), matches);
    DSP_ASSERT(other == table.end(), "dsp/decoder");
    return *found;
}

// Each row fills the words its free bits can spell, which is Decode(w) for
// every w without testing every word against every row.
const std::vector<DispatchEntry>& DispatchTable() {
    static const std::vector<DispatchEntry> table = [] {
        std::vector<DispatchEntry> t(0x10000, DispatchEntry{&CatchAll, false, Passes::General, nullptr});
        std::vector<bool> taken(0x10000, false);
        for (const Matcher& m : MatcherList()) {
            u16 free_bits = static_cast<u16>(~m.mask);
            u32 subset = 0;
            do {
                u16 word = static_cast<u16>(m.expected | subset);
                if (m.Matches(word)) {
                    DSP_ASSERT(!taken[word], "dsp/decoder");
                    taken[word] = true;
                    const Passes passes = PassesOf(m.name);
                    t[word] = DispatchEntry{m.specialised(word), m.expanded, passes,
                                            passes == Passes::Plain ? m.specialised_passes(word) : nullptr};
                }
                subset = (subset - free_bits) & free_bits;
            } while (subset != 0);
        }
        return t;
    }();
    return table;
}

} // namespace DspCore
