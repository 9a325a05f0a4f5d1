#include "framework/graphics/particles/ParticleEffectType.h"

#include "framework/markup/ZRMLNode.h"

void ParticleEffectType::load(const ZRMLNodePtr& node)
{
    m_node = node->clone();
    for (const ZRMLNodePtr& child : m_node->children()) {
        if (!child)
            continue;
        const std::string tag = child->tag();
        if (tag == "name")
            m_name = child->value();
        else if (tag == "description")
            m_description = child->value();
    }
}
