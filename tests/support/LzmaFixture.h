#pragma once

#include <lzma.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// Compresses test data with liblzma's encoders: raw LZMA1 streams (with or
// without the end marker) and LZMA-alone files (13-byte header: properties,
// dictionary size, uncompressed size).
namespace lzma_fixture {

inline std::string drain(lzma_stream& stream, const std::string& data)
{
    std::string out(data.size() + data.size() / 2 + 65536, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    out.resize(stream.total_out);
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        throw std::runtime_error("lzma encoding failed");
    return out;
}

// lc, lp and pb as the properties byte lc + 9 x (lp + 5 x pb) encodes them.
inline std::string rawLzma1(const std::string& data, uint8_t properties, uint32_t dictionarySize, bool endMarker = true)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = dictionarySize;
    options.lc = properties % 9;
    options.lp = (properties / 9) % 5;
    options.pb = properties / 45;
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw std::runtime_error("lzma raw encoder refused its options");
    return drain(stream, data);
}

inline std::string alone(const std::string& data, uint32_t dictionarySize = 1u << 20)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = dictionarySize;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        throw std::runtime_error("lzma alone encoder refused its options");
    return drain(stream, data);
}

}
