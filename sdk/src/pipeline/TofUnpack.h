// The 12-bit sample packings of the ToF blocks. A depth decode maps every sample through the
// range's decode table; an IR decode (table null) keeps the 12-bit sample. On processors with
// AVX2, 16 samples are unpacked (and mapped) at a time.
#pragma once

#include <cstdint>

#include "DepthTable.h"

namespace tofunpack {

// slack: bytes that may be read (never used) behind the input, so that a row's last samples
// need not take the slow path.

// Two samples in 3 bytes: s0 = b0*16 + (b2 & 15), s1 = b1*16 + (b2 >> 4). samples is even.
void raw12(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* table, uint32_t slack = 0);
// Two samples in 3 bytes, big-endian: s0 = b0*16 + (b1 >> 4), s1 = (b1 & 15)*256 + b2.
void be12(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* table, uint32_t slack = 0);
// Four samples from 3 bytes at the same place of the halves p and q (groups of 4 samples); slack
// holds behind both.
void split(const uint8_t* p, const uint8_t* q, uint32_t groups, uint16_t* dst, const DepthTable* table,
           uint32_t slack = 0);
// Little-endian 16-bit samples, low 12 bits used.
void le16(const uint8_t* src, uint32_t samples, uint16_t* dst, const DepthTable* table);

// Whether the AVX2 kernels are in use (and a switch for comparing both paths).
bool vectorised();
void setVectorised(bool on);

}  // namespace tofunpack
