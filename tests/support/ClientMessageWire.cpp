/*
 * Turns one client message into one line of text, or into a "bad" line when the bytes do not fit.
 * describe takes the opcode and passes the rest to decodeInto, which tries its own special cases,
 * then decodeWindowRequest, then the table of plain layouts. They all share one Reader, which
 * holds both the read position and the text so far, so the order of the calls is the order of the
 * fields on the wire. Exceptions thrown while decoding end up in describe, which also rejects a
 * message that has bytes left over.
 */
#include "support/ClientMessageWire.h"

#include "framework/core/ByteReader.h"

#include <fmt/format.h>

#include <iterator>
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
    // One character per field in wire order, without separators: "p21" is a position, a u16 and a
    // byte. An empty string means the opcode stands alone.
    const char* fields;
};

// The table is built on the first call and shared from then on. It is looked up only after both
// switches have declined an opcode, so an entry for an opcode they handle would have no effect.
const std::map<uint8_t, Layout>& layouts()
{
    static const std::map<uint8_t, Layout> table = {
        {0x0F, {"enter", ""}},
        {0x14, {"logout", ""}},
        {0x1D, {"ping 1D", ""}},
        {0x1E, {"ping 1E", ""}},
        {0x2B, {"analyser", "1"}},
        {0x2A, {"track bestiary", "21"}},
        {0x60, {"imbuement durations", "1"}},
        {0x61, {"open wheel", "4"}},
        {0x6E, {"tutorial vocation", "1"}},
        {0x74, {"offline training", "1"}},
        {0xAE, {"bosstiary", ""}},
        {0xAF, {"boss slots", ""}},
        {0xB0, {"boss slot action", "14"}},
        {0xB1, {"highscores", "114s1121"}},
        {0xBA, {"soulseal fight", "2"}},
        {0xC0, {"forge history", "1"}},
        {0xCE, {"inspect character", "14"}},
        {0xCF, {"blessings", ""}},
        {0xD6, {"clear imbuement", "1"}},
        {0xD7, {"close imbuing", ""}},
        {0xD8, {"reward wall", ""}},
        {0xD9, {"reward history", ""}},
        {0xE1, {"bestiary", ""}},
        {0xE3, {"bestiary search", "2"}},
        {0xE4, {"charm rune", "112"}},
        {0xED, {"prey or forge", ""}},
        {0xEF, {"transfer coins", "s4"}},
        {0xF4, {"leave market", ""}},
        {0xF7, {"cancel offer", "42"}},
        {0xF8, {"accept offer", "422"}},
        {0xFD, {"transactions", "1"}},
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
        {0xCB, {"browse", "p"}},
        {0xD2, {"outfits", ""}},
        {0xD4, {"mount", "1"}},
        {0xDC, {"add vip", "s"}},
        {0xDD, {"remove vip", "4"}},
        {0xE8, {"debug report", "ssss"}},
        {0xF0, {"quest log", ""}},
        {0xF1, {"quest line", "2"}},
        {0xF3, {"item info", "121"}},
        {0xF9, {"dialog", "411"}},
    };
    return table;
}

// Couples a cursor over the message with the text built from it. The gates are held by reference
// and must outlive the reader; describe keeps them and the message alive for the whole decoding.
class Reader
{
public:
    Reader(const Gates& profile, std::string_view bytes) : m_profile(profile), m_in(bytes) {}

