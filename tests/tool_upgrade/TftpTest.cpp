// The TFTP server on a free loopback port: a raw client that can misbehave, and curl as a real one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "TftpNotify.h"
#include "TftpPacket.h"
#include "TftpServerLoop.h"
#include "UpgradeTestSupport.h"
#include "net/TftpFetcher.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"
#include "tftpServer.h"
#include "ui_tftpServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Encodes a 16-bit value as two bytes, high byte first, the order every TFTP field uses on the
// wire; e.g. 0x1234 gives "\x12\x34". Opcodes, block numbers and error codes are all built with
// it.
std::string shortField(uint16_t v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

// Builds a request datagram: opcode, name, NUL, mode, NUL. For example, request(1, "fw.img") is 2
// + 6 + 1 + 5 + 1 = 15 bytes. Both terminators are always appended, so the parser tests build
// unterminated cases by hand instead.
std::string request(uint16_t opcode, const std::string& name, const std::string& mode = "octet") {
    return shortField(opcode) + name + '\0' + mode + '\0';
}

// A 4-byte acknowledgement: the kTftpAck opcode followed by the block number being acknowledged.
std::string ack(uint16_t block) {
    return shortField(kTftpAck) + shortField(block);
}

// Reads the big-endian 16-bit field starting at offset at. Offset 0 is the opcode and offset 2 is
// the block number or error code. The caller must make sure the packet holds at least at + 2
// bytes.
uint16_t field(const std::string& packet, std::size_t at) {
    return tftpReadShort(reinterpret_cast<const unsigned char*>(packet.data() + at));
}

// A UDP client on loopback; remembers the port of the last datagram's sender (the transfer port).
class UdpClient {
public:
    // Binding with a zeroed port makes the kernel pick an ephemeral loopback port. Each client
    // therefore has its own source port, so the server can tell clients apart.
    UdpClient() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    ~UdpClient() { ::close(fd_); }

    // Sends to the given port on loopback, normally the server's listening port for a request.
    void send(uint16_t port, const std::string& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    // Replies to whoever sent the last received datagram. After the first DATA packet that is the
    // transfer's own port, not the listening port, so ACKs sent this way reach the right transfer.
    void sendToPeer(const std::string& bytes) { send(peerPort, bytes); }

    // Waits at most timeoutMs with poll. On timeout or error it returns false and leaves both
    // bytes and peerPort as they were. The 2048-byte buffer is larger than the biggest DATA packet
    // (4 + 512 bytes).
    bool receive(std::string& bytes, int timeoutMs = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t size = sizeof(from);
        ssize_t n = ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return false;
        bytes.assign(buffer, static_cast<std::size_t>(n));
        peerPort = ntohs(from.sin_port);
        return true;
    }

    // Zero until the first datagram arrives. It is overwritten by every successful receive,
    // including error replies.
    uint16_t peerPort = 0;

private:
    int fd_;
};

// Standard output sent to /dev/null while it lives: the server traces every block.
class QuietStdout {
public:
    // The real stdout is duplicated before redirecting so the destructor can put it back. Flushing
    // first sends text already buffered to the real output instead of /dev/null.
    QuietStdout() : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    // Flushing before dup2 discards what was written while quiet, rather than letting it reach the
    // restored stdout.
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// Deterministic bytes that differ from block to block. The i / 512 term shifts each 512-byte
// block, so byte 0 is 0 while byte 512 is (6656 + 1) & 0xFF = 1. A repeated or misplaced block
// therefore shows up as a content mismatch.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 512) & 0xFF);
    return bytes;
}

// Re-checks pred every 2 ms and returns true as soon as it holds. It returns false only once the
// deadline has passed with pred still false.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class TftpTest : public ::testing::Test {
protected:
    // Each test gets its own temporary Upgrade folder and a free loopback port. The short poll,
    // 300 ms ACK timeout and two allowed timeouts make an abandoned transfer end after about a
    // second, so the silence tests stay quick.
    void SetUp() override {
        folder_ = fs::path(dir_.path()) / "Upgrade";
        fs::create_directories(folder_);
        config_.port = freeLoopbackPort();
        config_.bindAddress = INADDR_LOOPBACK;
        config_.folder = folder_.string();
        config_.pollMs = 20;
        config_.ackTimeoutMs = 300;
        config_.maxTimeouts = 2;
    }
    void TearDown() override { stopServer(); }

    void startServer() {
        // The flag is raised before the thread starts, and stopServer lowers it to end the loop.
        // result_ is written on the server thread and read by the tests only after stopServer has
        // joined it.
        g_tftpRunning = true;
        server_ = std::thread([this] { result_ = tftpServerLoop(config_); });
        waitListening();
    }
    // The loop is listening once a request gets any answer; a WRQ never does, so probe with an
    // unknown opcode.
    void waitListening() {
        // Up to 100 probes, each waiting 20 ms, so roughly two seconds at most. Opcode 9 is not a
        // TFTP request and is answered with an error once the loop runs. This returns quietly even
        // if nothing answered; the test's own receives then fail.
        UdpClient probe;
        std::string answer;
        for (int i = 0; i < 100 && answer.empty(); ++i) {
            probe.send(config_.port, shortField(9));
            probe.receive(answer, 20);
        }
    }
    // Milliseconds the loop took to end.
    long stopServer() {
        // Returns 0 when no thread is running, so TearDown after an explicit stop, or in a test
        // that never started one, does nothing.
        if (!server_.joinable()) return 0;
        const auto start = Clock::now();
        // Lowering the flag before join is what lets the loop return; joining first would wait
        // forever.
        g_tftpRunning = false;
        server_.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }

    // Overwrites or creates name in the served folder.
    void file(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    // blocks counts accepted DATA packets, and lastBlock is the payload size of the last one.
    // complete becomes true only after a short final block has been acknowledged.
    struct Fetch {
        std::string bytes;
        int blocks = 0;
        std::size_t lastBlock = 0;
        bool complete = false;
    };
    // A well-behaved read of name.
    Fetch fetch(UdpClient& client, const std::string& name) {
        Fetch f;
        client.send(config_.port, request(kTftpRrq, name));
        uint16_t expected = 1;
        std::string packet;
        while (client.receive(packet)) {
            // An error packet, a timeout or a block other than the expected one stops the read
            // with complete still false, instead of being skipped.
            if (packet.size() < 4 || field(packet, 0) != kTftpData || field(packet, 2) != expected) break;
            f.bytes += packet.substr(4);
            ++f.blocks;
            f.lastBlock = packet.size() - 4;
            // The ACK goes to the transfer's port, which the preceding receive stored in peerPort.
            client.sendToPeer(ack(expected));
            if (packet.size() < 516) {
                f.complete = true;
                break;
            }
            ++expected;
        }
        return f;
    }

    TempDir dir_;
    fs::path folder_;
    TftpConfig config_;
    std::thread server_;
    int result_ = -1;
};

// The parser must find both NUL terminators inside the given size. The cases also bound the field
// lengths: a 127-character name is accepted and 128 is refused; an 8-character mode passes and a
// 10-character one is refused.
TEST(TftpPacket, RequestsAreParsedWithinTheReceivedBytes) {
    struct Case {
        std::string datagram;
        bool ok;
        std::string name, mode;
    } cases[] = {
        {request(1, "fw.img"), true, "fw.img", "octet"},
        {request(1, "fw.img", "netascii"), true, "fw.img", "netascii"},
        {shortField(1) + "fw.img", false, "", ""},                        // no terminator
        {shortField(1) + std::string("fw.img\0oct", 10), false, "", ""},  // mode not terminated
        {request(1, std::string(127, 'a')), true, std::string(127, 'a'), "octet"},
        {request(1, std::string(128, 'a')), false, "", ""},
        {request(1, "a", "0123456789"), false, "", ""},
        {shortField(1), false, "", ""},
    };
    for (const Case& c : cases) {
        std::string name, mode;
        // The datagram's exact size is passed, so a terminator the parser reached beyond it would
        // make an unterminated case succeed.
        const bool ok = tftpParseRequest(reinterpret_cast<const unsigned char*>(c.datagram.data()),
                                         c.datagram.size(), name, mode);
        EXPECT_EQ(ok, c.ok) << c.datagram.size();
        if (ok) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(mode, c.mode);
        }
    }
}

// Separators of either kind, an absolute path, a drive prefix, an empty name, "." and anything
// starting with ".." are refused. "v1.2.img" shows that dots inside a name are allowed.
TEST(TftpPacket, OnlyPlainFileNamesAreServed) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"fw_nor.img", true},   {"x", true},    {"../x", false}, {"..\\x", false},
        {"/etc/passwd", false}, {"C:x", false}, {"", false},     {".", false},
        {"..", false},          {"a/b", false}, {"a\\b", false}, {"..hidden", false},
        {"v1.2.img", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tftpIsPlainFileName(c.name), c.plain) << c.name;
}

