/*
 * Writes server messages as bytes, feeds them to the client's protocol reader and compares the
 * events it raises, recorded as lines of text. A profile holds a client version and optional extra
 * entries; it goes to use() to set up the reader and to the writers that depend on it, so both
 * sides must get the same one before a read. Numbers floating over the map take a second path,
 * through the text dispatcher into the global map, where they have to be polled and cleared.
 * Messages that must fail are checked by their error text and by the absence of events.
 */
#include "RecordedProtocolFixture.h"

#include "client/world/AnimatedText.h"
#include "framework/core/EventDispatcher.h"
#include "support/TalkWire.h"

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Talk, channels, text messages, text windows and dialogs, read from the
// server's writers. A channel-close message after the one under test shows
// that it was read to its last byte.
class TalkMessages : public RecordedProtocol
{
protected:
    // Listed in a profile, this entry makes the events show 'old ana' as 'Old Ana'; without it a
    // name arrives as it was sent.
    static constexpr uint8_t CapitalizedNames = 22;

    // The message and the event line must describe the same thing. Channel 999 is used by no test
    // below, so this event cannot be mistaken for one under test.
    TalkMessages() : RecordedProtocol(closeChannel(999), "onCloseChannel(999)") {}

    // This static method hides the one of the base class instead of overriding it, so the base
    // setup runs only because it is called here.
    static void SetUpTestSuite()
    {
        RecordedProtocol::SetUpTestSuite();
        // Started once for the process and never shut down: a shut-down
        // dispatcher refuses a later init, so a repeat or a later suite of this
        // program would see no text at all.
        g_textDispatcher.init();
    }

    void TearDown() override
    {
        // The map is global and outlives the test, so a number left on it would turn up in the
        // next test's takeNumbers().
        g_map.cleanTexts();
        RecordedProtocol::TearDown();
    }

    // The numbers floating over the map, as "text/colour index", each taken once.
    std::vector<std::string> takeNumbers()
    {
        // New texts wait in the dispatcher's queue until it is polled; without this call the list
        // would miss the numbers of the message just read.
        g_textDispatcher.poll();
        std::vector<std::string> out;
        for (const AnimatedTextPtr& text : g_map.listAnimatedTexts()) {
            std::string line = text->getText();
            // Only the four colours used by the cases are recognised. A 7 sent with colour 10
            // becomes "7/10", while a number in another colour stays a bare "7" and so fails the
            // comparison.
            for (const int color : {10, 20, 30, 40})
                if (text->getColor() == Color::fromCubeIndex(color, 1.0f))
                    line += "/" + std::to_string(color);
            out.push_back(line);
        }
        g_map.cleanTexts();
        return out;
    }
};

TEST_F(TalkMessages, EachTalkModeReadsItsPlaceOrFails)
{
    // Square expects channel 0 and a position, Channel expects the channel id and nil. Statement
    // and Nowhere both expect 0 and nil, and Unknown expects the message to be refused.
    enum Place { Square, Channel, Statement, Nowhere, Unknown };
    struct Case
    {
        uint16_t protocol;
        // The mode is the number the event shows and the code is what the server sends for it. The
        // pairing depends on the version: mode 11 is code 4 in 860 but code 12 in 1100.
        uint8_t mode;
        uint8_t code;
        Place place;
    };
    // Server codes by the message-mode table of each version.
    const std::vector<Case> cases = {
        {860, 1, 1, Square},     {860, 2, 2, Square},      {860, 3, 3, Square},      {860, 11, 4, Square},
        {860, 43, 20, Square},   {860, 44, 19, Square},    {860, 51, 5, Square},     {860, 6, 8, Channel},
        {860, 7, 7, Channel},    {860, 8, 15, Channel},    {860, 13, 13, Channel},   {860, 47, 9, Statement},
        {860, 4, 6, Nowhere},    {860, 12, 12, Nowhere},   {860, 14, 14, Nowhere},   {860, 48, 10, Nowhere},
        {860, 49, 11, Nowhere},  {860, 0, 0, Unknown},     {860, 45, 18, Unknown},   {860, 46, 27, Unknown},
        {860, 255, 16, Unknown}, {1100, 1, 1, Square},     {1100, 9, 9, Square},     {1100, 11, 12, Square},
        {1100, 34, 36, Square},  {1100, 35, 37, Square},   {1100, 51, 10, Square},   {1100, 56, 52, Square},
        {1100, 6, 6, Channel},   {1100, 7, 7, Channel},    {1100, 8, 8, Channel},    {1100, 13, 14, Channel},
        {1100, 4, 4, Nowhere},   {1100, 5, 5, Nowhere},    {1100, 10, 11, Nowhere},  {1100, 12, 13, Nowhere},
        {1100, 14, 15, Nowhere}, {1100, 15, 16, Unknown},  {1100, 33, 35, Unknown},  {1100, 36, 38, Unknown},
        {1100, 42, 44, Unknown}, {1100, 50, 20, Unknown},  {1100, 52, 48, Unknown},  {1100, 55, 51, Unknown},
        {1100, 255, 200, Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " mode " << int(c.mode));
        const Profile gates = profile(c.protocol);
        use(gates);
        // Position and channel 5 are supplied for every mode, so one that reaches the event of the
        // wrong mode shows up instead of passing as an empty value.
        const std::string body = talk(gates, {.name = "ana", .mode = c.mode, .code = c.code, .x = 101, .y = 102,
                                              .z = 7, .channelId = 5, .text = "hi"});
        const std::string head = "onTalk('ana', 0, " + std::to_string(c.mode) + ", 'hi', ";
        switch (c.place) {
            case Square: EXPECT_THAT(read(body), ElementsAre(head + "0, {x=101, y=102, z=7})")); break;
            case Channel: EXPECT_THAT(read(body), ElementsAre(head + "5, nil)")); break;
            case Statement:
            case Nowhere: EXPECT_THAT(read(body), ElementsAre(head + "0, nil)")); break;
            case Unknown:
                // The error names the code that was sent, not the mode: the 1100 row with mode 15
                // must report 16.
                refused(body, "ProtocolGame::parseTalk: unknown message mode " + std::to_string(c.code));
                break;
        }
    }
}

