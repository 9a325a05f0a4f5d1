/*
 * Builds the server's talk, channel, text message, edit window and dialog messages as byte
 * strings. Each function fills its own Bytes buffer and shares no state, and the order of the
 * appends is the wire layout, so moving a call changes the message. The profile's features and
 * client version decide which optional fields are present.
 */
#include "support/TalkWire.h"

#include <initializer_list>

namespace worldwire {

namespace {

// Feature numbers for Profile::has, not message modes: 11 and 51 also occur as modes in talk(),
// with no connection.
constexpr uint8_t ChannelPlayerLists = 11;
constexpr uint8_t TalkStatementId = 45;
constexpr uint8_t TalkLevel = 46;
constexpr uint8_t EditTextThirdText = 51;
constexpr uint8_t EditTextItemRecord = 101;

bool isOneOf(uint8_t mode, std::initializer_list<uint8_t> modes)
{
    for (const uint8_t m : modes)
        if (m == mode)
            return true;
    return false;
}

// Low 32 bits first, then the high ones: 0x500000001 is written as u32 1, then u32 5.
void u64(Bytes& out, uint64_t value)
{
    out.u32(value & 0xFFFFFFFF).u32(value >> 32);
}

void names(Bytes& out, const std::vector<std::string>& list)
{
    out.u16(list.size());
    for (const std::string& name : list)
        out.str(name);
}

// The text goes before the id, the reverse of the order in the pair.
void dialogEntries(Bytes& out, const std::vector<DialogEntry>& entries)
{
    out.u8(entries.size());
    for (const auto& [id, text] : entries)
        out.str(text).u8(id);
}

}

std::string talk(const Profile& profile, const ServerTalk& talk)
{
    Bytes out;
    out.u8(0xAA);
    if (profile.has(TalkStatementId))
        out.u32(talk.statementId);
    out.str(talk.name);
    // With the default statementId of 0 this byte is absent, even for client 1281 and later.
    if (talk.statementId != 0 && profile.client >= 1281)
        out.u8(0);
    if (profile.has(TalkLevel))
        out.u16(talk.level);
    out.u8(talk.code);
    // The mode is not written; it only selects the fields below. A caller who changes it has to
    // set a matching code as well, since the code is what the reader sees.
    const uint8_t m = talk.mode;
    if (isOneOf(m, {1, 2, 3, 9, 11, 34, 35, 43, 44, 51, 56}))
        out.position(talk.x, talk.y, talk.z);
    else if (isOneOf(m, {6, 7, 8, 13}))
        out.u16(talk.channelId);
    else if (m == 47)
        out.u32(0);
    // Any other mode has nothing here; the client refuses the ones it does
    // not know.
    out.str(talk.text);
    return out.str();
}

std::string channelList(const std::vector<ChannelEntry>& channels)
{
    Bytes out;
    out.u8(0xAB).u8(channels.size());
    for (const auto& [id, name] : channels)
        out.u16(id).str(name);
    return out.str();
}

std::string openChannel(const Profile& profile, uint8_t opcode, uint16_t id, const std::string& name,
                        const std::vector<std::string>& joined, const std::vector<std::string>& invited)
{
    Bytes out;
    out.u8(opcode).u16(id).str(name);
    // With the feature both lists are written even when empty, each then as a zero count.
    if (profile.has(ChannelPlayerLists)) {
        names(out, joined);
        names(out, invited);
    }
    return out.str();
}

std::string openPrivateChannel(const std::string& name)
{
    return Bytes().u8(0xAD).str(name).str();
}

std::string closeChannel(uint16_t id)
{
    return Bytes().u8(0xB3).u16(id).str();
}

std::string ruleViolationChannel(uint16_t id)
{
    return Bytes().u8(0xAE).u16(id).str();
}

std::string ruleViolationRemove(const std::string& name)
{
    return Bytes().u8(0xAF).str(name).str();
}

std::string ruleViolationCancel(const std::string& name)
{
    return Bytes().u8(0xB0).str(name).str();
}

std::string ruleViolationLock()
{
    return Bytes().u8(0xB1).str();
}

// Modes outside the groups below, such as the default 19, have the text straight after the code.
std::string textMessage(const Profile& profile, const ServerTextMessage& message)
{
    Bytes out;
    out.u8(0xB4).u8(message.code);
    const uint8_t m = message.mode;
    if (isOneOf(m, {6, 31, 32, 33})) {
        out.u16(0);
    } else if (isOneOf(m, {21, 22, 25})) {
        // Two value and colour pairs share one position. Both values go out as u32 here, although
        // the struct holds them as 64 bits.
        out.position(message.x, message.y, message.z);
        out.u32(message.value).u8(message.color).u32(message.secondValue).u8(message.secondColor);
    } else if (isOneOf(m, {23, 26, 41})) {
        out.position(message.x, message.y, message.z).u32(message.value).u8(message.color);
    } else if (isOneOf(m, {24, 27})) {
        out.position(message.x, message.y, message.z);
        // Client 1332 widens the value to 8 bytes for modes 24 and 27 only; the other groups with
        // a value keep u32.
        if (profile.client >= 1332)
            u64(out, message.value);
        else
            out.u32(message.value);
        out.u8(message.color);
    }
    out.str(message.text);
    return out.str();
}

std::string channelEvent(uint16_t id, const std::string& name, uint8_t type)
{
    return Bytes().u8(0xF3).u16(id).str(name).u8(type).str();
}

std::string editText(const ThingWriter& writer, const ServerEditText& edit)
{
    // Taken from the writer, so that the item record and the fields around it follow the same
    // profile.
    const Profile& profile = writer.profile();
    Bytes out;
    out.u8(0x96).u32(edit.id);
    if (profile.client >= 1010 || profile.has(EditTextItemRecord))
        writer.item(out, edit.item);
    else
        out.u16(edit.item.id);
    out.u16(edit.value).str(edit.text).str(edit.secondText);
    // This byte stands between the second text and the optional third one.
    if (profile.client >= 1281)
        out.u8(0);
    if (profile.has(EditTextThirdText))
        out.str(edit.thirdText);
    return out.str();
}

std::string editList(uint8_t kind, uint32_t id, const std::string& text)
{
    return Bytes().u8(0x97).u8(kind).u32(id).str(text).str();
}

std::string modalDialog(const Profile& profile, const ServerModalDialog& dialog)
{
    Bytes out;
    out.u8(0xFA).u32(dialog.id).str(dialog.title).str(dialog.message);
    dialogEntries(out, dialog.buttons);
    dialogEntries(out, dialog.choices);
    // The two button ids change places after client 970. With buttonA 1 and buttonB 2, client 970
    // gets 1, 2 and client 971 gets 2, 1.
    if (profile.client <= 970)
        out.u8(dialog.buttonA).u8(dialog.buttonB);
    else
        out.u8(dialog.buttonB).u8(dialog.buttonA);
    out.u8(dialog.priority ? 1 : 0);
    return out.str();
}

}
