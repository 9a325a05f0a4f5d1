#include <gtest/gtest.h>

#include <stdexcept>

#include "client/game/Game.h"

namespace {

TEST(GameFeatures, EnableDisableAndSetWithinTheSet)
{
    for (const int feature : {0, 1, 44, 136, 137}) {
        SCOPED_TRACE(feature);
        Game game;
        const auto number = static_cast<uint8_t>(feature);
        EXPECT_FALSE(game.getFeature(number));
        game.enableFeature(number);
        EXPECT_TRUE(game.getFeature(number));
        // Neighbours stay clear: each number is its own bit.
        if (feature > 0) {
            EXPECT_FALSE(game.getFeature(static_cast<uint8_t>(feature - 1)));
        }
        if (feature < 137) {
            EXPECT_FALSE(game.getFeature(static_cast<uint8_t>(feature + 1)));
        }
        game.enableFeature(number);
        EXPECT_TRUE(game.getFeature(number));
        game.disableFeature(number);
        EXPECT_FALSE(game.getFeature(number));
        game.setFeature(number, true);
        EXPECT_TRUE(game.getFeature(number));
        game.setFeature(number, false);
        EXPECT_FALSE(game.getFeature(number));
    }
}

TEST(GameFeatures, NumbersPastTheSetThrowAndChangeNothing)
{
    Game game;
    game.enableFeature(137);
    for (const int feature : {138, 200, 255}) {
        SCOPED_TRACE(feature);
        const auto number = static_cast<uint8_t>(feature);
        for (const auto& call : {+[](Game& g, uint8_t n) { (void)g.getFeature(n); },
                                 +[](Game& g, uint8_t n) { g.enableFeature(n); },
                                 +[](Game& g, uint8_t n) { g.disableFeature(n); },
                                 +[](Game& g, uint8_t n) { g.setFeature(n, true); }}) {
            try {
                call(game, number);
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "invalid bitset position");
            }
        }
    }
    EXPECT_TRUE(game.getFeature(137));
    EXPECT_FALSE(game.getFeature(0));
}

}