    // Consumes a number without printing it, for counts and for kind bytes that steer the
    // decoding; put prints one when it belongs in the line. A width other than 1, 2 or 4 reads
    // eight bytes.
    uint64_t number(int width)
    {
        switch (width) {
        case 1: return m_in.readU8();
        case 2: return m_in.readU16();
        case 4: return m_in.readU32();
        default: return m_in.readU64();
        }
    }
    // Reads one field and appends it with a leading space, so fields can follow the message's name
    // or each other without further separators.
    void field(char kind)
    {
        switch (kind) {
        case '1': put(number(1)); break;
        case '2': put(number(2)); break;
        case '4': put(number(4)); break;
        case '8': put(number(8)); break;
        case 's': m_text += fmt::format(" \"{}\"", m_in.readString()); break;
        case 'p': {
            // x and y are read in statements of their own because the order in which function
            // arguments are evaluated is not fixed. Only z may be read inside the format call.
            const uint64_t x = number(2);
            const uint64_t y = number(2);
            m_text += fmt::format(" {},{},{}", x, y, number(1));
            break;
        }
        // The width depends on the gates but the printed text does not, so a count of 5 reads " 5"
        // either way.
        case 'c': put(number(m_profile.has(104) ? 2 : 1)); break;
        case 'a': put(number(m_profile.has(39) ? 2 : 1)); break;
        // Reached only by a wrong layout string, not by message bytes. It is a std::exception too,
        // so describe reports it as a bad message.
        default: throw std::logic_error("unknown field kind");
        }
    }
    void fields(const char* kinds)
    {
        for (; *kinds; ++kinds)
            field(*kinds);
    }
    void put(uint64_t value) { m_text += fmt::format(" {}", value); }
    // Appends the text as it is; a word in the middle of a line has to bring its own leading
    // space.
    void word(std::string_view text) { m_text += text; }
    size_t left() const { return m_in.remaining(); }
    // Moves the text out, so this must be the last use of the reader's text.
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
    // The probe is a copy, so looking ahead does not move the real reader, and reader.left() keeps
    // counting from just after the mode byte.
    stdext::ByteReader probe = reader.in();
    const size_t first = probe.readU16();
    // A text alone fills the rest exactly: "hi" is a two-byte length and two characters, so first
    // is 2 and four bytes are left.
    if (first + 2 == reader.left()) {
        reader.field('s');
        return;
    }
    if (first + 2 < reader.left()) {
        probe.skip(first);
        // Both length prefixes and both strings must add up to the rest: receiver "Bob" and text
        // "hi" give 2 + 3 + 4 = 9 bytes. canRead comes first because skipping the supposed
        // receiver may leave fewer than two bytes for the second length.
        if (probe.canRead(2) && probe.readU16() + first + 4 == reader.left()) {
            reader.fields("ss");
            return;
        }
    }
    reader.fields("2s");
}

