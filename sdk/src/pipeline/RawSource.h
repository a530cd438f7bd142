// Where ImageProc reads raw buffers from: the session hands it the protocol's reader.
#pragma once

#include <cstdint>

class RawSource {
public:
    virtual ~RawSource() = default;
    // Fills buf with one raw buffer of at most size bytes and returns its length, or a negative
    // number when nothing came (the call may wait up to about 70 ms).
    virtual int ReadData(uint8_t* buf, uint32_t size) = 0;
};

// How the pipeline sends a camera property (auto-exposure results). Optional.
class PropertyWriter {
public:
    virtual ~PropertyWriter() = default;
    virtual int SetProperty(uint32_t propertyId, const uint8_t* data, uint32_t size) = 0;
};
