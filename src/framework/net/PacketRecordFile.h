#pragma once

#include "framework/net/ProtocolHooks.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The text files a recorded session lives in, in the directory "records" of
// the current directory. One message a line: the kind ('>' sent, '<'
// received), a blank, the milliseconds since the recording began, a blank, and
// every byte of the message as two lowercase hexadecimal digits. The files hold
// a session's traffic, so only their owner may read them.
namespace PacketRecordFile {

constexpr std::string_view Directory = "records";
// A larger file is not replayed: what it holds would be several times its
// size in memory.
constexpr size_t MaxFileSize = size_t(128) << 20;

// A plain file name: not empty, not ".", and no "/", "\\", ".." or NUL.
// Record names come from scripts and must stay inside the directory.
bool isPlainFileName(std::string_view name);

struct Entry
{
    int64_t time;
    PacketBytes bytes;
};

struct Contents
{
    std::deque<Entry> received;
    std::deque<Entry> sent;
    // The text ended inside a line, which was left out.
    bool tornEnd = false;
};

// Reads word by word, as the lines were written, until the first entry that
// does not read: lines of an unknown kind are skipped, and a time that is no
// signed 64-bit decimal number ends the reading. CR LF line ends read as well.
// What follows the last line feed is a line cut short (a recording that ended
// in a crash or on a full disk): it is left out, not read as a shorter message.
Contents parse(std::string_view text);

// The bytes of a hexadecimal word, cut into pieces of two characters (an odd
// last character alone); the leading hexadecimal digits of a piece make its
// value, and a piece without any gives 0.
std::vector<uint8_t> decodeBytes(std::string_view word);

// Appends the bytes as two lowercase hexadecimal digits each.
void appendHex(std::string& out, const uint8_t* bytes, size_t count);

}