TEST_F(TalkMessages, TalkIdsLevelsAndNames)
{
    // The statement ids 77, 0 and 9 appear in no event, so they have to be read past. The level
    // needs entry 46: rows without it report 0. Mode 1 and position 100, 100, 7 are what the
    // writer's struct holds when a row leaves them out.
    const struct
    {
        Profile gates;
        ServerTalk sent;
        std::string event;
    } cases[] = {
        {profile(1100, {45, 46}), {.statementId = 77, .name = "ana", .level = 312, .text = "a"},
         "onTalk('ana', 312, 1, 'a', 0, {x=100, y=100, z=7})"},
        {profile(1281, {45}), {.statementId = 0, .name = "ana", .text = "b"},
         "onTalk('ana', 0, 1, 'b', 0, {x=100, y=100, z=7})"},
        {profile(1281, {45}), {.statementId = 9, .name = "ana", .text = "c"},
         "onTalk('ana', 0, 1, 'c', 0, {x=100, y=100, z=7})"},
        {profile(1281, {45, 46, CapitalizedNames}), {.statementId = 9, .name = "old ana", .level = 8, .text = ""},
         "onTalk('Old Ana', 8, 1, '', 0, {x=100, y=100, z=7})"},
    };
    for (const auto& c : cases) {
        use(c.gates);
        EXPECT_THAT(read(talk(c.gates, c.sent)), ElementsAre(c.event));
    }
}

TEST_F(TalkMessages, ChannelsOpenAndClose)
{
    const Profile plain = profile(1100);
    const Profile lists = profile(1100, {11, CapitalizedNames});
    use(plain);
    // Messages joined into one read must raise their events in sending order, and an empty list
    // still raises one. Channel id 0xFFFF has to come out as 65535, not as a negative number.
    EXPECT_THAT(read(channelList({{1, "Help"}, {0xFFFF, "Own"}}) + channelList({})),
                ElementsAre("onChannelList({{1, 'Help'}, {65535, 'Own'}})", "onChannelList({})"));
    EXPECT_THAT(read(openChannel(plain, 0xAC, 7, "trade") + openChannel(plain, 0xB2, 8, "mine")),
                ElementsAre("onOpenChannel(7, 'trade')", "onOpenOwnPrivateChannel(8, 'mine')"));
    use(lists);
    // The channel's name keeps its case; its members are read past.
    EXPECT_THAT(read(openChannel(lists, 0xAC, 7, "trade", {"ana", "bo"}, {"cy"}) +
                     openChannel(lists, 0xB2, 8, "mine", {}, {"dee"})),
                ElementsAre("onOpenChannel(7, 'trade')", "onOpenOwnPrivateChannel(8, 'mine')"));
    // The profile with capitalized names is still in use, which is why 'zido von berg' changes.
    // The name in the channel event keeps its small letters even so.
    EXPECT_THAT(read(openPrivateChannel("zido von berg") + closeChannel(7) + channelEvent(7, "ana bo", 3)),
                ElementsAre("onOpenPrivateChannel('Zido Von Berg')", "onCloseChannel(7)",
                            "onChannelEvent(7, 'ana bo', 3)"));
}

