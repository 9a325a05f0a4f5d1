#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIWidget;

// The services of higher areas that widgets use, installed at start-up by the
// areas that provide them. A hook that is not installed answers nothing: no
// sound plays, no widget is built from markup, no document is known.
struct UIWidgetHooks
{
    // The sound manager: plays an interface sound by its id.
    std::function<void(int soundId)> playUiSound;
    // The HTML manager: builds the widgets of a markup text under a parent in
    // a document and returns the one its builder reports.
    std::function<std::shared_ptr<UIWidget>(const std::string& markup, const std::shared_ptr<UIWidget>& parent,
                                            int documentId)>
        createWidgetFromHTML;
    // The HTML manager: the name of a loaded document, none for an unknown number.
    std::function<std::optional<std::string>(int documentId)> findHtmlDocumentName;
    // The HTML manager: the name of the module that loaded a document, none
    // for an unknown number.
    std::function<std::optional<std::string>(int documentId)> findHtmlDocumentModule;
};

void setUIWidgetHooks(UIWidgetHooks hooks);
const UIWidgetHooks& uiWidgetHooks();
