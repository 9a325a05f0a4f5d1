#pragma once

#include "support/WorldWire.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The server's words, from the message formats: talk, channels, text
// messages, the text and list windows and modal dialogs. A mode is written as
// the server's byte (code); the client mode it stands for (mode) chooses the
// fields that follow. Each message starts with its opcode.
namespace worldwire {

struct ServerTalk
{
    // With feature 45.
    uint32_t statementId = 0;
    std::string name{};
    // With feature 46.
    uint16_t level = 0;
    uint8_t mode = 1;
    uint8_t code = 1;
    int x = 100, y = 100, z = 7;
    uint16_t channelId = 0;
    std::string text{};
};
std::string talk(const Profile& profile, const ServerTalk& talk);

using ChannelEntry = std::pair<uint16_t, std::string>;
std::string channelList(const std::vector<ChannelEntry>& channels);
// 0xAC a channel, 0xB2 the player's own private channel; with feature 11
// the names of those in it and of those invited.
std::string openChannel(const Profile& profile, uint8_t opcode, uint16_t id, const std::string& name,
                        const std::vector<std::string>& joined = {}, const std::vector<std::string>& invited = {});
std::string openPrivateChannel(const std::string& name);
std::string closeChannel(uint16_t id);
std::string ruleViolationChannel(uint16_t id);
std::string ruleViolationRemove(const std::string& name);
std::string ruleViolationCancel(const std::string& name);
std::string ruleViolationLock();

struct ServerTextMessage
{
    uint8_t mode = 19;
    uint8_t code = 19;
    int x = 100, y = 100, z = 7;
    uint64_t value = 0;
    uint8_t color = 0;
    uint64_t secondValue = 0;
    uint8_t secondColor = 0;
    std::string text{};
};
std::string textMessage(const Profile& profile, const ServerTextMessage& message);
std::string channelEvent(uint16_t id, const std::string& name, uint8_t type);

struct ServerEditText
{
    uint32_t id = 0;
    ServerItem item{};
    uint16_t value = 0;
    std::string text{};
    std::string secondText{};
    // With feature 51.
    std::string thirdText{};
};
// From client 1010, or with feature 101, the item as a record; before, its id.
std::string editText(const ThingWriter& writer, const ServerEditText& edit);
std::string editList(uint8_t kind, uint32_t id, const std::string& text);

using DialogEntry = std::pair<uint8_t, std::string>;
struct ServerModalDialog
{
    uint32_t id = 0;
    std::string title{};
    std::string message{};
    std::vector<DialogEntry> buttons{};
    std::vector<DialogEntry> choices{};
    uint8_t buttonA = 0;
    uint8_t buttonB = 0;
    bool priority = false;
};
std::string modalDialog(const Profile& profile, const ServerModalDialog& dialog);

}
