#pragma once

#include "client/world/EffectAlphas.h"
#include "framework/app/ApplicationDrawEvents.h"

#include <cstdint>
#include <memory>
#include <string>

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

// Joins the game client to the application: brings the client's managers up
// and down around the script start-up, registers the client's script API, and
// holds the alphas with which the world draws effects and missiles of each
// source.
// As the application's draw events it says which pools are due and draws them.
class Client : public ApplicationDrawEvents
{
public:
    // Effects carry the slot of their source: 0 none in particular, 1 the
    // player's own spells, 2 other players' spells, 3 creatures' spells,
    // 4 boss-area creatures.
    static constexpr uint8_t EffectAlphaSlots = EffectAlphas::Slots;

    // In a fixed order, each step relying on those before it; init runs after
    // the application's own initialisation and before init.lua.
    void init();
    void terminate();
    // The client's script classes, singletons and functions, once per Lua state.
    void registerLuaFunctions();
    // The client as the application's draw events: g_client itself, not owned.
    static std::shared_ptr<ApplicationDrawEvents> drawEvents();

    // The draws of the game map widget and the screenshot are defined in the
    // interface's folder (client/ui/ClientMapDraw.cpp), the area that knows
    // the widget.
    // The game map widget changes only on the logic thread: the MAP draw
    // picks it up or drops a destroyed one, and the questions asked before a
    // frame's tasks start drop it while offline and hand the tasks (LIGHT and
    // FOREGROUND_MAP) the copy they draw with. The interface pool is the
    // widget tree alone; offline, when no map task runs, its draw drops the
    // widget too.
    void preloadFrame() override;
    void drawPool(DrawPoolType type) override;
    // Offline only the interface pool is due, when it may be repainted.
    bool canDrawPool(DrawPoolType type) override;
    bool isLoadingAsyncTexture() override;
    bool isUsingProtobuf() override;
    // The application's asynchronous texture loading was switched: the sprite
    // streams follow the new mode.
    void onAsyncTextureLoadingChanged(bool enabled) override;
    void doMapScreenshot(std::string fileName) override;

    // A slot's alpha; 1.0 for a slot past the last.
    float getAlphaBySlot(uint8_t slot) const { return m_effectAlphas.getBySlot(slot); }
    // Of missiles whose alpha slot is 0.
    float getMissileAlpha() const { return m_effectAlphas.getMissile(); }

    // Stored as given, without clamping; nothing sets slot 0.
    void setOwnSpellEffectAlpha(float alpha) { m_effectAlphas.setBySlot(1, alpha); }
    void setOtherPlayerSpellEffectAlpha(float alpha) { m_effectAlphas.setBySlot(2, alpha); }
    void setCreatureSpellEffectAlpha(float alpha) { m_effectAlphas.setBySlot(3, alpha); }
    void setBossAreaCreatureEffectAlpha(float alpha) { m_effectAlphas.setBySlot(4, alpha); }
    void setMissileAlpha(float alpha) { m_effectAlphas.setMissile(alpha); }
    // What the world draws with: g_client installs its own at start-up.
    const EffectAlphas& getEffectAlphas() const { return m_effectAlphas; }

    // The game map widget (the map widget with the id "gameMapPanel"), picked
    // up by the first map draw while online; widgets attached to map objects
    // live under it. Null until then.
    UIMapPtr getGameMapWidget() const { return m_gameMapWidget; }
    void setGameMapWidget(const UIMapPtr& widget) { m_gameMapWidget = widget; }

private:
    // Drops the widget while offline and takes the tasks' copy.
    void settleGameMapWidget();

    UIMapPtr m_gameMapWidget;
    // What the frame's worker tasks draw with.
    UIMapPtr m_taskMapWidget;
    EffectAlphas m_effectAlphas;
};

extern Client g_client;