TEST(TftpPacket, ErrorAndDataPacketsAreBuiltInNetworkOrder) {
    unsigned char out[600];
    // 24 bytes = 2 (opcode) + 2 (code) + 19 characters of text + 1 NUL.
    EXPECT_EQ(tftpMakeError(out, 5, "Unknown transfer ID"), 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 24),
              shortField(5) + shortField(5) + "Unknown transfer ID" + '\0');
    const unsigned char data[3] = {1, 2, 3};
    // 7 bytes = 2 (opcode) + 2 (block number) + 3 payload bytes.
    EXPECT_EQ(tftpMakeData(0x1234, data, 3, out), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 7),
              shortField(3) + shortField(0x1234) + "\x01\x02\x03");
}

TEST_F(TftpTest, FilesArriveByteExactWithTheFinalShortBlock) {
    startServer();
    // Sizes around the 512-byte boundary. A file whose size is an exact multiple of 512 must end
    // with an empty block; e.g. 512 bytes give size / 512 + 1 = 2 blocks with lastBlock 0, while
    // 513 gives 2 blocks with lastBlock 1.
    for (std::size_t size : {0u, 1u, 511u, 512u, 513u, 1024u}) {
        SCOPED_TRACE(size);
        const std::string bytes = pattern(size);
        file("f" + std::to_string(size), bytes);
        UdpClient client;
        Fetch f = fetch(client, "f" + std::to_string(size));
        EXPECT_TRUE(f.complete);
        EXPECT_TRUE(f.bytes == bytes);
        EXPECT_EQ(f.blocks, static_cast<int>(size / 512 + 1));
        EXPECT_EQ(f.lastBlock, size % 512);
    }
}

