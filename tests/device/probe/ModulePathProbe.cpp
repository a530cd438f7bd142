// A small shared object that a test loads through a relative path: it reports where the path
// tools, compiled into it, find the module and its Config folder.
#include <string>

#include "device/PathTools.h"

extern "C" __attribute__((visibility("default"))) const char* probeModulePath() {
    static std::string path;
    path = getModulePath();
    return path.c_str();
}

extern "C" __attribute__((visibility("default"))) const char* probeConfigDirectory() {
    static std::string path;
    path = getConfigDirectory();
    return path.c_str();
}
