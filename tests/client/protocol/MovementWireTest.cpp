/*
 * Checks the exact bytes the client sends for walking, stopping, attacking, following and typing.
 * The helper sentWith() logs in with the chosen features, runs the given calls and returns one
 * string per message sent, so the same calls can be compared under different features.
 */
#include "SessionTestSupport.h"

namespace {

using sessionwire::Profile;
namespace sw = sessionwire;

class MovementMessages : public SessionTest
{
protected:
    // The bytes of each message sent while logging in with the features.
    std::vector<std::string> sentWith(const std::vector<uint8_t>& features,
                                      const std::function<void(ProtocolGame&)>& send)
    {
        Profile profile = sw::profile("1100 bare");
        profile.features = features;
        const ProtocolGamePtr protocol = logging(profile);
        // Drops whatever the login sent, so the result starts with the callback's first message.
        sent->sent.clear();
        send(*protocol);
        // Copied before cancelLogin(), so nothing sent by it can get into the result.
        std::vector<std::string> bytes = sent->sent;
        sent->sent.clear();
        g_game.cancelLogin();
        sent->sent.clear();
        return bytes;
    }
};

TEST_F(MovementMessages, PathsStopTargetsAndTyping)
{
    // Each direction by its wire code; anything else as 0.
    const std::vector<Zrc::Direction> path = {Zrc::North,     Zrc::East,      Zrc::South,
                                              Zrc::West,      Zrc::NorthEast, Zrc::SouthEast,
                                              Zrc::SouthWest, Zrc::NorthWest, Zrc::InvalidDirection};
    // The length of 11 covers the opcode, the count 9 and nine codes; without it the string would
    // end before the final zero.
    EXPECT_EQ(sentWith({}, [&](ProtocolGame& p) { p.sendAutoWalk(path); }),
              std::vector<std::string>{std::string("\x64\x09\x03\x01\x07\x05\x02\x08\x06\x04\x00", 11)});

    const auto targets = [](ProtocolGame& p) {
        p.sendStop();
        p.sendAttack(0x01020304, 7);
        p.sendFollow(0, 8);
        p.sendTyping(true);
        p.sendTyping(false);
    };
    EXPECT_EQ(sentWith({}, targets),
              (std::vector<std::string>{std::string("\x69", 1), std::string("\xA1\x04\x03\x02\x01", 5),
                                        std::string("\xA2\x00\x00\x00\x00", 5), std::string("\x38\x01", 2),
                                        std::string("\x38\x00", 2)}));
    // Feature 32 adds the sequence.
    const auto withSequence = sentWith({32}, targets);
    // Ends the test on a wrong count, before the indexes below are used.
    ASSERT_EQ(withSequence.size(), 5u);
    EXPECT_EQ(withSequence[1], std::string("\xA1\x04\x03\x02\x01\x07\x00\x00\x00", 9));
    EXPECT_EQ(withSequence[2], std::string("\xA2\x00\x00\x00\x00\x08\x00\x00\x00", 9));
}

}
