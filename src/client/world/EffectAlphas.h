#pragma once

#include <array>
#include <cstdint>

// The alphas with which effects and missiles are drawn, by the slot of their
// source: 0 none in particular, 1 the player's own spells, 2 other players'
// spells, 3 creatures' spells, 4 boss-area creatures. The client above holds
// them as its settings and installs them; the world reads them when it draws.
class EffectAlphas
{
public:
    static constexpr uint8_t Slots = 5;

    // A slot's alpha; 1.0 for a slot past the last.
    float getBySlot(uint8_t slot) const { return slot < Slots ? m_effect[slot] : 1.0f; }
    // Of missiles whose alpha slot is 0.
    float getMissile() const { return m_missile; }

    // Stored as given, without clamping; a slot past the last is ignored.
    void setBySlot(uint8_t slot, float alpha)
    {
        if (slot < Slots)
            m_effect[slot] = alpha;
    }
    void setMissile(float alpha) { m_missile = alpha; }

private:
    std::array<float, Slots> m_effect{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_missile = 1.0f;
};

// The alphas the world draws with: those installed, or all opaque without.
const EffectAlphas& installedEffectAlphas();
void installEffectAlphas(const EffectAlphas* alphas);
