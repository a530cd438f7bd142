// One entry per parser that takes outside bytes. The fuzz targets call them from libFuzzer; the
// regression test runs every kept input through the same function. An entry returns 0 and ends
// the process (through check) when a rule the code must keep is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvexfuzz {

using Entry = int (*)(const uint8_t* data, std::size_t size);

// A raw USB sample or network data message through the stream parser and the ToF decoder.
int rawStream(const uint8_t* data, std::size_t size);
// Bus messages as the host's end reads them (heads, descriptions, formats, extension-unit requests).
int busHost(const uint8_t* data, std::size_t size);
// Bus messages sent to the virtual camera's end of a connection.
int busCamera(const uint8_t* data, std::size_t size);
// Replies of the camera to the command set, read by the UVC protocol.
int commandReplies(const uint8_t* data, std::size_t size);
// A per-model ini file.
int iniFile(const uint8_t* data, std::size_t size);
// A firmware image head and the camera's firmware version text.
int firmwareHead(const uint8_t* data, std::size_t size);
// A colour block (JPEG or H.264) through the colour decoder.
int colourPayload(const uint8_t* data, std::size_t size);
// Command writes and reads a host sends to the virtual camera's model.
int cameraRequests(const uint8_t* data, std::size_t size);

struct Target {
    const char* name;  // also the folder of its seeds and kept inputs
    Entry entry;
};
const std::vector<Target>& targets();

// Ends the process with a message when ok is false: a broken rule is a finding.
void check(bool ok, const char* what);

}  // namespace morvexfuzz
