// The activity seam against the real API: the last input follows SendInput, the interface
// counters leave loopback traffic out, the process list names this program by its file name.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/Os.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Sends Bytes from one socket to another over 127.0.0.1; false when the sockets can't be had.
bool TransferOverLoopback(std::size_t Bytes) {
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    std::size_t received = 0;
    std::thread reader([&] {
        SOCKET peer = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(65536);
        for (int n; (n = ::recv(peer, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0;)
            received += static_cast<std::size_t>(n);
        ::closesocket(peer);
    });
    SOCKET sender = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    bool sent = ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    std::vector<char> chunk(65536, 'x');
    for (std::size_t done = 0; sent && done < Bytes; done += chunk.size())
        sent = ::send(sender, chunk.data(), static_cast<int>(chunk.size()), 0) > 0;
    ::shutdown(sender, SD_SEND);
    reader.join();
    ::closesocket(sender);
    ::closesocket(listener);
    return sent && received >= Bytes;
}

TEST(ActivitySeam, LoopbackTrafficDoesNotCount) {
    WSADATA data;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    std::uint64_t before = 0, after = 0;
    ASSERT_TRUE(os::System().NetworkByteCount(before)) << "the interface counters can't be had";
    constexpr std::size_t kBytes = 32u << 20;
    ASSERT_TRUE(TransferOverLoopback(kBytes));
    ASSERT_TRUE(os::System().NetworkByteCount(after));
    ::WSACleanup();
    ASSERT_GE(after, before);
    // Other traffic of the machine may pass meanwhile, never the 64 MB sent plus received here.
    EXPECT_LT(after - before, kBytes / 4) << "loopback traffic was counted";
    std::printf("interface counters: %llu bytes before, %llu after the transfer\n",
                static_cast<unsigned long long>(before), static_cast<unsigned long long>(after));
}

TEST(ActivitySeam, InputIdleTimeStartsAgainWithInput) {
    // A window that appears under the pointer counts as input too: wait for a quiet spell.
    std::uint64_t idleMs = 0;
    for (int tries = 0; tries < 5 && idleMs < 1000u; ++tries) {
        ::Sleep(1500);
        ASSERT_TRUE(os::System().InputIdleMs(idleMs));
    }
    const std::uint64_t before = idleMs;
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = 3;
    input.mi.dy = 2;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    ASSERT_EQ(::SendInput(1, &input, sizeof input), 1u);
    ASSERT_TRUE(os::System().InputIdleMs(idleMs));
    EXPECT_GE(before, 1000u) << "input came from elsewhere while the test waited";
    EXPECT_LT(idleMs, 1000u) << "SendInput did not count as input";
}

TEST(ActivitySeam, TheProcessListNamesThisProgramByItsFileName) {
    std::vector<std::string> names;
    ASSERT_TRUE(os::System().ProcessExeNames(names));
    std::string self = os::System().ProgramFilePath();
    self = Lower(self.substr(self.find_last_of('\\') + 1));
    for (std::string& name : names) name = Lower(name);
    EXPECT_NE(std::find(names.begin(), names.end(), self), names.end()) << self;
    for (const std::string& name : names) EXPECT_EQ(name.find('\\'), std::string::npos) << name;
}

}  // namespace
