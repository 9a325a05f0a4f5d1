#pragma once

#include <string>

#include "framework/ui/UIConst.h"

// The words of styles and scripts for the widget enumerations. Unknown words
// give the "none" value of each (-1 for a state, top-left for a placement).

// Case-blind, blanks at both ends ignored.
Fw::WidgetState translateState(std::string text);
Fw::AutoFocusPolicy translateAutoFocusPolicy(std::string text);
// Case-blind, every blank ignored ("horizontal center", "TOP LEFT").
Fw::AnchorEdge translateAnchorEdge(std::string text);
Fw::AlignmentFlag translateAlignment(std::string text);
// Case-blind CSS placement words ("top-left", "center-right", "auto").
Fw::AlignmentFlag translatePlacement(std::string text);