TEST_F(TalkMessages, RuleViolationOpcodesBelongToOlderVersions)
{
    use(profile(1100));
    EXPECT_THAT(read(ruleViolationChannel(4) + ruleViolationRemove("ana") + ruleViolationCancel("bo") +
                     ruleViolationLock()),
                ElementsAre("onRuleViolationChannel(4)", "onRuleViolationRemove('ana')",
                            "onRuleViolationCancel('bo')", "onRuleViolationLock()"));
    use(profile(1200));
    EXPECT_THAT(read(ruleViolationLock()), ElementsAre("onRuleViolationLock()"));
    // From 1200 0xAF, and from 1310 0xB1, carry later messages that these
    // bodies are too short for.
    feed(ruleViolationRemove("ana"));
    // Taking the errors also empties them, so the check after the switch to 1310 sees just its own
    // error.
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("last opcode: 0xAF")));
    use(profile(1310));
    feed(ruleViolationLock());
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("last opcode: 0xB1")));
    EXPECT_THAT(recorder->takeLines(), IsEmpty());
}

TEST_F(TalkMessages, TextMessagesReadTheFieldsOfTheirMode)
{
    struct Case
    {
        uint16_t protocol;
        ServerTextMessage sent;
        // Modes 21, 22 and 25 carry two values, and a zero among them gives no number: 0 and 50
        // leave only "50/20". Modes with a single value do show zero, as in "0/30".
        std::vector<std::string> numbers;
    };
    const std::vector<Case> cases = {
        {860, {.mode = 6, .code = 8}, {}},
        {860, {.mode = 17, .code = 21}, {}},
        {860, {.mode = 43, .code = 20}, {}},
        {1100, {.mode = 0, .code = 0}, {}},
        {1100, {.mode = 6, .code = 6}, {}},
        {1100, {.mode = 19, .code = 21}, {}},
        {1100, {.mode = 21, .code = 23, .value = 0, .color = 10, .secondValue = 50, .secondColor = 20}, {"50/20"}},
        {1100, {.mode = 22, .code = 24, .value = 7, .color = 10, .secondValue = 0, .secondColor = 20}, {"7/10"}},
        {1100, {.mode = 25, .code = 27, .value = 7, .color = 10, .secondValue = 8, .secondColor = 20}, {"7/10", "8/20"}},
        {1100, {.mode = 23, .code = 25, .value = 0, .color = 30}, {"0/30"}},
        {1100, {.mode = 26, .code = 28, .value = 4000000000, .color = 30}, {"4000000000/30"}},
        {1100, {.mode = 41, .code = 43, .value = 12, .color = 30}, {"12/30"}},
        {1100, {.mode = 24, .code = 26, .value = 99, .color = 40}, {"99/40"}},
        {1100, {.mode = 27, .code = 29, .value = 0, .color = 40}, {"0/40"}},
        {1100, {.mode = 31, .code = 33}, {}},
        {1100, {.mode = 32, .code = 34}, {}},
        {1100, {.mode = 33, .code = 35}, {}},
        {1100, {.mode = 42, .code = 44}, {}},
        {1100, {.mode = 56, .code = 52}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " mode " << int(c.sent.mode));
        const Profile gates = profile(c.protocol);
        use(gates);
        // The text is read once, also when it is empty.
        for (const std::string text : {"", "lost 5 hitpoints"}) {
            ServerTextMessage sent = c.sent;
            sent.text = text;
            EXPECT_THAT(read(textMessage(gates, sent)),
                        ElementsAre("onTextMessage(" + std::to_string(c.sent.mode) + ", '" + text + "')"));
            // takeNumbers() clears the map, so the pass with the second text must produce the same
            // numbers afresh rather than add to the first.
            EXPECT_EQ(takeNumbers(), c.numbers);
        }
    }

    // From client 1332 the values of modes 24 and 27 take eight bytes.
    const Profile wide = profile(1332);
    use(wide);
    // 0x123456789A is 78187493530, which needs more than 32 bits; a reader that kept only the low
    // four bytes would show 878082202.
    read(textMessage(wide, {.mode = 24, .code = 26, .value = 0x123456789A, .color = 40, .text = "x"}));
    EXPECT_THAT(takeNumbers(), ElementsAre("78187493530/40"));
    // Mode 23 still has a four-byte value in this version, so the wider read must not spread to
    // it.
    read(textMessage(wide, {.mode = 23, .code = 25, .value = 3, .color = 30, .text = "x"}));
    EXPECT_THAT(takeNumbers(), ElementsAre("3/30"));

    use(profile(1100));
    refused(textMessage(profile(1100), {.mode = 255, .code = 200, .text = "x"}),
            "ProtocolGame::parseTextMessage: unknown message mode 200");
    use(profile(860));
    refused(textMessage(profile(860), {.mode = 255, .code = 16, .text = "x"}),
            "ProtocolGame::parseTextMessage: unknown message mode 16");
    EXPECT_THAT(takeNumbers(), IsEmpty());
}

