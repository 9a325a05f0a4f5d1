// Typed client events and the server's errors: small notices that feed no
// window of their own.
#include "client/protocol/ProtocolGame.h"

#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/protocol/ProtocolReading.h"
#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"

namespace {

// Clients below this version get a message that is one bare screenshot byte; from 1521 on it opens
// with an event type whose value sets the payload that follows.
constexpr uint16_t TypedClientEventVersion = 1521;
constexpr uint8_t ScreenshotEvent = 1;
// Values up to this one ask for a screenshot; above it they are events.
constexpr uint8_t LastScreenshotValue = 8;
constexpr uint8_t LastClientEvent = 13;

}

// Does nothing while no local player is set. Callers have read the byte already, so the message
// position is the same either way.
void ProtocolGame::takeScreenshot(uint8_t type)
{
    if (m_localPlayer)
        m_localPlayer->takeScreenshot(type);
}

void ProtocolGame::parseClientEvent(const InputMessagePtr& message)
{
    if (g_game.getClientVersion() < TypedClientEventVersion) {
        takeScreenshot(message->getU8());
        return;
    }

    const uint8_t type = message->getU8();
    // Each type has its own payload layout, so the widths read in a case must match it exactly;
    // one byte too few or too many would shift whatever is read next.
    switch (type) {
        case ScreenshotEvent: {
            const uint8_t value = message->getU8();
            // A value of 8 still goes to the screenshot path, while 9 is raised as an event with
            // type 1 and value 9.
            if (value <= LastScreenshotValue)
                takeScreenshot(value);
            else
                raiseGameEvent("onClientEvent", type, value);
            return;
        }
        case 2:
        case 3:
            raiseGameEvent("onClientEvent", type, message->getString());
            return;
        case 4:
        case 11:
        case 12:
            raiseGameEvent("onClientEvent", type, message->getU16());
            return;
        case 5: {
            // The first value is read in a statement of its own because C++ leaves the order of
            // argument evaluation open; two reads inside one call could swap their bytes. The
            // cases below do the same.
            const uint8_t first = message->getU8();
            raiseGameEvent("onClientEvent", type, first, message->getU16());
            return;
        }
        case 6:
        case 7: {
            const uint16_t first = message->getU16();
            raiseGameEvent("onClientEvent", type, first, message->getU8());
            return;
        }
        case 8: {
            const std::string text = message->getString();
            raiseGameEvent("onClientEvent", type, text, message->getU8());
            return;
        }
        case 9: {
            const uint16_t first = message->getU16();
            const std::string text = message->getString();
            raiseGameEvent("onClientEvent", type, first, text, message->getU8());
            return;
        }
        case 10: {
            const uint16_t first = message->getU16();
            raiseGameEvent("onClientEvent", type, first, message->getString());
            return;
        }
        case LastClientEvent:
            raiseGameEvent("onClientEvent", type, message->getU32());
            return;
        default:
            // What follows is an unknown payload, not opcodes.
            g_logger.warning("[ProtocolGame::parseClientEvent] Unknown event type {}", type);
            protocolreading::skipRest(message);
            return;
    }
}

void ProtocolGame::parseServerError(const InputMessagePtr& message)
{
    // Read ahead of the call so that the code is surely taken before the text.
    const uint8_t code = message->getU8();
    raiseGameEvent("onServerError", code, message->getString());
}
