// The server's words: talk, chat channels, text messages (some of which float
// numbers over the map), the text and list windows and modal dialogs. Mode
// bytes are the server's; each parser reads the layout of the client mode
// they stand for.
#include "client/protocol/ProtocolGame.h"

#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolReading.h"
#include "client/world/AnimatedText.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaValueCasts.h"
#include "framework/net/InputMessage.h"

#include <fmt/format.h>

namespace {

using protocolreading::hasFeature;

// From this version on, parseTalk and parseEditText each step over one more byte in mid-message.
constexpr uint16_t ExtendedMessagesVersion = 1281;
// At this version and later the text window's item comes as a whole item record instead of a bare
// u16 id.
constexpr uint16_t EditTextItemRecordVersion = 1010;
constexpr uint16_t DamageU64Version = 1332;
// The last version, itself included, whose two closing button bytes of a modal dialog are taken in
// the order they arrive.
constexpr uint16_t LastButtonsInOrderVersion = 970;

// How a talk mode places its words.
enum class TalkPlace
{
    Square,
    Channel,
    Statement,
    Nowhere,
    Unknown
};

// Takes the translated client mode, not the server's byte. The answer decides how many bytes
// parseTalk reads between the mode and the words, so a mode put in the wrong group shifts the rest
// of the message. Mode 6, for example, makes it read a u16 channel id, while mode 1 makes it read
// a position.
TalkPlace talkPlace(Zrc::MessageMode mode)
{
    switch (mode) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 11:
        case 34:
        case 35:
        case 43:
        case 44:
        case 51:
        case 56: return TalkPlace::Square;
        case 6:
        case 7:
        case 8:
        case 13: return TalkPlace::Channel;
        // Mode 47 has four bytes of its own before the words; parseTalk reads them and drops them.
        case 47: return TalkPlace::Statement;
        case 4:
        case 5:
        case 10:
        case 12:
        case 14:
        case 48:
        case 49: return TalkPlace::Nowhere;
        default: return TalkPlace::Unknown;
    }
}

// What a text message carries before its text.
enum class TextExtra
{
    None,
    IgnoredU16,
    TwoValues,
    OneValue,
    OneWideValue,
    Unknown
};

// Unlike talkPlace, a mode not listed here is taken to have nothing before its text; the invalid
// mode alone is refused. A new mode that does carry extra fields must therefore be added, or its
// text would be read from the wrong offset.
TextExtra textExtra(Zrc::MessageMode mode)
{
    switch (mode) {
        case 6:
        case 31:
        case 32:
        case 33: return TextExtra::IgnoredU16;
        case 21:
        case 22:
        case 25: return TextExtra::TwoValues;
        case 23:
        case 26:
        case 41: return TextExtra::OneValue;
        // Wide holds only from DamageU64Version on; for older clients parseTextMessage reads these
        // modes with a u32, just like OneValue.
        case 24:
        case 27: return TextExtra::OneWideValue;
        case Zrc::MessageInvalid: return TextExtra::Unknown;
        default: return TextExtra::None;
    }
}

struct AnimatedNumber
{
    // Wide enough for both wire widths, so u32 and u64 values share one path to the map.
    uint64_t value;
    uint8_t color;
};

// Reads a count byte and then that many entries; parseModalDialog uses it for both of its lists.
// The wire sends the text before the id, the reverse of the entry's own order, so both go through
// locals first. A count of 0 gives an empty list.
std::vector<Game::DialogEntry> getDialogEntries(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<Game::DialogEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::string text = message->getString();
        const uint8_t id = message->getU8();
        entries.emplace_back(id, std::move(text));
    }
    return entries;
}

}

