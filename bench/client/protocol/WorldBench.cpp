// The world messages through the protocol against the same map changes made
// directly: a full map description (18 x 14 squares on the eight floors of
// the surface, three items a square) against creating the items from a list
// of ids decoded beforehand and placing them with Map::addThing; 1,000
// creature moves against the same removals and additions.
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "framework/net/InputMessage.h"
#include "support/AlternatingRounds.h"
#include "support/WorldWire.h"
#include "WorldSetup.h"

#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace worldwire;

constexpr int Moves = 1'000;
constexpr uint32_t WalkerId = 0x40000001;

// The world, the protocol and the messages.
struct WorldBench : WorldSetup
{
    WorldBench() : WorldSetup("bench_world") {}

    void parse(const InputMessagePtr& message)
    {
        message->setReadPos(message->getHeaderPos());
        protocol->parseMessage(message);
    }

    static InputMessagePtr messageOf(const std::string& bytes)
    {
        auto message = std::make_shared<InputMessage>();
        message->setBuffer(bytes);
        return message;
    }

    std::shared_ptr<ProtocolGame> protocol = std::make_shared<ProtocolGame>();
};

void BM_MapDescription_AgainstDirectPlacement(benchmark::State& state)
{
    WorldBench world;
    const ThingWriter things({"bench", 860, 860, {}});
    ServerWorld server;
    // The squares in the order the description reads them, with their ids.
    struct Square
    {
        Position position;
        std::vector<uint16_t> ids;
    };
    std::vector<Square> squares;
    const AreaWriter writer(things, server);
    for (const AreaWriter::Floor& floor : writer.viewFloors(7)) {
        for (int nx = 0; nx < 18; ++nx) {
            for (int ny = 0; ny < 14; ++ny) {
                const Position at(1000 - 8 + nx + floor.offset, 1000 - 6 + ny + floor.offset,
                                  static_cast<uint8_t>(floor.z));
                const std::vector<uint16_t> ids = {ItemTable::Ground, ItemTable::Plain, ItemTable::Wall};
                std::vector<ServerThing> stack;
                for (const uint16_t id : ids)
                    stack.emplace_back(ServerItem{.id = id});
                server.put(at.x, at.y, at.z, std::move(stack));
                squares.push_back({at, ids});
            }
        }
    }
    const InputMessagePtr message = WorldBench::messageOf(writer.mapDescription(1000, 1000, 7));
    bench::compareInRounds(
        state, "0x64 of 18 x 14 on 8 floors, 3 items a square / the same items made and placed directly", 1.5,
        static_cast<int64_t>(squares.size()), [&] { world.parse(message); },
        [&] {
            for (const Square& square : squares) {
                g_map.cleanTile(square.position);
                int16_t stackPos = 0;
                for (const uint16_t id : square.ids)
                    g_map.addThing(Item::create(id), square.position, stackPos++);
            }
        });
}
BENCHMARK(BM_MapDescription_AgainstDirectPlacement)->Unit(benchmark::kMillisecond);

void BM_CreatureMove_AgainstDirectMove(benchmark::State& state)
{
    WorldBench world;
    const Position east = world.centre.offsetBy(1, 0, 0);
    const CreaturePtr walker = WorldSetup::placeWalker(WalkerId, world.centre);

    // East and back: the walker ends each round where it started.
    std::string moves;
    for (int i = 0; i < Moves; ++i) {
        const Position& to = i % 2 == 0 ? east : world.centre;
        moves += creatureMove(mappedCreature(WalkerId), to.x, to.y, to.z);
    }
    const InputMessagePtr message = WorldBench::messageOf(moves);
    bench::compareInRounds(
        state, "1,000 0x6D creature moves / the same removals and additions made directly", 1.5, Moves,
        [&] { world.parse(message); },
        [&] {
            for (int i = 0; i < Moves; ++i) {
                const CreaturePtr creature = g_map.getCreatureById(WalkerId);
                if (!g_map.removeThing(creature))
                    continue;
                creature->allowAppearWalk();
                g_map.addThing(creature, i % 2 == 0 ? east : world.centre, -1);
            }
        });
    walker->stopWalking();
}
BENCHMARK(BM_CreatureMove_AgainstDirectMove)->Unit(benchmark::kMillisecond);

}
