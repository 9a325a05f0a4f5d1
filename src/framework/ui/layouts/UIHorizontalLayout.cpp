/*
 * Reads the box keys, then "align-right", whose setter runs an update even for an unchanged value.
 */
#include "framework/ui/layouts/UIHorizontalLayout.h"

void UIHorizontalLayout::applyStyle(const ZRMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    for (const ZRMLNodePtr& node : styleNode->getChildren()) {
        if (node->tag() == "align-right")
            setAlignRight(node->valueAs<bool>());
    }
}
