// Chat channels, the rule-violation channel of older servers, the text and
// list windows and modal dialogs: the server opens them, the scripts keep
// them.
#include "client/game/Game.h"

#include "client/game/GameEvents.h"
#include "framework/lua/LuaValueCasts.h"

// The whole list travels in one event, not one event per channel.
void Game::processChannelList(const std::vector<ChannelEntry>& channels)
{
    raiseGameEvent("onChannelList", channels);
}

void Game::processOpenChannel(uint16_t channelId, const std::string& name)
{
    // Handlers receive the arguments in this order, so changing it breaks the scripts that listen.
    raiseGameEvent("onOpenChannel", channelId, name);
}

void Game::processOpenPrivateChannel(const std::string& name)
{
    // No id is passed: scripts know this channel by name only, whereas the player's own private
    // channel below comes with an id.
    raiseGameEvent("onOpenPrivateChannel", name);
}

void Game::processOpenOwnPrivateChannel(uint16_t channelId, const std::string& name)
{
    raiseGameEvent("onOpenOwnPrivateChannel", channelId, name);
}

void Game::processCloseChannel(uint16_t channelId)
{
    raiseGameEvent("onCloseChannel", channelId);
}

void Game::processRuleViolationChannel(uint16_t channelId)
{
    raiseGameEvent("onRuleViolationChannel", channelId);
}

void Game::processRuleViolationRemove(const std::string& name)
{
    // Removal and cancelling name a person, while opening the channel gives an id and locking
    // carries no argument at all.
    raiseGameEvent("onRuleViolationRemove", name);
}

void Game::processRuleViolationCancel(const std::string& name)
{
    raiseGameEvent("onRuleViolationCancel", name);
}

void Game::processRuleViolationLock()
{
    raiseGameEvent("onRuleViolationLock");
}

void Game::processEditText(uint32_t id, uint32_t itemId, uint16_t value, const std::string& text,
                           const std::string& secondText, const std::string& thirdText)
{
    // Only raises the event and waits for no answer; text goes back separately through editText.
    raiseGameEvent("onEditText", id, itemId, value, text, secondText, thirdText);
}

void Game::processEditList(uint32_t id, uint8_t kind, const std::string& text)
{
    raiseGameEvent("onEditList", id, kind, text);
}

void Game::processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                              const std::vector<DialogEntry>& buttons, uint8_t buttonA, uint8_t buttonB,
                              const std::vector<DialogEntry>& choices, bool priority)
{
    // buttonA and buttonB are passed between the two lists without being checked against buttons.
    // A reply goes through answerModalDialog.
    raiseGameEvent("onModalDialog", id, title, message, buttons, buttonA, buttonB, choices, priority);
}
