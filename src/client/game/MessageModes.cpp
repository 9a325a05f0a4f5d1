/*
 * Translates message modes between the client's numbering and the server's bytes, which differ by
 * protocol version. Building the map picks one column of the table and fills two lookup arrays
 * from it, one for each direction. The two translate functions then only read those arrays, so the
 * map has to be rebuilt whenever the protocol version changes.
 */
#include "client/game/MessageModes.h"

#include <array>

namespace {

// Marks a mode that has no byte in that range of versions; the build skips such cells.
constexpr uint8_t No = Zrc::MessageInvalid;

// The first protocol version of each column below.
constexpr std::array<uint16_t, 7> ColumnStarts = {740, 840, 861, 900, 1036, 1041, 1055};

// One row per client mode: its server byte in each range of versions.
constexpr std::array<std::array<uint8_t, 7>, Zrc::MessageModeCount> ModeColumns = {{
    { 0,  0,  0,  0,  0,  0,  0}, // 0
    { 1,  1,  1,  1,  1,  1,  1}, // 1
    { 2,  2,  2,  2,  2,  2,  2}, // 2
    { 3,  3,  3,  3,  3,  3,  3}, // 3
    { 4,  6,  6,  4,  4,  4,  4}, // 4
    { 4,  6,  6,  5,  5,  5,  5}, // 5
    {No,  8,  8,  6,  6,  6,  6}, // 6
    { 5,  7,  7,  7,  7,  7,  7}, // 7
    {12, 15, 12,  8,  8,  8,  8}, // 8
    {No, No, No,  9,  9,  9,  9}, // 9
    {No, No,  5, 10, 10, 11, 11}, // 10
    {No,  4,  4, 11, 12, 12, 12}, // 11
    { 9, 12,  9, 12, 13, 13, 13}, // 12
    {10, 13, 10, 13, 14, 14, 14}, // 13
    {11, 14, 11, 14, 15, 15, 15}, // 14
    {11, 14, 11, 15, 16, 16, 16}, // 15
    {20, 23, 17, 16, 17, 17, 17}, // 16
    {18, 21, 15, 17, 18, 18, 18}, // 17
    {19, 22, 16, 18, 19, 19, 19}, // 18
    {23, 26, 20, 19, 20, 20, 21}, // 19
    {22, 25, 19, 20, 21, 21, 22}, // 20
    {No, No, No, 21, 22, 22, 23}, // 21
    {No, No, No, 22, 23, 23, 24}, // 22
    {No, No, No, 23, 24, 24, 25}, // 23
    {No, No, No, 24, 25, 25, 26}, // 24
    {No, No, No, 25, 26, 26, 27}, // 25
    {No, No, No, 26, 27, 27, 28}, // 26
    {No, No, No, 27, 28, 28, 29}, // 27
    {21, 24, 18, 28, 29, 29, 30}, // 28
    {No, No, No, 29, 30, 30, 31}, // 29
    {No, No, No, 30, 31, 31, 32}, // 30
    {No, No, No, 31, 32, 32, 33}, // 31
    {No, No, No, 32, 33, 33, 34}, // 32
    {No, No, No, 33, 34, 34, 35}, // 33
    {No, No, No, 34, 35, 35, 36}, // 34
    {No, No, No, 35, 36, 36, 37}, // 35
    {No, No, No, 36, 37, 37, 38}, // 36
    {No, No, No, 37, 38, 38, 39}, // 37
    {No, No, No, 38, 39, 49, 40}, // 38
    {No, No, No, 39, 40, 40, 41}, // 39
    {No, No, No, 40, 41, 41, 42}, // 40
    {No, No, No, 41, 42, No, 43}, // 41
    {No, No, No, 42, 43, No, 44}, // 42
    {17, 20, 14, No, No, No, No}, // 43
    {16, 19, 13, No, No, No, No}, // 44
    {25, 18, 22, No, No, No, No}, // 45
    {24, 27, 21, No, No, No, No}, // 46
    { 6,  9, No, No, No, No, No}, // 47
    { 7, 10, No, No, No, No, No}, // 48
    { 8, 11, No, No, No, No, No}, // 49
    {No, No, No, No, No, No, 20}, // 50
    {No,  5, No, No, No, 10, 10}, // 51
    {No, No, No, No, No, No, 48}, // 52
    {No, No, No, No, No, No, 49}, // 53
    {No, No, No, No, No, No, 50}, // 54
    {No, No, No, No, No, No, 51}, // 55
    {No, No, No, No, No, No, 52}, // 56
}};

// Both arrays start out invalid rather than zero, because 0 is a real mode and a real byte. A
// translation asked for before the first build therefore answers MessageInvalid.
std::array<uint8_t, Zrc::MessageModeCount> s_toServer = [] {
    std::array<uint8_t, Zrc::MessageModeCount> none;
    none.fill(Zrc::MessageInvalid);
    return none;
}();
std::array<Zrc::MessageMode, 256> s_fromServer = [] {
    std::array<Zrc::MessageMode, 256> none;
    none.fill(Zrc::MessageInvalid);
    return none;
}();

}

void buildMessageModesMap(uint16_t protocolVersion)
{
    // Clearing first keeps entries of an earlier version from surviving where the new column has
    // none.
    s_toServer.fill(Zrc::MessageInvalid);
    s_fromServer.fill(Zrc::MessageInvalid);
    int column = -1;
    // The last start not above the version wins, which needs ColumnStarts in ascending order.
    // Version 860 passes 740 and 840 but not 861, so it takes column 1; 1055 and later take column
    // 6.
    for (size_t i = 0; i < ColumnStarts.size(); ++i)
        if (protocolVersion >= ColumnStarts[i])
            column = static_cast<int>(i);
    if (column < 0)
        return;
    // Modes are walked upwards, so a byte that several modes share answers
    // with the lowest of them.
    for (uint8_t mode = 0; mode < Zrc::MessageModeCount; ++mode) {
        const uint8_t byte = ModeColumns[mode][static_cast<size_t>(column)];
        if (byte == Zrc::MessageInvalid)
            continue;
        s_toServer[mode] = byte;
        // In the 740 column, modes 4 and 5 both have byte 4. Both are sent as 4, but a received 4
        // becomes mode 4, since mode 5 finds the entry taken.
        if (s_fromServer[byte] == Zrc::MessageInvalid)
            s_fromServer[byte] = mode;
    }
}

uint8_t translateMessageModeToServer(Zrc::MessageMode mode)
{
    // The bound is needed because a mode value, MessageInvalid included, may lie past the table's
    // end.
    return mode < Zrc::MessageModeCount ? s_toServer[mode] : Zrc::MessageInvalid;
}

Zrc::MessageMode translateMessageModeFromServer(uint8_t mode)
{
    // No bound check is needed: a uint8_t cannot exceed 255 and the array has 256 entries.
    return s_fromServer[mode];
}