void ProtocolGame::parseTalk(const InputMessagePtr& message)
{
    // Without the feature the id stays 0 and takes no bytes, which also rules out the extra byte
    // below.
    const uint32_t statementId = hasFeature(Zrc::GameFeatureTalkStatementId) ? message->getU32() : 0;
    const std::string name = g_game.capitalizeCreatureName(message->getStringView());
    // Both conditions must hold: at version 1281 a statement id of 0 is followed directly by the
    // level, or by the mode byte if levels are off.
    if (statementId != 0 && g_game.getClientVersion() >= ExtendedMessagesVersion)
        message->getU8();
    const uint16_t level = hasFeature(Zrc::GameFeatureTalkLevel) ? message->getU16() : 0;
    const uint8_t code = message->getU8();
    const Zrc::MessageMode mode = translateMessageModeFromServer(code);

    uint16_t channelId = 0;
    Position position;
    switch (talkPlace(mode)) {
        case TalkPlace::Square: position = getPosition(message); break;
        case TalkPlace::Channel: channelId = message->getU16(); break;
        case TalkPlace::Statement: message->getU32(); break;
        case TalkPlace::Nowhere: break;
        // Without a known layout there is no telling where the words start, so parsing stops here.
        // The error names the server's byte, not the translated mode.
        case TalkPlace::Unknown: throw stdext::exception("ProtocolGame::parseTalk: unknown message mode {}", code);
    }
    // The words are the last field. Modes without a channel or a square pass on channel 0 or a
    // default position.
    g_game.processTalk(name, level, mode, message->getStringView(), channelId, position);
}

void ProtocolGame::parseChannelList(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<Game::ChannelEntry> channels;
    channels.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Read in a statement of its own: C++ leaves the order of function arguments open, so two
        // reads inside one call could swap id and name.
        const uint16_t id = message->getU16();
        channels.emplace_back(id, message->getString());
    }
    g_game.processChannelList(channels);
}

// The record shared by parseOpenChannel and parseOpenOwnPrivateChannel, which differ only in the
// game call that follows.
std::pair<uint16_t, std::string> ProtocolGame::getOpenedChannel(const InputMessagePtr& message)
{
    const uint16_t id = message->getU16();
    std::string name = message->getString();
    if (hasFeature(Zrc::GameFeatureChannelPlayerLists)) {
        // Who joined and who is invited: the scripts do not show them.
        for (int list = 0; list < 2; ++list) {
            // Both lists have their own count and must be stepped over to leave the message at the
            // end of the record. Counts of 2 and 1 skip three names; an empty list still takes its
            // two count bytes.
            const uint16_t count = message->getU16();
            for (int i = 0; i < count; ++i)
                message->skipString();
        }
    }
    return {id, std::move(name)};
}

void ProtocolGame::parseOpenChannel(const InputMessagePtr& message)
{
    const auto [id, name] = getOpenedChannel(message);
    g_game.processOpenChannel(id, name);
}

void ProtocolGame::parseOpenOwnPrivateChannel(const InputMessagePtr& message)
{
    const auto [id, name] = getOpenedChannel(message);
    g_game.processOpenOwnPrivateChannel(id, name);
}

// This channel comes with a name and no id. The name gets the same capitalisation as a speaker's
// in parseTalk.
void ProtocolGame::parseOpenPrivateChannel(const InputMessagePtr& message)
{
    g_game.processOpenPrivateChannel(g_game.capitalizeCreatureName(message->getStringView()));
}

void ProtocolGame::parseCloseChannel(const InputMessagePtr& message)
{
    g_game.processCloseChannel(message->getU16());
}

void ProtocolGame::parseRuleViolationChannel(const InputMessagePtr& message)
{
    g_game.processRuleViolationChannel(message->getU16());
}

void ProtocolGame::parseRuleViolationRemove(const InputMessagePtr& message)
{
    g_game.processRuleViolationRemove(message->getString());
}

void ProtocolGame::parseRuleViolationCancel(const InputMessagePtr& message)
{
    g_game.processRuleViolationCancel(message->getString());
}

void ProtocolGame::parseRuleViolationLock(const InputMessagePtr&)
{
    g_game.processRuleViolationLock();
}

