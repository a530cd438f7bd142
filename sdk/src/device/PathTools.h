// Path helpers shared by the log and the configuration reader. They accept both '\' and '/'.
#pragma once

#include <string>

// Text after the last separator, or the whole text; points into the argument.
const char* fileBaseName(const char* path);

std::string GetAppDataDirectory();
std::string getModulePath();
std::string getDirectory(const std::string& path);
bool isAbsolutePath(const std::string& path);
std::string unifySeparators(const std::string& path, char separator);
std::string joinPath(const std::string& base, const std::string& relative, char separator);
std::string normalizePath(const std::string& path, char separator = '/');
std::string resolvePath(const std::string& path, const std::string& base);
// Config folder beside the SDK library, with a trailing separator.
std::string getConfigDirectory();
