// A log line under an explicit "Class::Method" name, for code that logs on behalf of an
// operation (the command codec, the shared command operations).
#pragma once

#include "device/LogCustom.h"

#define MX_LOG_AS(method, fmt, ...) \
    LogCustom::instance().print("[%s:%d:%s]:" fmt, fileBaseName(__FILE__), __LINE__, (method), ##__VA_ARGS__)
