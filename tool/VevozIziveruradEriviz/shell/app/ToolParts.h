// The panes and panels of this build: the live view's ImageWidget and the parameter panel
// controlWidget when those parts are built, stand-ins otherwise.
#pragma once

#include "VevozIziveruradEriviz.h"

ToolParts makeToolParts();
