/*
 * Sends the login packet and the small session messages, and reads the server messages around
 * login, pings, features and player status. A login starts in parseChallenge, which calls
 * sendLoginPacket once; parseLogin or parsePendingGame then reports to g_game, and parseEnterGame
 * starts the game. Client version and feature flags held by g_game decide the wire layouts, so
 * they must be set before a message that depends on them is built or read. Parsers take fields in
 * wire order and also read the ones they drop, because a skipped read would shift every field
 * after it.
 */
#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/game/GameValueCasts.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/Creature.h"
#include "framework/core/Logger.h"
#include "framework/net/Crypt.h"

#include <charconv>
#include <string>

#include <openssl/crypto.h>

namespace {

constexpr uint8_t OpcodeLogin = 0x0A;
constexpr uint8_t OpcodeEnterGame = 0x0F;
constexpr uint8_t OpcodeLogout = 0x14;
constexpr uint8_t OpcodePing = 0x1D;
constexpr uint8_t OpcodePingBack = 0x1E;
constexpr uint8_t OpcodeFightModes = 0xA0;
// Used in both directions: sendPing sends it, and parseExtendedOpcode takes it as the answer to a
// ping.
constexpr uint8_t ExtendedOpcodePing = 2;

// The whole text as an unsigned 32-bit decimal number, else 0.
uint32_t accountNumber(const std::string& text)
{
    uint32_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // Both checks are needed: "12a" parses as 12 but stops before the end, and "4294967296"
    // reaches the end but is out of range. Both give 0, as does an empty text.
    return error == std::errc() && stop == end ? number : 0;
}

void sendOpcode(ProtocolGame& protocol, uint8_t opcode)
{
    const auto message = std::make_shared<OutputMessage>();
    message->addU8(opcode);
    protocol.send(message);
}

}

// Login packet