TEST_F(TftpTest, ARealClientFetchesTheFile) {
#ifndef MORVEX_CURL
    GTEST_SKIP() << "no curl";
#else
    startServer();
    // 70000 bytes take 136 full blocks and a 368-byte 137th block. That keeps the block count
    // under 256 and under 65536, so no block-number wrap is involved here.
    for (std::size_t size : {0u, 1u, 511u, 512u, 513u, 70000u}) {
        SCOPED_TRACE(size);
        const std::string name = "c" + std::to_string(size) + ".img";
        file(name, pattern(size));
        const fs::path out = fs::path(dir_.path()) / ("out" + std::to_string(size));
        // The command runs through the shell. A non-zero exit status from curl fails the case
        // before the output file is compared.
        const std::string command = std::string(MORVEX_CURL) + " -s --max-time 20 -o " + out.string() +
                                    " tftp://127.0.0.1:" + std::to_string(config_.port) + "/" + name;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == pattern(size));
    }
#endif
}

// 3 * 512 + 7 bytes makes four blocks, so block 3 is a full block whose payload can be compared.
TEST_F(TftpTest, ADuplicateAckNeverSkipsABlock) {
    const std::string bytes = pattern(3 * 512 + 7);
    file("dup.img", bytes);
    startServer();
    UdpClient client;
    std::string packet;
    client.send(config_.port, request(kTftpRrq, "dup.img"));
    ASSERT_TRUE(client.receive(packet));
    ASSERT_EQ(field(packet, 2), 1);
    client.sendToPeer(ack(1));
    ASSERT_TRUE(client.receive(packet));
    ASSERT_EQ(field(packet, 2), 2);
    // Within 100 ms, well under the 300 ms ACK timeout, neither block 3 nor a resend of block 2
    // may arrive in answer to the stale ACK.
    client.sendToPeer(ack(1));  // repeated: block 2 is still not acknowledged
    EXPECT_FALSE(client.receive(packet, 100));
    client.sendToPeer(ack(2));
    ASSERT_TRUE(client.receive(packet));
    EXPECT_EQ(field(packet, 2), 3);
    // Block 3 carries bytes 1024 to 1535 of the file.
    EXPECT_TRUE(packet.substr(4) == bytes.substr(1024, 512));
}