// The gates alone decide the layout here, never the length. With none of the features and a client
// up to 1280 it is five single bytes; each condition below adds or widens a field at its place on
// the wire, so the blocks cannot be reordered.
void outfit(const Gates& profile, Reader& reader)
{
    reader.word("outfit");
    if (profile.client > 1280)
        reader.field('1');
    reader.field(profile.has(42) ? '2' : '1');
    reader.fields("1111");
    if (profile.has(44))
        reader.field('1');
    // The four extra bytes need both feature 12 and a client above 1280; the u16 needs the feature
    // alone.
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

// A count of the given width, then that many fields of the kinds given.
void countedList(Reader& reader, int countWidth, const char* kinds)
{
    // The count itself is not printed, the brackets show the extent. Two entries of kinds "21"
    // read like " [ 3031 1 3035 5 ]", and a count of zero gives " [ ]".
    const uint64_t count = reader.number(countWidth);
    reader.word(" [");
    for (uint64_t i = 0; i < count; ++i)
        reader.fields(kinds);
    reader.word(" ]");
}

// The windows' requests whose fields follow a kind or action byte.
bool decodeWindowRequest(const Gates& profile, uint8_t opcode, Reader& reader)
{
    // True means that the opcode was handled here. For an opcode it does not know the function
    // returns false before touching the reader, so the table lookup in decodeInto still starts at
    // the first field.
    switch (opcode) {
    case 0x28: {
        const uint64_t kind = reader.number(1);
        // Kind 3 has a name of its own and is not printed; other kinds are printed and followed by
        // a position, a u16 and a byte, with a u32 more for kind 0.
        if (kind == 3) {
            reader.word("stash withdraw");
            reader.fields("241");
            return true;
        }
        reader.word("stash stow");
        reader.put(kind);
        reader.fields("p21");
        if (kind == 0)
            reader.field('4');
        return true;
    }
    case 0x5F: {
        const uint64_t option = reader.number(1);
        reader.word("task board");
        reader.put(option);
        // Options not named here, such as 0, 1 or 10, carry nothing more. If bytes do follow one
        // of them, describe reports them as too many.
        if (option == 2 || option == 5 || option == 7 || option == 8 || option == 9)
            reader.field('1');
        else if (option == 11)
            reader.fields("11");
        else if (option >= 12 && option <= 14)
            reader.field('2');
        else if (option == 15 || option == 16)
            reader.fields("22");
        return true;
    }
    case 0x62: {
        reader.word("wheel points");
        for (int slot = 0; slot < 36; ++slot)
            reader.field('2');
        reader.word(" gems");
        // Each gem is a flag byte, followed by a u16 if the flag is not zero. The flag is not
        // printed, but "none" holds the place of an absent gem: " gems none 7 none none" has only
        // the second one.
        for (int gem = 0; gem < 4; ++gem) {
            if (reader.number(1) == 0)
                reader.word(" none");
            else
                reader.field('2');
        }
        reader.field('1');
        return true;
    }
    case 0x8F:
        reader.word("quick loot");
        // Newer clients send a variant byte first, and variant 2 ends after the position. Older
        // ones send no variant, so there the remaining length tells whether the u16 and the byte
        // follow.
        if (profile.client > 1331) {
            const uint64_t variant = reader.number(1);
            reader.put(variant);
            reader.field('p');
            if (variant != 2)
                reader.fields("21");
            return true;
        }
        reader.field('p');
        if (reader.left() > 0)
            reader.fields("21");
        return true;
    case 0x90: {
        const uint64_t action = reader.number(1);
        reader.word("container loot");
        reader.put(action);
        if (action == 0 || action == 4)
            reader.fields("1p21");
        else if (action == 3 || action == 1 || action == 2 || action == 5 || action == 6)
            reader.field('1');
        return true;
    }
    case 0x91:
        reader.word("loot list");
        reader.field('1');
        countedList(reader, 2, "2");
        return true;
    case 0xAD: {
        const uint64_t action = reader.number(1);
        reader.word("house auction");
        reader.put(action);
        // Indexed by the action byte, 0 to 7, so the order of the entries matters. A higher action
        // reads nothing more.
        static const char* const fields[] = {"s", "48", "44", "44s8", "4", "4", "4", "4"};
        if (action < std::size(fields))
            reader.fields(fields[action]);
        return true;
    }
    case 0xB2: {
        const uint64_t kind = reader.number(1);
        reader.word("imbuement item");
        reader.put(kind);
        if (kind == 1)
            reader.fields("p21");
        return true;
    }
    case 0xB3: {
        const uint64_t action = reader.number(1);
        reader.word("proficiency");
        reader.put(action);
        if (action == 0 || action == 2)
            reader.field('2');
        if (action == 3) {
            reader.field('2');
            countedList(reader, 1, "11");
        }
        return true;
    }
    case 0xBF: {
        const uint64_t action = reader.number(1);
        reader.word("forge");
        reader.put(action);
        if (action == 0 || action == 1)
            reader.fields("121211");
        return true;
    }
    case 0xCA:
        // The container refresh shares the opcode: one byte, its id.
        if (reader.left() == 1) {
            // The exiva options take at least fourteen bytes, six flags and four two-byte counts,
            // so a single byte cannot be one of them. The length has to be tested before anything
            // is read.
            reader.word("refresh");
            reader.field('1');
            return true;
        }
        reader.word("exiva options");
        reader.fields("111111");
        for (int list = 0; list < 4; ++list)
            countedList(reader, 2, "s");
        return true;
    case 0xCD: {
        const uint64_t type = reader.number(1);
        reader.word("inspect");
        reader.put(type);
        // Type 0 is followed by a position, any other type by a u16 and a byte.
        reader.fields(type == 0 ? "p" : "21");
        return true;
    }
    case 0xD0:
        reader.word("tracker");
        countedList(reader, 1, "2");
        if (profile.client >= 1410)
            reader.fields("111");
        return true;
    case 0xD5:
        reader.word("apply imbuement");
        reader.fields("14");
        // An older client sends one byte more here, the reverse of most version checks in this
        // function.
        if (profile.client < 1510)
            reader.field('1');
        return true;
    case 0xDA:
        reader.word("daily reward");
        reader.field('1');
        countedList(reader, 1, "21");
        return true;
    case 0xE2: {
        const uint64_t byList = reader.number(1);
        reader.word("bestiary overview");
        reader.put(byList);
        if (byList == 1)
            countedList(reader, 2, "2");
        else
            reader.field('s');
        return true;
    }
    case 0xE5: {
        reader.word("character info");
        reader.field('4');
        const uint64_t type = reader.number(1);
        reader.put(type);
        if (type == 3 || type == 4)
            reader.fields("22");
        return true;
    }
    case 0xE7: {
        // The rule-violation report shares the opcode; a gem action is at
        // most four bytes long, a report never.
        if (reader.left() > 4) {
            // Even with three empty strings a report has eleven bytes after the opcode, while a
            // gem action has two or three.
            reader.word("report violation");
            reader.fields("s11ss21");
            return true;
        }
        const uint64_t type = reader.number(1);
        reader.word("gem action");
        reader.put(type);
        // Types 0, 2 and 3 carry a u16 and the others a byte; type 4 has a second byte after it.
        reader.field(type == 0 || type == 2 || type == 3 ? '2' : '1');
        if (type == 4)
            reader.field('1');
        return true;
    }
    case 0xEB: {
        reader.word("prey");
        reader.field('1');
        const uint64_t action = reader.number(1);
        reader.put(action);
        if (action == 2 || action == 5)
            reader.field('1');
        else if (action == 4)
            reader.field('2');
        return true;
    }
    case 0xF5:
        reader.word("browse market");
        if (profile.client <= 1250) {
            reader.field('2');
            return true;
        }
        reader.field('1');
        // The message may end after the first byte, after the u16 or after the last byte, so what
        // is left is tested again before each optional field.
        if (reader.left() > 0)
            reader.field('2');
        if (reader.left() > 0)
            reader.field('1');
        return true;
    case 0xF6:
        // The tier byte is there for tiered items only: told by the length.
        reader.word("create offer");
        reader.fields("12");
        // The fields after the tier take 2 + 8 + 1 = 11 bytes. Twelve left at this point therefore
        // means that a tier byte comes first.
        if (reader.left() == 12)
            reader.field('1');
        reader.fields("281");
        return true;
    case 0xFA:
        reader.word("open store");
        if (profile.has(75))
            reader.fields("1s");
        return true;
    case 0xFB: {
        const uint64_t kind = reader.number(1);
        reader.word("store");
        reader.put(kind);
        // Indexed by the kind byte. Kind 0 has no fields, and a kind past the end of the array is
        // likewise read as having none.
        static const char* const fields[] = {"", "1", "ss11", "1", "411", "s11"};
        if (kind < std::size(fields))
            reader.fields(fields[kind]);
        return true;
    }
    case 0xFC: {
        reader.word("buy offer");
        reader.field('4');
        const uint64_t type = reader.number(1);
        reader.put(type);
        // The tests follow the wire order. Types 1, 2 and 4 carry a string, type 3 a string and a
        // byte, and type 5 a string, a byte and a second string.
        if (type >= 1 && type <= 5)
            reader.field('s');
        if (type == 3 || type == 5)
            reader.field('1');
        if (type == 5)
            reader.field('s');
        return true;
    }
    case 0xFE:
        reader.word("transaction history");
        reader.fields(profile.client > 1096 ? "41" : "24");
        return true;
    default: return false;
    }
}

// Reads everything after the opcode. The first of the three stages that knows the opcode decides
// its layout, and an opcode unknown to all of them throws.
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
        // All step codes are consumed, but only the first eight directions are printed; the count
        // before them still shows the full length. Each direction is one digit, so step codes 1
        // and 3 give "autowalk 2 10".
        reader.word(" " + steps.substr(0, 8));
        return;
    }
    case 0x77:
        // A count (one or two bytes by feature 104) or a one-byte tier.
        reader.word("equip");
        reader.field('2');
        // The remaining length decides instead of the gates: exactly two bytes are a u16, anything
        // else is read as a single byte.
        reader.field(reader.left() == 2 ? '2' : '1');
        return;
    case 0x96: talk(reader); return;
    case 0xA0:
        reader.word("modes");
        // There is no count on the wire, so each byte up to the end of the message is taken as a
        // field.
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
        // Action 1 carries a string, action 2 a byte and a string, and any other action a single
        // byte.
        reader.fields(action == 1 ? "s" : action == 2 ? "1s" : "1");
        return;
    }
    case 0xE6:
        reader.word("bug");
        // This check goes by the protocol version, not by the client version used for the other
        // layouts.
        if (profile.protocol > 1000)
            reader.field('1');
        reader.field('s');
        return;
    default: break;
    }
    if (decodeWindowRequest(profile, opcode, reader))
        return;
    const auto found = layouts().find(opcode);
    if (found == layouts().end())
        throw std::runtime_error("unknown message");
    reader.word(found->second.name);
    reader.fields(found->second.fields);
    // The table has already read the action byte. If more follows, it is a u16 count and then a
    // u16 and a u64 per entry, printed without brackets or the count.
    if (opcode == 0x2B && reader.left() > 0) {
        // Only the price list action carries its list.
        const uint64_t count = reader.number(2);
        for (uint64_t i = 0; i < count; ++i)
            reader.fields("28");
    }
}

}

