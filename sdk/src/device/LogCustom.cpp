/*
 * Writes each formatted line, under one mutex, to the host debugger channel with prefix and time,
 * to the console when switched on, and to the open log file with the time of day. Init creates the
 * Log folder and opens the file for appending. print rotates the file into its backup once it
 * grows past the limit. logMethodName shortens a compiler signature into a name kept for the life
 * of the process.
 */
#include "LogCustom.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <ctime>
#include <deque>
#include <new>

#include "host/AppPaths.h"

LogCustom& LogCustom::instance() {
    // Placement into static storage without a destructor: the logger outlives every thread.
    alignas(LogCustom) static unsigned char storage[sizeof(LogCustom)];
    static LogCustom* const log = new (storage) LogCustom();
    return *log;
}

void LogCustom::setName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
}

void LogCustom::setPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    prefix_ = prefix;
}

std::string LogCustom::logFilePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return folder_ + "/" + name_ + ".txt";
}

std::string LogCustom::backupFilePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return folder_ + "/bak" + name_ + ".txt";
}

void LogCustom::Init() {
    const std::string appData = GetAppDataDirectory();
    const std::string folder = appData.empty() ? std::string() : appData + "/Log";
    // Without an application-data folder, ENOENT is reported and the file is left as it was, open
    // or closed.
    const int rc = folder.empty() ? ENOENT : host::createFolder(folder);
    if (rc != 0) {
        MX_LOG("CreateDirectory %s failed errorcode:%d !\n", folder.c_str(), rc);
        return;
    }
    std::string path;
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folder_ = folder;
        // A file opened by an earlier Init is closed before the new one is opened, and append mode
        // keeps the lines already in it.
        if (file_ != nullptr) std::fclose(file_);
        path = folder_ + "/" + name_ + ".txt";
        file_ = std::fopen(path.c_str(), "a");
        opened = file_ != nullptr;
    }
    // The lock is released before logging because print takes the same mutex, which is not
    // recursive.
    if (!opened) {
        const int err = errno;
        MX_LOG("fopen_s %s failed errorcode:%d !\n", path.c_str(), err);
    }
}

bool LogCustom::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ != nullptr;
}

void LogCustom::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void LogCustom::rotateIfFullLocked() {
    struct stat st {};
    // Runs with mutex_ held. Rotation happens only above kRotateAbove, that is from 10485760
    // bytes. The old backup is removed first so the rename can take its name. If the reopen fails,
    // file_ stays null and print skips the file until Init opens it again.
    if (::fstat(fileno(file_), &st) != 0 || st.st_size <= kRotateAbove) return;
    const std::string path = folder_ + "/" + name_ + ".txt";
    const std::string backup = folder_ + "/bak" + name_ + ".txt";
    std::remove(backup.c_str());
    std::fclose(file_);
    std::rename(path.c_str(), backup.c_str());
    file_ = std::fopen(path.c_str(), "a");
}

int LogCustom::print(const char* format, ...) {
    char message[kLineCapacity];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length the message would need, so kLineCapacity or more means
    // only 1023 characters were kept.
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) return 0;
    // A cut message still ends its line, so the next line never joins it.
    if (static_cast<std::size_t>(n) >= sizeof message) message[sizeof message - 2] = '\n';

    const std::string now = timeOfDay();
    std::lock_guard<std::mutex> lock(mutex_);
    // The debugger copy carries prefix and time, the console copy is the bare message, and the
    // file copy carries the time only.
    const std::string debugLine = prefix_ + " " + now + " " + message;
    host::debugOutput(debugLine.c_str());
    if (console_.load()) std::fputs(message, stdout);
    if (file_ != nullptr) {
        rotateIfFullLocked();
        if (file_ != nullptr) {
            std::fprintf(file_, "%s %s", now.c_str(), message);
            // Only the first line written to the file is followed by a full date line, since
            // stampPending_ starts true and is cleared only here.
            if (stampPending_) {
                std::fprintf(file_, "%s %s\n", now.c_str(), dateTime().c_str());
                stampPending_ = false;
            }
            std::fflush(file_);
        }
    }
    return 0;
}

namespace {
struct LocalNow {
    std::tm tm{};
    int millis = 0;
};

LocalNow localNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    LocalNow out;
    localtime_r(&t, &out.tm);
    out.millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return out;
}
}  // namespace

std::string LogCustom::timeOfDay() {
    const LocalNow n = localNow();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d-%03d", n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec, n.millis);
    return text;
}

std::string LogCustom::dateTime() {
    const LocalNow n = localNow();
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d-%03d", n.tm.tm_year + 1900,
                  n.tm.tm_mon + 1, n.tm.tm_mday, n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec, n.millis);
    return text;
}

void LogCustom::hexDump(const uint8_t* bytes, std::size_t count, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    char* p = out;
    for (std::size_t i = 0; i < count; ++i) {
        *p++ = kDigits[bytes[i] >> 4];
        *p++ = kDigits[bytes[i] & 0xF];
        // Every byte takes three characters: two hex digits, then a newline after each 32nd byte,
        // a tab after each 4th, and a space otherwise. Five bytes 01 to 05 give 01 02 03 04, a
        // tab, 05 and a space.
        const std::size_t k = i + 1;
        *p++ = (k % 32 == 0) ? '\n' : (k % 4 == 0) ? '\t' : ' ';
    }
    *p = '\0';
}

namespace {
// Names of the logging methods, kept in static storage without a destructor like the logger.
struct MethodNames {
    std::mutex mutex;
    std::deque<std::string> names;  // push_back keeps earlier elements in place
};

MethodNames& methodNames() {
    alignas(MethodNames) static unsigned char storage[sizeof(MethodNames)];
    static MethodNames* const names = new (storage) MethodNames();
    return *names;
}
}  // namespace

const char* logMethodName(const char* prettyFunction) {
    // "ret ns::Class::Method(args) const" -> "Class::Method"
    std::string s = prettyFunction;
    // For "int ns::Class::Method(int) const", cutting at '(' leaves "int ns::Class::Method".
    // Dropping through the last space leaves "ns::Class::Method", and erasing up to the
    // second-to-last "::" leaves "Class::Method". A free function "void f(int)" becomes "f".
    const auto paren = s.find('(');
    if (paren != std::string::npos) s.resize(paren);
    const auto space = s.find_last_of(' ');
    if (space != std::string::npos) s.erase(0, space + 1);
    const auto last = s.rfind("::");
    if (last != std::string::npos && last > 0) {
        const auto before = s.rfind("::", last - 1);
        if (before != std::string::npos) s.erase(0, before + 2);
    }
    MethodNames& interned = methodNames();
    std::lock_guard<std::mutex> lock(interned.mutex);
    // Each call appends a new copy, even of a name already stored. The deque keeps earlier strings
    // in place, so every returned pointer stays valid.
    interned.names.push_back(std::move(s));
    return interned.names.back().c_str();
}
