// The C library routines the library calls. On Linux they are glibc's; the Windows form links no
// C runtime and brings its own (host/c_runtime_win64.S), which must touch exactly the bytes asked.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace footprint {
namespace {

TEST(CRuntime, MemsetAndMemcpyCoverEveryByteAndNoMore) {
  unsigned char buffer[80];
  for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{64}}) {
    std::memset(buffer, 0xee, sizeof buffer);
    void* (*volatile set)(void*, int, size_t) = std::memset;
    EXPECT_EQ(set(buffer + 3, 0x5a, length), buffer + 3);
    unsigned char source[64];
    for (size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
    unsigned char copy[80];
    std::memset(copy, 0xee, sizeof copy);
    void* (*volatile cpy)(void*, const void*, size_t) = std::memcpy;
    EXPECT_EQ(cpy(copy + 5, source, length), copy + 5);
    for (size_t i = 0; i < sizeof buffer; ++i) {
      const bool inside = i >= 3 && i < 3 + length;
      EXPECT_EQ(buffer[i], inside ? 0x5a : 0xee) << "memset byte " << i << " of " << length;
      const bool copied = i >= 5 && i < 5 + length;
      EXPECT_EQ(copy[i], copied ? source[i - 5] : 0xee) << "memcpy byte " << i << " of " << length;
    }
  }
}

}  // namespace
}  // namespace footprint
