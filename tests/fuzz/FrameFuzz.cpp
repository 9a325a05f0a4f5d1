// fuzz-target: frames
// Reads arbitrary bytes as the frames of one connection, the way the receive
// path does: the first byte picks the layout and the framing switches, the
// rest are frames back to back. Every frame must be taken, dropped with a log
// line or refused with the message's own exception, never a fault.
#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/net/InputMessage.h"
#include "framework/net/MessageFraming.h"
#include "framework/net/MessageInflater.h"
#include "framework/net/SessionInfo.h"

#include <cstddef>
#include <cstdint>

namespace {

uint16_t s_clientVersion = 0;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        g_logger.setLevel(Fw::LogFatal);
        g_sessionInfo.setClientVersionLookup([] { return s_clientVersion; });
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;

    const uint8_t switches = data[0];
    s_clientVersion = switches & 8 ? 1405 : 1100;
    MessageFraming framing;
    if (switches & 1)
        framing.enableChecksum();
    if (switches & 2)
        framing.enableSequencedPackets();
    if (switches & 4) {
        framing.setXteaKey({0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210});
        framing.enableXteaEncryption();
    }
    MessageInflater inflater;
    static InputMessage input;

    size_t at = 1;
    while (size - at >= 2) {
        try {
            framing.beginFrame(input);
            const uint32_t count = framing.readSizeField(input, data + at);
            at += 2;
            if (count == 0 || count > size - at)
                break;
            const MessageFraming::Body body = framing.readBody(input, data + at, count);
            at += count;
            if (body == MessageFraming::Body::Dropped)
                break;
            if (body == MessageFraming::Body::Compressed && !inflater.inflate(input))
                break;
            // What a parser would read must lie inside the buffer.
            uint32_t sum = 0;
            while (!input.eof())
                sum += input.getU8();
            static volatile uint32_t sink;
            sink = sum;
        } catch (const stdext::exception&) {
            break;
        }
    }
    return 0;
}
