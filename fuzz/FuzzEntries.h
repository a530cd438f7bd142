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
// Input reports of a HID device on a private bus, to every get of the HID protocol.
int hidReplies(const uint8_t* data, std::size_t size);
// Bus messages a host writes to the virtual camera's HID interface.
int hidCamera(const uint8_t* data, std::size_t size);
// Command channel replies of a network camera on loopback, to every get of the network protocol.
int networkReplies(const uint8_t* data, std::size_t size);
// Data channel bytes of a network camera on loopback, read as data messages.
int networkData(const uint8_t* data, std::size_t size);
// Requests to the virtual camera's network command channel.
int networkCamera(const uint8_t* data, std::size_t size);
// Discovery announcements, and the device list built from them.
int discovery(const uint8_t* data, std::size_t size);
// A firmware image, copied by the upgrade object onto the camera's drives.
int upgradeCopy(const uint8_t* data, std::size_t size);
// Replies, samples and raw bytes of a USB camera's video interface on a private bus, read by the
// video transport while a host opens it, starts its stream and sends commands.
int usbReplies(const uint8_t* data, std::size_t size);
// An ini file of every model, applied by that model's session.
int sessionIni(const uint8_t* data, std::size_t size);
// The camera's firmware version and a firmware image, checked by a session before an upgrade.
int upgradeCheck(const uint8_t* data, std::size_t size);
// Device path names on a private bus, enumerated, and read as file paths.
int devicePath(const uint8_t* data, std::size_t size);
// The mount table, read for the removable drives.
int mountTable(const uint8_t* data, std::size_t size);
// A TFTP server on loopback answering the virtual camera's firmware fetch.
int tftpFetch(const uint8_t* data, std::size_t size);
// A TFTP client on loopback talking to the tool's TFTP server (tool builds).
int tftpServer(const uint8_t* data, std::size_t size);
// The tool's "RArez.ini" (tool builds).
int toolIni(const uint8_t* data, std::size_t size);
// Texts typed into the panel's parameter box and records shown there (tool builds).
int paramText(const uint8_t* data, std::size_t size);
// An option string of devcapture's command line (devcapture builds).
int devcaptureOptions(const uint8_t* data, std::size_t size);

struct Target {
    const char* name;  // also the folder of its seeds and kept inputs
    Entry entry;
};
const std::vector<Target>& targets();

// Ends the process with a message when ok is false: a broken rule is a finding.
void check(bool ok, const char* what);

}  // namespace morvexfuzz
