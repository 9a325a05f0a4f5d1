/*
 * Runs a game session from login or replay to its end and keeps the connection watched meanwhile.
 * loginWorld and playRecord reset the state, then create the local player and the protocol;
 * processGameStart goes online and starts the timers. Logout, cancel and connection errors meet in
 * processDisconnect, which ends the game if it was online and then releases the protocol.
 * m_protocolGame exists before m_online is set, so the two together tell logging in from playing.
 * The remaining handlers store what the session needs and raise g_game events.
 */
#include "client/game/Game.h"

#include "client/world/LocalPlayer.h"
#include "client/game/GameEvents.h"
#include "client/map/Map.h"
#include "client/map/PositionValueCasts.h"
#include "client/protocol/ProtocolGame.h"
#include "client/world/Container.h"
#include "framework/app/Application.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/core/stdext/Exception.h"
#include "framework/net/NetworkError.h"
#include "framework/net/PacketPlayer.h"
#include "framework/net/PacketRecorder.h"
#include "framework/sound/SoundManager.h"

#include <chrono>

namespace {

constexpr int64_t ConnectionSilenceLimit = 5000;
constexpr int ConnectionCheckInterval = 1000;
constexpr uint16_t GameEndTargetFps = 60;
constexpr int KeptSoundChannel = 1;

// The steady clock is not moved by changes of the system time. Its values have no meaning as a
// date, only their differences count.
int64_t steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

void Game::init()
{
    resetGameStates();
}

void Game::terminate()
{
    // The reset does not touch the protocol, so it is released separately.
    resetGameStates();
    m_protocolGame = nullptr;
}

// Brings the session back to its starting values, both before a new one and after an old one.
// Since it drops the local player, a new player must be created after it.
void Game::resetGameStates()
{
    m_online = false;
    m_dead = false;
    m_profile.serverBeat = 50;
    m_seq = 0;
    m_vips.clear();
    // Means that no ping was measured yet, so even a first result of 0 differs and is reported.
    m_ping = -1;
    m_canReportBugs = false;
    m_canUseExivaOptions = false;
    m_fightMode = 2;
    m_chaseMode = 0;
    m_pvpMode = 0;
    m_safeFight = true;
    m_followingCreature = nullptr;
    m_attackingCreature = nullptr;
    m_localPlayer = nullptr;
    m_pingsSent = 0;
    m_pingsReceived = 0;
    m_unjustifiedPoints = {};
    // A window's close handler may open or close others: close a copy.
    const auto containers = m_containers;
    // The copy also keeps each container alive while its handler runs. By now the session is
    // offline and has no local player, so handlers must not count on either.
    for (const auto& [id, container] : containers)
        if (container)
            container->onClose();
    // Both timers call back into this object and would otherwise run on into the next session.
    for (auto* event : {&m_pingEvent, &m_connectionCheckEvent}) {
        if (*event)
            (*event)->cancel();
        *event = nullptr;
    }
    m_containers.clear();
    m_gmActions.clear();
    g_map.resetAwareArea();
}

uint16_t Game::getOs() const
{
    // A custom value other than 0 wins over the detected system.
    if (m_customOs != 0)
        return m_customOs;
    const std::string os = Application::getOs();
    if (os == "windows")
        return 11;
    if (os == "mac")
        return 12;
    return 10;
}

bool Game::isConnectionOk() const
{
    if (!m_protocolGame)
        return false;
    const int64_t silence = m_protocolGame->ticksSinceLastRead();
    // A silence of 4999 still passes, 5000 does not.
    return silence < ConnectionSilenceLimit;
}

int32_t Game::getRecivedPacketsCount() const
{
    return m_protocolGame ? m_protocolGame->getReceivedMessageCount() : 0;
}

int32_t Game::getRecivedPacketsSize() const
{
    return m_protocolGame ? m_protocolGame->getReceivedByteCount() : 0;
}

// Login, replay and logout

void Game::checkCanLogin() const
{
    // The protocol exists as soon as a login starts, so a second login is refused even before the
    // game is online.
    if (m_protocolGame || m_online)
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if (m_profile.protocolVersion == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");
}

void Game::loginWorld(const std::string& account, const std::string& password, const std::string& worldName,
                      const std::string& worldHost, uint16_t worldPort, const std::string& characterName,
                      const std::string& authenticatorToken, const std::string& sessionKey,
                      const std::string& recordFile)
{
    // The checks here and on the recorder throw before the reset, so a refused login leaves the
    // state as it was.
    checkCanLogin();
    std::shared_ptr<PacketRecorder> recorder;
    if (!recordFile.empty()) {
        // A name the recorder refuses would record nothing in silence.
        recorder = std::make_shared<PacketRecorder>(recordFile);
        if (!recorder->isWriting())
            throw stdext::exception("Invalid record file.");
    }
    resetGameStates();
    m_localPlayer = std::make_shared<LocalPlayer>();
    m_localPlayer->onCreate();
    m_localPlayer->setName(characterName);
    auto protocol = std::make_shared<ProtocolGame>();
    m_protocolGame = protocol;
    // Attached before the login begins, so that its messages can be recorded too.
    if (recorder)
        protocol->recordTo(recorder);
    protocol->login(account, password, worldHost, worldPort, characterName, authenticatorToken, sessionKey);
    m_characterName = characterName;
    m_worldName = worldName;
}

void Game::playRecord(const std::string& file)
{
    checkCanLogin();
    auto player = std::make_shared<PacketPlayer>(file);
    // A recording without received messages has nothing to replay; it is refused before the state
    // is reset.
    if (player->receivedCount() == 0)
        throw stdext::exception("Invalid record file.");
    resetGameStates();
    m_localPlayer = std::make_shared<LocalPlayer>();
    m_localPlayer->setName("Player");
    auto protocol = std::make_shared<ProtocolGame>();
    m_protocolGame = protocol;
    m_characterName = "Player";
    m_worldName = "Record";
    protocol->playRecord(std::move(player));
}

void Game::safeLogout()
{
    // Only asks the server; the session here goes on until the connection ends. forceLogout does
    // not wait for that.
    if (m_online && m_protocolGame)
        m_protocolGame->sendLogout();
}

void Game::forceLogout()
{
    if (!m_online || !m_protocolGame)
        return;
    m_protocolGame->sendLogout();
    processDisconnect();
}

void Game::cancelLogin()
{
    // Does not ask for m_online, so it also works while a login is still under way.
    if (!m_protocolGame)
        return;
    m_protocolGame->sendLogout();
    processDisconnect();
}

// Game start and end

void Game::processGameStart()
{
    m_online = true;
    g_app.resetTargetFps();
    // Tells the server the modes held here, so both sides start from the same ones.
    if (m_protocolGame)
        m_protocolGame->sendFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
    if (getFeature(Zrc::GameFeatureServerPing) || getFeature(Zrc::GameFeatureExtendedPing))
        schedulePing();
    // The handle is kept so that the reset can cancel the cycle.
    m_connectionCheckEvent = g_dispatcher.cycleEvent([this] { checkConnection(); }, ConnectionCheckInterval);
    raiseGameEvent("onGameStart");
}

void Game::processGameEnd()
{
    g_app.setTargetFps(GameEndTargetFps);
    g_sounds.stopAllExceptChannel(KeptSoundChannel);
    // Set before the event, so handlers see the game as offline, while the player, containers and
    // names remain until the reset below.
    m_online = false;
    raiseGameEvent("onGameEnd");
    // Takes back a warning that is still showing, since the connection check that would do so
    // stops with the reset.
    if (m_connectionFailing) {
        m_connectionFailing = false;
        raiseGameEvent("onConnectionFailing", false);
    }
    resetGameStates();
    m_worldName.clear();
    m_characterName.clear();
    g_map.cleanDynamicThings();
}

void Game::processDisconnect()
{
    // processGameEnd clears m_online first, so a handler that disconnects again does not end the
    // game twice.
    if (m_online)
        processGameEnd();
    if (m_protocolGame) {
        // The protocol may be in the middle of its own handler: it holds
        // itself until that returns.
        const std::shared_ptr<ProtocolGame> protocol = std::move(m_protocolGame);
        // The member is already empty here, so an error reported during the disconnect finds no
        // protocol and returns at once.
        protocol->disconnect();
    }
}

void Game::processConnectionError(const std::error_code& error)
{
    if (!m_protocolGame)
        return;
    // End of file means the other side closed the connection: no error is shown, but the session
    // ends the same way.
    if (error != NetworkError::endOfFile())
        raiseGameEvent("onConnectionError", error.message(), error.value());
    processDisconnect();
}

void Game::checkConnection()
{
    const bool ok = isConnectionOk();
    // Raises an event only when the state changes: silences of 5200 and 6200 give one warning, and
    // a later 300 gives one all-clear.
    if (!ok && !m_connectionFailing) {
        m_connectionFailing = true;
        raiseGameEvent("onConnectionFailing", true);
    } else if (ok && m_connectionFailing) {
        m_connectionFailing = false;
        raiseGameEvent("onConnectionFailing", false);
    }
}

// Keep-alive

void Game::schedulePing()
{
    // Cancelling the earlier event keeps a single ping waiting.
    if (m_pingEvent)
        m_pingEvent->cancel();
    m_pingEvent = g_dispatcher.scheduleEvent([this] { ping(); }, m_pingDelay);
}

void Game::ping()
{
    if (!m_protocolGame || !m_protocolGame->isConnected())
        return;
    // Sent 3 and received 2 means one is still out. No other is sent or scheduled here; the answer
    // restarts the chain.
    if (m_pingsSent != m_pingsReceived)
        return;
    m_protocolGame->sendPing();
    ++m_pingsSent;
    // A clock set from outside must also give microseconds, because processPingBack divides by
    // 1000.
    m_pingStart = m_pingClock ? m_pingClock() : steadyMicros();
}

void Game::processPingBack()
{
    // An answer to no ping is not counted: counted, it would leave the two
    // counts apart for good and no ping would ever leave again.
    if (m_pingsSent == m_pingsReceived) {
        g_logger.error("Got an invalid ping from server");
    } else {
        ++m_pingsReceived;
        const int64_t now = m_pingClock ? m_pingClock() : steadyMicros();
        // Whole milliseconds, rounded down: 84600 microseconds give 84.
        const int64_t ping = (now - m_pingStart) / 1000;
        if (ping != m_ping) {
            m_ping = ping;
            raiseGameEvent("onPingBack", ping);
        }
    }
    schedulePing();
}

void Game::processPing()
{
    raiseGameEvent("onPing");
    // Checked after the event, since a handler may have ended the session.
    if (m_protocolGame)
        m_protocolGame->sendPingBack();
}

// Session messages

void Game::processLogin()
{
    raiseGameEvent("onLogin");
}

void Game::processPendingGame()
{
    // Set before the event, and the request to enter leaves only after the handlers have run.
    if (m_localPlayer)
        m_localPlayer->setPending(true);
    raiseGameEvent("onPendingGame");
    if (m_protocolGame)
        m_protocolGame->sendEnterGame();
}

void Game::processEnterGame()
{
    // Still pending while "onEnterGame" and the game start run.
    g_dispatcher.addEvent([player = m_localPlayer] {
        // The callback holds its own pointer, so if the session is replaced first, it changes the
        // old player and not the new one.
        if (player)
            player->setPending(false);
    });
    raiseGameEvent("onEnterGame");
}

void Game::processDeath(uint8_t deathType, uint8_t penalty)
{
    // Stays set until the next reset of the session.
    m_dead = true;
    if (m_localPlayer)
        m_localPlayer->terminateWalk();
    raiseGameEvent("onDeath", deathType, penalty);
}

void Game::processSessionEnd(uint8_t reason)
{
    raiseGameEvent("onSessionEnd", reason);
}

void Game::processLoginError(const std::string& message)
{
    raiseGameEvent("onLoginError", message);
}

void Game::processLoginAdvice(const std::string& message)
{
    raiseGameEvent("onLoginAdvice", message);
}

void Game::processLoginWait(const std::string& message, uint8_t seconds)
{
    raiseGameEvent("onLoginWait", message, seconds);
}

void Game::processUpdateNeeded(const std::string& signature)
{
    raiseGameEvent("onUpdateNeeded", signature);
}

void Game::processGMActions(const std::vector<uint8_t>& actions)
{
    m_gmActions = actions;
    raiseGameEvent("onGMActions", actions);
}

// Other server events

void Game::processTalk(std::string_view name, uint16_t level, uint8_t mode, std::string_view text,
                       uint16_t channelId, const Position& position)
{
    raiseGameEvent("onTalk", name, level, mode, text, channelId, position);
}

void Game::processTextMessage(uint8_t mode, std::string_view text)
{
    raiseGameEvent("onTextMessage", mode, text);
}

void Game::processPlayerModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode)
{
    // All four are stored before the first event, so a handler never reads a mix of old and new.
    // Unlike changeMode, this sends nothing back and raises the events even for equal values.
    m_fightMode = fightMode;
    m_chaseMode = chaseMode;
    m_safeFight = safeFight;
    m_pvpMode = pvpMode;
    raiseGameEvent("onFightModeChange", fightMode);
    raiseGameEvent("onChaseModeChange", chaseMode);
    raiseGameEvent("onSafeFightChange", safeFight);
    raiseGameEvent("onPVPModeChange", pvpMode);
}

void Game::processPlayerHelpersUpdate(uint16_t helpers)
{
    raiseGameEvent("onPlayerHelpersUpdate", helpers);
}

std::string Game::capitalizeCreatureName(std::string_view name) const
{
    std::string result(name);
    if (!m_profile.has(Zrc::GameFeatureCapitalizedNames))
        return result;
    bool wordStart = true;
    for (char& c : result) {
        // Only a to z are raised, and only a space starts a word: "old guard-dog" becomes "Old
        // Guard-dog". Other characters stay as they are.
        if (wordStart && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        wordStart = c == ' ';
    }
    return result;
}
