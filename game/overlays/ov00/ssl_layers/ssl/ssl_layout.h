// The socket-level SSL layer's records: its MD5 and SHA-1 contexts, the
// SslSockContext with the certificate being checked, the trusted roots and the
// private key, the session cache, the random pool and the words of its
// big-number arithmetic.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// The socket-level layer's MD5 context (88 bytes) and SHA-1 context (92 bytes): the
// SHA-1 length has its high word first, so the 8 bytes at +20 written out as two
// big-endian words are the length SHA-1 appends.
constexpr u32 kMd5State = 0, kMd5LengthLow = 16, kMd5LengthHigh = 20, kMd5Block = 24, kMd5ContextBytes = 88;
constexpr u32 kSha1State = 0, kSha1LengthHigh = 20, kSha1LengthLow = 24, kSha1Block = 28, kSha1ContextBytes = 92;
constexpr u32 kMd5InitPool = 0x022D30F4, kMd5PaddingPool = 0x022D3220, kMd5ConstantsPool = 0x022D30B8,
              kMd5WordIndexPool = 0x022D30B4, kMd5EncodeCopyPool = 0x022D2C84, kMd5DecodeCopyPool = 0x022D2C9C;
constexpr u32 kSha1InitPool = 0x022D39BC, kSha1StepConstantPool = 0x022D396C, kSha1PaddingPool = 0x022D3AEC,
              kSha1RawFillPool = 0x022D3B1C, kSha1RawFillBytes = 44;

// SslSockContext (2096 bytes): the fields the record protection, key
// derivation and handshake hashes use.
constexpr u32 kSslSecret = 0, kSslSuite = 50, kSslClientRandom = 52, kSslServerRandom = 84, kSslKeyBlock = 116,
              kSslWriteMacSecret = 188, kSslWriteKey = 192, kSslWriteRc4 = 200, kSslWriteSeq = 460,
              kSslReadMacSecret = 468, kSslReadKey = 472, kSslReadRc4 = 480, kSslReadSeq = 740,
              kSslHandshakeSha1 = 748, kSslScratchSha1 = 840, kSslHandshakeMd5 = 932, kSslScratchMd5 = 1020,
              kSslRole = 1108, kSslState = 1109;

// The layer's settings record (+4: computation priority), the clock's time base
// and the kernel's thread-information record.
constexpr u32 kSslSettingsPriority = 4, kSslSettingsPoolGet = 0x022CFDB8, kSslSettingsPoolSet = 0x022CFDC8,
              kSslSettingsPoolRaise = 0x022CFE10, kSslThreadInfoPool = 0x022CFE14, kSslTimeBasePool = 0x022CFDA8,
              kIpConnSetSslThreadInfoPool = 0x022D2B70;

// The record being delivered or assembled, the ready flag, the server key.
constexpr u32 kSslDataReady = 1110, kSslPrivateKey = 2076, kSslRecordBuffer = 2084, kSslRecordEnd = 2088,
              kSslRecordRead = 2092;
constexpr u32 kSslHelloBytes = 152, kSslFinishedBytes = 131;

// The record reader's and the handshake messages' hooks (each pool word holds
// the address of the hook word), maximum record lengths, the offered suites and
// the fixed record sent when a certificate is asked for.
constexpr u32 kSslReadAllocPool = 0x022D1DC8, kSslReadReleasePool = 0x022D1DCC, kSslReadMaxRecordPool = 0x022D1DD0,
              kSslProcessReleasePool = 0x022D1C30, kSslAssemblyMaxRecordPool = 0x022D28D4,
              kSslAssemblyAllocPool = 0x022D28D8, kSslHelloAllocPool = 0x022D2254, kSslHelloSuitesPool = 0x022D2258,
              kSslHelloReleasePool = 0x022D225C, kSslNoCertRecordPool = 0x022D2514,
              kSslKeyExchangeAllocPool = 0x022D2518, kSslKeyExchangeReleasePool = 0x022D251C,
              kSslFinishedAllocPool = 0x022D20C4, kSslFinishedReleasePool = 0x022D20C8;

