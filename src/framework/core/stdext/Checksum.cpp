#include "framework/core/stdext/Checksum.h"

#include <zlib.h>

namespace stdext {

uint32_t adler32(const uint8_t* data, size_t size)
{
    const uLong initial = ::adler32_z(0L, Z_NULL, 0);
    if (size == 0)
        return static_cast<uint32_t>(initial);
    return static_cast<uint32_t>(::adler32_z(initial, data, size));
}

uint32_t adler32(std::string_view bytes)
{
    return adler32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}