TEST_F(TalkMessages, TextWindowsCarryTheirItemAndTexts)
{
    // The id has its top bit set and must be reported unsigned, as 2147483649. The item's count of
    // 3 has no place in the event.
    const ServerEditText letter{.id = 0x80000001,
                                .item = {.id = ItemTable::Stackable, .count = 3},
                                .value = 512,
                                .text = "dear",
                                .secondText = "ana",
                                .thirdText = "today"};
    const std::string plain = "onEditText(2147483649, 102, 512, 'dear', 'ana', '')";
    const std::string dated = "onEditText(2147483649, 102, 512, 'dear', 'ana', 'today')";
    // The third text is given in each case, but only profiles with entry 51 deliver it, whatever
    // the version: 860 with 51 has 'today', 1281 without it has an empty string.
    const struct
    {
        Profile gates;
        std::string event;
    } cases[] = {
        {profile(1009), plain},      {profile(1009, {101}), plain},    {profile(1010), plain},
        {profile(1281), plain},      {profile(1281, {51}), dated},     {profile(860, {51}), dated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gates.client);
        use(c.gates);
        EXPECT_THAT(read(editText(writer, letter)), ElementsAre(c.event));
    }
    use(profile(1100));
    // The event puts the id before the list's number, the reverse of the writer's arguments. The
    // recorder shows the line break as its decimal code, \10.
    EXPECT_THAT(read(editList(2, 0xFFFFFFFF, "ana\nbo")), ElementsAre("onEditList(4294967295, 2, 'ana\\10bo')"));
}

TEST_F(TalkMessages, ModalDialogButtonsComeInTheirVersionsOrder)
{
    const ServerModalDialog dialog{.id = 70000,
                                   .title = "Travel",
                                   .message = "Where to?",
                                   .buttons = {{1, "Go"}, {2, "Stay"}},
                                   .choices = {{5, "North"}},
                                   .buttonA = 1,
                                   .buttonB = 2,
                                   .priority = true};
    const std::string head = "onModalDialog(70000, 'Travel', 'Where to?', {{1, 'Go'}, {2, 'Stay'}}, ";
    for (const uint16_t client : {970, 971}) {
        use(profile(client));
        EXPECT_THAT(read(modalDialog(profile(client), dialog)), ElementsAre(head + "1, 2, {{5, 'North'}}, true)"));
    }
    // The same two bytes on the wire swap between the versions.
    const std::string bytes = Bytes().u8(0xFA).u32(1).str("").str("").u8(0).u8(0).u8(7).u8(9).u8(0).str();
    use(profile(970));
    EXPECT_THAT(read(bytes), ElementsAre("onModalDialog(1, '', '', {}, 7, 9, {}, false)"));
    use(profile(971));
    EXPECT_THAT(read(bytes), ElementsAre("onModalDialog(1, '', '', {}, 9, 7, {}, false)"));
}

TEST_F(TalkMessages, TruncatedMessagesRaiseNothing)
{
    // The extra entries switch on the optional fields, so that cuts also fall inside member lists,
    // statement ids and levels.
    const Profile gates = profile(1100, {11, 45, 46});
    use(gates);
    const std::vector<std::string> messages = {
        talk(gates, {.statementId = 3, .name = "ana", .text = "hi"}),
        channelList({{1, "Help"}}),
        openChannel(gates, 0xAC, 7, "trade", {"ana"}, {"bo"}),
        textMessage(gates, {.mode = 21, .code = 23, .value = 5, .secondValue = 6, .text = "x"}),
        editText(writer, {.text = "t"}),
        modalDialog(gates, {.buttons = {{1, "Go"}}, .choices = {{2, "A"}}}),
        channelEvent(1, "ana", 2),
    };
    for (const std::string& message : messages) {
        // Starting at 1 keeps the opcode, and stopping before the full size keeps the complete
        // message out. Each shortened message must cause exactly one error.
        for (size_t cut = 1; cut < message.size(); ++cut) {
            feed(message.substr(0, cut));
            EXPECT_EQ(takeErrors().size(), 1u) << "cut at " << cut << " of opcode " << int(uint8_t(message[0]));
        }
    }
    EXPECT_THAT(recorder->takeLines(), IsEmpty());
    // The cut text messages include ones that already hold the values 5 and 6, yet no number may
    // be shown before the whole message has been read.
    EXPECT_THAT(takeNumbers(), IsEmpty());
}
