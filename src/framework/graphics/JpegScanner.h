#pragma once

#include <cstdint>
#include <span>

// stb_image (as packaged) reads and writes outside its Huffman tables on two
// kinds of damaged JPEG files: a DHT segment announcing more than 256 codes in
// one table, and a scan decoding with a table no DHT segment defined. This
// walk reaches every marker stb_image can reach, and more: it goes on past
// stray bytes, stuffed bytes and restart markers where stb_image would stop,
// and it reads past the end as zeros as stb_image does. False when a file
// holds either fault.
bool jpegHuffmanTablesUsable(std::span<const uint8_t> file);
