#pragma once

#include "framework/core/Const.h"

#include <cstdint>

namespace Fw {

// The state bits a widget derives from its place in the tree, the focus chain,
// the pointer and the platform; style rules select on them by name.
enum WidgetState : int32_t {
    InvalidState = -1,
    DefaultState = 0,
    ActiveState = 1,
    FocusState = 2,
    HoverState = 4,
    PressedState = 8,
    DisabledState = 16,
    CheckedState = 32,
    OnState = 64,
    FirstState = 128,
    MiddleState = 256,
    LastState = 512,
    AlternateState = 1024,
    DraggingState = 2048,
    HiddenState = 4096,
    MobileState = 8192,
    LastWidgetState = 16384,
};

enum FocusReason : uint8_t {
    MouseFocusReason = 0,
    KeyboardFocusReason = 1,
    // Every change made by code rather than by the user's input.
    ActiveFocusReason = 2,
};

// Which children of a parent take focus on their own.
enum AutoFocusPolicy : uint8_t {
    AutoFocusNone = 0,
    AutoFocusFirst = 1,
    AutoFocusLast = 2,
};

enum AnchorEdge : uint8_t {
    AnchorNone = 0,
    AnchorTop = 1,
    AnchorBottom = 2,
    AnchorLeft = 3,
    AnchorRight = 4,
    AnchorVerticalCenter = 5,
    AnchorHorizontalCenter = 6,
};

}

// What a widget listens for in the spans of its text.
enum WidgetEvents : uint8_t {
    EVENT_NONE = 0,
    EVENT_TEXT_CLICK = 1,
    EVENT_TEXT_HOVER = 2,
};

// The bits of a widget's property word: what scripts and styles set, and the
// markers of work a widget has queued.
enum PropertyFlag : uint64_t {
    PropTextWrap = 1ULL << 0,
    PropTextVerticalAutoResize = 1ULL << 1,
    PropTextHorizontalAutoResize = 1ULL << 2,
    PropTextOnlyUpperCase = 1ULL << 3,
    PropEnabled = 1ULL << 4,
    PropVisible = 1ULL << 5,
    PropFocusable = 1ULL << 6,
    PropFixedSize = 1ULL << 7,
    PropPhantom = 1ULL << 8,
    PropDraggable = 1ULL << 9,
    PropDestroyed = 1ULL << 10,
    PropClipping = 1ULL << 11,
    PropCustomId = 1ULL << 12,
    PropGeometryUpdatePending = 1ULL << 13,
    PropMovePending = 1ULL << 14,
    PropLoadingStyle = 1ULL << 15,
    PropUpdateStyleScheduled = 1ULL << 16,
    PropFirstOnStyle = 1ULL << 17,
    PropImageBordered = 1ULL << 18,
    PropImageFixedRatio = 1ULL << 19,
    PropImageRepeated = 1ULL << 20,
    PropImageSmooth = 1ULL << 21,
    PropImageAutoResize = 1ULL << 22,
    PropImageIndividualAnimation = 1ULL << 23,
    PropChildIndexStatesScheduled = 1ULL << 24,
    PropUpdatesDisabledTemporarily = 1ULL << 25,
    PropHtmlPositionDirty = 1ULL << 26,
    PropHtmlSizeDirty = 1ULL << 27,
    // The style node is shared with other widgets: a merge copies it first.
    PropStyleShared = 1ULL << 28,
};
