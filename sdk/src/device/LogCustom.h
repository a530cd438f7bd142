// The SDK's one logger: a process-wide file under the application-data folder, a copy of every
// line to the debugger channel and, when switched on, to the console.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "PathTools.h"

class LogCustom {
public:
    static constexpr long kRotateAbove = 10485759;  // bytes; a larger file is rotated before the next line
    static constexpr std::size_t kLineCapacity = 1024;

    // The logger is never destroyed, so threads that log during process exit stay safe; the
    // file itself is opened by Init and closed by close.
    static LogCustom& instance();

    int print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void Init();
    void close();
    bool isOpen() const;

    void setConsole(bool on) { console_.store(on); }
    bool console() const { return console_.load(); }
    void setName(const std::string& name);
    void setPrefix(const std::string& prefix);

    std::string logFilePath() const;
    std::string backupFilePath() const;

    // Printable dump of count bytes; out must hold 3 * count + 1 characters.
    static void hexDump(const uint8_t* bytes, std::size_t count, char* out);
    static std::string timeOfDay();
    static std::string dateTime();

private:
    LogCustom() = default;
    void rotateIfFullLocked();

    mutable std::mutex mutex_;
    std::string folder_;
    std::string name_ = "MorvexSDK";
    std::string prefix_ = "MorvexSDK";
    std::FILE* file_ = nullptr;
    std::atomic<bool> console_{false};
    bool stampPending_ = true;
};

// Method name of the enclosing function as "Class::Method" (or "function"). The text lives as long
// as the process: a thread may still log while static objects are being destroyed at exit.
const char* logMethodName(const char* prettyFunction);

#define MX_LOG(fmt, ...)                                                                 \
    do {                                                                                 \
        static const char* const mxLogMethod_ = logMethodName(__PRETTY_FUNCTION__);      \
        LogCustom::instance().print("[%s:%d:%s]:" fmt, fileBaseName(__FILE__), __LINE__, \
                                    mxLogMethod_, ##__VA_ARGS__);                        \
    } while (0)