// The intruder writes to the transfer port from a port of its own. The transfer must go on
// unchanged: neither its ACK nor its ERROR may move or end the transfer.
TEST_F(TftpTest, AnotherSenderIsToldUnknownTransferIdAndChangesNothing) {
    const std::string bytes = pattern(2000);
    file("tid.img", bytes);
    startServer();
    UdpClient client, intruder;
    std::string packet;
    client.send(config_.port, request(kTftpRrq, "tid.img"));
    ASSERT_TRUE(client.receive(packet));
    intruder.send(client.peerPort, ack(1));
    intruder.send(client.peerPort, shortField(kTftpError) + shortField(0) + "stop" + '\0');
    std::string answer;
    ASSERT_TRUE(intruder.receive(answer));
    EXPECT_EQ(field(answer, 0), kTftpError);
    EXPECT_EQ(field(answer, 2), 5);
    EXPECT_EQ(answer.substr(4), std::string("Unknown transfer ID") + '\0');
    // 100 ms is under the ACK timeout, so any packet here would have been caused by the intruder's
    // ACK.
    EXPECT_FALSE(client.receive(packet, 100));  // the intruder's ACK moved nothing on

    // packet still holds block 1, because the failed receive above leaves it untouched.
    std::string got = packet.substr(4);
    uint16_t block = 1;
    client.sendToPeer(ack(block));
    while (client.receive(packet)) {
        ASSERT_EQ(field(packet, 2), ++block);
        got += packet.substr(4);
        client.sendToPeer(ack(block));
        if (packet.size() < 516) break;
    }
    EXPECT_TRUE(got == bytes);
}

// The folder holds a subdirectory, a symlink to a file outside it and a FIFO. All three must be
// refused as if missing, alongside bad names, a malformed request, a write request and stray
// packets.
TEST_F(TftpTest, RequestsThatAreNotServedGetTheirAnswers) {
    fs::create_directories(folder_ / "sub");
    std::ofstream(fs::path(dir_.path()) / "x") << "outside";
    fs::create_symlink(fs::path(dir_.path()) / "x", folder_ / "link");
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    startServer();
    struct Case {
        std::string datagram;
        int code;  // -1: no answer
    } cases[] = {
        {request(kTftpRrq, "missing.img"), 1},
        {request(kTftpRrq, "sub"), 1},
        {request(kTftpRrq, "link"), 1},
        {request(kTftpRrq, "fifo"), 1},  // no writer: opening it must not wait for one
        {request(kTftpRrq, "../x"), 2},
        {request(kTftpRrq, "..\\x"), 2},
        {request(kTftpRrq, "/etc/passwd"), 2},
        {request(kTftpRrq, "C:x"), 2},
        {request(kTftpRrq, ""), 2},
        {shortField(kTftpRrq) + "unterminated", 4},
        {request(kTftpWrq, "new.img"), -1},
        {ack(1), 0},
        {shortField(77), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datagram.substr(2));
        UdpClient client;
        client.send(config_.port, c.datagram);
        std::string answer;
        // The write-request case expects silence, so it waits only 200 ms instead of two seconds.
        const bool answered = client.receive(answer, c.code < 0 ? 200 : 2000);
        if (c.code < 0) {
            EXPECT_FALSE(answered);
            continue;
        }
        ASSERT_TRUE(answered);
        EXPECT_EQ(field(answer, 0), kTftpError);
        EXPECT_EQ(field(answer, 2), c.code);
        // Error replies come from a socket of their own, just as data transfers do, not from the
        // listening port.
        EXPECT_NE(client.peerPort, config_.port);  // from a port of its own
        if (c.code == 1) {
            EXPECT_EQ(answer.substr(4), std::string("Request file is not exist") + '\0');
        }
        if (c.code == 0) {
            EXPECT_EQ(answer.substr(4), std::string("Unknown error") + '\0');
        }
    }
}

