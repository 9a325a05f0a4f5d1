#pragma once

#include "../world/CreatureFixture.h"
#include "client/world/PaperdollManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/AttachedEffectManager.h"
#include "framework/net/InputMessage.h"
#include "support/WorldWire.h"

#include <string>
#include <vector>

// The world messages read by a protocol object of its own, fed message
// bodies the server's writers made; the types of the test item table, three
// creature looks, effects 1 to 30 (and 252) and missiles 1 to 10 are loaded.
// The script table g_game notes its events as "name arg arg" into the same
// list as the creatures' events.
class WorldProtocol : public CreatureFixture
{
protected:
    static constexpr uint16_t LastEffect = 30;
    static constexpr uint16_t LastMissile = 10;

    void describe(WorldTypes& world) override
    {
        worldwire::ItemTable::describe(world);
        world.creature(Walker, WorldTypes::patterns(4, 1, 1, 3))
            .creature(Horse, WorldTypes::patterns(4, 1, 2, 5))
            .creature(Statue, WorldTypes::patterns(4, 1));
        for (uint16_t id = 1; id <= LastEffect; ++id)
            world.effect(id);
        world.effect(252);
        for (uint16_t id = 1; id <= LastMissile; ++id)
            world.missile(id);
    }

    void SetUp() override
    {
        CreatureFixture::SetUp();
        // The game does not start by itself at the first world opcode.
        g_game.enableFeature(Zrc::GameFeaturePendingGame);
        player = being<LocalPlayer>(0x10000001);
        player->setName("Knight");
        g_game.setLocalPlayer(player);
        run("function recordGame(names)\n"
            "  for _, name in ipairs(names) do\n"
            "    g_game[name] = function(...)\n"
            "      local parts = {name}\n"
            "      for i = 1, select('#', ...) do\n"
            "        local v = select(i, ...)\n"
            "        if type(v) == 'table' and v.x then v = v.x .. ',' .. v.y .. ',' .. v.z\n"
            "        elseif type(v) == 'table' and v.intensity then v = 'light' .. v.intensity .. '/' .. v.color\n"
            "        elseif type(v) == 'userdata' then v = 'obj' .. v:getId() end\n"
            "        parts[#parts + 1] = tostring(v)\n"
            "      end\n"
            "      events[#events + 1] = table.concat(parts, ' ')\n"
            "    end\n"
            "  end\n"
            "end\n"
            "recordGame({'onTeleport', 'onMapKnown', 'onMapDescription', 'onMapChangeAwareRange', 'onDeath',\n"
            "            'onWorldLightChange', 'onPlayerHelpersUpdate'})");
    }

    void TearDown() override
    {
        ProtocolGame::setSoundSink(nullptr);
        g_attachedEffects.clear();
        g_paperdolls.clear();
        protocol.reset();
        player.reset();
        for (size_t feature = 0; feature < Zrc::GameFeatureCount; ++feature)
            g_game.setFeature(static_cast<uint8_t>(feature), false);
        g_game.setProtocolVersion(0);
        CreatureFixture::TearDown();
    }

    // The profile's versions and features, the types staying loaded.
    void use(const worldwire::Profile& profile)
    {
        g_game.setClientVersion(profile.client);
        g_game.setProtocolVersion(profile.protocol);
        // A version brings its own features: only the profile's stay.
        for (size_t feature = 0; feature < Zrc::GameFeatureCount; ++feature)
            g_game.setFeature(static_cast<uint8_t>(feature), false);
        g_game.enableFeature(Zrc::GameFeaturePendingGame);
        for (const uint8_t feature : profile.features)
            g_game.enableFeature(feature);
        writer = worldwire::ThingWriter(profile);
    }

    static worldwire::Profile profile(uint16_t client, std::vector<uint8_t> features = {}, uint16_t protocol = 0)
    {
        return {"test", client, protocol ? protocol : client, std::move(features)};
    }

    // The test table's classified item gets its upgrade classification,
    // which only an appearances file gives.
    void loadUpgradeClassification()
    {
        g_game.enableFeature(Zrc::GameFeatureAssetHybridMode);
        dir.write("hybrid/appearances.dat", worldwire::ItemTable::classificationAppearances());
        ASSERT_TRUE(g_things.loadAppearances("/hybrid/appearances", g_game.getProfile()));
        g_game.disableFeature(Zrc::GameFeatureAssetHybridMode);
        takeErrors();
    }

    // One message body through the dispatch loop; the bytes left unread.
    int feed(const std::string& body)
    {
        auto message = std::make_shared<InputMessage>();
        message->setBuffer(body);
        message->setReadPos(message->getHeaderPos());
        protocol->parseMessage(message);
        return message->getUnreadSize();
    }

    // The error lines logged so far, each once taken.
    std::vector<std::string> takeErrors()
    {
        std::vector<std::string> errors;
        for (const LogCapture::Line& line : log.lines())
            if (line.level >= Fw::LogWarning)
                errors.push_back(line.text);
        errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(std::min(seenErrors, errors.size())));
        seenErrors += errors.size();
        return errors;
    }

    std::string item(const worldwire::ServerItem& record) const
    {
        worldwire::Bytes out;
        writer.item(out, record);
        return out.str();
    }
    std::string creatureRecord(const worldwire::ServerCreature& record) const
    {
        worldwire::Bytes out;
        writer.creature(out, record);
        return out.str();
    }

    ProtocolGamePtr protocol = std::make_shared<ProtocolGame>();
    LocalPlayerPtr player;
    worldwire::ThingWriter writer{profile(860)};
    size_t seenErrors = 0;
};
