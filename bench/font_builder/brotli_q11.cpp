// brotli_q11 FILE: compresses FILE with Brotli at quality 11 (font mode, the
// 4 MiB window WOFF2 uses) and discards the result: the floor under any
// WOFF2 writer at that quality, as a process of its own.
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brotli_q11 FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return 1;
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()));
  size_t size = out.size();
  if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_FONT, data.size(), data.data(), &size, out.data()))
    return 1;
  std::printf("%zu -> %zu bytes\n", data.size(), size);
  return 0;
}
