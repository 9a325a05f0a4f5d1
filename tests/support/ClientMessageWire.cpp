#include "support/ClientMessageWire.h"

#include "framework/core/ByteReader.h"

#include <fmt/format.h>

#include <map>
#include <stdexcept>

namespace clientwire {

namespace {

// Field kinds of the plain layouts: 1, 2, 4, 8 are unsigned widths; s a
// string; p a position; c an item count (two bytes with feature 104); a a
// trade amount (two bytes with feature 39).
struct Layout
{
    const char* name;
    const char* fields;
};

const std::map<uint8_t, Layout>& layouts()
{
    static const std::map<uint8_t, Layout> table = {
        {0x0F, {"enter", ""}},
        {0x14, {"logout", ""}},
        {0x1D, {"ping 1D", ""}},
        {0x1E, {"ping 1E", ""}},
        {0x2B, {"analyser", "1"}},
        {0x33, {"aware range", "11"}},
        {0x38, {"typing", "1"}},
        {0x65, {"walk north", ""}},
        {0x66, {"walk east", ""}},
        {0x67, {"walk south", ""}},
        {0x68, {"walk west", ""}},
        {0x69, {"stop", ""}},
        {0x6A, {"walk north-east", ""}},
        {0x6B, {"walk south-east", ""}},
        {0x6C, {"walk south-west", ""}},
        {0x6D, {"walk north-west", ""}},
        {0x6F, {"turn north", ""}},
        {0x70, {"turn east", ""}},
        {0x71, {"turn south", ""}},
        {0x72, {"turn west", ""}},
        {0x73, {"teleport", "p"}},
        {0x78, {"move", "p21pc"}},
        {0x79, {"inspect npc trade", "2c"}},
        {0x7A, {"buy", "21a11"}},
        {0x7B, {"sell", "21a1"}},
        {0x7C, {"close npc trade", ""}},
        {0x7D, {"request trade", "p214"}},
        {0x7E, {"inspect trade", "11"}},
        {0x7F, {"accept trade", ""}},
        {0x80, {"reject trade", ""}},
        {0x82, {"use", "p211"}},
        {0x83, {"use with", "p21p21"}},
        {0x84, {"use on creature", "p214"}},
        {0x85, {"rotate", "p21"}},
        {0x87, {"close", "1"}},
        {0x88, {"parent", "1"}},
        {0x89, {"edit text", "4s"}},
        {0x8A, {"edit list", "14s"}},
        {0x8B, {"wrap", "p21"}},
        {0x8C, {"look", "p21"}},
        {0x8D, {"look creature", "4"}},
        {0x97, {"channels", ""}},
        {0x98, {"join", "2"}},
        {0x99, {"leave", "2"}},
        {0x9A, {"private channel", "s"}},
        {0x9B, {"open violation", "s"}},
        {0x9C, {"close violation", "s"}},
        {0x9D, {"cancel violation", ""}},
        {0x9E, {"close npc channel", ""}},
        {0xA3, {"party invite", "4"}},
        {0xA4, {"party join", "4"}},
        {0xA5, {"party revoke", "4"}},
        {0xA6, {"party leader", "4"}},
        {0xA7, {"party leave", ""}},
        {0xAA, {"own channel", ""}},
        {0xAB, {"invite", "s"}},
        {0xAC, {"exclude", "s"}},
        {0xBE, {"cancel", ""}},
        {0xCA, {"refresh", "1"}},
        {0xCB, {"browse", "p"}},
        {0xD2, {"outfits", ""}},
        {0xD4, {"mount", "1"}},
        {0xDC, {"add vip", "s"}},
        {0xDD, {"remove vip", "4"}},
        {0xE7, {"report violation", "s11ss21"}},
        {0xE8, {"debug report", "ssss"}},
        {0xF0, {"quest log", ""}},
        {0xF1, {"quest line", "2"}},
        {0xF3, {"item info", "121"}},
        {0xF9, {"dialog", "411"}},
    };
    return table;
}

class Reader
{
public:
    Reader(const Gates& profile, std::string_view bytes) : m_profile(profile), m_in(bytes) {}

