/*
 * Ties each fuzz entry's name to its function and holds the check through which every entry
 * reports a broken rule; check stops the process at the first rule that fails.
 */
#include "FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

namespace morvexfuzz {

const std::vector<Target>& targets() {
    // Built once, on the first call, and the same list is returned after; the tool and devcapture
    // entries are in it only when their build flags are defined.
    static const std::vector<Target> all = {
        {"raw_stream", rawStream},
        {"bus_host", busHost},
        {"bus_camera", busCamera},
        {"command_replies", commandReplies},
        {"ini_file", iniFile},
        {"firmware_head", firmwareHead},
        {"colour_payload", colourPayload},
        {"camera_requests", cameraRequests},
        {"hid_replies", hidReplies},
        {"hid_camera", hidCamera},
        {"network_replies", networkReplies},
        {"network_data", networkData},
        {"network_camera", networkCamera},
        {"discovery", discovery},
        {"tftp_fetch", tftpFetch},
        {"upgrade_copy", upgradeCopy},
        {"usb_replies", usbReplies},
        {"session_ini", sessionIni},
        {"upgrade_check", upgradeCheck},
        {"device_path", devicePath},
        {"mount_table", mountTable},
#ifdef MORVEX_FUZZ_TOOL
        {"tftp_server", tftpServer},
        {"tool_ini", toolIni},
        {"param_text", paramText},
#endif
#ifdef MORVEX_FUZZ_DEVCAPTURE
        {"devcapture_options", devcaptureOptions},
#endif
    };
    return all;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken rule: %s\n", what);
    // The abort is what the fuzzer reports as a crash, with the broken rule printed on standard
    // error just before it.
    std::abort();
}

}  // namespace morvexfuzz