TEST_F(TftpTest, TransfersBeyondTheBoundAreRefusedAndARepeatedRequestIsDropped) {
    file("b.img", pattern(2000));
    // Three transfers fill the limit. The 2000 ms ACK timeout keeps their first blocks from being
    // resent and expiring while the test runs its refusals.
    config_.maxTransfers = 3;
    config_.ackTimeoutMs = 2000;  // no resend while the test looks
    startServer();
    std::vector<std::unique_ptr<UdpClient>> holders;
    std::string packet;
    for (int i = 0; i < config_.maxTransfers; ++i) {
        holders.push_back(std::make_unique<UdpClient>());
        holders.back()->send(config_.port, request(kTftpRrq, "b.img"));
        ASSERT_TRUE(holders.back()->receive(packet));
        ASSERT_EQ(field(packet, 0), kTftpData);
    }
    // The same peer asking again starts no second transfer of its own.
    holders[0]->send(config_.port, request(kTftpRrq, "b.img"));
    // A second request from the same address and port gets no answer at all: no new transfer, no
    // busy error, and within 300 ms no resend either.
    EXPECT_FALSE(holders[0]->receive(packet, 300));

    // Each late client has a new port. Every one is refused with code 0 and "Server busy" while
    // the three transfers are still open.
    for (int i = 0; i < 40; ++i) {
        UdpClient late;
        late.send(config_.port, request(kTftpRrq, "b.img"));
        ASSERT_TRUE(late.receive(packet));
        EXPECT_EQ(field(packet, 0), kTftpError);
        EXPECT_EQ(field(packet, 2), 0);
        EXPECT_EQ(packet.substr(4), std::string("Server busy") + '\0');
    }

    // A transfer that ends makes room for the next one.
    UdpClient& first = *holders[0];
    // 2000 bytes are three full blocks plus 464 bytes. The loop acknowledges each block and stops
    // after the short fourth one, which ends the first transfer.
    uint16_t block = 1;
    first.sendToPeer(ack(block));
    while (first.receive(packet) && field(packet, 0) == kTftpData) {
        first.sendToPeer(ack(++block));
        if (packet.size() < 516) break;
    }
    UdpClient next;
    // Freeing the slot may lag behind the last ACK, so the fetch is retried. A busy answer makes
    // fetch return at once with complete false.
    EXPECT_TRUE(waitUntil([&] { return fetch(next, "b.img").complete; }, 5000));
}

TEST_F(TftpTest, TheDefaultFolderIsTheApplicationFoldersUpgrade) {
    // Qt needs an application object before applicationDirPath can be asked.
    qtApp();
    const fs::path appUpgrade = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "Upgrade";
    fs::create_directories(appUpgrade);
    // The process id keeps the name from clashing with another run sharing the application folder.
    const std::string name = "where-" + std::to_string(::getpid()) + ".img";
    std::ofstream(appUpgrade / name, std::ios::binary) << "application folder";
    file(name, "current folder");  // the "Upgrade" of the folder the process runs in
    const fs::path before = fs::current_path();
    // After this change folder_ is the "Upgrade" of the current folder, holding a file of the same
    // name with different bytes. Only the content read back tells which folder an empty
    // config_.folder chose.
    fs::current_path(dir_.path());
    config_.folder.clear();
    startServer();
    UdpClient client;
    const Fetch f = fetch(client, name);
    // The server is stopped and the working folder and planted file restored before the
    // expectations, since EXPECT failures do not return early.
    stopServer();
    fs::current_path(before);
    fs::remove(appUpgrade / name);
    EXPECT_TRUE(f.complete);
    EXPECT_EQ(f.bytes, "application folder");
}

