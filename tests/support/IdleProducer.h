// A frame producer with nothing to give, for decoders driven by hand.
#pragma once

#include "pipeline/Producer.h"

class IdleProducer : public Producer {
public:
    void SetSingleFrameReady(uint8_t) override {}
    int GetRawTofFrame(Frame** f) override { return *f = nullptr, -1; }
    int GetRawRgbFrame(Frame** f) override { return *f = nullptr, -1; }
    void ReleaseRawTofFrame(Frame*) override {}
    void ReleaseRawRgbFrame(Frame*) override {}
};
