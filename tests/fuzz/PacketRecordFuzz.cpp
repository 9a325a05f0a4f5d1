// fuzz-target: records
// fuzz-max-len: 8192
// Reads arbitrary bytes both as a record file and as a packet from a proxy,
// as the player and the proxy connection read theirs: every entry read must
// come from the text, every frame must lie inside the packet.
#include "framework/net/PacketRecordFile.h"
#include "framework/net/ProxyPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PacketRecordFile::Contents contents = PacketRecordFile::parse(text);
    size_t bytes = 0;
    for (const auto* queue : {&contents.received, &contents.sent})
        for (const PacketRecordFile::Entry& entry : *queue)
            bytes += entry.bytes->size();
    // Each byte comes from at least one character of the text.
    if (bytes > size)
        fail("more bytes than the text holds");

    const std::span<const uint8_t> body(data, size);
    const auto packet = ProxyPacket::read(body);
    if (size < ProxyPacket::HeaderSize ? packet.has_value() : !packet.has_value())
        fail("a packet read from fewer than 12 bytes, or not from 12 or more");
    if (packet) {
        if (packet->rest.data() != data + ProxyPacket::HeaderSize ||
            packet->rest.size() != size - ProxyPacket::HeaderSize)
            fail("the rest is not the bytes after the header");
        if (const auto frame = ProxyPacket::dataFrame(*packet)) {
            if (frame->size() < 2 || size_t(frame->data()[0] | frame->data()[1] << 8) + 2 != frame->size() ||
                frame->data() + frame->size() != data + size)
                fail("a frame whose length does not match the packet");
        }
    }
    return 0;
}
