#pragma once

#include "framework/lua/LuaObject.h"

#include <memory>
#include <string>

class ZRMLNode;
using ZRMLNodePtr = std::shared_ptr<ZRMLNode>;

class ParticleEffectType;
using ParticleEffectTypePtr = std::shared_ptr<ParticleEffectType>;

// A named effect description: one "Effect" node of a particle document. It
// keeps its own copy of the node, which every effect made from it reads
// afresh.
class ParticleEffectType : public LuaObject
{
public:
    void load(const ZRMLNodePtr& node);

    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    const ZRMLNodePtr& getNode() const { return m_node; }

private:
    std::string m_name;
    std::string m_description;
    ZRMLNodePtr m_node;
};