TEST_F(TftpTest, AWrongAckBeforeTheFirstEndsTheTransfer) {
    file("w.img", pattern(2000));
    startServer();
    UdpClient client;
    std::string packet;
    client.send(config_.port, request(kTftpRrq, "w.img"));
    ASSERT_TRUE(client.receive(packet));
    // ACK 0 right after block 1 is answered with error 5, and the transfer ends: nothing more
    // arrives within 200 ms.
    client.sendToPeer(ack(0));
    ASSERT_TRUE(client.receive(packet));
    EXPECT_EQ(field(packet, 0), kTftpError);
    EXPECT_EQ(field(packet, 2), 5);
    EXPECT_EQ(packet.substr(4), std::string("Incorect Block Number") + '\0');
    EXPECT_FALSE(client.receive(packet, 200));
}

// The client never acknowledges. With maxTimeouts 2 and a 300 ms timeout, block 1 is sent once and
// then resent twice. The 1000 ms wait outlasts each gap and ends only after the server has given
// up.
TEST_F(TftpTest, SilenceResendsTheSameBlockThenGivesUp) {
    file("s.img", pattern(600));
    startServer();
    UdpClient client;
    std::string packet;
    client.send(config_.port, request(kTftpRrq, "s.img"));
    int copies = 0;
    while (client.receive(packet, 1000)) {
        EXPECT_EQ(field(packet, 2), 1);
        ++copies;
    }
    EXPECT_EQ(copies, 1 + config_.maxTimeouts);
}

TEST_F(TftpTest, APeerErrorEndsTheTransfer) {
    file("e.img", pattern(2000));
    startServer();
    UdpClient client;
    std::string packet;
    client.send(config_.port, request(kTftpRrq, "e.img"));
    ASSERT_TRUE(client.receive(packet));
    client.sendToPeer(shortField(kTftpError) + shortField(0) + "disk full" + '\0');
    // 800 ms covers more than two 300 ms timeouts, so a resend would have been caught.
    EXPECT_FALSE(client.receive(packet, 800));  // no next block, no resend
}

TEST_F(TftpTest, BlockNumbersWrapPast65535) {
    // 65536 full blocks plus a 10-byte block make 65537 blocks. On the wire they are numbered 1 to
    // 65535, then 0, then 1; static_cast<uint16_t>(count) gives that expected number.
    const std::size_t size = 65536u * 512u + 10u;
    const std::string bytes = pattern(size);
    file("big.img", bytes);
    // The server traces every block, and 65537 traces would flood the test output.
    QuietStdout quiet;
    config_.ackTimeoutMs = 3000;  // 65,537 blocks on a loaded machine
    startServer();
    UdpClient client;
    Fetch f;
    client.send(config_.port, request(kTftpRrq, "big.img"));
    uint32_t count = 0;
    std::string packet;
    bool inOrder = true;
    while (client.receive(packet)) {
        // A copy of the block just received, resent after a slow ACK, is acknowledged again but
        // not counted or appended.
        if (count > 0 && field(packet, 2) == static_cast<uint16_t>(count)) {
            client.sendToPeer(ack(static_cast<uint16_t>(count)));  // a resend of the block we have
            continue;
        }
        ++count;
        inOrder = inOrder && field(packet, 2) == static_cast<uint16_t>(count);
        f.bytes += packet.substr(4);
        client.sendToPeer(ack(static_cast<uint16_t>(count)));
        if (packet.size() < 516) break;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(count, 65537u);
    EXPECT_TRUE(f.bytes == bytes);
}

TEST_F(TftpTest, StopEndsTheLoopInTimeEvenDuringATransfer) {
    file("t.img", pattern(5000));
    // A 3000 ms ACK timeout keeps the loop waiting inside the transfer when the stop comes. The
    // stop must still end it within 500 ms, with a return value of 0.
    config_.ackTimeoutMs = 3000;
    startServer();
    UdpClient client;
    std::string packet;
    client.send(config_.port, request(kTftpRrq, "t.img"));
    ASSERT_TRUE(client.receive(packet));
    EXPECT_LT(stopServer(), 500);
    EXPECT_EQ(result_, 0);
}

TEST_F(TftpTest, APortInUseEndsTheLoopWithOne) {
    UdpClient holder;
    // A socket bound to the server's port first makes the loop's own bind fail.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(config_.port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // The loop runs on this thread with the flag raised, so its result of 1 reflects the failed
    // bind rather than a stop.
    g_tftpRunning = true;
    EXPECT_EQ(tftpServerLoop(config_), 1);
    ::close(fd);
}

TEST_F(TftpTest, TheDialogShowsNameAndProgressAndItsEndStopsTheServer) {
    qtApp();
    file("fw_nor.img", pattern(3000));
    // Constructing the dialog with config_ starts the server itself, which is why waitListening
    // alone is enough here.
    auto dialog = std::make_unique<tftpServer>(nullptr, config_);
    waitListening();
    UdpClient client;
    ASSERT_TRUE(fetch(client, "fw_nor.img").complete);
    // processUntil pumps Qt events until the dialog shows the served file name and 100% progress.
    EXPECT_TRUE(processUntil([&] {
        return dialog->form()->lineEdit->text() == "fw_nor.img" &&
               dialog->form()->progressBar->value() == 100;
    }));
    // Calling startServer while the server runs must not start another loop.
    dialog->startServer();  // a second start starts nothing
    const auto start = Clock::now();
    // Destroying the dialog must stop the server within 500 ms and leave g_tftpRunning false.
    dialog.reset();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 500);
    EXPECT_FALSE(g_tftpRunning);
}

