/*
 * Reads the box keys, then "align-bottom", whose setter runs an update even for an unchanged
 * value.
 */
#include "framework/ui/layouts/UIVerticalLayout.h"

void UIVerticalLayout::applyStyle(const ZRMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    for (const ZRMLNodePtr& node : styleNode->getChildren()) {
        if (node->tag() == "align-bottom")
            setAlignBottom(node->valueAs<bool>());
    }
}
