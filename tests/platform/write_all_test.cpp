#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace grammatikus {
namespace {

// Far more than a pipe holds: the write meets a full pipe (EAGAIN) again and
// again, and waits until the reader has taken some.
TEST(WriteAll, WaitsForADescriptorThatTakesNothingForNow)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(ends[0], chunk, sizeof chunk);
            if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    });
    const bool written = writeAll(ends[1], bytes);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(written);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

TEST(WriteAll, SaysWhenTheDescriptorTakesNoMore)
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(writeAll(fd, "abc"));
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
}

}  // namespace
}  // namespace grammatikus
