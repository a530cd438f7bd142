// Folders the SDK needs from the host: the user's application-data folder and the
// file name of the SDK library itself.
#pragma once

#include <string>

namespace host {

// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is known.
std::string applicationDataFolder();

// Absolute file name of the shared object that contains this code (dladdr), also when it was
// loaded through a relative path; empty on failure.
std::string moduleFileName();

// Creates the folder when missing. Returns 0 on success, else the errno of the failure.
int createFolder(const std::string& path);

bool folderExists(const std::string& path);

// Copy of a line to the debugger channel; on this host it goes to standard error only when
// MORVEX_DEBUG_OUTPUT is set to 1.
void debugOutput(const char* text);

}  // namespace host
