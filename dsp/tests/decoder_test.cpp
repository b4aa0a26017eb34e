// The decode table against an independent reading of the encoding: every row
// written as its pattern string, matched bit by bit, over all 65,536 words.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dsp/decoder.h"

namespace DspCore {
namespace decoder_test {
namespace {

struct Row {
    const char* mnemonic;
    const char* pattern; // bit 15 first; 0/1 fixed, letters are fields, '-' ignored
    bool expanded;
    std::vector<std::pair<u16, u16>> refused; // (mask, value) pairs
};

const std::vector<Row> kRows = {
    {"nop", "0000 0000 0000 0000", false, {}},
    {"norm", "1001 010a 110c cbbb", false, {}},
    {"swap", "0100 1001 1000 aaaa", false, {}},
    {"trap", "0000 0000 0010 0000", false, {}},
    {"alm", "101a aaac bbbb bbbb", false, {}},
    {"alm", "100a aaad 100c cbbb", false, {}},
    {"alm", "100a aaac 101b bbbb", false, {}},
    {"alm_r6", "1101 0011 100a 1000", false, {}},
    {"alm_r6", "1101 0011 100a 1001", false, {}},
    {"alm_r6", "1101 0011 100a 1010", false, {}},
    {"alm_r6", "1101 0011 100a 1011", false, {}},
    {"alm_r6", "1101 0011 100a 1100", false, {}},
    {"alm_r6", "1101 0011 100a 1101", false, {}},
    {"alm_r6", "1101 0011 100a 1110", false, {}},
    {"alm_r6", "1101 0011 100a 1111", false, {}},
    {"alm_r6", "1001 0100 0110 001a", false, {}},
    {"alm_r6", "1001 0100 0110 010a", false, {}},
    {"alm_r6", "1001 0100 0110 011a", false, {}},
    {"alm_r6", "0101 111a 0010 0011", false, {}},
    {"alm_r6", "0101 111a 0010 0010", false, {}},
    {"alm_r6", "0101 1111 0100 0001", false, {}},
    {"alm_r6", "1001 000a 0110 001-", false, {}},
    {"alm_r6", "1000 1010 0110 a011", false, {}},
    {"alu", "1101 010b 1111 1aaa", true, {{0x0007, 0x0004}, {0x0007, 0x0005}}},
    {"alu", "1101 010b 1101 1aaa", true, {{0x0007, 0x0004}, {0x0007, 0x0005}}},
    {"alu", "1000 aaab 1100 0000", true, {{0x0E00, 0x0800}, {0x0E00, 0x0A00}}},
    {"alu", "1100 aaac bbbb bbbb", false, {{0x0E00, 0x0800}, {0x0E00, 0x0A00}}},
    {"alu", "0100 aaac 0bbb bbbb", false, {{0x0E00, 0x0800}, {0x0E00, 0x0A00}}},
    {"or_", "1101 aa10 1bc1 0001", false, {}},
    {"or_", "1101 010a 1010 01bc", false, {}},
    {"or_", "1101 0a11 1100 01bc", false, {}},
    {"alb", "1110 aaa1 bbbb bbbb", true, {}},
    {"alb", "1000 aaa0 111c cbbb", true, {}},
    {"alb", "1000 aaa1 111b bbbb", true, {}},
    {"alb_r6", "0100 0111 1011 1aaa", true, {}},
    {"alb", "0100 0011 1100 1aaa", true, {}},
    {"alb", "0100 0011 1000 1aaa", true, {}},
    {"alb", "0000 0000 0011 1aaa", true, {}},
    {"alb", "1001 0100 0111 0aaa", true, {}},
    {"alb", "1001 0100 0111 1aaa", true, {}},
    {"add", "1101 aa10 1101 101b", false, {}},
    {"add", "0101 1101 1111 00ab", false, {}},
    {"add_p1", "1101 0111 1000 001a", false, {}},
    {"add", "0101 1101 1111 10ab", false, {}},
    {"sub", "1000 101b 011a a001", false, {}},
    {"sub", "1000 1000 011a b001", false, {}},
    {"sub_p1", "1101 010a 1011 1001", false, {}},
    {"sub", "1000 1111 1101 00ab", false, {}},
    {"app", "0101 1101 1100 aa00", false, {}},
    {"app", "0101 1101 1100 aa01", false, {}},
    {"app", "0100 0101 1001 aa00", false, {}},
    {"app", "0100 0101 1001 aa10", false, {}},
    {"app", "0100 0101 1001 aa11", false, {}},
    {"app", "0101 1101 1100 aa10", false, {}},
    {"app", "0101 1101 1100 aa11", false, {}},
    {"app", "1000 aa00 1100 0110", false, {}},
    {"app", "1000 aa10 1100 0110", false, {}},
    {"app", "1000 aa11 1100 0110", false, {}},
    {"app", "1001 0000 0110 11aa", false, {}},
    {"app", "0100 1001 11aa 0010", false, {}},
    {"app", "1001 0001 0110 11aa", false, {}},
    {"app", "0100 1001 11aa 0011", false, {}},
    {"add_add", "0110 1111 100d dacb", false, {}},
    {"add_sub", "0110 1111 101d dacb", false, {}},
    {"sub_add", "0110 1111 110d dacb", false, {}},
    {"sub_sub", "0110 1111 111d dacb", false, {}},
    {"add_sub_sv", "0101 1101 1011 ccab", false, {}},
    {"sub_add_sv", "0101 1101 1110 ccab", false, {}},
    {"sub_add_i_mov_j_sv", "1000 000a 011d d1cb", false, {}},
    {"sub_add_j_mov_i_sv", "0101 1101 100d dacb", false, {}},
    {"add_sub_i_mov_j", "1001 000a 0111 ddcb", false, {}},
    {"add_sub_j_mov_i", "0101 111a 0011 ddcb", false, {}},
    {"mul", "1000 daaa 000c cbbb", true, {}},
    {"mul_y0", "1000 daaa 001c cbbb", false, {}},
    {"mul_y0", "1000 caaa 010b bbbb", false, {}},
    {"mul", "1101 faaa 0cce ebdd", false, {}},
    {"mul_y0_r6", "0101 1110 1010 aaab", false, {}},
    {"mul_y0", "1110 caa0 bbbb bbbb", false, {}},
    {"mpyi", "0000 1000 aaaa aaaa", false, {}},
    {"msu", "1101 000e 1bbd dacc", false, {}},
    {"msu", "1001 000c 110b baaa", true, {}},
    {"msusu", "1000 001c 011a a1bb", false, {}},
    {"mac_x1to0", "0100 1101 1000 01a-", false, {}},
    {"mac1", "0101 111d 0010 1acb", false, {}},
    {"moda4", "011b 0111 aaaa cccc", false, {{0x00F0, 0x0070}}},
    {"moda3", "011b 1111 0aaa cccc", false, {}},
    {"pacr1", "1101 0111 1100 001a", false, {}},
    {"clr", "1000 1110 1101 aabb", false, {}},
    {"clrr", "1000 1101 1101 aabb", false, {}},
    {"bkrep", "0101 1100 aaaa aaaa", true, {}},
    {"bkrep", "0101 1101 0bba aaaa", true, {}},
    {"bkrep_r6", "1000 1111 1101 11aa", true, {}},
    {"bkreprst", "1101 1010 1001 11aa", false, {}},
    {"bkreprst_memsp", "0101 1111 0100 10--", false, {}},
    {"bkrepsto", "1101 1-10 1101 11aa", false, {}},
    {"bkrepsto_memsp", "1001 0100 0110 1---", false, {}},
    {"banke", "0100 1011 10aa aaaa", false, {}},
    {"bankr", "1000 1100 1101 1111", false, {}},
    {"bankr", "1000 1100 1101 110a", false, {}},
    {"bankr", "1000 1100 1101 0abb", false, {}},
    {"bankr", "1000 1100 1101 10aa", false, {}},
    {"bitrev", "0101 1110 1011 1aaa", false, {}},
    {"bitrev_dbrv", "1101 0111 1110 1aaa", false, {}},
    {"bitrev_ebrv", "1101 0111 1110 0aaa", false, {}},
    {"br", "0100 0001 10aa bbbb", true, {}},
    {"brr", "0101 0aaa aaaa bbbb", false, {}},
    {"break_", "1101 0011 1100 0000", false, {}},
    {"call", "0100 0001 11aa bbbb", true, {}},
    {"calla", "1101 010a 1000 0000", false, {}},
    {"calla", "1101 0011 100a 0001", false, {}},
    {"callr", "0001 0aaa aaaa bbbb", false, {}},
    {"cntx_s", "1101 0011 1000 0000", false, {}},
    {"cntx_r", "1101 0011 1001 0000", false, {}},
    {"ret", "0100 0101 1000 aaaa", false, {}},
    {"retd", "1101 0111 1000 0000", false, {}},
    {"reti", "0100 0101 1100 aaaa", false, {}},
    {"retic", "0100 0101 1101 aaaa", false, {}},
    {"retid", "1101 0111 1100 0000", false, {}},
    {"retidc", "1101 0011 1100 0011", false, {}},
    {"rets", "0000 1001 aaaa aaaa", false, {}},
    {"load_ps", "0100 1101 1000 00aa", false, {}},
    {"load_stepi", "1101 1011 1aaa aaaa", false, {}},
    {"load_stepj", "1101 1111 1aaa aaaa", false, {}},
    {"load_page", "0000 0100 aaaa aaaa", false, {}},
    {"load_modi", "0000 001a aaaa aaaa", false, {}},
    {"load_modj", "0000 101a aaaa aaaa", false, {}},
    {"load_movpd", "1101 0111 1101 1aa-", false, {}},
    {"load_ps01", "0000 0000 0001 aaaa", false, {}},
    {"push", "0101 1111 0100 0000", true, {}},
    {"push", "0101 1110 010a aaaa", false, {}},
    {"push", "1101 0111 1100 1aa-", false, {}},
    {"push", "1101 0011 1101 aaaa", false, {}},
    {"push_prpage", "1101 0111 1111 11--", false, {}},
    {"push", "1101 0111 1000 11a-", false, {}},
    {"push_r6", "1101 0100 11-1 0111", false, {}},
    {"push_repc", "1101 0111 1111 10--", false, {}},
    {"push_x0", "1101 0100 11-1 0100", false, {}},
    {"push_x1", "1101 0100 11-1 0101", false, {}},
    {"push_y1", "1101 0100 11-1 0110", false, {}},
    {"pusha", "0100 0011 1a00 01--", false, {}},
    {"pusha", "1101 0111 1000 10a-", false, {}},
    {"pop", "0101 1110 011a aaaa", false, {}},
    {"pop", "0100 0111 1011 01aa", false, {}},
    {"pop", "1000 aaaa 1100 0111", false, {}},
    {"pop", "0000 0000 00a0 011-", false, {}},
    {"pop_prpage", "1101 0111 1111 01--", false, {}},
    {"pop", "1101 0100 1001 011a", false, {}},
    {"pop_r6", "0000 0000 0010 010-", false, {}},
    {"pop_repc", "1101 0111 1111 00--", false, {}},
    {"pop_x0", "1101 0100 1001 0100", false, {}},
    {"pop_x1", "1101 0100 1001 0101", false, {}},
    {"pop_y1", "0000 0000 0000 010-", false, {}},
    {"popa", "0100 0111 1011 00aa", false, {}},
    {"rep", "0000 1100 aaaa aaaa", false, {}},
    {"rep", "0000 1101 000a aaaa", false, {}},
    {"rep_r6", "0000 0000 0000 001-", false, {}},
    {"shfc", "1101 aa10 1bb0 cccc", false, {}},
    {"shfi", "1001 aa1b b1cc cccc", false, {}},
    {"tst4b", "1000 aabb 1100 0001", false, {}},
    {"tst4b", "0100 0111 100c aabb", false, {}},
    {"tstb", "1111 bbbb aaaa aaaa", false, {}},
    {"tstb", "1001 cccc 001b baaa", false, {}},
    {"tstb", "1001 bbbb 000a aaaa", false, {{0x001F, 0x0018}}},
    {"tstb_r6", "1001 aaaa 0001 1000", false, {}},
    {"tstb", "0000 0000 0010 1aaa", true, {}},
    {"and_", "011c 0111 0111 aabb", false, {}},
    {"dint", "0100 0011 1100 0000", false, {}},
    {"eint", "0100 0011 1000 0000", false, {}},
    {"exp", "1001 0100 0110 000a", false, {}},
    {"exp", "1001 000b 0110 000a", false, {}},
    {"exp", "1001 1100 010b baaa", false, {}},
    {"exp", "1001 100c 010b baaa", false, {}},
    {"exp", "1001 0100 010a aaaa", false, {}},
    {"exp", "1001 000b 010a aaaa", false, {}},
    {"exp_r6", "1101 0111 1100 0001", false, {}},
    {"exp_r6", "1101 0011 100a 0010", false, {}},
    {"modr", "0000 0000 100b baaa", false, {}},
    {"modr_dmod", "0000 0000 101b baaa", false, {}},
    {"modr_i2", "0100 1001 1001 0aaa", false, {}},
    {"modr_i2_dmod", "0100 1001 1001 1aaa", false, {}},
    {"modr_d2", "0101 1101 1010 0aaa", false, {}},
    {"modr_d2_dmod", "0101 1101 1010 1aaa", false, {}},
    {"modr_eemod", "1101 aa10 1cc1 01bb", false, {}},
    {"modr_edmod", "0000 1101 1aac cbb0", false, {}},
    {"modr_demod", "1000 01aa 011c c1bb", false, {}},
    {"modr_ddmod", "0000 1101 1aac cbb1", false, {}},
    {"mov", "1101 aa10 1bb1 0000", false, {}},
    {"mov_dvm", "1101 aa10 1001 1000", false, {}},
    {"mov_x0", "1101 aa10 1101 1000", false, {}},
    {"mov_x1", "1101 0011 1001 01aa", false, {}},
    {"mov_y1", "1101 0011 1000 01aa", false, {}},
    {"mov", "0011 aaa0 bbbb bbbb", false, {}},
    {"mov", "1101 010a 1011 1100", true, {}},
    {"mov", "1101 010a 1001 1100", true, {}},
    {"mov", "1101 110a 1bbb bbbb", false, {}},
    {"mov", "1101 010a 1011 1000", true, {}},
    {"mov", "011b b001 aaaa aaaa", false, {}},
    {"mov", "011b bb10 aaaa aaaa", false, {}},
    {"mov_eu", "011b 0101 aaaa aaaa", false, {}},
    {"mov", "011b bb00 aaaa aaaa", false, {}},
    {"mov_sv", "0110 1101 aaaa aaaa", false, {}},
    {"mov_dvm_to", "1101 0100 1aa1 0001", false, {}},
    {"mov_icr_to", "1101 0100 1aa1 0010", false, {}},
    {"mov", "0101 111a 0010 0000", true, {}},
    {"mov", "0101 1110 000a aaaa", true, {}},
    {"mov_icr", "0100 1111 100a aaaa", false, {}},
    {"mov", "001b 0101 aaaa aaaa", false, {}},
    {"mov_ext0", "0010 1001 aaaa aaaa", false, {}},
    {"mov_ext1", "0010 1101 aaaa aaaa", false, {}},
    {"mov_ext2", "0011 1001 aaaa aaaa", false, {}},
    {"mov_ext3", "0011 1101 aaaa aaaa", false, {}},
    {"mov", "001b bb11 aaaa aaaa", false, {}},
    {"mov_sv", "0000 0101 aaaa aaaa", false, {}},
    {"mov", "001b 0001 aaaa aaaa", false, {}},
    {"mov", "1101 010a 1001 1000", true, {}},
    {"mov", "1101 100b 1aaa aaaa", false, {}},
    {"mov", "1001 100c 110b baaa", false, {}},
    {"mov", "0001 11cc cccb baaa", false, {}},
    {"mov_memsp_to", "0100 0111 111a aaaa", false, {}},
    {"mov_mixp_to", "0100 0111 110a aaaa", false, {}},
    {"mov", "0010 aaa0 bbbb bbbb", false, {}},
    {"mov_icr", "0100 1111 110a aaaa", false, {}},
    {"mov_mixp", "0101 1110 100a aaaa", false, {}},
    {"mov", "0001 10aa aaac cbbb", false, {{0x03E0, 0x0300}, {0x03E0, 0x0320}}},
    {"mov", "0101 1110 11ba aaaa", false, {}},
    {"mov", "0101 10bb bbba aaaa", false, {{0x001F, 0x0018}, {0x001F, 0x0019}}},
    {"mov_repc_to", "1101 0100 1aa1 0000", false, {}},
    {"mov_sv_to", "0111 1101 aaaa aaaa", false, {}},
    {"mov_x0_to", "1101 0100 1aa1 0011", false, {}},
    {"mov_x1_to", "0100 1001 11aa 0001", false, {}},
    {"mov_y1_to", "1101 aa10 1001 1001", false, {}},
    {"mov", "0000 0000 0000 1aaa", true, {}},
    {"mov_r6", "0000 0000 0010 0011", true, {}},
    {"mov_repc", "0000 0000 0000 0001", true, {}},
    {"mov_stepi0", "1000 1001 0111 0001", true, {}},
    {"mov_stepj0", "1000 1001 0111 1001", true, {}},
    {"mov", "0000 0000 0011 0aaa", true, {}},
    {"mov_prpage", "0101 1101 1101 aaaa", false, {}},
    {"movd", "0101 1111 1ddb bcaa", false, {}},
    {"movp", "0000 0000 01ab bbbb", false, {}},
    {"movp", "0000 1101 01ab bbbb", false, {}},
    {"movp", "0000 011d dccb baaa", false, {}},
    {"movpdw", "1101 010a 1001 1001", false, {}},
    {"mov_a0h_stepi0", "1101 0100 1001 1011", false, {}},
    {"mov_a0h_stepj0", "1101 0101 1001 1011", false, {}},
    {"mov_stepi0_a0h", "1101 0100 1000 0010", false, {}},
    {"mov_stepj0_a0h", "1101 0101 1000 0010", false, {}},
    {"mov_prpage", "1001 0001 0110 01aa", false, {}},
    {"mov_repc", "1001 0000 0110 01aa", false, {}},
    {"mov", "1001 0101 010a abbb", false, {}},
    {"mov", "1001 1100 011a abbb", false, {}},
    {"mov_prpage_to", "0101 1110 1011 00aa", false, {}},
    {"mov_repc_to", "1101 aa10 1101 1001", false, {}},
    {"mov", "1001 0101 011b baaa", false, {}},
    {"mov", "1101 bb10 1111 1aaa", false, {}},
    {"mov_repc_to", "1101 0111 1101 00ab", false, {}},
    {"mov", "1101 010b 10c0 1aaa", false, {}},
    {"mov", "0100 1001 101b caaa", false, {}},
    {"mov_repc", "1101 0111 1101 01ab", false, {}},
    {"mov", "1000 0ccc 011a b010", false, {}},
    {"mov", "1000 0ccc 011a b011", false, {}},
    {"mov_repc_to", "1101 0011 1100 1---", true, {}},
    {"mov", "0101 1111 0101 aaaa", true, {}},
    {"mov_repc", "1101 0-10 1101 11--", true, {}},
    {"mov", "0100 1101 1001 aaaa", true, {}},
    {"mov_pc", "1000 100a 0110 1011", false, {}},
    {"mov_pc", "1000 100a 0110 0011", false, {}},
    {"mov_mixp_to", "1000 1010 0111 a011", false, {}},
    {"mov_mixp_r6", "0100 0011 1000 0001", false, {}},
    {"mov_p0h_to", "0100 0011 1000 001a", false, {}},
    {"mov_p0h_r6", "1101 0011 1100 0010", false, {}},
    {"mov_p0h_to", "0100 1011 011a aaaa", false, {}},
    {"mov_p0", "1000 1111 1101 01aa", false, {}},
    {"mov_p1_to", "1000 1111 1101 10aa", false, {}},
    {"mov2", "1000 10bb 1101 cca0", false, {}},
    {"mov2s", "1000 10bb 1101 cca1", false, {}},
    {"mov2", "1101 aa10 1bb1 001c", false, {}},
    {"mova", "0100 1101 11aa bbcc", false, {}},
    {"mova", "0100 1011 11cc aabb", false, {}},
    {"mov_r6_to", "1101 010a 1000 0001", false, {}},
    {"mov_r6_mixp", "0100 0011 1100 0001", false, {}},
    {"mov_r6_to", "0101 1111 000a aaaa", false, {}},
    {"mov_r6", "0101 1111 011a aaaa", false, {}},
    {"mov_memsp_r6", "1101 0-10 1001 11--", false, {}},
    {"mov_r6_to", "0001 1011 000b baaa", false, {}},
    {"mov_r6", "0001 1011 001b baaa", false, {}},
    {"movs", "011b b011 aaaa aaaa", false, {}},
    {"movs", "0000 0001 1ccb baaa", false, {}},
    {"movs", "0000 0001 0bba aaaa", false, {}},
    {"movs_r6_to", "0101 1111 0100 001a", false, {}},
    {"movsi", "0100 aaa0 1bbc cccc", false, {}},
    {"mov2_axh_m_y0_m", "0100 0011 1a01 bbcc", false, {}},
    {"mov2_ax_mij", "0100 0011 101a abdc", false, {}},
    {"mov2_ax_mji", "0100 0011 111a abdc", false, {}},
    {"mov2_mij_ax", "1000 ddac 1100 010b", false, {}},
    {"mov2_mji_ax", "1101 0100 11a0 ddcb", false, {}},
    {"mov2_abh_m", "1001 1101 01aa bbcd", false, {}},
    {"exchange_iaj", "1000 11bb 011a ddcc", false, {}},
    {"exchange_riaj", "0111 1111 1abb ddcc", false, {}},
    {"exchange_jai", "0100 1001 0abb ddcc", false, {}},
    {"exchange_rjai", "0100 1000 0abb ddcc", false, {}},
    {"movr", "1000 10cc 011a a1bb", false, {}},
    {"movr", "1001 110c 111b baaa", false, {}},
    {"movr", "1001 110b 110a aaaa", false, {}},
    {"movr", "0101 1101 1111 01ab", false, {}},
    {"movr_r6_to", "1000 1001 0110 a001", false, {}},
    {"lim", "0100 1001 11ab 0000", false, {}},
    {"vtrclr0", "0101 1111 0100 0101", false, {}},
    {"vtrclr1", "0101 1111 0100 0110", false, {}},
    {"vtrclr", "0101 1111 0100 0111", false, {}},
    {"vtrmov0", "1101 0010 1001 101a", false, {}},
    {"vtrmov1", "1101 0110 1001 101a", false, {}},
    {"vtrmov", "1101 0011 100a 0011", false, {}},
    {"vtrshr", "1101 0111 1000 0001", false, {}},
    {"clrp0", "0101 1101 1111 1110", false, {}},
    {"clrp1", "0101 1101 1111 1101", false, {}},
    {"clrp", "0101 1101 1111 1111", false, {}},
    {"max_ge", "1000 010a 011b b000", false, {}},
    {"max_gt", "1000 011a 011b b000", false, {}},
    {"min_le", "1000 100a 011b b000", false, {}},
    {"min_lt", "1000 101a 011b b000", false, {}},
    {"max_ge_r0", "1000 000a 011b b000", false, {}},
    {"max_gt_r0", "1000 001a 011b b000", false, {}},
    {"min_le_r0", "0100 0111 1010 a0bb", false, {}},
    {"min_lt_r0", "0100 0111 1010 a1bb", false, {}},
    {"divs", "0000 111b aaaa aaaa", false, {}},
    {"sqr_sqr_add3", "1101 0111 1001 aabb", false, {}},
    {"sqr_sqr_add3", "0100 1011 00aa bbcc", false, {}},
    {"sqr_mpysu_add3a", "0100 1001 11aa 01bb", false, {}},
    {"cmp", "0100 1101 1000 11ab", false, {}},
    {"cmp_b0_b1", "1101 0100 1000 0011", false, {}},
    {"cmp_b1_b0", "1101 0101 1000 0011", false, {}},
    {"cmp", "1101 1a10 1001 101b", false, {}},
    {"cmp_p1_to", "1000 1011 011a 0011", false, {}},
    {"max2_vtr", "0101 111a 0010 0001", false, {}},
    {"min2_vtr", "0100 0011 1100 001a", false, {}},
    {"max2_vtr", "1101 0111 1000 01ab", false, {}},
    {"min2_vtr", "1101 010a 1011 101b", false, {}},
    {"max2_vtr_movl", "0100 1010 010b a0cd", false, {}},
    {"max2_vtr_movh", "0100 1010 010b a1cd", false, {}},
    {"max2_vtr_movl", "0100 1010 011a b0cd", false, {}},
    {"max2_vtr_movh", "0100 1010 011a b1cd", false, {}},
    {"min2_vtr_movl", "0100 1010 000b a0cd", false, {}},
    {"min2_vtr_movh", "0100 1010 000b a1cd", false, {}},
    {"min2_vtr_movl", "0100 1010 001a b0cd", false, {}},
    {"min2_vtr_movh", "0100 1010 001a b1cd", false, {}},
    {"max2_vtr_movij", "1101 0101 1ab1 0ced", false, {}},
    {"max2_vtr_movji", "0100 0101 101a bced", false, {}},
    {"min2_vtr_movij", "1101 ab10 1011 1ced", false, {}},
    {"min2_vtr_movji", "0100 0101 111a bced", false, {}},
    {"mov_sv_app", "0100 1011 0100 ab0c", false, {}},
    {"mov_sv_app", "1001 1001 011a bc00", false, {}},
    {"mov_sv_app", "0100 1011 0100 ab1c", false, {}},
    {"mov_sv_app", "1001 1001 111a bc00", false, {}},
    {"mov_sv_app", "0101 1111 0100 11ab", false, {}},
    {"mov_sv_app", "1000 100a 0111 b011", false, {}},
    {"mov_sv_app", "1001 1000 011a bc00", false, {}},
    {"mov_sv_app", "1101 1110 1001 11ab", false, {}},
    {"mov_sv_app", "1101 0100 1011 01ab", false, {}},
    {"mov_sv_app", "1001 1000 111a bc00", false, {}},
    {"cbs", "1001 000b 0110 100a", false, {}},
    {"cbs", "1101 010a 10b1 111c", false, {}},
    {"cbs", "1101 0101 1100 dacb", false, {}},
    {"mma", "0100 1101 1000 10a0", false, {}},
    {"mma", "1101 0100 10a1 1101", false, {}},
    {"mma", "0101 1110 0010 01aa", false, {}},
    {"mma", "1000 00aa 0110 0001", false, {}},
    {"mma", "1000 00aa 0111 0001", false, {}},
    {"mma", "1000 01aa 0110 0001", false, {}},
    {"mma", "1000 01aa 0111 0001", false, {}},
    {"mma", "1101 0100 1000 01aa", false, {}},
    {"mma", "1101 0100 1010 00aa", false, {}},
    {"mma", "0100 1101 1000 10a1", false, {}},
    {"mma", "1101 0101 10a1 1101", false, {}},
    {"mma", "0101 1111 0010 01aa", false, {}},
    {"mma", "1000 00aa 0110 1001", false, {}},
    {"mma", "1000 00aa 0111 1001", false, {}},
    {"mma", "1000 01aa 0110 1001", false, {}},
    {"mma", "1000 01aa 0111 1001", false, {}},
    {"mma", "1101 0101 1000 01aa", false, {}},
    {"mma", "1101 0101 1010 00aa", false, {}},
    {"mma", "1100 1010 ddac b000", false, {}},
    {"mma", "1100 1010 ddac b001", false, {}},
    {"mma", "1100 1010 ddac b010", false, {}},
    {"mma", "1100 1010 ddac b011", false, {}},
    {"mma", "1100 1010 ddac b100", false, {}},
    {"mma", "1100 1010 ddac b101", false, {}},
    {"mma", "1100 1010 ddac b110", false, {}},
    {"mma", "1100 1010 ddac b111", false, {}},
    {"mma", "1100 1011 ddac b000", false, {}},
    {"mma", "1100 1011 ddac b001", false, {}},
    {"mma", "1100 1011 ddac b010", false, {}},
    {"mma", "1100 1011 ddac b011", false, {}},
    {"mma", "1100 1011 ddac b100", false, {}},
    {"mma", "1100 1011 ddac b101", false, {}},
    {"mma", "1100 1011 ddac b110", false, {}},
    {"mma", "1100 1011 ddac b111", false, {}},
    {"mma", "0000 1101 0011 acbd", false, {}},
    {"mma", "0000 1101 0010 acbd", false, {}},
    {"mma", "0100 1011 0101 acbd", false, {}},
    {"mma", "1001 100d 011a cb01", false, {}},
    {"mma", "1001 100d 011a cb10", false, {}},
    {"mma", "1001 100d 011a cb11", false, {}},
    {"mma", "1001 100d 111a cb01", false, {}},
    {"mma", "1001 100d 111a cb10", false, {}},
    {"mma", "1001 100d 111a cb11", false, {}},
    {"mma", "1000 dd00 1100 1acb", false, {}},
    {"mma", "1000 dd01 1100 1acb", false, {}},
    {"mma", "1000 dd10 1100 1acb", false, {}},
    {"mma", "1000 dd11 1100 1acb", false, {}},
    {"mma", "1000 ddcb 1100 001a", false, {}},
    {"mma", "0100 1001 11dd 1acb", false, {}},
    {"mma", "0000 0000 11dd acb0", false, {}},
    {"mma", "0000 0000 11dd acb1", false, {}},
    {"mma", "1101 0111 101d acb0", false, {}},
    {"mma", "1101 0111 101d acb1", false, {}},
    {"mma", "1100 1000 ddaa ccbb", false, {}},
    {"mma", "1100 1001 ddaa ccbb", false, {}},
    {"mma_mx_xy", "1101 0101 1110 c0ab", false, {}},
    {"mma_mx_xy", "1101 0101 1110 c1ab", false, {}},
    {"mma_xy_mx", "1000 100c 011a b010", false, {}},
    {"mma_xy_mx", "1000 101c 011a b010", false, {}},
    {"mma_my_my", "0100 1101 101c ab00", false, {}},
    {"mma_my_my", "0100 1101 101c ab01", false, {}},
    {"mma_my_my", "0100 1101 101c ab10", false, {}},
    {"mma_my_my", "0100 1101 101c ab11", false, {}},
    {"mma_my_my", "1001 010c 111a b000", false, {}},
    {"mma_my_my", "1001 010c 111a b001", false, {}},
    {"mma_my_my", "1001 010c 111a b010", false, {}},
    {"mma_my_my", "1001 010c 111a b011", false, {}},
    {"mma_my_my", "1001 010c 111a b100", false, {}},
    {"mma_my_my", "1001 010c 111a b101", false, {}},
    {"mma_my_my", "1001 010c 111a b110", false, {}},
    {"mma_my_my", "1001 010c 111a b111", false, {}},
    {"mma_mov", "0100 1111 1a1e ebcd", false, {}},
    {"mma_mov", "1101 0011 1a1e ebcd", false, {}},
    {"mma_mov", "1000 0eab 1101 cd00", false, {}},
    {"mma_mov", "1000 0eab 1101 cd01", false, {}},
    {"mma_mov", "1000 0eab 1101 cd10", false, {}},
    {"mma_mov", "1000 0eab 1101 cd11", false, {}},
    {"mma_mov", "0101 100a ab01 100c", false, {}},
    {"mma_mov", "0101 100a ab11 100c", false, {}},
    {"addhp", "1001 000d 111c aabb", false, {}},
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
    std::vector<Matcher> table = BuildDecodeTable();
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
        EXPECT_EQ(table[w].handler, decoded.handler) << std::hex << w;
        EXPECT_STREQ(table[w].name, decoded.name) << std::hex << w;
        EXPECT_EQ(table[w].expanded, decoded.expanded) << std::hex << w;
    }
    EXPECT_EQ(undefined, std::set<u16>(std::begin(kUndefined), std::end(kUndefined)));
}

} // namespace
} // namespace decoder_test
} // namespace DspCore
