// TFTP packets (RFC 1350) as the server reads and builds them. All 16-bit fields are in network order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum TftpOpcode : uint16_t { kTftpRrq = 1, kTftpWrq = 2, kTftpData = 3, kTftpAck = 4, kTftpError = 5 };

constexpr int kTftpBlockBytes = 512;
constexpr int kTftpDatagramBytes = 1024;
// Longest file name and mode a request may carry, terminator not counted.
constexpr std::size_t kTftpMaxName = 127;
constexpr std::size_t kTftpMaxMode = 9;

// The 16-bit field at data; the caller checked that two bytes are there.
uint16_t tftpReadShort(const unsigned char* data);

// File name and mode of a read or write request of length bytes. False unless both are terminated
// inside the datagram and within their limits.
bool tftpParseRequest(const unsigned char* data, std::size_t length, std::string& name, std::string& mode);

// A name the server may serve: a plain file name in its folder, without separators, drive or "..".
bool tftpIsPlainFileName(const std::string& name);

// DATA packet of block with length bytes (0 to 512) into out (516 bytes); returns its length.
int tftpMakeData(uint16_t block, const unsigned char* data, int length, unsigned char* out);

// ERROR packet into out (at least 5 + message length bytes); returns its length.
int tftpMakeError(unsigned char* out, uint16_t code, const char* message);