// Features not listed stay off. A uint8_t index always fits the 256 bits, so set cannot throw
// here.
Gates::Gates(uint16_t client, uint16_t protocol, std::initializer_list<uint8_t> on) : client(client), protocol(protocol)
{
    for (const uint8_t feature : on)
        features.set(feature);
}

int directionOfStepCode(int code)
{
    // The step code is the index: code 1 gives 1 (east), code 2 gives 4 (north-east) and code 3
    // gives 0 (north). Codes outside 0 to 8, negative ones included, give 8 without touching the
    // array.
    static constexpr int directions[] = {8, 1, 4, 0, 7, 3, 6, 2, 5};
    return code >= 0 && code < static_cast<int>(std::size(directions)) ? directions[code] : 8;
}

std::string describe(const Gates& profile, std::string_view message)
{
    Reader reader(profile, message);
    // Declared outside the try block so that the handler can name the opcode. It stays 0 if
    // reading the opcode itself throws, and the line then begins with "bad 00".
    uint8_t opcode = 0;
    try {
        opcode = reader.in().readU8();
        decodeInto(profile, opcode, reader);
    } catch (const std::exception& error) {
        // Text gathered before the failure is dropped; the line has just the opcode as two hex
        // digits and the reason.
        return fmt::format("bad {:02X}: {}", opcode, error.what());
    }
    // A layout that reads too little is caught here: an "enter" message with one extra byte gives
    // "bad 0F: 1 bytes too many".
    if (reader.left() != 0)
        return fmt::format("bad {:02X}: {} bytes too many", opcode, reader.left());
    return reader.take();
}

}
