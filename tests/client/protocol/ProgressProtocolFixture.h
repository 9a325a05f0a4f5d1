#pragma once

#include "RecordedProtocolFixture.h"

#include "support/CatalogWriter.h"
#include "support/TrackerWire.h"
#include "support/WireMessage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The progression and tracker messages against the server's writers. A store
// description behind the message under test shows it was read to its end.
// The static data names a few races; two items have market entries (one
// named); the party analyser's steady clock and the task board's calendar
// are the test's.
class ProgressProtocol : public RecordedProtocol
{
protected:
    static constexpr uint16_t NamedMarketItem = worldwire::ItemTable::Plain;
    static constexpr uint16_t UnnamedMarketItem = worldwire::ItemTable::Stackable;
    static constexpr uint8_t NamedMarketCategory = 20;

    ProgressProtocol()
        : RecordedProtocol(worldwire::storeOfferDescription(999, "end"), "onParseStoreOfferDescriptions(999, 'end')")
    {}

    void SetUp() override
    {
        RecordedProtocol::SetUp();
        // The wheel's last field comes with protocol 1510.
        g_gameConfig.setLastSupportedVersion(1510);
        protocol->setLocalPlayer(player);
        protocol->setSteadyClock([this] { return steadyMillis; });
        ProtocolGame::setCalendarClock([this]() -> int64_t { return calendarSeconds; });
        dir.write("assets/catalog-content.json", CatalogWriter().entry("staticdata", "races.dat").str());
        dir.write("assets/races.dat", races().str());
        ASSERT_TRUE(g_things.loadStaticData("/assets/"));
        loadMarketEntries();
    }
    void TearDown() override
    {
        ProtocolGame::setCalendarClock(nullptr);
        RecordedProtocol::TearDown();
    }

    // Monsters 36 (category 2), 35 (no category, listed twice), 300
    // (category 300), 20 (category 1, no name), 70000 (category 1, beyond
    // 16 bits); boss 1200 (category 4).
    static WireMessage races()
    {
        const auto monster = [](uint32_t id, const std::string& name, int lookType, std::optional<uint32_t> category) {
            WireMessage race;
            race.varint(1, id).bytes(2, name).message(3, WireMessage().int32(1, lookType));
            if (category)
                race.varint(4, *category);
            return race;
        };
        return WireMessage()
            .message(1, monster(36, "Drake Lord", 21, 2))
            .message(1, monster(35, "hatchling", 22, std::nullopt))
            .message(1, monster(300, "Giant", 23, 300))
            .message(1, monster(35, "hatchling", 22, std::nullopt))
            .message(1, monster(20, "", 24, 1))
            .message(1, monster(70000, "Far", 25, 1))
            .message(4, monster(1200, "Drake", 99, 4));
    }

    void loadMarketEntries()
    {
        const auto market = [](uint16_t id, uint32_t category, const std::string& name) {
            WireMessage entry;
            entry.varint(1, category);
            if (!name.empty())
                entry.bytes(4, name);
            return WireMessage().varint(1, id).message(3, WireMessage().message(36, entry));
        };
        g_game.enableFeature(Zrc::GameFeatureAssetHybridMode);
        dir.write("hybrid/appearances.dat", WireMessage()
                                                .message(1, market(NamedMarketItem, NamedMarketCategory, "Sword"))
                                                .message(1, market(UnnamedMarketItem, 9, ""))
                                                .str());
        ASSERT_TRUE(g_things.loadAppearances("/hybrid/appearances", g_game.getProfile()));
        g_game.disableFeature(Zrc::GameFeatureAssetHybridMode);
        takeErrors();
    }

    // A table with string keys as the recorder writes it: keys in byte order.
    static std::string fields(const std::map<std::string, std::string>& entries)
    {
        std::string text = "{";
        for (const auto& [key, value] : entries)
            text += (text.size() > 1 ? ", " : "") + key + "=" + value;
        return text + "}";
    }

    int64_t steadyMillis = 100000;
    uint32_t calendarSeconds = 1700000000;
};
