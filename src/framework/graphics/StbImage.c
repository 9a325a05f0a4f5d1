/* stb_image is a header library: its implementation is compiled here, once,
   with only the two decoders the program uses, so that the sanitizers and the
   fuzzer see inside it like inside our own code. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>
