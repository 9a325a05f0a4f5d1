#pragma once

#include "support/GameWire.h"
#include "support/LoopbackGameServer.h"
#include "support/TestRsaKey.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The game session as a server speaks it, written from the message formats
// for the loopback game server: the profiles a session can run under, the
// login packet taken apart, one writer per server message of the session and
// a reader of the client's session messages.
namespace sessionwire {

// A client version, a protocol version and the features switched on: what
// both ends agree on before a connection.
struct Profile
{
    std::string name;
    uint16_t client = 0;
    uint16_t protocol = 0;
    std::vector<uint8_t> features;

    bool has(uint8_t feature) const;
};

// Each covers an edge of the login packet, the framing or the session's gates.
const std::vector<Profile>& profiles();
const Profile& profile(std::string_view name);

// The framing of the connection before the login packet and after it.
gamewire::WireFormat wireBeforeLogin(const Profile& profile);
gamewire::WireFormat wireAfterLogin(const Profile& profile, const gamewire::XteaKey& key);

// The login packet, field by field; a field the profile leaves out stays empty.
struct LoginPacket
{
    uint8_t opcode = 0;
    uint16_t os = 0;
    uint16_t protocolVersion = 0;
    std::optional<uint32_t> clientVersion;
    std::optional<std::string> versionText;
    std::optional<std::string> assetsHash;
    std::optional<uint16_t> contentRevision;
    std::optional<gamewire::XteaKey> xteaKey;
    std::optional<std::string> sessionKey;
    std::optional<std::string> accountName;
    std::optional<uint32_t> accountNumber;
    std::string characterName;
    std::optional<std::string> password;
    std::optional<std::string> authenticatorToken;
    std::optional<uint32_t> challengeTimestamp;
    std::optional<uint8_t> challengeRandom;
    std::optional<std::string> extendedData;
    size_t padding = 0;
    size_t size = 0;
    // Empty when the packet followed the format.
    std::string problem;
};

// The login packet body; with feature 63 its last RSA-size bytes are first
// decrypted with the private half of the key.
LoginPacket decodeLogin(const Profile& profile, std::string_view body, const TestRsaKey& key);

// A server step: reads the login packet's frame, keeps it taken apart in
// `into`, and from then on frames as the client does after its login.
ServerScript::Step loginStep(const Profile& profile, const TestRsaKey& key, std::shared_ptr<LoginPacket> into);

// The connection as far as the login packet: the world-name line, the
// challenge when the profile asks for one, and the login step.
ServerScript loginScript(const Profile& profile, const TestRsaKey& key, std::shared_ptr<LoginPacket> into,
                         uint32_t challengeTimestamp = 0x01020304, uint8_t challengeRandom = 0x7A);

// Fields of server messages, as both the writers and the reference reader
// see them.
struct Field
{
    enum class Kind { U8, U16, U32, U64, String, Decimal };
    Kind kind;
    uint64_t number = 0;
    std::string text;
    // A decimal: its precision byte.
    uint8_t precision = 0;
};
using Fields = std::vector<Field>;

Field u8(uint64_t value);
Field u16(uint64_t value);
Field u32(uint64_t value);
Field u64(uint64_t value);
Field str(std::string text);
Field decimal(uint8_t precision, uint32_t raw);

// The fields of one message, opcode first, as bytes.
std::string encode(const Fields& fields);
// Reads the kinds of the fields back out of the bytes; nullopt when the
// bytes do not hold exactly them.
std::optional<Fields> decode(std::string_view bytes, const Fields& layout);

// One writer per server message of the session, opcode first.
struct LoginAnswer
{
    uint32_t playerId = 0x10000001;
    uint16_t serverBeat = 50;
    uint8_t canReportBugs = 1;
    std::string storeUrl = "https://store.test/";
    uint16_t coinPackageSize = 25;
    uint8_t exivaOptions = 1;
};
Fields loginAnswer(const Profile& profile, const LoginAnswer& answer = {}, uint8_t opcode = 0x17);
Fields pendingGame();
Fields enterGame();
Fields gmActions(const Profile& profile, uint8_t flag);
Fields updateNeeded(const std::string& signature);
Fields loginError(const std::string& text, std::optional<uint8_t> trailing = std::nullopt);
Fields loginAdvice(const std::string& text);
Fields loginWait(const std::string& text, uint8_t seconds);
Fields sessionEnd(uint8_t reason);
Fields twoIgnoredBytes(uint8_t a, uint8_t b);
Fields bugReport(uint8_t allowed);
Fields offlineTrainingDialog();
Fields npcChatWindowClose();
Fields npcChatWindow(const std::vector<uint32_t>& npcIds, const std::vector<std::pair<uint8_t, std::string>>& buttons);
// The server's own ping and the answer to the client's: the opcode swaps with feature 24.
Fields serverPing(const Profile& profile);
Fields pingAnswer(const Profile& profile);
Fields challenge(const Profile& profile, uint32_t timestamp, uint8_t random);
Fields extendedOpcode(uint8_t opcode, const std::string& buffer);
Fields featureList(const std::vector<std::pair<uint8_t, uint8_t>>& pairs);
Fields blessings(const Profile& profile, uint16_t blessings, uint8_t status);
Fields ignoredU32(uint32_t value);
Fields ignoredU8(uint8_t value);
Fields ignoredU32U8(uint32_t a, uint8_t b);
Fields resourceBalance(uint8_t type, uint64_t value);

// Concatenated messages as one body.
std::string body(const std::vector<Fields>& messages);
// The first message of a connection: below client 1405, with feature 61, it
// leads with the u16 size of the rest.
std::string firstBody(const Profile& profile, const std::string& body);

// A session message the client sent, taken apart.
struct ClientMessage
{
    uint8_t opcode = 0;
    std::vector<uint64_t> numbers;
    std::vector<std::string> texts;
    // Empty when the message followed the format.
    std::string problem;
};
// Enter game, logout, ping, ping answer, fight modes and extended opcodes.
ClientMessage decodeClientMessage(const Profile& profile, std::string_view body);

}
