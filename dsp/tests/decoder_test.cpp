// The decode table against an independent reading of the encoding: every row
// written as its pattern string and operand list, matched bit by bit over all
// 65,536 words, and each operand field traced to the argument it feeds.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dsp/decoder.h"
#include "dsp/operand.h"

namespace DspCore {
namespace decoder_test {
namespace {

struct Row {
    const char* mnemonic;
    const char* pattern; // bit 15 first; 0/1 fixed, letters are fields, '-' ignored
    bool expanded;
    std::vector<std::pair<u16, u16>> refused; // (mask, value) pairs
    // Operand types by letter ("a=Ax, b=Rn"; a type marked * is passed as the
    // register it names), the expansion word's type, and the arguments in
    // call order when they are not the letters in order followed by w: a
    // letter, w, T or F for a fixed flag, Sn for product-sum base n,
    // Type=v for a fixed operand value.
    const char* fields;
    const char* expansion;
    const char* args;
};

const std::vector<Row> kRows = {
    {"nop", "0000 0000 0000 0000", false, {}, "", "", ""},
    {"norm", "1001 010a 110c cbbb", false, {}, "a=Ax, b=Rn, c=StepValue", "", ""},
    {"swap", "0100 1001 1000 aaaa", false, {}, "a=SwapTypeValue", "", ""},
    {"trap", "0000 0000 0010 0000", false, {}, "", "", ""},
    {"alm", "101a aaac bbbb bbbb", false, {}, "a=AlmOp, b=MemImm8, c=Ax", "", ""},
    {"alm", "100a aaad 100c cbbb", false, {}, "a=AlmOp, b=Rn, c=StepValue, d=Ax", "", ""},
    {"alm", "100a aaac 101b bbbb", false, {}, "a=AlmOp, b=Register, c=Ax", "", ""},
    {"alm_r6", "1101 0011 100a 1000", false, {}, "a=Ax", "", "AlmOp=0 a"},
    {"alm_r6", "1101 0011 100a 1001", false, {}, "a=Ax", "", "AlmOp=1 a"},
    {"alm_r6", "1101 0011 100a 1010", false, {}, "a=Ax", "", "AlmOp=2 a"},
    {"alm_r6", "1101 0011 100a 1011", false, {}, "a=Ax", "", "AlmOp=3 a"},
    {"alm_r6", "1101 0011 100a 1100", false, {}, "a=Ax", "", "AlmOp=4 a"},
    {"alm_r6", "1101 0011 100a 1101", false, {}, "a=Ax", "", "AlmOp=5 a"},
    {"alm_r6", "1101 0011 100a 1110", false, {}, "a=Ax", "", "AlmOp=6 a"},
    {"alm_r6", "1101 0011 100a 1111", false, {}, "a=Ax", "", "AlmOp=7 a"},
    {"alm_r6", "1001 0100 0110 001a", false, {}, "a=Ax", "", "AlmOp=8 a"},
    {"alm_r6", "1001 0100 0110 010a", false, {}, "a=Ax", "", "AlmOp=9 a"},
    {"alm_r6", "1001 0100 0110 011a", false, {}, "a=Ax", "", "AlmOp=10 a"},
    {"alm_r6", "0101 111a 0010 0011", false, {}, "a=Ax", "", "AlmOp=11 a"},
    {"alm_r6", "0101 111a 0010 0010", false, {}, "a=Ax", "", "AlmOp=12 a"},
    {"alm_r6", "0101 1111 0100 0001", false, {}, "", "", "AlmOp=13 Ax=0"},
    {"alm_r6", "1001 000a 0110 001-", false, {}, "a=Ax", "", "AlmOp=14 a"},
    {"alm_r6", "1000 1010 0110 a011", false, {}, "a=Ax", "", "AlmOp=15 a"},
    {"alu",
     "1101 010b 1111 1aaa",
     true,
     {{0x0007, 0x0004}, {0x0007, 0x0005}},
     "a=AlmOp(3-bit), b=Ax",
     "MemImm16",
     "a w b"},
    {"alu",
     "1101 010b 1101 1aaa",
     true,
     {{0x0007, 0x0004}, {0x0007, 0x0005}},
     "a=AlmOp(3-bit), b=Ax",
     "MemR7Imm16",
     "a w b"},
    {"alu",
     "1000 aaab 1100 0000",
     true,
     {{0x0E00, 0x0800}, {0x0E00, 0x0A00}},
     "a=AlmOp(3-bit), b=Ax",
     "Imm16",
     "a w b"},
    {"alu",
     "1100 aaac bbbb bbbb",
     false,
     {{0x0E00, 0x0800}, {0x0E00, 0x0A00}},
     "a=AlmOp(3-bit), b=Imm8, c=Ax",
     "",
     ""},
    {"alu",
     "0100 aaac 0bbb bbbb",
     false,
     {{0x0E00, 0x0800}, {0x0E00, 0x0A00}},
     "a=AlmOp(3-bit), b=MemR7Imm7s, c=Ax",
     "",
     ""},
    {"or_", "1101 aa10 1bc1 0001", false, {}, "a=Ab, b=Ax, c=Ax", "", ""},
    {"or_", "1101 010a 1010 01bc", false, {}, "a=Ax, b=Bx, c=Ax", "", ""},
    {"or_", "1101 0a11 1100 01bc", false, {}, "a=Bx, b=Bx, c=Ax", "", ""},
    {"alb", "1110 aaa1 bbbb bbbb", true, {}, "a=AlbOp, b=MemImm8", "Imm16", "a w b"},
    {"alb", "1000 aaa0 111c cbbb", true, {}, "a=AlbOp, b=Rn, c=StepValue", "Imm16", "a w b c"},
    {"alb", "1000 aaa1 111b bbbb", true, {}, "a=AlbOp, b=Register", "Imm16", "a w b"},
    {"alb_r6", "0100 0111 1011 1aaa", true, {}, "a=AlbOp", "Imm16", ""},
    {"alb", "0100 0011 1100 1aaa", true, {}, "a=SttMod", "Imm16", "AlbOp=0 w a"},
    {"alb", "0100 0011 1000 1aaa", true, {}, "a=SttMod", "Imm16", "AlbOp=1 w a"},
    {"alb", "0000 0000 0011 1aaa", true, {}, "a=SttMod", "Imm16", "AlbOp=2 w a"},
    {"alb", "1001 0100 0111 0aaa", true, {}, "a=SttMod", "Imm16", "AlbOp=4 w a"},
    {"alb", "1001 0100 0111 1aaa", true, {}, "a=SttMod", "Imm16", "AlbOp=5 w a"},
    {"add", "1101 aa10 1101 101b", false, {}, "a=Ab, b=Bx", "", ""},
    {"add", "0101 1101 1111 00ab", false, {}, "a=Bx, b=Ax", "", ""},
    {"add_p1", "1101 0111 1000 001a", false, {}, "a=Ax", "", ""},
    {"add", "0101 1101 1111 10ab", false, {}, "a=Px, b=Bx", "", ""},
    {"sub", "1000 101b 011a a001", false, {}, "a=Ab, b=Bx", "", ""},
    {"sub", "1000 1000 011a b001", false, {}, "a=Bx, b=Ax", "", ""},
    {"sub_p1", "1101 010a 1011 1001", false, {}, "a=Ax", "", ""},
    {"sub", "1000 1111 1101 00ab", false, {}, "a=Px, b=Bx", "", ""},
    {"app", "0101 1101 1100 aa00", false, {}, "a=Ab", "", "a S0 F F F F"},
    {"app", "0101 1101 1100 aa01", false, {}, "a=Ab", "", "a S0 F F F T"},
    {"app", "0100 0101 1001 aa00", false, {}, "a=Ab", "", "a S1 F F F F"},
    {"app", "0100 0101 1001 aa10", false, {}, "a=Ab", "", "a S1 F F F T"},
    {"app", "0100 0101 1001 aa11", false, {}, "a=Ab", "", "a S1 F T F T"},
    {"app", "0101 1101 1100 aa10", false, {}, "a=Ab", "", "a S0 F F T F"},
    {"app", "0101 1101 1100 aa11", false, {}, "a=Ab", "", "a S0 F F T T"},
    {"app", "1000 aa00 1100 0110", false, {}, "a=Ab", "", "a S1 T F T F"},
    {"app", "1000 aa10 1100 0110", false, {}, "a=Ab", "", "a S1 T F T T"},
    {"app", "1000 aa11 1100 0110", false, {}, "a=Ab", "", "a S1 T T T T"},
    {"app", "1001 0000 0110 11aa", false, {}, "a=Ab", "", "a S1 F F T F"},
    {"app", "0100 1001 11aa 0010", false, {}, "a=Ab", "", "a S1 T F F F"},
    {"app", "1001 0001 0110 11aa", false, {}, "a=Ab", "", "a S1 F F T T"},
    {"app", "0100 1001 11aa 0011", false, {}, "a=Ab", "", "a S1 T F F T"},
    {"add_add", "0110 1111 100d dacb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"add_sub", "0110 1111 101d dacb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"sub_add", "0110 1111 110d dacb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"sub_sub", "0110 1111 111d dacb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"add_sub_sv", "0101 1101 1011 ccab", false, {}, "a=ArRn1, b=ArStep1, c=Ab", "", ""},
    {"sub_add_sv", "0101 1101 1110 ccab", false, {}, "a=ArRn1, b=ArStep1, c=Ab", "", ""},
    {"sub_add_i_mov_j_sv", "1000 000a 011d d1cb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"sub_add_j_mov_i_sv", "0101 1101 100d dacb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"add_sub_i_mov_j", "1001 000a 0111 ddcb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"add_sub_j_mov_i", "0101 111a 0011 ddcb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"mul", "1000 daaa 000c cbbb", true, {}, "a=MulOp, b=Rn, c=StepValue, d=Ax", "Imm16", "a b c w d"},
    {"mul_y0", "1000 daaa 001c cbbb", false, {}, "a=MulOp, b=Rn, c=StepValue, d=Ax", "", ""},
    {"mul_y0", "1000 caaa 010b bbbb", false, {}, "a=MulOp, b=Register, c=Ax", "", ""},
    {"mul", "1101 faaa 0cce ebdd", false, {}, "a=MulOp, b=R45, c=StepValue, d=R0123, e=StepValue, f=Ax", "", ""},
    {"mul_y0_r6", "0101 1110 1010 aaab", false, {}, "a=MulOp, b=Ax", "", ""},
    {"mul_y0", "1110 caa0 bbbb bbbb", false, {}, "a=MulOp(2-bit), b=MemImm8, c=Ax", "", ""},
    {"mpyi", "0000 1000 aaaa aaaa", false, {}, "a=Imm8s", "", ""},
    {"msu", "1101 000e 1bbd dacc", false, {}, "a=R45, b=StepValue, c=R0123, d=StepValue, e=Ax", "", ""},
    {"msu", "1001 000c 110b baaa", true, {}, "a=Rn, b=StepValue, c=Ax", "Imm16", "a b w c"},
    {"msusu", "1000 001c 011a a1bb", false, {}, "a=ArRn2, b=ArStep2, c=Ax", "", ""},
    {"mac_x1to0", "0100 1101 1000 01a-", false, {}, "a=Ax", "", ""},
    {"mac1", "0101 111d 0010 1acb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax", "", ""},
    {"moda4", "011b 0111 aaaa cccc", false, {{0x00F0, 0x0070}}, "a=ModaOp, b=Ax, c=CondValue", "", ""},
    {"moda3", "011b 1111 0aaa cccc", false, {}, "a=ModaOp(3-bit), b=Bx, c=CondValue", "", ""},
    {"pacr1", "1101 0111 1100 001a", false, {}, "a=Ax", "", ""},
    {"clr", "1000 1110 1101 aabb", false, {}, "a=Ab, b=Ab", "", ""},
    {"clrr", "1000 1101 1101 aabb", false, {}, "a=Ab, b=Ab", "", ""},
    {"bkrep", "0101 1100 aaaa aaaa", true, {}, "a=Imm8", "Address16", ""},
    {"bkrep", "0101 1101 0bba aaaa", true, {}, "a=Register, b=Address18_2", "Address18_16", "a w b"},
    {"bkrep_r6", "1000 1111 1101 11aa", true, {}, "a=Address18_2", "Address18_16", "w a"},
    {"bkreprst", "1101 1010 1001 11aa", false, {}, "a=ArRn2", "", ""},
    {"bkreprst_memsp", "0101 1111 0100 10--", false, {}, "", "", ""},
    {"bkrepsto", "1101 1-10 1101 11aa", false, {}, "a=ArRn2", "", ""},
    {"bkrepsto_memsp", "1001 0100 0110 1---", false, {}, "", "", ""},
    {"banke", "0100 1011 10aa aaaa", false, {}, "a=BankFlags", "", ""},
    {"bankr", "1000 1100 1101 1111", false, {}, "", "", ""},
    {"bankr", "1000 1100 1101 110a", false, {}, "a=Ar", "", ""},
    {"bankr", "1000 1100 1101 0abb", false, {}, "a=Ar, b=Arp", "", ""},
    {"bankr", "1000 1100 1101 10aa", false, {}, "a=Arp", "", ""},
    {"bitrev", "0101 1110 1011 1aaa", false, {}, "a=Rn", "", ""},
    {"bitrev_dbrv", "1101 0111 1110 1aaa", false, {}, "a=Rn", "", ""},
    {"bitrev_ebrv", "1101 0111 1110 0aaa", false, {}, "a=Rn", "", ""},
    {"br", "0100 0001 10aa bbbb", true, {}, "a=Address18_2, b=CondValue", "Address18_16", "w a b"},
    {"brr", "0101 0aaa aaaa bbbb", false, {}, "a=RelAddr7, b=CondValue", "", ""},
    {"break_", "1101 0011 1100 0000", false, {}, "", "", ""},
    {"call", "0100 0001 11aa bbbb", true, {}, "a=Address18_2, b=CondValue", "Address18_16", "w a b"},
    {"calla", "1101 010a 1000 0000", false, {}, "a=Axl", "", ""},
    {"calla", "1101 0011 100a 0001", false, {}, "a=Ax", "", ""},
    {"callr", "0001 0aaa aaaa bbbb", false, {}, "a=RelAddr7, b=CondValue", "", ""},
    {"cntx_s", "1101 0011 1000 0000", false, {}, "", "", ""},
    {"cntx_r", "1101 0011 1001 0000", false, {}, "", "", ""},
    {"ret", "0100 0101 1000 aaaa", false, {}, "a=CondValue", "", ""},
    {"retd", "1101 0111 1000 0000", false, {}, "", "", ""},
    {"reti", "0100 0101 1100 aaaa", false, {}, "a=CondValue", "", ""},
    {"retic", "0100 0101 1101 aaaa", false, {}, "a=CondValue", "", ""},
    {"retid", "1101 0111 1100 0000", false, {}, "", "", ""},
    {"retidc", "1101 0011 1100 0011", false, {}, "", "", ""},
    {"rets", "0000 1001 aaaa aaaa", false, {}, "a=Imm8", "", ""},
    {"load_ps", "0100 1101 1000 00aa", false, {}, "a=Imm2", "", ""},
    {"load_stepi", "1101 1011 1aaa aaaa", false, {}, "a=Imm7s", "", ""},
    {"load_stepj", "1101 1111 1aaa aaaa", false, {}, "a=Imm7s", "", ""},
    {"load_page", "0000 0100 aaaa aaaa", false, {}, "a=Imm8", "", ""},
    {"load_modi", "0000 001a aaaa aaaa", false, {}, "a=Imm9", "", ""},
    {"load_modj", "0000 101a aaaa aaaa", false, {}, "a=Imm9", "", ""},
    {"load_movpd", "1101 0111 1101 1aa-", false, {}, "a=Imm2", "", ""},
    {"load_ps01", "0000 0000 0001 aaaa", false, {}, "a=Imm4", "", ""},
    {"push", "0101 1111 0100 0000", true, {}, "", "Imm16", ""},
    {"push", "0101 1110 010a aaaa", false, {}, "a=Register", "", ""},
    {"push", "1101 0111 1100 1aa-", false, {}, "a=Abe", "", ""},
    {"push", "1101 0011 1101 aaaa", false, {}, "a=ArArpSttMod", "", ""},
    {"push_prpage", "1101 0111 1111 11--", false, {}, "", "", ""},
    {"push", "1101 0111 1000 11a-", false, {}, "a=Px", "", ""},
    {"push_r6", "1101 0100 11-1 0111", false, {}, "", "", ""},
    {"push_repc", "1101 0111 1111 10--", false, {}, "", "", ""},
    {"push_x0", "1101 0100 11-1 0100", false, {}, "", "", ""},
    {"push_x1", "1101 0100 11-1 0101", false, {}, "", "", ""},
    {"push_y1", "1101 0100 11-1 0110", false, {}, "", "", ""},
    {"pusha", "0100 0011 1a00 01--", false, {}, "a=Ax", "", ""},
    {"pusha", "1101 0111 1000 10a-", false, {}, "a=Bx", "", ""},
    {"pop", "0101 1110 011a aaaa", false, {}, "a=Register", "", ""},
    {"pop", "0100 0111 1011 01aa", false, {}, "a=Abe", "", ""},
    {"pop", "1000 aaaa 1100 0111", false, {}, "a=ArArpSttMod", "", ""},
    {"pop", "0000 0000 00a0 011-", false, {}, "a=Bx", "", ""},
    {"pop_prpage", "1101 0111 1111 01--", false, {}, "", "", ""},
    {"pop", "1101 0100 1001 011a", false, {}, "a=Px", "", ""},
    {"pop_r6", "0000 0000 0010 010-", false, {}, "", "", ""},
    {"pop_repc", "1101 0111 1111 00--", false, {}, "", "", ""},
    {"pop_x0", "1101 0100 1001 0100", false, {}, "", "", ""},
    {"pop_x1", "1101 0100 1001 0101", false, {}, "", "", ""},
    {"pop_y1", "0000 0000 0000 010-", false, {}, "", "", ""},
    {"popa", "0100 0111 1011 00aa", false, {}, "a=Ab", "", ""},
    {"rep", "0000 1100 aaaa aaaa", false, {}, "a=Imm8", "", ""},
    {"rep", "0000 1101 000a aaaa", false, {}, "a=Register", "", ""},
    {"rep_r6", "0000 0000 0000 001-", false, {}, "", "", ""},
    {"shfc", "1101 aa10 1bb0 cccc", false, {}, "a=Ab, b=Ab, c=CondValue", "", ""},
    {"shfi", "1001 aa1b b1cc cccc", false, {}, "a=Ab, b=Ab, c=Imm6s", "", ""},
    {"tst4b", "1000 aabb 1100 0001", false, {}, "a=ArRn2, b=ArStep2", "", ""},
    {"tst4b", "0100 0111 100c aabb", false, {}, "a=ArRn2, b=ArStep2, c=Ax", "", ""},
    {"tstb", "1111 bbbb aaaa aaaa", false, {}, "a=MemImm8, b=Imm4", "", ""},
    {"tstb", "1001 cccc 001b baaa", false, {}, "a=Rn, b=StepValue, c=Imm4", "", ""},
    {"tstb", "1001 bbbb 000a aaaa", false, {{0x001F, 0x0018}}, "a=Register, b=Imm4", "", ""},
    {"tstb_r6", "1001 aaaa 0001 1000", false, {}, "a=Imm4", "", ""},
    {"tstb", "0000 0000 0010 1aaa", true, {}, "a=SttMod", "Imm16", ""},
    {"and_", "011c 0111 0111 aabb", false, {}, "a=Ab, b=Ab, c=Ax", "", ""},
    {"dint", "0100 0011 1100 0000", false, {}, "", "", ""},
    {"eint", "0100 0011 1000 0000", false, {}, "", "", ""},
    {"exp", "1001 0100 0110 000a", false, {}, "a=Bx", "", ""},
    {"exp", "1001 000b 0110 000a", false, {}, "a=Bx, b=Ax", "", ""},
    {"exp", "1001 1100 010b baaa", false, {}, "a=Rn, b=StepValue", "", ""},
    {"exp", "1001 100c 010b baaa", false, {}, "a=Rn, b=StepValue, c=Ax", "", ""},
    {"exp", "1001 0100 010a aaaa", false, {}, "a=Register", "", ""},
    {"exp", "1001 000b 010a aaaa", false, {}, "a=Register, b=Ax", "", ""},
    {"exp_r6", "1101 0111 1100 0001", false, {}, "", "", ""},
    {"exp_r6", "1101 0011 100a 0010", false, {}, "a=Ax", "", ""},
    {"modr", "0000 0000 100b baaa", false, {}, "a=Rn, b=StepValue", "", ""},
    {"modr_dmod", "0000 0000 101b baaa", false, {}, "a=Rn, b=StepValue", "", ""},
    {"modr_i2", "0100 1001 1001 0aaa", false, {}, "a=Rn", "", ""},
    {"modr_i2_dmod", "0100 1001 1001 1aaa", false, {}, "a=Rn", "", ""},
    {"modr_d2", "0101 1101 1010 0aaa", false, {}, "a=Rn", "", ""},
    {"modr_d2_dmod", "0101 1101 1010 1aaa", false, {}, "a=Rn", "", ""},
    {"modr_eemod", "1101 aa10 1cc1 01bb", false, {}, "a=ArpRn2, b=ArpStep2, c=ArpStep2", "", ""},
    {"modr_edmod", "0000 1101 1aac cbb0", false, {}, "a=ArpRn2, b=ArpStep2, c=ArpStep2", "", ""},
    {"modr_demod", "1000 01aa 011c c1bb", false, {}, "a=ArpRn2, b=ArpStep2, c=ArpStep2", "", ""},
    {"modr_ddmod", "0000 1101 1aac cbb1", false, {}, "a=ArpRn2, b=ArpStep2, c=ArpStep2", "", ""},
    {"mov", "1101 aa10 1bb1 0000", false, {}, "a=Ab, b=Ab", "", ""},
    {"mov_dvm", "1101 aa10 1001 1000", false, {}, "a=Abl", "", ""},
    {"mov_x0", "1101 aa10 1101 1000", false, {}, "a=Abl", "", ""},
    {"mov_x1", "1101 0011 1001 01aa", false, {}, "a=Abl", "", ""},
    {"mov_y1", "1101 0011 1000 01aa", false, {}, "a=Abl", "", ""},
    {"mov", "0011 aaa0 bbbb bbbb", false, {}, "a=Ablh, b=MemImm8", "", ""},
    {"mov", "1101 010a 1011 1100", true, {}, "a=Axl", "MemImm16", ""},
    {"mov", "1101 010a 1001 1100", true, {}, "a=Axl", "MemR7Imm16", ""},
    {"mov", "1101 110a 1bbb bbbb", false, {}, "a=Axl, b=MemR7Imm7s", "", ""},
    {"mov", "1101 010a 1011 1000", true, {}, "a=Ax", "MemImm16", "w a"},
    {"mov", "011b b001 aaaa aaaa", false, {}, "a=MemImm8, b=Ab", "", ""},
    {"mov", "011b bb10 aaaa aaaa", false, {}, "a=MemImm8, b=Ablh", "", ""},
    {"mov_eu", "011b 0101 aaaa aaaa", false, {}, "a=MemImm8, b=Axh", "", ""},
    {"mov", "011b bb00 aaaa aaaa", false, {}, "a=MemImm8, b=RnOld", "", ""},
    {"mov_sv", "0110 1101 aaaa aaaa", false, {}, "a=MemImm8", "", ""},
    {"mov_dvm_to", "1101 0100 1aa1 0001", false, {}, "a=Ab", "", ""},
    {"mov_icr_to", "1101 0100 1aa1 0010", false, {}, "a=Ab", "", ""},
    {"mov", "0101 111a 0010 0000", true, {}, "a=Bx", "Imm16", "w a"},
    {"mov", "0101 1110 000a aaaa", true, {}, "a=Register", "Imm16", "w a"},
    {"mov_icr", "0100 1111 100a aaaa", false, {}, "a=Imm5", "", ""},
    {"mov", "001b 0101 aaaa aaaa", false, {}, "a=Imm8s, b=Axh", "", ""},
    {"mov_ext0", "0010 1001 aaaa aaaa", false, {}, "a=Imm8s", "", ""},
    {"mov_ext1", "0010 1101 aaaa aaaa", false, {}, "a=Imm8s", "", ""},
    {"mov_ext2", "0011 1001 aaaa aaaa", false, {}, "a=Imm8s", "", ""},
    {"mov_ext3", "0011 1101 aaaa aaaa", false, {}, "a=Imm8s", "", ""},
    {"mov", "001b bb11 aaaa aaaa", false, {}, "a=Imm8s, b=RnOld", "", ""},
    {"mov_sv", "0000 0101 aaaa aaaa", false, {}, "a=Imm8s", "", ""},
    {"mov", "001b 0001 aaaa aaaa", false, {}, "a=Imm8, b=Axl", "", ""},
    {"mov", "1101 010a 1001 1000", true, {}, "a=Ax", "MemR7Imm16", "w a"},
    {"mov", "1101 100b 1aaa aaaa", false, {}, "a=MemR7Imm7s, b=Ax", "", ""},
    {"mov", "1001 100c 110b baaa", false, {}, "a=Rn, b=StepValue, c=Bx", "", ""},
    {"mov", "0001 11cc cccb baaa", false, {}, "a=Rn, b=StepValue, c=Register", "", ""},
    {"mov_memsp_to", "0100 0111 111a aaaa", false, {}, "a=Register", "", ""},
    {"mov_mixp_to", "0100 0111 110a aaaa", false, {}, "a=Register", "", ""},
    {"mov", "0010 aaa0 bbbb bbbb", false, {}, "a=RnOld, b=MemImm8", "", ""},
    {"mov_icr", "0100 1111 110a aaaa", false, {}, "a=Register", "", ""},
    {"mov_mixp", "0101 1110 100a aaaa", false, {}, "a=Register", "", ""},
    {"mov",
     "0001 10aa aaac cbbb",
     false,
     {{0x03E0, 0x0300}, {0x03E0, 0x0320}},
     "a=Register, b=Rn, c=StepValue",
     "",
     ""},
    {"mov", "0101 1110 11ba aaaa", false, {}, "a=Register, b=Bx", "", ""},
    {"mov", "0101 10bb bbba aaaa", false, {{0x001F, 0x0018}, {0x001F, 0x0019}}, "a=Register, b=Register", "", ""},
    {"mov_repc_to", "1101 0100 1aa1 0000", false, {}, "a=Ab", "", ""},
    {"mov_sv_to", "0111 1101 aaaa aaaa", false, {}, "a=MemImm8", "", ""},
    {"mov_x0_to", "1101 0100 1aa1 0011", false, {}, "a=Ab", "", ""},
    {"mov_x1_to", "0100 1001 11aa 0001", false, {}, "a=Ab", "", ""},
    {"mov_y1_to", "1101 aa10 1001 1001", false, {}, "a=Ab", "", ""},
    {"mov", "0000 0000 0000 1aaa", true, {}, "a=ArArp", "Imm16", "w a"},
    {"mov_r6", "0000 0000 0010 0011", true, {}, "", "Imm16", ""},
    {"mov_repc", "0000 0000 0000 0001", true, {}, "", "Imm16", ""},
    {"mov_stepi0", "1000 1001 0111 0001", true, {}, "", "Imm16", ""},
    {"mov_stepj0", "1000 1001 0111 1001", true, {}, "", "Imm16", ""},
    {"mov", "0000 0000 0011 0aaa", true, {}, "a=SttMod", "Imm16", "w a"},
    {"mov_prpage", "0101 1101 1101 aaaa", false, {}, "a=Imm4", "", ""},
    {"movd", "0101 1111 1ddb bcaa", false, {}, "a=R0123, b=StepValue, c=R45, d=StepValue", "", ""},
    {"movp", "0000 0000 01ab bbbb", false, {}, "a=Axl, b=Register", "", ""},
    {"movp", "0000 1101 01ab bbbb", false, {}, "a=Ax, b=Register", "", ""},
    {"movp", "0000 011d dccb baaa", false, {}, "a=Rn, b=StepValue, c=R0123, d=StepValue", "", ""},
    {"movpdw", "1101 010a 1001 1001", false, {}, "a=Ax", "", ""},
    {"mov_a0h_stepi0", "1101 0100 1001 1011", false, {}, "", "", ""},
    {"mov_a0h_stepj0", "1101 0101 1001 1011", false, {}, "", "", ""},
    {"mov_stepi0_a0h", "1101 0100 1000 0010", false, {}, "", "", ""},
    {"mov_stepj0_a0h", "1101 0101 1000 0010", false, {}, "", "", ""},
    {"mov_prpage", "1001 0001 0110 01aa", false, {}, "a=Abl", "", ""},
    {"mov_repc", "1001 0000 0110 01aa", false, {}, "a=Abl", "", ""},
    {"mov", "1001 0101 010a abbb", false, {}, "a=Abl, b=ArArp", "", ""},
    {"mov", "1001 1100 011a abbb", false, {}, "a=Abl, b=SttMod", "", ""},
    {"mov_prpage_to", "0101 1110 1011 00aa", false, {}, "a=Abl", "", ""},
    {"mov_repc_to", "1101 aa10 1101 1001", false, {}, "a=Abl", "", ""},
    {"mov", "1001 0101 011b baaa", false, {}, "a=ArArp, b=Abl", "", ""},
    {"mov", "1101 bb10 1111 1aaa", false, {}, "a=SttMod, b=Abl", "", ""},
    {"mov_repc_to", "1101 0111 1101 00ab", false, {}, "a=ArRn1, b=ArStep1", "", ""},
    {"mov", "1101 010b 10c0 1aaa", false, {}, "a=ArArp, b=ArRn1, c=ArStep1", "", ""},
    {"mov", "0100 1001 101b caaa", false, {}, "a=SttMod, b=ArRn1, c=ArStep1", "", ""},
    {"mov_repc", "1101 0111 1101 01ab", false, {}, "a=ArRn1, b=ArStep1", "", ""},
    {"mov", "1000 0ccc 011a b010", false, {}, "a=ArRn1, b=ArStep1, c=ArArp", "", ""},
    {"mov", "1000 0ccc 011a b011", false, {}, "a=ArRn1, b=ArStep1, c=SttMod", "", ""},
    {"mov_repc_to", "1101 0011 1100 1---", true, {}, "", "MemR7Imm16", ""},
    {"mov", "0101 1111 0101 aaaa", true, {}, "a=ArArpSttMod", "MemR7Imm16", ""},
    {"mov_repc", "1101 0-10 1101 11--", true, {}, "", "MemR7Imm16", ""},
    {"mov", "0100 1101 1001 aaaa", true, {}, "a=ArArpSttMod", "MemR7Imm16", "w a"},
    {"mov_pc", "1000 100a 0110 1011", false, {}, "a=Ax", "", ""},
    {"mov_pc", "1000 100a 0110 0011", false, {}, "a=Bx", "", ""},
    {"mov_mixp_to", "1000 1010 0111 a011", false, {}, "a=Bx", "", ""},
    {"mov_mixp_r6", "0100 0011 1000 0001", false, {}, "", "", ""},
    {"mov_p0h_to", "0100 0011 1000 001a", false, {}, "a=Bx", "", ""},
    {"mov_p0h_r6", "1101 0011 1100 0010", false, {}, "", "", ""},
    {"mov_p0h_to", "0100 1011 011a aaaa", false, {}, "a=Register", "", ""},
    {"mov_p0", "1000 1111 1101 01aa", false, {}, "a=Ab", "", ""},
    {"mov_p1_to", "1000 1111 1101 10aa", false, {}, "a=Ab", "", ""},
    {"mov2", "1000 10bb 1101 cca0", false, {}, "a=Px, b=ArRn2, c=ArStep2", "", ""},
    {"mov2s", "1000 10bb 1101 cca1", false, {}, "a=Px, b=ArRn2, c=ArStep2", "", ""},
    {"mov2", "1101 aa10 1bb1 001c", false, {}, "a=ArRn2, b=ArStep2, c=Px", "", ""},
    {"mova", "0100 1101 11aa bbcc", false, {}, "a=Ab, b=ArRn2, c=ArStep2", "", ""},
    {"mova", "0100 1011 11cc aabb", false, {}, "a=ArRn2, b=ArStep2, c=Ab", "", ""},
    {"mov_r6_to", "1101 010a 1000 0001", false, {}, "a=Bx", "", ""},
    {"mov_r6_mixp", "0100 0011 1100 0001", false, {}, "", "", ""},
    {"mov_r6_to", "0101 1111 000a aaaa", false, {}, "a=Register", "", ""},
    {"mov_r6", "0101 1111 011a aaaa", false, {}, "a=Register", "", ""},
    {"mov_memsp_r6", "1101 0-10 1001 11--", false, {}, "", "", ""},
    {"mov_r6_to", "0001 1011 000b baaa", false, {}, "a=Rn, b=StepValue", "", ""},
    {"mov_r6", "0001 1011 001b baaa", false, {}, "a=Rn, b=StepValue", "", ""},
    {"movs", "011b b011 aaaa aaaa", false, {}, "a=MemImm8, b=Ab", "", ""},
    {"movs", "0000 0001 1ccb baaa", false, {}, "a=Rn, b=StepValue, c=Ab", "", ""},
    {"movs", "0000 0001 0bba aaaa", false, {}, "a=Register, b=Ab", "", ""},
    {"movs_r6_to", "0101 1111 0100 001a", false, {}, "a=Ax", "", ""},
    {"movsi", "0100 aaa0 1bbc cccc", false, {}, "a=RnOld, b=Ab, c=Imm5s", "", ""},
    {"mov2_axh_m_y0_m", "0100 0011 1a01 bbcc", false, {}, "a=Axh, b=ArRn2, c=ArStep2", "", ""},
    {"mov2_ax_mij", "0100 0011 101a abdc", false, {}, "a=Ab, b=ArpRn1, c=ArpStep1, d=ArpStep1", "", ""},
    {"mov2_ax_mji", "0100 0011 111a abdc", false, {}, "a=Ab, b=ArpRn1, c=ArpStep1, d=ArpStep1", "", ""},
    {"mov2_mij_ax", "1000 ddac 1100 010b", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"mov2_mji_ax", "1101 0100 11a0 ddcb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab", "", ""},
    {"mov2_abh_m", "1001 1101 01aa bbcd", false, {}, "a=Abh, b=Abh, c=ArRn1, d=ArStep1", "", ""},
    {"exchange_iaj", "1000 11bb 011a ddcc", false, {}, "a=Axh, b=ArpRn2, c=ArpStep2, d=ArpStep2", "", ""},
    {"exchange_riaj", "0111 1111 1abb ddcc", false, {}, "a=Axh, b=ArpRn2, c=ArpStep2, d=ArpStep2", "", ""},
    {"exchange_jai", "0100 1001 0abb ddcc", false, {}, "a=Axh, b=ArpRn2, c=ArpStep2, d=ArpStep2", "", ""},
    {"exchange_rjai", "0100 1000 0abb ddcc", false, {}, "a=Axh, b=ArpRn2, c=ArpStep2, d=ArpStep2", "", ""},
    {"movr", "1000 10cc 011a a1bb", false, {}, "a=ArRn2, b=ArStep2, c=Abh", "", ""},
    {"movr", "1001 110c 111b baaa", false, {}, "a=Rn, b=StepValue, c=Ax", "", ""},
    {"movr", "1001 110b 110a aaaa", false, {}, "a=Register, b=Ax", "", ""},
    {"movr", "0101 1101 1111 01ab", false, {}, "a=Bx, b=Ax", "", ""},
    {"movr_r6_to", "1000 1001 0110 a001", false, {}, "a=Ax", "", ""},
    {"lim", "0100 1001 11ab 0000", false, {}, "a=Ax, b=Ax", "", ""},
    {"vtrclr0", "0101 1111 0100 0101", false, {}, "", "", ""},
    {"vtrclr1", "0101 1111 0100 0110", false, {}, "", "", ""},
    {"vtrclr", "0101 1111 0100 0111", false, {}, "", "", ""},
    {"vtrmov0", "1101 0010 1001 101a", false, {}, "a=Axl", "", ""},
    {"vtrmov1", "1101 0110 1001 101a", false, {}, "a=Axl", "", ""},
    {"vtrmov", "1101 0011 100a 0011", false, {}, "a=Axl", "", ""},
    {"vtrshr", "1101 0111 1000 0001", false, {}, "", "", ""},
    {"clrp0", "0101 1101 1111 1110", false, {}, "", "", ""},
    {"clrp1", "0101 1101 1111 1101", false, {}, "", "", ""},
    {"clrp", "0101 1101 1111 1111", false, {}, "", "", ""},
    {"max_ge", "1000 010a 011b b000", false, {}, "a=Ax, b=StepValue", "", ""},
    {"max_gt", "1000 011a 011b b000", false, {}, "a=Ax, b=StepValue", "", ""},
    {"min_le", "1000 100a 011b b000", false, {}, "a=Ax, b=StepValue", "", ""},
    {"min_lt", "1000 101a 011b b000", false, {}, "a=Ax, b=StepValue", "", ""},
    {"max_ge_r0", "1000 000a 011b b000", false, {}, "a=Ax, b=StepValue", "", ""},
    {"max_gt_r0", "1000 001a 011b b000", false, {}, "a=Ax, b=StepValue", "", ""},
    {"min_le_r0", "0100 0111 1010 a0bb", false, {}, "a=Ax, b=StepValue", "", ""},
    {"min_lt_r0", "0100 0111 1010 a1bb", false, {}, "a=Ax, b=StepValue", "", ""},
    {"divs", "0000 111b aaaa aaaa", false, {}, "a=MemImm8, b=Ax", "", ""},
    {"sqr_sqr_add3", "1101 0111 1001 aabb", false, {}, "a=Ab, b=Ab", "", ""},
    {"sqr_sqr_add3", "0100 1011 00aa bbcc", false, {}, "a=ArRn2, b=ArStep2, c=Ab", "", ""},
    {"sqr_mpysu_add3a", "0100 1001 11aa 01bb", false, {}, "a=Ab, b=Ab", "", ""},
    {"cmp", "0100 1101 1000 11ab", false, {}, "a=Ax, b=Bx", "", ""},
    {"cmp_b0_b1", "1101 0100 1000 0011", false, {}, "", "", ""},
    {"cmp_b1_b0", "1101 0101 1000 0011", false, {}, "", "", ""},
    {"cmp", "1101 1a10 1001 101b", false, {}, "a=Bx, b=Ax", "", ""},
    {"cmp_p1_to", "1000 1011 011a 0011", false, {}, "a=Ax", "", ""},
    {"max2_vtr", "0101 111a 0010 0001", false, {}, "a=Ax", "", ""},
    {"min2_vtr", "0100 0011 1100 001a", false, {}, "a=Ax", "", ""},
    {"max2_vtr", "1101 0111 1000 01ab", false, {}, "a=Ax, b=Bx", "", ""},
    {"min2_vtr", "1101 010a 1011 101b", false, {}, "a=Ax, b=Bx", "", ""},
    {"max2_vtr_movl", "0100 1010 010b a0cd", false, {}, "a=Ax, b=Bx, c=ArRn1, d=ArStep1", "", ""},
    {"max2_vtr_movh", "0100 1010 010b a1cd", false, {}, "a=Ax, b=Bx, c=ArRn1, d=ArStep1", "", ""},
    {"max2_vtr_movl", "0100 1010 011a b0cd", false, {}, "a=Bx, b=Ax, c=ArRn1, d=ArStep1", "", ""},
    {"max2_vtr_movh", "0100 1010 011a b1cd", false, {}, "a=Bx, b=Ax, c=ArRn1, d=ArStep1", "", ""},
    {"min2_vtr_movl", "0100 1010 000b a0cd", false, {}, "a=Ax, b=Bx, c=ArRn1, d=ArStep1", "", ""},
    {"min2_vtr_movh", "0100 1010 000b a1cd", false, {}, "a=Ax, b=Bx, c=ArRn1, d=ArStep1", "", ""},
    {"min2_vtr_movl", "0100 1010 001a b0cd", false, {}, "a=Bx, b=Ax, c=ArRn1, d=ArStep1", "", ""},
    {"min2_vtr_movh", "0100 1010 001a b1cd", false, {}, "a=Bx, b=Ax, c=ArRn1, d=ArStep1", "", ""},
    {"max2_vtr_movij", "1101 0101 1ab1 0ced", false, {}, "a=Ax, b=Bx, c=ArpRn1, d=ArpStep1, e=ArpStep1", "", ""},
    {"max2_vtr_movji", "0100 0101 101a bced", false, {}, "a=Ax, b=Bx, c=ArpRn1, d=ArpStep1, e=ArpStep1", "", ""},
    {"min2_vtr_movij", "1101 ab10 1011 1ced", false, {}, "a=Ax, b=Bx, c=ArpRn1, d=ArpStep1, e=ArpStep1", "", ""},
    {"min2_vtr_movji", "0100 0101 111a bced", false, {}, "a=Ax, b=Bx, c=ArpRn1, d=ArpStep1, e=ArpStep1", "", ""},
    {"mov_sv_app", "0100 1011 0100 ab0c", false, {}, "a=ArRn1, b=ArStep1, c=Bx", "", "a b c S2 T F F F"},
    {"mov_sv_app", "1001 1001 011a bc00", false, {}, "a=ArRn1, b=ArStep1Alt, c=Bx", "", "a b c S2 T F F F"},
    {"mov_sv_app", "0100 1011 0100 ab1c", false, {}, "a=ArRn1, b=ArStep1, c=Bx", "", "a b c S3 T F F F"},
    {"mov_sv_app", "1001 1001 111a bc00", false, {}, "a=ArRn1, b=ArStep1Alt, c=Bx", "", "a b c S3 T F F F"},
    {"mov_sv_app", "0101 1111 0100 11ab", false, {}, "a=ArRn1, b=ArStep1", "", "a b Bx=0 S2 T F T F"},
    {"mov_sv_app", "1000 100a 0111 b011", false, {}, "a=ArRn1, b=ArStep1", "", "a b Bx=1 S2 T F T F"},
    {"mov_sv_app", "1001 1000 011a bc00", false, {}, "a=ArRn1, b=ArStep1Alt, c=Bx", "", "a b c S2 T F T F"},
    {"mov_sv_app", "1101 1110 1001 11ab", false, {}, "a=ArRn1, b=ArStep1", "", "a b Bx=0 S3 T F T F"},
    {"mov_sv_app", "1101 0100 1011 01ab", false, {}, "a=ArRn1, b=ArStep1", "", "a b Bx=1 S3 T F T F"},
    {"mov_sv_app", "1001 1000 111a bc00", false, {}, "a=ArRn1, b=ArStep1Alt, c=Bx", "", "a b c S3 T F T F"},
    {"cbs", "1001 000b 0110 100a", false, {}, "a=Axh, b=CbsCondValue", "", ""},
    {"cbs", "1101 010a 10b1 111c", false, {}, "a=Axh, b=Bxh, c=CbsCondValue", "", ""},
    {"cbs", "1101 0101 1100 dacb", false, {}, "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=CbsCondValue", "", ""},
    {"mma", "0100 1101 1000 10a0", false, {}, "a=Ax*", "", "a T T T T S0 F F T F"},
    {"mma", "1101 0100 10a1 1101", false, {}, "a=Bx*", "", "a T T T T S0 F F T F"},
    {"mma", "0101 1110 0010 01aa", false, {}, "a=Ab*", "", "a T T T T S0 F F F F"},
    {"mma", "1000 00aa 0110 0001", false, {}, "a=Ab*", "", "a T T T T S1 F F F F"},
    {"mma", "1000 00aa 0111 0001", false, {}, "a=Ab*", "", "a T T T T S1 F F F T"},
    {"mma", "1000 01aa 0110 0001", false, {}, "a=Ab*", "", "a T T T T S1 T F T F"},
    {"mma", "1000 01aa 0111 0001", false, {}, "a=Ab*", "", "a T T T T S1 T F T T"},
    {"mma", "1101 0100 1000 01aa", false, {}, "a=Ab*", "", "a T T T T S1 F T F T"},
    {"mma", "1101 0100 1010 00aa", false, {}, "a=Ab*", "", "a T T T T S1 F F T F"},
    {"mma", "0100 1101 1000 10a1", false, {}, "a=Ax*", "", "a T T T F S0 F F T F"},
    {"mma", "1101 0101 10a1 1101", false, {}, "a=Bx*", "", "a T T T F S0 F F T F"},
    {"mma", "0101 1111 0010 01aa", false, {}, "a=Ab*", "", "a T T T F S0 F F F F"},
    {"mma", "1000 00aa 0110 1001", false, {}, "a=Ab*", "", "a T T T F S1 F F F F"},
    {"mma", "1000 00aa 0111 1001", false, {}, "a=Ab*", "", "a T T T F S1 F F F T"},
    {"mma", "1000 01aa 0110 1001", false, {}, "a=Ab*", "", "a T T T F S1 T F T F"},
    {"mma", "1000 01aa 0111 1001", false, {}, "a=Ab*", "", "a T T T F S1 T F T T"},
    {"mma", "1101 0101 1000 01aa", false, {}, "a=Ab*", "", "a T T T F S1 F T F T"},
    {"mma", "1101 0101 1010 00aa", false, {}, "a=Ab*", "", "a T T T F S1 F F T F"},
    {"mma",
     "1100 1010 ddac b000",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T F T S1 T F T T"},
    {"mma",
     "1100 1010 ddac b001",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T T F S1 T F T T"},
    {"mma",
     "1100 1010 ddac b010",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T F T S1 T T T T"},
    {"mma",
     "1100 1010 ddac b011",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T T F S1 T T T T"},
    {"mma",
     "1100 1010 ddac b100",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T F T S1 F F F T"},
    {"mma",
     "1100 1010 ddac b101",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T T F S1 F F F T"},
    {"mma",
     "1100 1010 ddac b110",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T F T S1 F T F T"},
    {"mma",
     "1100 1010 ddac b111",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d F T T F S1 F T F T"},
    {"mma",
     "1100 1011 ddac b000",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T F T S1 T F T F"},
    {"mma",
     "1100 1011 ddac b001",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T F S1 T F T F"},
    {"mma",
     "1100 1011 ddac b010",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T F T S1 T F T T"},
    {"mma",
     "1100 1011 ddac b011",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T F S1 T F T T"},
    {"mma",
     "1100 1011 ddac b100",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T F T S1 F F F F"},
    {"mma",
     "1100 1011 ddac b101",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T F S1 F F F F"},
    {"mma",
     "1100 1011 ddac b110",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T F T S1 F F F T"},
    {"mma",
     "1100 1011 ddac b111",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T F S1 F F F T"},
    {"mma",
     "0000 1101 0011 acbd",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c F T d T T T F S1 F F F T"},
    {"mma",
     "0000 1101 0010 acbd",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c T F d T T T F S1 F F F T"},
    {"mma",
     "0100 1011 0101 acbd",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c T T d T T T F S1 F F F T"},
    {"mma",
     "1001 100d 011a cb01",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c F T d T T T T S1 F F F F"},
    {"mma",
     "1001 100d 011a cb10",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c T F d T T T T S1 F F F F"},
    {"mma",
     "1001 100d 011a cb11",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c T T d T T T T S1 F F F F"},
    {"mma",
     "1001 100d 111a cb01",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c F T d T T T T S1 F F F T"},
    {"mma",
     "1001 100d 111a cb10",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c T F d T T T T S1 F F F T"},
    {"mma",
     "1001 100d 111a cb11",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c T T d T T T T S1 F F F T"},
    {"mma",
     "1000 dd00 1100 1acb",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S1 F F T F"},
    {"mma",
     "1000 dd01 1100 1acb",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S1 F F T T"},
    {"mma",
     "1000 dd10 1100 1acb",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S0 F F F F"},
    {"mma",
     "1000 dd11 1100 1acb",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S0 F F F T"},
    {"mma",
     "1000 ddcb 1100 001a",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S1 F F F T"},
    {"mma",
     "0100 1001 11dd 1acb",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S1 T F T T"},
    {"mma",
     "0000 0000 11dd acb0",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S0 F F T F"},
    {"mma",
     "0000 0000 11dd acb1",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ab*",
     "",
     "a b c F F d T T T T S0 F F T T"},
    {"mma",
     "1101 0111 101d acb0",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c F F d T T T T S2 F F F F"},
    {"mma",
     "1101 0111 101d acb1",
     false,
     {},
     "a=ArpRn1, b=ArpStep1, c=ArpStep1, d=Ax*",
     "",
     "a b c F F d T T T T S3 F F F F"},
    {"mma",
     "1100 1000 ddaa ccbb",
     false,
     {},
     "a=ArpRn2, b=ArpStep2, c=ArpStep2, d=Ab*",
     "",
     "a b c F F d T T T T S1 F F F F"},
    {"mma",
     "1100 1001 ddaa ccbb",
     false,
     {},
     "a=ArpRn2, b=ArpStep2, c=ArpStep2, d=Ab*",
     "",
     "a b c F F d T T T T S1 T F T F"},
    {"mma_mx_xy", "1101 0101 1110 c0ab", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 T F T F"},
    {"mma_mx_xy", "1101 0101 1110 c1ab", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 F F F F"},
    {"mma_xy_mx", "1000 100c 011a b010", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 T F T F"},
    {"mma_xy_mx", "1000 101c 011a b010", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 F F F F"},
    {"mma_my_my", "0100 1101 101c ab00", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T F S1 T F T F"},
    {"mma_my_my", "0100 1101 101c ab01", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T F S1 T F T T"},
    {"mma_my_my", "0100 1101 101c ab10", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T F S1 F F F F"},
    {"mma_my_my", "0100 1101 101c ab11", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T F S1 F F F T"},
    {"mma_my_my", "1001 010c 111a b000", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 T F T F"},
    {"mma_my_my", "1001 010c 111a b001", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T F T S1 T F T F"},
    {"mma_my_my", "1001 010c 111a b010", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 T F T T"},
    {"mma_my_my", "1001 010c 111a b011", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T F T S1 T F T T"},
    {"mma_my_my", "1001 010c 111a b100", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 F F F F"},
    {"mma_my_my", "1001 010c 111a b101", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T F T S1 F F F F"},
    {"mma_my_my", "1001 010c 111a b110", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T T T S1 F F F T"},
    {"mma_my_my", "1001 010c 111a b111", false, {}, "a=ArRn1, b=ArStep1, c=Ax*", "", "a b c T T F T S1 F F F T"},
    {"mma_mov",
     "0100 1111 1a1e ebcd",
     false,
     {},
     "a=Axh, b=Bxh, c=ArRn1, d=ArStep1, e=Ab*",
     "",
     "a b c d e T T T T S1 F F F F"},
    {"mma_mov",
     "1101 0011 1a1e ebcd",
     false,
     {},
     "a=Axh, b=Bxh, c=ArRn1, d=ArStep1, e=Ab*",
     "",
     "a b c d e T T T T S1 F F T F"},
    {"mma_mov",
     "1000 0eab 1101 cd00",
     false,
     {},
     "a=Axh, b=Bxh, c=ArRn1, d=ArStep1, e=Ax*",
     "",
     "a b c d e T T T T S2 F F T F"},
    {"mma_mov",
     "1000 0eab 1101 cd01",
     false,
     {},
     "a=Axh, b=Bxh, c=ArRn1, d=ArStep1, e=Ax*",
     "",
     "a b c d e T T T T S3 F F T F"},
    {"mma_mov",
     "1000 0eab 1101 cd10",
     false,
     {},
     "a=Axh, b=Bxh, c=ArRn1, d=ArStep1, e=Ax*",
     "",
     "a b c d e T T T T S2 F F F F"},
    {"mma_mov",
     "1000 0eab 1101 cd11",
     false,
     {},
     "a=Axh, b=Bxh, c=ArRn1, d=ArStep1, e=Ax*",
     "",
     "a b c d e T T T T S3 F F F F"},
    {"mma_mov", "0101 100a ab01 100c", false, {}, "a=ArRn2, b=ArStep1, c=Ax*", "", "a b c T T T T S2 F F T F"},
    {"mma_mov", "0101 100a ab11 100c", false, {}, "a=ArRn2, b=ArStep1, c=Ax*", "", "a b c T T T T S3 F F T F"},
    {"addhp", "1001 000d 111c aabb", false, {}, "a=ArRn2, b=ArStep2, c=Px, d=Ax", "", ""},
};

constexpr u16 kUndefined[] = {
    0x0021, 0x0022, 0x4591, 0x4595, 0x4599, 0x459D, 0x5A18, 0x5A19, 0x5A38, 0x5A39, 0x5A58, 0x5A59, 0x5A78, 0x5A79,
    0x5A98, 0x5A99, 0x5AB8, 0x5AB9, 0x5AD8, 0x5AD9, 0x5AF8, 0x5AF9, 0x5B18, 0x5B19, 0x5B38, 0x5B39, 0x5B58, 0x5B59,
    0x5B78, 0x5B79, 0x5B98, 0x5B99, 0x5BB8, 0x5BB9, 0x5BD8, 0x5BD9, 0x5BF8, 0x5BF9, 0x5DFC, 0x5EB4, 0x5EB5, 0x5EB6,
    0x5EB7, 0x5F44, 0x81C6, 0x85C6, 0x88C0, 0x89C0, 0x89C6, 0x8AC0, 0x8B6B, 0x8B7B, 0x8BC0, 0x8CDE, 0x8DC6, 0x906A,
    0x906B, 0x916A, 0x916B, 0xD3C1, 0xD49A, 0xD4DC, 0xD4DD, 0xD4FC, 0xD4FD, 0xD59A, 0xD5DC, 0xD5DD, 0xD5FC, 0xD5FD,
};

// Bit b of the pattern counted from the right, spaces skipped.
char PatternBit(const char* pattern, unsigned b) {
    std::string bits;
    for (const char* p = pattern; *p; ++p)
        if (*p != ' ') bits += *p;
    return bits[bits.size() - 1 - b];
}

struct Reading {
    u16 mask = 0, expected = 0;
};

Reading Read(const Row& row) {
    Reading r;
    for (unsigned b = 0; b < 16; ++b) {
        char c = PatternBit(row.pattern, b);
        if (c == '0' || c == '1') r.mask |= static_cast<u16>(1u << b);
        if (c == '1') r.expected |= static_cast<u16>(1u << b);
    }
    return r;
}

bool RowMatches(const Row& row, const Reading& reading, u16 word) {
    if ((word & reading.mask) != reading.expected) return false;
    for (auto [mask, value] : row.refused)
        if ((word & mask) == value) return false;
    return true;
}

TEST(Decoder, RowsAreRegisteredAsWritten) {
    const std::vector<Matcher>& list = MatcherList();
    ASSERT_EQ(list.size(), kRows.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        Reading r = Read(kRows[i]);
        EXPECT_STREQ(list[i].name, kRows[i].mnemonic);
        EXPECT_EQ(list[i].mask, r.mask);
        EXPECT_EQ(list[i].expected, r.expected);
        EXPECT_EQ(list[i].expanded, kRows[i].expanded);
        ASSERT_EQ(list[i].exclusion_count, kRows[i].refused.size());
        for (std::size_t k = 0; k < kRows[i].refused.size(); ++k) {
            EXPECT_EQ(list[i].exclusions[k].mask, kRows[i].refused[k].first);
            EXPECT_EQ(list[i].exclusions[k].expected, kRows[i].refused[k].second);
        }
    }
}

TEST(Decoder, EveryWordDecodesToItsOnlyRowOrTheCatchAll) {
    const std::vector<DispatchEntry>& table = DispatchTable();
    ASSERT_EQ(table.size(), 0x10000u);
    const std::vector<Matcher>& list = MatcherList();
    std::vector<Reading> readings;
    for (const Row& row : kRows) readings.push_back(Read(row));
    std::set<u16> undefined;
    for (u32 w = 0; w < 0x10000; ++w) {
        u16 word = static_cast<u16>(w);
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < kRows.size(); ++i)
            if (RowMatches(kRows[i], readings[i], word)) rows.push_back(i);
        ASSERT_LE(rows.size(), 1u) << std::hex << "word " << w << " matches two rows";

        Matcher decoded = Decode(word);
        if (rows.empty()) {
            undefined.insert(word);
            EXPECT_STREQ(decoded.name, "*") << std::hex << w;
            EXPECT_EQ(decoded.mask, 0);
            EXPECT_FALSE(decoded.expanded);
        } else {
            const Matcher& row = list[rows[0]];
            EXPECT_EQ(decoded.handler, row.handler) << std::hex << w;
            EXPECT_EQ(decoded.expanded, kRows[rows[0]].expanded) << std::hex << w;
            EXPECT_TRUE(decoded.Matches(word)) << std::hex << w;
        }
        EXPECT_EQ(table[w].run, decoded.specialised(word)) << std::hex << w;
        EXPECT_EQ(table[w].expanded, decoded.expanded) << std::hex << w;
    }
    EXPECT_EQ(undefined, std::set<u16>(std::begin(kUndefined), std::end(kUndefined)));
}

// ---- Operand binding ----

// What a field's value names, for the types passed as register names.
const std::map<std::string, std::vector<RegName>> kNamedTypes = {
    {"Ax", {RegName::a0, RegName::a1}},
    {"Bx", {RegName::b0, RegName::b1}},
    {"Ab", {RegName::b0, RegName::b1, RegName::a0, RegName::a1}},
};

struct FieldType {
    std::string type;
    bool named = false;
};

std::vector<std::string> Split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (std::strchr(separators, c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::map<char, FieldType> ReadFields(const Row& row) {
    std::map<char, FieldType> fields;
    for (const std::string& entry : Split(row.fields, ", ")) {
        FieldType t;
        t.type = entry.substr(2);
        if (t.type.back() == '*') {
            t.named = true;
            t.type.pop_back();
        }
        fields[entry[0]] = t;
    }
    return fields;
}

// The value of a field in a word: its letter's bits, lowest first.
int FieldValue(const Row& row, char letter, u16 word) {
    int value = 0;
    unsigned n = 0;
    for (unsigned b = 0; b < 16; ++b)
        if (PatternBit(row.pattern, b) == letter) value |= ((word >> b) & 1) << n++;
    return value;
}

// The arguments the row's operation must receive for a word, in call order.
std::vector<int> ExpectedArguments(const Row& row, u16 word, u16 expansion) {
    const std::map<char, FieldType> fields = ReadFields(row);
    std::vector<std::string> args = Split(row.args, " ");
    if (args.empty()) {
        for (const auto& [letter, type] : fields) args.push_back(std::string(1, letter));
        if (row.expanded) args.push_back("w");
    }
    std::vector<int> values;
    for (const std::string& arg : args) {
        if (arg == "w") {
            values.push_back(expansion);
        } else if (arg == "T" || arg == "F") {
            values.push_back(arg == "T");
        } else if (arg.size() == 2 && arg[0] == 'S') {
            values.push_back(arg[1] - '0');
        } else if (auto eq = arg.find('='); eq != std::string::npos) {
            values.push_back(std::stoi(arg.substr(eq + 1)));
        } else {
            const FieldType& type = fields.at(arg[0]);
            int v = FieldValue(row, arg[0], word);
            values.push_back(type.named ? static_cast<int>(kNamedTypes.at(type.type).at(v)) : v);
        }
    }
    return values;
}

// Each field set alone, one bit at a time, must reach the argument its letter
// names, and an ignored bit must reach none; the expansion word only the
// argument that takes it. Checked on the handler the execution loop calls.
TEST(Decoder, EveryFieldBitReachesTheOperandItNames) {
    const std::vector<Matcher>& list = MatcherList();
    const std::vector<DispatchEntry>& table = DispatchTable();
    constexpr u16 kExpansion = 0xA5C3;
    ASSERT_EQ(list.size(), kRows.size());
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const Row& row = kRows[i];
        const Reading reading = Read(row);
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + row.mnemonic + " " + row.pattern);
        std::vector<u16> words = {reading.expected};
        for (unsigned b = 0; b < 16; ++b)
            if (!(reading.mask >> b & 1)) words.push_back(static_cast<u16>(reading.expected | 1u << b));
        for (u16 word : words) {
            if (!RowMatches(row, reading, word)) continue; // refused by the row
            SCOPED_TRACE(testing::Message() << std::hex << "word " << word);
            const Matcher m = Decode(word);
            ASSERT_EQ(m.handler, list[i].handler);
            ASSERT_EQ(table[word].run, m.specialised(word));
            int got[kMaxOperands] = {};
            const unsigned count = m.probe(word)(word, kExpansion, got);
            EXPECT_EQ(std::vector<int>(got, got + count), ExpectedArguments(row, word, kExpansion));
        }
    }
}

} // namespace
} // namespace decoder_test
} // namespace DspCore
