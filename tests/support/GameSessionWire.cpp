/*
 * Builds the messages a scripted game server sends in a session and takes apart what the client
 * sends, both steered by a profile's client version and feature numbers. Server messages are lists
 * of typed fields, which encode turns into little-endian bytes and decode reads back by a layout.
 * loginScript ties the login together: it sets the first wire format, sends the challenge where
 * the profile has one, and ends with loginStep, which decodes the login frame and switches the
 * session to the format that follows. Faults in client packets are put into a problem text, where
 * a later finding replaces an earlier one.
 */
#include "support/GameSessionWire.h"

#include <algorithm>
#include <stdexcept>

namespace sessionwire {

namespace {

// A bounds-checked reader of little-endian fields for the decoders here.
class Cursor
{
public:
    explicit Cursor(std::string_view bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    // Zero after a failed read even when bytes remain, so check ok before trusting a zero.
    size_t left() const { return m_ok ? m_bytes.size() - m_pos : 0; }
    std::string_view rest() const { return m_bytes.substr(std::min(m_pos, m_bytes.size())); }

    // The position is already past the field when the bytes are read, hence m_pos - width. The
    // bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. The width may be 8 at most; a field that does
    // not fit gives 0.
    uint64_t number(size_t width)
    {
        if (!take(width))
            return 0;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint64_t(static_cast<uint8_t>(m_bytes[m_pos - width + i])) << (8 * i);
        return value;
    }
    // A u16 length, then that many bytes. If the length itself is cut off it reads as 0, but take
    // still refuses because the failure is remembered, so the result is empty.
    std::string text()
    {
        const auto length = static_cast<size_t>(number(2));
        if (!take(length))
            return {};
        return std::string(m_bytes.substr(m_pos - length, length));
    }

private:
    // A failure sticks: after one field that does not fit, each later read fails too, however
    // short. Callers can therefore read a whole message and ask ok once at the end. The position
    // never passes the size, so the subtraction cannot wrap.
    bool take(size_t n)
    {
        if (!m_ok || m_bytes.size() - m_pos < n) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }

    std::string_view m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Bits above the width are dropped: 0x12345 with width 2 gives the bytes 45 23.
std::string littleEndian(uint64_t value, size_t width)
{
    std::string bytes;
    for (size_t i = 0; i < width; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

}

bool Profile::has(uint8_t feature) const
{
    return std::find(features.begin(), features.end(), feature) != features.end();
}

// Feature numbers as the session knows them: 1 checksum, 2 account names,
// 3 challenge, 24 server ping, 25 extended-opcode ping, 35 pending game,
// 36 speed formula, 50 PvP mode byte, 61 size of the first message, 62
// padding byte, 63 RSA and XTEA, 64 client version, 65 content revision,
// 67 authenticator, 69 session key, 73 store, 90 sequence numbers, 92 extra
// exiva byte, 111 no bug reports, 136 fight modes without the fight mode.
const std::vector<Profile>& profiles()
{
    static const std::vector<Profile> all = {
        {"1100 bare", 1100, 1100, {}},
        {"1100 full", 1100, 1100, {1, 2, 3, 24, 35, 36, 50, 62, 63, 64, 67}},
        {"1300", 1300, 1300, {2, 3, 25, 63, 64, 65, 73, 90}},
        {"1340", 1340, 1340, {2, 3, 35, 63, 64, 65, 69, 90, 111, 136}},
        {"1404", 1404, 1404, {3, 24, 61, 63, 69, 90}},
        {"1405", 1405, 1405, {3, 24, 63, 69, 90, 92}},
        {"1522", 1522, 1522, {3, 63, 69, 90}},
        {"1530", 1530, 1530, {3, 35, 63, 69, 90}},
    };
    return all;
}

// The reference points into the static list, so it stays valid until the program ends. The name
// must match exactly.
const Profile& profile(std::string_view name)
{
    for (const Profile& each : profiles())
        if (each.name == name)
            return each;
    throw std::invalid_argument("no such profile");
}

// From 1200 on the version alone selects sequence numbers; below that, feature 1 selects
// checksums. So "1100 full" gets checksums, "1404" sequence numbers, and "1405" sequence numbers
// with the block layout. No cipher is set, as its key only arrives in the login packet.
gamewire::WireFormat wireBeforeLogin(const Profile& profile)
{
    gamewire::WireFormat format;
    if (profile.client >= 1405)
        format.layout = gamewire::WireFormat::Layout::BlockCount;
    if (profile.client >= 1200)
        format.integrity = gamewire::WireFormat::Integrity::Sequence;
    else if (profile.has(1))
        format.integrity = gamewire::WireFormat::Integrity::Checksum;
    return format;
}

// Keeps the layout used before login. Feature 90 matters only below 1200, where sequence numbers
// are not yet in use, and the key is taken only with feature 63.
gamewire::WireFormat wireAfterLogin(const Profile& profile, const gamewire::XteaKey& key)
{
    gamewire::WireFormat format = wireBeforeLogin(profile);
    if (profile.has(90))
        format.integrity = gamewire::WireFormat::Integrity::Sequence;
    if (profile.has(63))
        format.xtea = key;
    return format;
}

// Reads the plain head, decrypts the block behind it in a copy of the body, then reads the
// credentials from there. Only a packet that is too short or a block of the wrong size ends the
// decoding early; after other problems the remaining fields are still filled in.
LoginPacket decodeLogin(const Profile& profile, std::string_view wireBody, const TestRsaKey& key)
{
    LoginPacket packet;
    packet.size = wireBody.size();
    std::string body(wireBody);
    Cursor head(body);
    // The fields carry no tags, so their order and conditions must match what the client writes:
    // one field too many or too few shifts all that follow.
    packet.opcode = static_cast<uint8_t>(head.number(1));
    packet.os = static_cast<uint16_t>(head.number(2));
    packet.protocolVersion = static_cast<uint16_t>(head.number(2));
    if (profile.has(64))
        packet.clientVersion = static_cast<uint32_t>(head.number(4));
    if (profile.client > 1280)
        packet.versionText = head.text();
    // The hash text takes the place of the content revision above 1333, even with feature 65:
    // "1340" reads a text here, "1300" a u16.
    if (profile.client > 1333)
        packet.assetsHash = head.text();
    else if (profile.has(65))
        packet.contentRevision = static_cast<uint16_t>(head.number(2));
    if (profile.has(62) && head.number(1) != 0)
        packet.problem = "padding byte not zero";
    // Must come before the block start is worked out, since left is 0 after a failed read and
    // would put the start at the end of the body.
    if (!head.ok()) {
        packet.problem = "login packet too short";
        return packet;
    }

    // Padded or not, the credentials fill exactly one RSA block.
    const size_t blockStart = body.size() - head.left();
    // For "1100 bare" the head is 1 + 2 + 2 = 5 bytes, so with a 128-byte key the body must have
    // 133.
    if (body.size() - blockStart != key.size) {
        packet.problem = "RSA block of " + std::to_string(body.size() - blockStart) + " bytes";
        return packet;
    }
    // Raising the block to the private exponent undoes the client's encryption. The result
    // overwrites the encrypted bytes, so the code below reads encrypted and plain logins alike.
    if (profile.has(63)) {
        const std::vector<uint8_t> block(body.begin() + static_cast<ptrdiff_t>(blockStart), body.end());
        const std::vector<uint8_t> plain = key.power(block, key.d);
        std::copy(plain.begin(), plain.end(), body.begin() + static_cast<ptrdiff_t>(blockStart));
    }

    Cursor block(std::string_view(body).substr(blockStart));
    if (profile.has(63)) {
        // A leading zero keeps the block, read as a number, below the modulus; a larger number
        // would not survive RSA unchanged.
        if (block.number(1) != 0)
            packet.problem = "RSA block does not start with 0";
        gamewire::XteaKey xtea{};
        for (uint32_t& word : xtea)
            word = static_cast<uint32_t>(block.number(4));
        packet.xteaKey = xtea;
    }
    // Read with or without feature 63, so an encrypted block holds a zero, the key and a second
    // zero before the credentials.
    if (block.number(1) != 0)
        packet.problem = "no zero in front of the credentials";
    // With a session key there is no account, password or token to read, even if feature 67 is on
    // too.
    if (profile.has(69)) {
        packet.sessionKey = block.text();
        packet.characterName = block.text();
    } else {
        if (profile.has(2))
            packet.accountName = block.text();
        else
            packet.accountNumber = static_cast<uint32_t>(block.number(4));
        packet.characterName = block.text();
        packet.password = block.text();
        if (profile.has(67))
            packet.authenticatorToken = block.text();
    }
    // The same widths, u32 then u8, in which challenge sends the two values.
    if (profile.has(3)) {
        packet.challengeTimestamp = static_cast<uint32_t>(block.number(4));
        packet.challengeRandom = static_cast<uint8_t>(block.number(1));
    }
    // One check covers every read from the block. It replaces earlier findings, because fields
    // past the end were read as 0 or empty and say nothing about the client.
    if (!block.ok()) {
        packet.problem = "login packet too short";
        return packet;
    }
    // What follows is the extended data when a non-empty string fits, then
    // zero padding.
    std::string_view rest = block.rest();
    if (rest.size() >= 2) {
        const auto length = static_cast<size_t>(Cursor(rest).number(2));
        // A length of 0 counts as padding, and one that does not fit leaves the bytes to the
        // padding check. The bytes 03 00, "abc", 00 00 give the extended data "abc" and a padding
        // of 2.
        if (length > 0 && length <= rest.size() - 2) {
            Cursor extended(rest);
            packet.extendedData = extended.text();
            rest = extended.rest();
        }
    }
    packet.padding = rest.size();
    if (std::any_of(rest.begin(), rest.end(), [](char c) { return c != 0; }))
        packet.problem = "padding not zero";
    return packet;
}

// The step keeps its own copy of the profile and a share of the packet, but only a reference to
// the key, which must outlive the script.
ServerScript::Step loginStep(const Profile& profile, const TestRsaKey& key, std::shared_ptr<LoginPacket> into)
{
    return [profile, &key, into](ServerSession& session) {
        std::string wire = session.readExactly(2);
        // Without the unsigned casts a byte of 0x80 or more would be negative and spoil the other
        // half of the number.
        const auto sizeField =
            static_cast<uint16_t>(static_cast<uint8_t>(wire[0]) | static_cast<uint8_t>(wire[1]) << 8);
        wire += session.readExactly(gamewire::bytesAfterSizeField(session.format, sizeField));
        gamewire::DecodedFrame frame = gamewire::decodeFrame(session.format, wire);
        *into = decodeLogin(profile, frame.body, key);
        // A fault in the frame outranks one found in its body, which may only be a consequence of
        // it.
        if (!frame.problem.empty())
            into->problem = frame.problem;
        session.record({ReceivedItem::Kind::Frame, wire, frame});
        // The login frame itself still uses the earlier format, so the switch waits until it is
        // read and decoded.
        session.format = wireAfterLogin(profile, into->xteaKey.value_or(gamewire::XteaKey{}));
    };
}

// Puts the steps in protocol order: the challenge has to go out before the login is awaited,
// because the client's login packet carries its values. The caller keeps a share of the packet,
// which is filled only when the last step runs.
ServerScript loginScript(const Profile& profile, const TestRsaKey& key, std::shared_ptr<LoginPacket> into,
                         uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    ServerScript script;
    script.wire(wireBeforeLogin(profile));
    if (profile.client >= 1200)
        script.expectLine();
    // This is the server's first frame, hence firstBody.
    if (profile.has(3))
        script.send(firstBody(profile, encode(challenge(profile, challengeTimestamp, challengeRandom))));
    script.step(loginStep(profile, key, std::move(into)));
    return script;
}

// Cuts the value to its width, as the u16 and u32 builders do, so the field holds just what goes
// on the wire: 300 becomes 44.
Field u8(uint64_t value)
{
    return {Field::Kind::U8, value & 0xFF};
}
Field u16(uint64_t value)
{
    return {Field::Kind::U16, value & 0xFFFF};
}
Field u32(uint64_t value)
{
    return {Field::Kind::U32, value & 0xFFFFFFFF};
}
Field u64(uint64_t value)
{
    return {Field::Kind::U64, value};
}
Field str(std::string text)
{
    return {Field::Kind::String, 0, std::move(text)};
}
// The raw number is sent as given, behind the precision byte; nothing is scaled or offset here.
Field decimal(uint8_t precision, uint32_t raw)
{
    return {Field::Kind::Decimal, raw, {}, precision};
}

// The fields follow each other without tags or gaps: u8(0x14) and str("no") give 14 02 00 6E 6F. A
// string's length is a u16, so its text may have 65535 bytes at most.
std::string encode(const Fields& fields)
{
    std::string bytes;
    for (const Field& field : fields) {
        switch (field.kind) {
        case Field::Kind::U8:
            bytes += littleEndian(field.number, 1);
            break;
        case Field::Kind::U16:
            bytes += littleEndian(field.number, 2);
            break;
        case Field::Kind::U32:
            bytes += littleEndian(field.number, 4);
            break;
        case Field::Kind::U64:
            bytes += littleEndian(field.number, 8);
            break;
        case Field::Kind::String:
            bytes += littleEndian(field.text.size(), 2) + field.text;
            break;
        case Field::Kind::Decimal:
            bytes += littleEndian(field.precision, 1) + littleEndian(field.number, 4);
            break;
        }
    }
    return bytes;
}

// Only the kinds in the layout count, not its values, so a message built with other numbers can
// serve as the layout.
std::optional<Fields> decode(std::string_view bytes, const Fields& layout)
{
    Cursor cursor(bytes);
    Fields fields;
    for (const Field& expected : layout) {
        Field field{expected.kind};
        switch (expected.kind) {
        case Field::Kind::U8:
            field.number = cursor.number(1);
            break;
        case Field::Kind::U16:
            field.number = cursor.number(2);
            break;
        case Field::Kind::U32:
            field.number = cursor.number(4);
            break;
        case Field::Kind::U64:
            field.number = cursor.number(8);
            break;
        case Field::Kind::String:
            field.text = cursor.text();
            break;
        case Field::Kind::Decimal:
            field.precision = static_cast<uint8_t>(cursor.number(1));
            field.number = cursor.number(4);
            break;
        }
        fields.push_back(std::move(field));
    }
    // Both tests are needed: left is also 0 after a failed read, and ok says nothing about bytes
    // left over.
    if (!cursor.ok() || cursor.left() != 0)
        return std::nullopt;
    return fields;
}

// The version limits are strict, so 1053 itself lacks the first zero byte. For "1100 bare" the
// answer is 1 + 4 + 2 + 1 + 1 + 1 = 10 bytes: opcode, player id, beat, bug report flag and two
// zeros.
Fields loginAnswer(const Profile& profile, const LoginAnswer& answer, uint8_t opcode)
{
    Fields fields{u8(opcode), u32(answer.playerId), u16(answer.serverBeat)};
    if (profile.has(36)) {
        // Each raw value is a signed number with 0x7FFFFFFF added, which lets a negative one fit a
        // u32: -4795010 goes out as 2142688637.
        fields.push_back(decimal(3, 0x7FFFFFFFu + 857360));
        fields.push_back(decimal(3, 0x7FFFFFFFu + 261290));
        fields.push_back(decimal(3, 0x7FFFFFFFu - 4795010));
    }
    if (!profile.has(111))
        fields.push_back(u8(answer.canReportBugs));
    if (profile.client > 1053)
        fields.push_back(u8(0));
    if (profile.client > 1057)
        fields.push_back(u8(0));
    if (profile.has(73)) {
        fields.push_back(str(answer.storeUrl));
        fields.push_back(u16(answer.coinPackageSize));
    }
    if (profile.client > 1280) {
        fields.push_back(u8(answer.exivaOptions));
        if (profile.has(92))
            fields.push_back(u8(0));
    }
    return fields;
}

Fields pendingGame()
{
    return {u8(0x0A)};
}

Fields enterGame()
{
    return {u8(0x0F)};
}

Fields gmActions(const Profile& profile, uint8_t flag)
{
    Fields fields{u8(0x0B)};
    if (profile.client >= 1200) {
        fields.push_back(str("gm"));
        return fields;
    }
    // The number of flags depends on the version: client 845 gets 23, so its message has 24 bytes
    // with the opcode.
    const int count = profile.client < 840 ? 32 : profile.client < 850 ? 23 : 20;
    for (int i = 0; i < count; ++i)
        fields.push_back(u8(flag));
    return fields;
}

Fields updateNeeded(const std::string& signature)
{
    return {u8(0x11), str(signature)};
}

Fields loginError(const std::string& text, std::optional<uint8_t> trailing)
{
    Fields fields{u8(0x14), str(text)};
    // No value means no byte at all, whereas 0 still writes one.
    if (trailing)
        fields.push_back(u8(*trailing));
    return fields;
}

Fields loginAdvice(const std::string& text)
{
    return {u8(0x15), str(text)};
}

Fields loginWait(const std::string& text, uint8_t seconds)
{
    return {u8(0x16), str(text), u8(seconds)};
}

Fields sessionEnd(uint8_t reason)
{
    return {u8(0x18), u8(reason)};
}

Fields twoIgnoredBytes(uint8_t a, uint8_t b)
{
    return {u8(0x19), u8(a), u8(b)};
}

Fields bugReport(uint8_t allowed)
{
    return {u8(0x1A), u8(allowed)};
}

Fields offlineTrainingDialog()
{
    return {u8(0x1B)};
}

Fields npcChatWindowClose()
{
    return {u8(0x1C), u8(1)};
}

// Shares its opcode with npcChatWindowClose; the second byte, 0 here and 1 there, tells them
// apart. Both counts are single bytes, so neither list may exceed 255 entries.
Fields npcChatWindow(const std::vector<uint32_t>& npcIds, const std::vector<std::pair<uint8_t, std::string>>& buttons)
{
    Fields fields{u8(0x1C), u8(0), u8(npcIds.size())};
    for (const uint32_t id : npcIds)
        fields.push_back(u32(id));
    fields.push_back(u8(buttons.size()));
    for (const auto& [id, text] : buttons) {
        fields.push_back(u8(id));
        fields.push_back(str(text));
    }
    return fields;
}

// Feature 24 swaps the two ping opcodes, so this and pingAnswer must stay mirror images.
Fields serverPing(const Profile& profile)
{
    return {u8(profile.has(24) ? 0x1D : 0x1E)};
}

Fields pingAnswer(const Profile& profile)
{
    return {u8(profile.has(24) ? 0x1E : 0x1D)};
}

Fields challenge(const Profile& profile, uint32_t timestamp, uint8_t random)
{
    Fields fields{u8(0x1F), u32(timestamp), u8(random)};
    // The message has 6 bytes for 1404 and 7 for 1405.
    if (profile.client > 1404)
        fields.push_back(u8(0));
    return fields;
}

Fields extendedOpcode(uint8_t opcode, const std::string& buffer)
{
    return {u8(0x32), u8(opcode), str(buffer)};
}

Fields featureList(const std::vector<std::pair<uint8_t, uint8_t>>& pairs)
{
    // The u16 counts pairs, not bytes.
    Fields fields{u8(0x43), u16(pairs.size())};
    for (const auto& [feature, enabled] : pairs) {
        fields.push_back(u8(feature));
        fields.push_back(u8(enabled));
    }
    return fields;
}

Fields blessings(const Profile& profile, uint16_t blessings, uint8_t status)
{
    Fields fields{u8(0x9C), u16(blessings)};
    if (profile.client >= 1200)
        fields.push_back(u8(status));
    return fields;
}

Fields ignoredU32(uint32_t value)
{
    return {u8(0x9D), u32(value)};
}

Fields ignoredU8(uint8_t value)
{
    return {u8(0xA8), u8(value)};
}

Fields ignoredU32U8(uint32_t a, uint8_t b)
{
    return {u8(0xE1), u32(a), u8(b)};
}

Fields resourceBalance(uint8_t type, uint64_t value)
{
    // These types carry a u32, which drops the higher bits of the value, the others a u64: type 30
    // makes a message of 6 bytes, type 0 one of 10.
    const bool narrow = type == 30 || type == 31 || type == 32 || type == 33 || type == 86 || type == 87;
    return {u8(0xEE), u8(type), narrow ? u32(value) : u64(value)};
}

// Nothing separates the messages, so a reader finds the next one only by reading the one before to
// its end.
std::string body(const std::vector<Fields>& messages)
{
    std::string bytes;
    for (const Fields& message : messages)
        bytes += encode(message);
    return bytes;
}

// With the size in front, the 6-byte challenge of "1404" goes out as 06 00 and its 6 bytes.
std::string firstBody(const Profile& profile, const std::string& body)
{
    // From 1405 on, the byte the client drops is the padding count of the
    // block layout, which an unencrypted first frame leaves in the body.
    if (profile.client < 1405 && profile.has(61))
        return littleEndian(body.size(), 2) + body;
    return body;
}

// Expects exactly one message, so bytes left over are a problem. Empty input reads as opcode 0 and
// ends as not a session message.
ClientMessage decodeClientMessage(const Profile& profile, std::string_view bytes)
{
    ClientMessage message;
    Cursor cursor(bytes);
    message.opcode = static_cast<uint8_t>(cursor.number(1));
    switch (message.opcode) {
    case 0x0F:
    case 0x14:
    case 0x1D:
    case 0x1E:
        break;
    case 0xA0: {
        // Feature 136 is asked first, so it gives 3 numbers even when feature 50 is on as well.
        const int count = profile.has(136) ? 3 : profile.has(50) ? 4 : 3;
        for (int i = 0; i < count; ++i)
            message.numbers.push_back(cursor.number(1));
        break;
    }
    case 0x32:
        message.numbers.push_back(cursor.number(1));
        message.texts.push_back(cursor.text());
        break;
    default:
        // Returns at once, since the length of an unlisted message cannot be judged.
        message.problem = "not a session message";
        return message;
    }
    if (!cursor.ok())
        message.problem = "message too short";
    else if (cursor.left() != 0)
        message.problem = std::to_string(cursor.left()) + " bytes too many";
    return message;
}

}