void ProtocolGame::sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    const uint16_t client = g_game.getClientVersion();
    const auto message = std::make_shared<OutputMessage>();
    message->addU8(OpcodeLogin);
    message->addU16(g_game.getOs());
    message->addU16(g_game.getProtocolVersion());
    if (g_game.getFeature(Zrc::GameFeatureClientVersion))
        message->addU32(client);
    if (client > 1280)
        message->addString(std::to_string(client));
    // Above 1333 the hash takes the place of the content revision, whatever that feature says;
    // 1333 itself still follows the feature.
    if (client > 1333)
        message->addString(g_things.getAppearancesHash());
    else if (g_game.getFeature(Zrc::GameFeatureContentRevision))
        message->addU16(g_things.getContentRevision());
    if (g_game.getFeature(Zrc::GameFeatureLoginPadding))
        message->addU8(0);

    // Everything added from here on counts towards the RSA block, so fields that must stay
    // readable to the server before decryption belong above this line.
    const uint32_t rsaStart = message->getMessageSize();
    const bool encrypted = g_game.getFeature(Zrc::GameFeatureXtea);
    if (encrypted) {
        // RSA needs the block, read as one number, to be below the modulus; a zero first byte
        // ensures that for a full-size block.
        message->addU8(0);
        // The key is made for this login and travels inside the RSA block, so the server can only
        // use it after reading this packet.
        generateXteaKey();
        for (const uint32_t word : getXteaKey())
            message->addU32(word);
    }
    message->addU8(0);
    // A session key replaces account, password and token; only the character name is common to
    // both forms.
    if (g_game.getFeature(Zrc::GameFeatureSessionKey)) {
        message->addString(m_sessionKey);
        message->addString(m_characterName);
    } else {
        // Without account names the field is a fixed 32-bit number, and a name that is not a plain
        // number goes out as 0.
        if (g_game.getFeature(Zrc::GameFeatureAccountNames))
            message->addString(m_accountName);
        else
            message->addU32(accountNumber(m_accountName));
        message->addString(m_characterName);
        message->addString(m_password);
        if (g_game.getFeature(Zrc::GameFeatureAuthenticator))
            message->addString(m_authenticatorToken);
        if (!encrypted && !m_password.empty())
            g_logger.warning("The password is sent unencrypted: the login is not encrypted under this version's features");
    }
    // The two values from the server's challenge are sent back unchanged.
    if (g_game.getFeature(Zrc::GameFeatureChallenge)) {
        message->addU32(challengeTimestamp);
        message->addU8(challengeRandom);
    }
    // An empty result adds no field at all, not even a zero length.
    const std::string extendedData = hasFieldsTable() ? callLuaField<std::string>("getLoginExtendedData") : "";
    if (!extendedData.empty())
        message->addString(extendedData);

    // With an RSA size of 128 and 100 bytes used, 28 zero bytes fill the block; with 140 used the
    // result is -12 and an encrypted login is refused below. The cast keeps the subtraction
    // signed, so the negative case can show.
    const int rsaSize = g_crypt.rsaGetSize();
    const int padding = rsaSize - static_cast<int>(message->getMessageSize() - rsaStart);
    if (encrypted && padding < 0) {
        // Only the block's last bytes would be encrypted, leaving the start of
        // the credentials readable on the wire.
        OPENSSL_cleanse(message->messagePointer(), message->getMessageSize());
        wipeCredentials();
        g_game.processLoginError("The login data is too long to be sent safely.");
        // Only the connection the game currently holds goes through the game's disconnect
        // handling; another one closes just itself and leaves the current session alone.
        if (g_game.getProtocolGame().get() == this)
            g_game.processDisconnect();
        else
            disconnect();
        return;
    }
    if (padding > 0)
        message->addPaddingBytes(padding, 0);
    // The credentials are in the packet by now and nothing below reads the members, so they need
    // not outlive the send.
    wipeCredentials();

    // This has to follow the padding, since the block must have its full size before it is
    // encrypted.
    if (encrypted)
        message->encryptRsa();
    if (g_game.getFeature(Zrc::GameFeatureChecksum))
        enableChecksum();

    // The record keeps that a login happened, not what it carried.
    if (m_recorder) {
        // The recorder is detached around the send so that it does not receive the whole packet. A
        // message holding the opcode alone is recorded instead, and the recorder is then attached
        // again for later traffic.
        setPacketRecorder(nullptr);
        send(message);
        auto opcodeOnly = std::make_shared<OutputMessage>();
        opcodeOnly->addU8(OpcodeLogin);
        m_recorder->recordSent(*opcodeOnly);
        setPacketRecorder(m_recorder);
    } else {
        send(message);
    }
    // Sent messages are reset, not cleared: the bytes would stay behind.
    OPENSSL_cleanse(message->messagePointer(), MessageBuffer::Capacity - message->getHeaderPos());

    // Enabled only after the send: the login packet carries the key and must itself go out without
    // XTEA. Sequencing likewise starts with the messages after the login.
    if (encrypted)
        enableXteaEncryption();
    if (g_game.getFeature(Zrc::GameFeatureSequencedPackets))
        enabledSequencedPackets();
}

// Client messages of the session

void ProtocolGame::sendEnterGame()
{
    sendOpcode(*this, OpcodeEnterGame);
}

void ProtocolGame::sendLogout()
{
    sendOpcode(*this, OpcodeLogout);
}

// The extended form carries an empty buffer and is answered through parseExtendedOpcode; the plain
// form is answered by one of the two ping opcodes.
void ProtocolGame::sendPing()
{
    if (g_game.getFeature(Zrc::GameFeatureExtendedPing))
        sendExtendedOpcode(ExtendedOpcodePing, {});
    else
        sendOpcode(*this, OpcodePing);
}

void ProtocolGame::sendPingBack()
{
    sendOpcode(*this, OpcodePingBack);
}

void ProtocolGame::sendFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    const auto message = std::make_shared<OutputMessage>();
    message->addU8(OpcodeFightModes);
    // Without a fight mode the message starts with the chase mode and has the PvP mode in every
    // case. Otherwise the fight mode comes first and the PvP mode is added only with its feature.
    if (g_game.getFeature(Zrc::GameFeatureNoFightMode)) {
        message->addU8(chaseMode);
        message->addU8(safeFight ? 1 : 0);
        message->addU8(pvpMode);
    } else {
        message->addU8(fightMode);
        message->addU8(chaseMode);
        message->addU8(safeFight ? 1 : 0);
        if (g_game.getFeature(Zrc::GameFeaturePvpMode))
            message->addU8(pvpMode);
    }
    send(message);
}

// Login-phase messages

void ProtocolGame::parseLoginOrPendingGame(const InputMessagePtr& message)
{
    // One message has two meanings: with the feature it is a bare notice that the game is pending,
    // otherwise it holds the full login fields.
    if (g_game.getFeature(Zrc::GameFeaturePendingGame))
        parsePendingGame(message);
    else
        parseLogin(message);
}

