#include "client/protocol/ProtocolGame.h"

#include "client/world/LocalPlayer.h"
#include "client/game/Game.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/resources/ResourceManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <openssl/crypto.h>

namespace {

constexpr int UnhandledBytesShown = 32;
constexpr uint16_t FirstByteDroppedVersion = 1405;

std::string s_packetLogDirectory;

std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes)
        fmt::format_to(std::back_inserter(text), "{:02X} ", byte);
    return text;
}

// Appends to "packet.log" in the directory, private to the user: the file
// holds raw server bytes, private talk included. Past the limit the file
// moves to "packet.log.1" (replacing the older one) and a new one starts.
void appendPacketLog(const std::string& text)
{
    const std::string directory = s_packetLogDirectory.empty() ? g_resources.getWriteDir() : s_packetLogDirectory;
    if (directory.empty())
        return;
    const std::filesystem::path path = std::filesystem::path(directory) / "packet.log";
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size + text.size() > ProtocolGame::PacketLogLimit)
        std::filesystem::rename(path, std::filesystem::path(path) += ".1", error);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return;
    ::fchmod(file, 0600);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ::close(file);
}

}

ProtocolGame::~ProtocolGame()
{
    wipeCredentials();
}

void ProtocolGame::setPacketLogDirectory(std::string directory)
{
    s_packetLogDirectory = std::move(directory);
}

const std::string& ProtocolGame::opcodeName(uint8_t opcode)
{
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> made;
        for (int i = 0; i < 256; ++i)
            made[static_cast<size_t>(i)] = fmt::format("{} (0x{:02X})", i, i);
        return made;
    }();
    return names[opcode];
}

void ProtocolGame::wipeCredentials()
{
    for (std::string* text : {&m_accountName, &m_password, &m_authenticatorToken, &m_sessionKey}) {
        if (!text->empty())
            OPENSSL_cleanse(text->data(), text->size());
        text->clear();
        text->shrink_to_fit();
    }
}

void ProtocolGame::login(const std::string& accountName, const std::string& password, const std::string& host,
                         uint16_t port, const std::string& characterName, const std::string& authenticatorToken,
                         const std::string& sessionKey)
{
    wipeCredentials();
    m_accountName = accountName;
    m_password = password;
    m_authenticatorToken = authenticatorToken;
    m_sessionKey = sessionKey;
    m_characterName = characterName;
    connect(host, port);
}

void ProtocolGame::recordTo(std::shared_ptr<PacketRecording> recorder)
{
    m_recorder = recorder;
    setPacketRecorder(std::move(recorder));
}

// Connection hooks

void ProtocolGame::onConnect()
{
    const ProtocolGamePtr self = static_self_cast<ProtocolGame>();
    m_firstMessagePending = true;
    m_challengeSeen = false;
    Protocol::onConnect();
    if (isGivenUp())
        return;
    m_localPlayer = g_game.getLocalPlayer();
    if (g_game.getFeature(Zrc::GameFeatureChecksum))
        enableChecksum();
    if (!g_game.getFeature(Zrc::GameFeatureChallenge))
        sendLoginPacket(0, 0);
    if (!isGivenUp())
        recv();
}

namespace {

// Holds the protocol while one message is read, since a handler may drop its
// last owner. Taken from the object's own weak reference in one step: a copy
// of that reference first would add two atomic operations to every message.
// An object that no shared pointer owns is held by nothing.
std::shared_ptr<LuaObject> holdDuringMessage(ProtocolGame& protocol)
{
    try {
        return protocol.shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        return nullptr;
    }
}

}

