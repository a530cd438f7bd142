// The per-frame chains of IR and colour images: lens correction, and for colour a grey-world
// white balance.
#pragma once

#include "APIVadAdiRuvuvoz.h"
#include "ScratchBuffer.h"
#include "Settings.h"
#include "Undistortion.h"

namespace vad {

class IrPipeline {
public:
    int process(VadImage& ir, const Parameters& parameters, const Switches& switches);

private:
    UndistortTable undistort_;
    ScratchBuffer scratch_;
};

class ColourPipeline {
public:
    int process(VadImage& colour, const Parameters& parameters, const Switches& switches);

private:
    UndistortTable undistort_;
    ScratchBuffer scratch_;
};

// Scales the three channels so that their means meet at their common mean.
void balanceWhite(uint8_t* pixels, std::size_t count);

}  // namespace vad