void ProtocolGame::parseLogin(const InputMessagePtr& message)
{
    const uint16_t client = g_game.getClientVersion();
    const uint32_t playerId = message->getU32();
    const uint16_t serverBeat = message->getU16();
    if (g_game.getFeature(Zrc::GameFeatureSpeedLaw)) {
        // The walking speed formula, for the creatures.
        Creature::speedA = message->getDecimal();
        Creature::speedB = message->getDecimal();
        Creature::speedC = message->getDecimal();
    }
    // Stays false when the feature removes the byte from the message.
    bool canReportBugs = false;
    if (!g_game.getFeature(Zrc::GameFeatureNoBugReports))
        canReportBugs = message->getU8() != 0;
    if (client > 1053)
        message->getU8();
    if (client > 1057)
        message->getU8();
    if (g_game.getFeature(Zrc::GameFeatureStore)) {
        const std::string storeUrl = message->getString();
        const uint16_t coinPackageSize = message->getU16();
        raiseGameEvent("onStoreInit", storeUrl, coinPackageSize);
    }
    if (client > 1280) {
        g_game.setCanUseExivaOptions(message->getU8() != 0);
        if (g_game.getFeature(Zrc::GameFeatureCharacterExtras))
            message->getU8();
    }
    if (m_localPlayer)
        m_localPlayer->setId(playerId);
    g_game.setServerBeat(serverBeat);
    g_game.setCanReportBugs(canReportBugs);
    // Comes last so that the player id, server beat and bug report right are in place when the
    // game handles the login.
    g_game.processLogin();
}

void ProtocolGame::parsePendingGame(const InputMessagePtr&)
{
    g_game.processPendingGame();
}

void ProtocolGame::parseEnterGame(const InputMessagePtr&)
{
    g_game.processEnterGame();
    // processEnterGame runs for each such message, the game start only while the flag is unset.
    // The flag is set before the call, so a nested message cannot start the game twice, and
    // isGivenUp is asked after processEnterGame to catch a session given up during it.
    if (!m_gameInitialized && !isGivenUp()) {
        m_gameInitialized = true;
        g_game.processGameStart();
    }
}

void ProtocolGame::parseGMActions(const InputMessagePtr& message)
{
    const uint16_t client = g_game.getClientVersion();
    if (client >= 1200) {
        message->getString();
        return;
    }
    // The list has no count on the wire, so the version gives it: 839 reads 32 bytes, 840 to 849
    // read 23, and 850 to 1199 read 20.
    const int count = client < 840 ? 32 : client < 850 ? 23 : 20;
    std::vector<uint8_t> actions;
    for (int i = 0; i < count; ++i)
        actions.push_back(message->getU8());
    g_game.processGMActions(actions);
}

void ProtocolGame::parseUpdateNeeded(const InputMessagePtr& message)
{
    g_game.processUpdateNeeded(message->getString());
}

void ProtocolGame::parseLoginError(const InputMessagePtr& message)
{
    const std::string text = message->getString();
    // The extra byte is optional even in these versions, so it is read only when something is
    // left.
    if (g_game.getClientVersion() > 1522 && message->getUnreadSize() > 0)
        message->getU8();
    g_game.processLoginError(text);
}

void ProtocolGame::parseLoginAdvice(const InputMessagePtr& message)
{
    g_game.processLoginAdvice(message->getString());
}

void ProtocolGame::parseLoginWait(const InputMessagePtr& message)
{
    const std::string text = message->getString();
    const uint8_t seconds = message->getU8();
    g_game.processLoginWait(text, seconds);
}

void ProtocolGame::parseSessionEnd(const InputMessagePtr& message)
{
    g_game.processSessionEnd(message->getU8());
}

void ProtocolGame::parseBugReport(const InputMessagePtr& message)
{
    g_game.setCanReportBugs(message->getU8() != 0);
}

void ProtocolGame::parseOfflineTrainingDialog(const InputMessagePtr&)
{
    if (m_localPlayer)
        m_localPlayer->showMultiOfflineTrainingDialog();
}