// Reads the extras, then the text, and acts only afterwards: numbers go to the map first, then the
// text goes to the game. The numbers have to wait in an array because they precede the text on the
// wire.
void ProtocolGame::parseTextMessage(const InputMessagePtr& message)
{
    const uint8_t code = message->getU8();
    const Zrc::MessageMode mode = translateMessageModeFromServer(code);
    g_logger.debug("[ProtocolGame::parseTextMessage] code: {}, mode: {}", code, mode);

    Position position;
    // Two slots cover the largest group, TwoValues. A group with more numbers needs a larger
    // array, as readNumber does not check the bound.
    AnimatedNumber numbers[2]{};
    int numberCount = 0;
    // Reads a value and then its color byte, and moves numberCount on, so the count later tells a
    // pair from a single number.
    const auto readNumber = [&](bool wide) {
        const uint64_t value = wide ? message->getU64() : message->getU32();
        numbers[numberCount++] = {value, message->getU8()};
    };
    switch (textExtra(mode)) {
        case TextExtra::None: break;
        case TextExtra::IgnoredU16: message->getU16(); break;
        case TextExtra::TwoValues:
            position = getPosition(message);
            readNumber(false);
            readNumber(false);
            break;
        case TextExtra::OneValue:
            position = getPosition(message);
            readNumber(false);
            break;
        case TextExtra::OneWideValue:
            position = getPosition(message);
            // Version 1332 reads eight bytes here and 1331 reads four; the color byte follows in
            // both.
            readNumber(g_game.getClientVersion() >= DamageU64Version);
            break;
        case TextExtra::Unknown:
            throw stdext::exception("ProtocolGame::parseTextMessage: unknown message mode {}", code);
    }
    const std::string_view text = message->getStringView();

    // Of two values only those that are not 0 float; a single one always does.
    for (int i = 0; i < numberCount; ++i) {
        // A pair of 120 and 0 floats just 120, while a single 0 is shown as 0. When both values
        // are non-zero, both are added at the same position.
        if (numberCount == 2 && numbers[i].value == 0)
            continue;
        g_map.addAnimatedText(std::make_shared<AnimatedText>(fmt::format("{}", numbers[i].value), numbers[i].color),
                              position);
    }
    g_game.processTextMessage(mode, text);
}

void ProtocolGame::parseChannelEvent(const InputMessagePtr& message)
{
    const uint16_t channelId = message->getU16();
    const std::string name = message->getString();
    const uint8_t type = message->getU8();
    raiseGameEvent("onChannelEvent", channelId, name, type);
}

void ProtocolGame::parseEditText(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    uint32_t itemId = 0;
    // Either condition is enough for the full record. getItem consumes all of it, though just the
    // id is kept.
    if (g_game.getClientVersion() >= EditTextItemRecordVersion || g_game.getFeature(Zrc::GameFeatureItemShader))
        itemId = getItem(message)->getId();
    else
        itemId = message->getU16();
    const uint16_t value = message->getU16();
    const std::string text = message->getString();
    const std::string secondText = message->getString();
    // This byte sits between the second text and the optional third one, so it has to be passed
    // before the feature check.
    if (g_game.getClientVersion() >= ExtendedMessagesVersion)
        message->getU8();
    const std::string thirdText =
        g_game.getFeature(Zrc::GameFeatureEditTextThirdText) ? message->getString() : std::string();
    g_game.processEditText(id, itemId, value, text, secondText, thirdText);
}

// The wire puts the kind before the id, while processEditList takes the id first.
void ProtocolGame::parseEditList(const InputMessagePtr& message)
{
    const uint8_t kind = message->getU8();
    const uint32_t id = message->getU32();
    const std::string text = message->getString();
    g_game.processEditList(id, kind, text);
}

void ProtocolGame::parseModalDialog(const InputMessagePtr& message)
{
    const uint32_t id = message->getU32();
    const std::string title = message->getString();
    const std::string text = message->getString();
    // Buttons come before choices in the same layout, so exchanging these two calls would parse
    // without an error and fill both lists wrongly.
    const std::vector<Game::DialogEntry> buttons = getDialogEntries(message);
    const std::vector<Game::DialogEntry> choices = getDialogEntries(message);
    uint8_t buttonA = message->getU8();
    uint8_t buttonB = message->getU8();
    // Newer versions send the pair the other way round. Bytes 1 and 2 give buttonA 1 and buttonB 2
    // at version 970, but buttonA 2 and buttonB 1 at 971.
    if (g_game.getClientVersion() > LastButtonsInOrderVersion)
        std::swap(buttonA, buttonB);
    const bool priority = message->getU8() != 0;
    g_game.processModalDialog(id, title, text, buttons, buttonA, buttonB, choices, priority);
}