// vcam::TftpFetcher against the real server loop. A finished fetch must deliver the bytes and
// their Crc32. A missing file reports the server's error code and text. A zero-byte file is a
// failure even though the transfer itself succeeds.
TEST_F(TftpTest, TheVirtualCameraFetchesItsImageFromTheServer) {
    struct Case {
        const char* file;
        long size;  // -1: no file
        vcam::TftpFetchStatus::State state;
        const char* error;
    } cases[] = {
        {"update.img", 70000, vcam::TftpFetchStatus::Done, ""},
        {"exact.img", 1024, vcam::TftpFetchStatus::Done, ""},
        {"none.img", -1, vcam::TftpFetchStatus::Failed, "error 1: Request file is not exist"},
        {"empty.img", 0, vcam::TftpFetchStatus::Failed, "empty image"},
    };
    startServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = c.size >= 0 ? pattern(std::size_t(c.size)) : std::string();
        if (c.size >= 0) file(c.file, bytes);
        vcam::TftpFetchOptions options;
        options.port = config_.port;
        options.file = c.file;
        // A 300 ms timeout keeps the missing-file case short.
        options.timeoutMs = 300;
        vcam::TftpFetcher fetcher(options);
        fetcher.Start("127.0.0.1");
        // The fetcher runs on its own, so the test waits up to ten seconds for it to leave the
        // Running state.
        ASSERT_TRUE(waitUntil([&] { return fetcher.Status().state != vcam::TftpFetchStatus::Running; }));
        const vcam::TftpFetchStatus status = fetcher.Status();
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.error, c.error);
        if (c.state == vcam::TftpFetchStatus::Done) {
            EXPECT_TRUE(std::string(status.data.begin(), status.data.end()) == bytes);
            EXPECT_EQ(status.crc32,
                      vcam::Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        }
    }
}

TEST(TftpFetcher, OnlyLoopbackIsFetchedFrom) {
    vcam::TftpFetcher fetcher;
    // A non-loopback address must fail with the address named in the error; Stop runs before the
    // status is read.
    fetcher.Start("10.1.2.3");
    fetcher.Stop();
    EXPECT_EQ(fetcher.Status().state, vcam::TftpFetchStatus::Failed);
    EXPECT_EQ(fetcher.Status().error, "not a loopback address: 10.1.2.3");
    // The CRC of "123456789" is checked against the standard CRC-32 check value.
    EXPECT_EQ(vcam::Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

}  // namespace