// The certificate being checked, the server's key and the owner's settings.
constexpr u32 kSslCertSigAlg = 1112, kSslCertKeyAlg = 1116, kSslCertSignedStart = 1120, kSslCertSignedEnd = 1124,
              kSslCertDigest = 1128, kSslCertDigestBytes = 1148, kSslIssuerKey = 1152, kSslServerModulus = 1172,
              kSslServerModulusBytes = 1428, kSslServerExponent = 1432, kSslServerExponentBytes = 1440,
              kSslCertSignature = 1444, kSslCertSignatureBytes = 1448, kSslCertNamePart = 1452,
              kSslCertKeyPending = 1453, kSslCertCnPending = 1454, kSslCertDateValid = 1455, kSslIssuerText = 1456,
              kSslSubjectText = 1712, kSslCommonName = 1968, kSslHostName = 2048, kSslCertDer = 2052,
              kSslCertDerBytes = 2056, kSslToday = 2060, kSslVerifyCallback = 2064, kSslRootTable = 2068,
              kSslRootCount = 2072;

// SslTrustedRoot (and the issuer key view at +1152, shaped like it).
constexpr u32 kSslRootName = 0, kSslRootModulusBytes = 4, kSslRootModulus = 8, kSslRootExponentBytes = 12,
              kSslRootExponent = 16;
constexpr u32 kSslSigMd5Rsa = 3, kSslSigSha1Rsa = 4, kSslFlagHostName = 0x4000, kSslFlagDates = 0x8000,
              kSslStateCertAccepted = 3;

// SslPrivateKey: six (length, address) pairs of big-endian numbers; the
// decryption's hooks.
constexpr u32 kSslKeyModulus = 0, kSslKeyPrimeP = 8, kSslKeyPrimeQ = 16, kSslKeyExpP = 24, kSslKeyExpQ = 32,
              kSslKeyQInv = 40;
constexpr u32 kSslDecryptAllocHookPool = 0x022D0F28, kSslDecryptReleaseHookPool = 0x022D0F2C;
constexpr u32 kSslOidTablePool = 0x022D04D8, kSslCertAllocHookPool = 0x022D067C, kSslCertReleaseHookPool = 0x022D0680;
constexpr u32 kSslSessionHeld = 48, kSslResumed = 49, kSslSessionIdBytes = 32;

// The session cache: four SslSessionEntry records of 92 bytes, reached
// through one word per routine.
constexpr u32 kSscId = 0, kSscSecret = 32, kSscTime = 80, kSscAddress = 84, kSscPort = 88, kSscInUse = 90;
constexpr u32 kSslSessionEntries = 4, kSslSessionEntryBytes = 92;
constexpr u32 kSslSessionCachePoolFindById = 0x022CFB7C, kSslSessionCachePoolFindByPeer = 0x022CFC1C,
              kSslSessionCachePoolStore = 0x022CFD08, kSslSessionCachePoolRemove = 0x022CFD70;
constexpr u32 kSslPreferredSuitesPool = 0x022D0B78; // two u16 suites, in order of preference
constexpr u32 kSslSecretBytes = 48, kSslRandomBytes = 32, kSslRc4S = 2, kSslSeqBytes = 8, kSslKeyBytes = 16;
constexpr u32 kSslSuiteMd5 = 4, kSslSuiteSha1 = 5, kSslStateEstablished = 8, kSslStateFailed = 9;
constexpr u32 kSslRecordHeader = 5;             // type, major, minor, length (big-endian)
constexpr u32 kSslMasterLabelPool = 0x022D1020; // three words: "A", "BB", "CCC"
constexpr u32 kSslFinishedMd5ClientPool = 0x022D130C, kSslFinishedMd5ServerPool = 0x022D1308,
              kSslFinishedSha1ClientPool = 0x022D13E8, kSslFinishedSha1ServerPool = 0x022D13E4;

// The random pool (20 bytes) and its seeded flag, the seeding generator
// (state, multiplier, increment: 64-bit words, low word first).
constexpr u32 kSslPoolPool = 0x022D1EFC, kSslPoolLastPool = 0x022D1F00, kSslPoolMixPool = 0x022D1F6C,
              kSslSeededReadPool = 0x022D1EF4, kSslSeededWritePool = 0x022D1F70, kSslSeedGeneratorPool = 0x022D1EF8;
constexpr u32 kSslPoolBytes = 20;

// Big numbers: the largest cross product the squaring may double in one add.
constexpr u32 kBnSquareThresholdPool = 0x022D4168;

// The division's largest quotient digit; the exponentiations' allocation and
// release hooks (each pool word holds the address of the word with the routine).
constexpr u32 kBnDigitMaxPool = 0x022D4394, kBnModExpAllocHookPool = 0x022D4524,
              kBnModExpReleaseHookPool = 0x022D4528, kBnModExpMontAllocHookPool = 0x022D49A4,
              kBnModExpMontReleaseHookPool = 0x022D49A8;

} // namespace ov00
