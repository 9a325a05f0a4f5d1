#include "framework/net/MessageInflater.h"

#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"
#include "framework/net/MessageBuffer.h"

#include <algorithm>
#include <array>
#include <string>

#include <zlib.h>

namespace {

// One output area for every connection: messages are inflated one at a time,
// on the thread that polls the network.
std::array<uint8_t, MessageBuffer::Capacity> s_inflateArea;

std::string describeFailure(int result, const z_stream& stream)
{
    if (stream.msg)
        return stream.msg;
    return fmt::format("{} (zlib code {})", zError(result), result);
}

void logFailure(std::string_view reason)
{
    g_logger.traceError("failed to decompress message - {}", reason);
}

void logOverflow()
{
    logFailure(fmt::format("inflates to more than {} bytes", s_inflateArea.size()));
}

}

MessageInflater::MessageInflater() : m_stream(std::make_unique<z_stream>())
{
    // Raw deflate data: no zlib or gzip header.
    if (inflateInit2(m_stream.get(), -15) != Z_OK)
        throw std::bad_alloc();
}

MessageInflater::~MessageInflater()
{
    inflateEnd(m_stream.get());
}

bool MessageInflater::inflate(InputMessage& message)
{
    z_stream& stream = *m_stream;
    const auto startStream = [&] {
        stream.next_in = message.readPointer();
        stream.avail_in = static_cast<uInt>(std::max(message.getUnreadSize(), 0));
        stream.next_out = s_inflateArea.data();
        stream.avail_out = static_cast<uInt>(s_inflateArea.size());
    };

    if (m_mode != WholeConnection) {
        startStream();
        const int result = ::inflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END && stream.avail_out < s_inflateArea.size()) {
            m_mode = PerMessage;
            inflateReset(&stream);
        } else if (result != Z_STREAM_END && stream.avail_out == 0) {
            // The area is full and input is left: truncating would hand on
            // half a message, and taking it for a stream piece would be wrong.
            inflateReset(&stream);
            logOverflow();
            return false;
        } else if (m_mode == PerMessage) {
            logFailure(describeFailure(result, stream));
            return false;
        } else {
            inflateReset(&stream);
            m_mode = WholeConnection;
        }
    }

    if (m_mode == WholeConnection) {
        message.appendSyncFlushTrailer();
        startStream();
        stream.total_out = 0;
        const int result = ::inflate(&stream, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            logFailure(describeFailure(result, stream));
            return false;
        }
        if (stream.avail_out == 0) {
            logOverflow();
            return false;
        }
    }

    const size_t produced = s_inflateArea.size() - stream.avail_out;
    if (produced == 0) {
        g_logger.traceError("decompressed message is empty");
        return false;
    }
    // Over the compressed bytes, from the read position on.
    message.setMessageSize(static_cast<uint32_t>(message.getReadSize()));
    message.appendBytes(s_inflateArea.data(), produced);
    return true;
}