    uint64_t number(int width)
    {
        switch (width) {
        case 1: return m_in.readU8();
        case 2: return m_in.readU16();
        case 4: return m_in.readU32();
        default: return m_in.readU64();
        }
    }
    void field(char kind)
    {
        switch (kind) {
        case '1': put(number(1)); break;
        case '2': put(number(2)); break;
        case '4': put(number(4)); break;
        case '8': put(number(8)); break;
        case 's': m_text += fmt::format(" \"{}\"", m_in.readString()); break;
        case 'p': {
            const uint64_t x = number(2);
            const uint64_t y = number(2);
            m_text += fmt::format(" {},{},{}", x, y, number(1));
            break;
        }
        case 'c': put(number(m_profile.has(104) ? 2 : 1)); break;
        case 'a': put(number(m_profile.has(39) ? 2 : 1)); break;
        default: throw std::logic_error("unknown field kind");
        }
    }
    void fields(const char* kinds)
    {
        for (; *kinds; ++kinds)
            field(*kinds);
    }
    void put(uint64_t value) { m_text += fmt::format(" {}", value); }
    void word(std::string_view text) { m_text += text; }
    size_t left() const { return m_in.remaining(); }
    std::string take() { return std::move(m_text); }
    stdext::ByteReader& in() { return m_in; }

private:
    const Gates& m_profile;
    stdext::ByteReader m_in;
    std::string m_text;
};

// The field after a talk's mode byte is not told by the message itself but
// by the mode; a server knows its modes, this reader tells them apart by
// what fits: a text alone, a receiver then the text, or a channel then it.
void talk(Reader& reader)
{
    reader.word("talk");
    reader.field('1');
    stdext::ByteReader probe = reader.in();
    const size_t first = probe.readU16();
    if (first + 2 == reader.left()) {
        reader.field('s');
        return;
    }
    if (first + 2 < reader.left()) {
        probe.skip(first);
        if (probe.canRead(2) && probe.readU16() + first + 4 == reader.left()) {
            reader.fields("ss");
            return;
        }
    }
    reader.fields("2s");
}

void outfit(const Gates& profile, Reader& reader)
{
    reader.word("outfit");
    if (profile.client > 1280)
        reader.field('1');
    reader.field(profile.has(42) ? '2' : '1');
    reader.fields("1111");
    if (profile.has(44))
        reader.field('1');
    if (profile.has(12)) {
        reader.field('2');
        if (profile.client > 1280)
            reader.fields("1111");
    }
    if (profile.client > 1333)
        reader.field('1');
    if (profile.has(123))
        reader.field('2');
    if (profile.client > 1280)
        reader.field('1');
    if (profile.has(118))
        reader.fields("222s");
}

void decodeInto(const Gates& profile, uint8_t opcode, Reader& reader)
{
    switch (opcode) {
    case 0x64: {
        const uint64_t count = reader.number(1);
        reader.word("autowalk");
        reader.put(count);
        std::string steps;
        for (uint64_t i = 0; i < count; ++i)
            steps += std::to_string(directionOfStepCode(static_cast<int>(reader.number(1))));
        reader.word(" " + steps.substr(0, 8));
        return;
    }
    case 0x77:
        // A count (one or two bytes by feature 104) or a one-byte tier.
        reader.word("equip");
        reader.field('2');
        reader.field(reader.left() == 2 ? '2' : '1');
        return;
    case 0x96: talk(reader); return;
    case 0xA0:
        reader.word("modes");
        while (reader.left() > 0)
            reader.field('1');
        return;
    case 0xA1:
    case 0xA2:
        reader.word(opcode == 0xA1 ? "attack" : "follow");
        reader.field('4');
        if (profile.has(32))
            reader.field('4');
        return;
    case 0xA8:
        reader.word("share experience");
        reader.field('1');
        if (profile.client < 910)
            reader.field('1');
        return;
    case 0xCC:
        reader.word("seek");
        reader.fields("12");
        if (profile.has(113))
            reader.field('1');
        return;
    case 0xD3: outfit(profile, reader); return;
    case 0xDE: {
        reader.word("edit vip");
        reader.fields("4s41");
        if (profile.has(96)) {
            const uint64_t count = reader.number(1);
            reader.word(" [");
            for (uint64_t i = 0; i < count; ++i)
                reader.field('1');
            reader.word(" ]");
        }
        return;
    }
    case 0xDF: {
        reader.word("vip groups");
        const uint64_t action = reader.number(1);
        reader.put(action);
        reader.fields(action == 1 ? "s" : action == 2 ? "1s" : "1");
        return;
    }
    case 0xE6:
        reader.word("bug");
        if (profile.protocol > 1000)
            reader.field('1');
        reader.field('s');
        return;
    default: break;
    }
    const auto found = layouts().find(opcode);
    if (found == layouts().end())
        throw std::runtime_error("unknown message");
    reader.word(found->second.name);
    reader.fields(found->second.fields);
    if (opcode == 0x2B && reader.left() > 0) {
        // Only the price list action carries its list.
        const uint64_t count = reader.number(2);
        for (uint64_t i = 0; i < count; ++i)
            reader.fields("28");
    }
}

}

Gates::Gates(uint16_t client, uint16_t protocol, std::initializer_list<uint8_t> on) : client(client), protocol(protocol)
{
    for (const uint8_t feature : on)
        features.set(feature);
}

int directionOfStepCode(int code)
{
    static constexpr int directions[] = {8, 1, 4, 0, 7, 3, 6, 2, 5};
    return code >= 0 && code < static_cast<int>(std::size(directions)) ? directions[code] : 8;
}

std::string describe(const Gates& profile, std::string_view message)
{
    Reader reader(profile, message);
    uint8_t opcode = 0;
    try {
        opcode = reader.in().readU8();
        decodeInto(profile, opcode, reader);
    } catch (const std::exception& error) {
        return fmt::format("bad {:02X}: {}", opcode, error.what());
    }
    if (reader.left() != 0)
        return fmt::format("bad {:02X}: {} bytes too many", opcode, reader.left());
    return reader.take();
}

}
