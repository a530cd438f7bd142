#include "ToolParts.h"

#include "PlaceholderParts.h"

#ifdef MORVEX_TOOL_HAS_VIEW
#include "ImageWidget.h"
#endif
#ifdef MORVEX_TOOL_HAS_PANEL
#include "controlWidget.h"
#endif

ToolParts makeToolParts() {
    ToolParts parts;
#ifdef MORVEX_TOOL_HAS_VIEW
    parts.makePane = []() -> CameraPane* { return new ImageWidget(); };
#else
    parts.makePane = []() -> CameraPane* { return new PlaceholderPane(); };
#endif
#ifdef MORVEX_TOOL_HAS_PANEL
    parts.makePanel = [](QWidget* parent) -> CameraPanel* { return new controlWidget(parent); };
#else
    parts.makePanel = [](QWidget* parent) -> CameraPanel* { return new PlaceholderPanel(parent); };
#endif
    return parts;
}
