/*
 * Reads the name and description from a private copy of the node, which stays available for
 * building effects after the document is gone.
 */
#include "framework/graphics/particles/ParticleEffectType.h"

#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLNode.h"

void ParticleEffectType::load(const ZRMLNodePtr& node)
{
    m_node = node->clone();
    forEachChild(*m_node, [&](const std::string& tag, const ZRMLNodePtr& child) {
        if (tag == "name")
            m_name = child->value();
        else if (tag == "description")
            m_description = child->value();
    });
}
