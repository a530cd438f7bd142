/*
 * Builds the tool's ToolParts, whose two builders make an ImageWidget pane and a controlWidget
 * panel.
 */
#include "ToolParts.h"

#include "ImageWidget.h"
#include "controlWidget.h"

ToolParts makeToolParts() {
    ToolParts parts;
    parts.makePane = []() -> CameraPane* { return new ImageWidget(); };
    parts.makePanel = [](QWidget* parent) -> CameraPanel* { return new controlWidget(parent); };
    return parts;
}