void ProtocolGame::parseNpcChatWindow(const InputMessagePtr& message)
{
    // A nonzero first byte closes the window and nothing more is read; zero means that the
    // window's contents follow.
    if (message->getU8() != 0) {
        raiseGameEvent("onNpcChatWindowClose");
        return;
    }
    NpcChatWindowData window;
    const uint8_t npcCount = message->getU8();
    for (int i = 0; i < npcCount; ++i)
        window.npcIds.push_back(message->getU32());
    const uint8_t buttonCount = message->getU8();
    for (int i = 0; i < buttonCount; ++i) {
        NpcChatButton button;
        button.id = message->getU8();
        button.text = message->getString();
        window.buttons.push_back(std::move(button));
    }
    raiseGameEvent("onNpcChatWindow", window);
}

void ProtocolGame::parsePing(const InputMessagePtr&)
{
    g_game.processPing();
}

void ProtocolGame::parsePingBack(const InputMessagePtr&)
{
    g_game.processPingBack();
}

// The server ping feature swaps the meaning of the two ping opcodes: with it this one is the
// server's ping, without it the answer to ours. parsePingAnswerOpcode is the mirror image, and the
// two must change together.
void ProtocolGame::parseServerPingOpcode(const InputMessagePtr& message)
{
    if (g_game.getFeature(Zrc::GameFeatureServerPing))
        parsePing(message);
    else
        parsePingBack(message);
}

void ProtocolGame::parsePingAnswerOpcode(const InputMessagePtr& message)
{
    if (g_game.getFeature(Zrc::GameFeatureServerPing))
        parsePingBack(message);
    else
        parsePing(message);
}

void ProtocolGame::parseChallenge(const InputMessagePtr& message)
{
    const uint32_t timestamp = message->getU32();
    const uint8_t random = message->getU8();
    if (g_game.getClientVersion() > 1404)
        message->getU8();
    // A second login packet on one connection would hand the server the
    // credentials twice, under a key it may have answered already.
    if (m_challengeSeen) {
        g_logger.warning("A second login challenge on this connection was ignored");
        return;
    }
    // Set before sending, so a login that is refused for its length is not tried again by another
    // challenge.
    m_challengeSeen = true;
    sendLoginPacket(timestamp, random);
}

void ProtocolGame::parseExtendedOpcode(const InputMessagePtr& message)
{
    const uint8_t opcode = message->getU8();
    const std::string buffer = message->getString();
    // Opcode 0 only switches extended opcodes on and its buffer is dropped; anything but 0 and the
    // ping goes to the scripts.
    if (opcode == 0)
        m_extendedOpcodesEnabled = true;
    else if (opcode == ExtendedOpcodePing)
        g_game.processPingBack();
    else
        callLuaField("onExtendedOpcode", opcode, buffer);
}

void ProtocolGame::parseFeatureList(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    for (int i = 0; i < count; ++i) {
        const uint8_t feature = message->getU8();
        const bool enabled = message->getU8() != 0;
        // Both bytes of the entry are already read here, so skipping an unknown feature keeps the
        // rest of the list aligned.
        if (feature >= Zrc::GameFeatureCount) {
            g_logger.warning("The server named feature {}, which this client does not know", feature);
            continue;
        }
        g_game.setFeature(feature, enabled);
    }
}

void ProtocolGame::parseBlessings(const InputMessagePtr& message)
{
    const uint16_t blessings = message->getU16();
    const uint8_t status = g_game.getClientVersion() >= 1200 ? message->getU8() : 0;
    if (m_localPlayer)
        m_localPlayer->setBlessings(blessings, status);
}

void ProtocolGame::parseResourceBalance(const InputMessagePtr& message)
{
    const uint8_t type = message->getU8();
    // The type alone tells the width: these six have 4-byte values, the others 8. A type on the
    // wrong side would shift everything behind it.
    const bool narrow = type == 30 || type == 31 || type == 32 || type == 33 || type == 86 || type == 87;
    const uint64_t value = narrow ? message->getU32() : message->getU64();
    if (m_localPlayer)
        m_localPlayer->setResourceBalance(type, value);
}

void ProtocolGame::parseTwoBytes(const InputMessagePtr& message)
{
    message->getU8();
    message->getU8();
}

void ProtocolGame::parseU32(const InputMessagePtr& message)
{
    message->getU32();
}

void ProtocolGame::parseU8(const InputMessagePtr& message)
{
    message->getU8();
}

void ProtocolGame::parseU32U8(const InputMessagePtr& message)
{
    message->getU32();
    message->getU8();
}

void ProtocolGame::parseForgeResultGate(const InputMessagePtr&)
{
    // Below 1281 the opcode comes without a body.
}