void ProtocolGame::onRecv(const InputMessagePtr& message)
{
    const std::shared_ptr<LuaObject> self = holdDuringMessage(*this);
    ++m_receivedMessageCount;
    m_receivedByteCount += static_cast<int32_t>(message->getMessageSize());

    if (m_firstMessagePending) {
        m_firstMessagePending = false;
        // A first message that is too short for its lead is as broken as a
        // wrong size: the session could never be read in step again.
        bool intact = true;
        if (g_game.getClientVersion() >= FirstByteDroppedVersion) {
            intact = message->getUnreadSize() >= 1;
            if (intact)
                message->getU8();
        } else if (g_game.getFeature(Zrc::GameFeatureMessageSize)) {
            intact = message->getUnreadSize() >= 2 && message->getU16() == message->getUnreadSize();
        }
        if (!intact) {
            g_logger.traceError("invalid message size");
            onError(std::make_error_code(std::errc::bad_message));
            return;
        }
    }

    parseMessage(message);
    if (!isGivenUp())
        recv();
}

void ProtocolGame::onError(const std::error_code& error)
{
    const ProtocolGamePtr self = static_self_cast<ProtocolGame>();
    g_game.processConnectionError(error);
    disconnect();
}

// Dispatch

bool ProtocolGame::callOpcodeHook(int opcode, const InputMessagePtr& message)
{
    constexpr std::string_view field = "onOpcode";
    // Off the owner thread the call only warns: neither the state nor the
    // record is touched.
    if (!LuaInterface::mayCallScripts()) {
        luaCallLuaField(field, opcode, message);
        return false;
    }
    // A class the scripts were never given has nothing to ask yet; nothing is
    // remembered, so the first opcode after its registration asks.
    if (!g_lua.hasScriptClass(*this))
        return false;
    const int n = luaCallLuaField(field, opcode, message);
    // Asked for every opcode: a miss is remembered as an event's is.
    noteHandlerLookup(field, n);
    if (n < 1)
        return false;
    return luacallbacks::popCallResult<bool>(n);
}

void ProtocolGame::logUnhandledOpcode(const InputMessagePtr& message, int opcode, int previousOpcode)
{
    const int32_t unread = std::max(message->getUnreadSize(), 0);
    g_logger.warning("[{}] Unhandled opcode 0x{:02X} ({}) with {} unread bytes; previous opcode: 0x{:02X} ({}); "
                     "next bytes: {}",
                     g_game.getClientVersion(), opcode, opcode, unread, previousOpcode, previousOpcode,
                     hexBytes(message->peekBytes(std::min(unread, UnhandledBytesShown))));
}

void ProtocolGame::logParseFailure(const InputMessagePtr& message, int opcode, int previousOpcode,
                                   const std::string& what)
{
    const int32_t unread = std::max(message->getUnreadSize(), 0);
    const size_t position = message->getReadPos();
    const uint16_t protocolVersion = g_game.getProtocolVersion();
    const std::string bytes = hexBytes(message->peekBytes(unread));
    g_logger.error("ProtocolGame parse message exception ({} bytes, {} unread at pos {}, last opcode: 0x{:02X} ({:d}), "
                   "prev opcode: 0x{:02X} ({:d}), protocol: {}): {}\nNext unread bytes: {}\n",
                   static_cast<uint16_t>(message->getMessageSize()), unread, position, opcode, opcode, previousOpcode,
                   previousOpcode, protocolVersion, what, bytes);
    appendPacketLog(fmt::format("[EXCEPTION] {} unread bytes at pos: {}, protocol: {}, current: 0x{:02X} ({:d}), "
                                "prev: 0x{:02X} ({:d}), error: {}\nBytes: {}\n",
                                unread, position, protocolVersion, opcode, opcode, previousOpcode, previousOpcode, what,
                                bytes));
}

// Extended opcodes

void ProtocolGame::sendExtendedOpcode(uint8_t opcode, const std::string& buffer)
{
    if (!m_extendedOpcodesEnabled) {
        g_logger.error("Unable to send extended opcode {}, extended opcodes are not enabled", opcode);
        return;
    }
    const auto message = std::make_shared<OutputMessage>();
    message->addU8(0x32);
    message->addU8(opcode);
    message->addString(buffer);
    send(message);
}

void ProtocolGame::addPosition(OutputMessage& message, uint16_t x, uint16_t y, uint8_t z)
{
    message.addU16(x);
    message.addU16(y);
    message.addU8(z);
}
