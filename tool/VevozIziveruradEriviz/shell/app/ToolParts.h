// The panes and panels of the tool: the live view's ImageWidget and the parameter panel controlWidget.
#pragma once

#include "VevozIziveruradEriviz.h"

ToolParts makeToolParts();
