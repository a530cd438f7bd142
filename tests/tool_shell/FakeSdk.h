// A recording fake of the SDK's single-device family for the tool's tests: every call is recorded
// with its device index, its arguments and the bytes it carries, and answers come from a script.
// The test executable defines the Mx functions itself, so the tool's calls reach this fake and never
// the real library.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "morvex_api.h"

struct SdkCall {
    std::string function;
    int32_t device = 0;
    int64_t arg = 0;             // property id, frame type, filter kind, range, value...
    int32_t size = 0;            // size word on entry (get) or bytes sent (set)
    std::vector<uint8_t> bytes;  // bytes sent by a set, or the buffer's first bytes on entry of a get
    std::vector<int64_t> extra;  // further scalar arguments
};

class FakeSdk {
public:
    static FakeSdk& instance();

    void reset();
    // Forgets the recorded calls and keeps the scripted answers.
    void clearCalls();
    std::vector<SdkCall> calls() const;
    std::vector<std::string> functions() const;  // the called functions' names, in order
    int count(const std::string& function) const;

    // Every call returns this status unless the function has a status of its own.
    void setDefaultStatus(int status);
    void setStatus(const std::string& function, int status);
    // A status of one function for one device index only.
    void setStatus(const std::string& function, int32_t device, int status);
    // Property reads write these bytes (text ids at most the size word, as the SDK does).
    void setProperty(uint32_t id, std::vector<uint8_t> bytes);
    // One property id answers this status to reads (the others keep theirs).
    void setPropertyStatus(uint32_t id, int status);
    // The doubles a calibration read (property 0xF0000004) returns for one selector; without them
    // the property's own bytes answer every selector.
    void setCalibration(uint32_t selector, std::vector<double> values);
    // Measuring ranges by range group, for property 0xF0000003 and MxGetMeasuringRange.
    void setMeasuringRange(int group, const MxMeasuringRange& range);
    // Scalar answers by function name: depth range, threshold, resolution, flags, pulse count.
    void setValue(const std::string& function, int64_t value);
    // Answers of successive MxGetDeviceCount calls; the last one repeats.
    void setDeviceCounts(std::vector<uint32_t> counts);
    // A camera that does not answer: every call for device, once recorded, waits ms before it
    // returns (-1: until releaseDevices()).
    void holdDevice(int32_t device, int ms = -1);
    void releaseDevices();

    // Used by the fake functions.
    int record(SdkCall call);
    int propertyRead(int32_t device, int32_t id, void* buffer, int32_t* size);
    bool value(const std::string& function, int64_t* out) const;
    uint32_t nextDeviceCount();
    bool measuringRange(int group, MxMeasuringRange* out) const;

private:
    int statusOf(const std::string& function, int32_t device) const;

    mutable std::mutex mutex_;
    std::vector<SdkCall> calls_;
    int defaultStatus_ = 0;
    std::map<std::string, int> statuses_;
    std::map<std::pair<std::string, int32_t>, int> deviceStatuses_;
    std::map<uint32_t, std::vector<uint8_t>> properties_;
    std::map<uint32_t, int> propertyStatuses_;
    std::map<uint32_t, std::vector<double>> calibrations_;
    std::map<int, MxMeasuringRange> ranges_;
    std::map<std::string, int64_t> values_;
    std::vector<uint32_t> counts_{1};
    size_t countIndex_ = 0;
    std::map<int32_t, int> holds_;  // device: ms, -1 until released
    std::condition_variable released_;
};
