// Outputs go by what their names stand for: a regular file (or a link to
// one) is replaced whole or not at all, a device or a FIFO is written in
// place and stays what it is, a descriptor the program holds is written
// through, and anything else is refused by what it is; a table streamed row
// by row reaches a FIFO as the rows come and a file only at its commit.

#include "platform/output_file.h"
#include "tests/common/output_targets.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    const auto bytes = ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

void Put(const fs::path& path, const std::string& text) {
    ASSERT_TRUE(WriteFileAtomic(path, std::vector<std::uint8_t>(text.begin(), text.end())));
}

} // namespace

TEST(HeldDescriptor, NamesOfTheProgramsOwnDescriptors) {
    const struct {
        std::string path;
        std::optional<int> fd;
    } cases[] = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"/dev//stderr", 2},
        {"/dev/fd/7", 7},
        {"/proc/self/fd/12", 12},
        {"/proc/" + std::to_string(::getpid()) + "/fd/3", 3},
        {"/dev/fd/", std::nullopt},
        {"/dev/fd/x1", std::nullopt},
        {"-", std::nullopt},
        {"dev/stdout", std::nullopt},
        {"/tmp/stdout", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeldDescriptor(c.path), c.fd) << c.path;
}

TEST(OutputFile, EachKindOfTargetTakesItsBytesAndStaysWhatItWas) {
    TempFolder folder;
    const fs::path& dir = folder.path;
    const std::string bytes = "x,y\n1,2\n";

    // A regular file, a link to one and a link to nothing: replaced whole,
    // the links kept.
    Put(dir / "plain.csv", "old");
    Put(dir / "real.csv", "old");
    fs::create_symlink("real.csv", dir / "link.csv");
    fs::create_symlink("made.csv", dir / "dangling.csv");
    for (const char* name : {"plain.csv", "link.csv", "dangling.csv"}) {
        std::string error;
        EXPECT_TRUE(WriteOutputFile(dir / name, bytes, &error)) << name << ": " << error;
    }
    EXPECT_EQ(Read(dir / "plain.csv"), bytes);
    EXPECT_EQ(Read(dir / "real.csv"), bytes);
    EXPECT_EQ(Read(dir / "made.csv"), bytes);
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.csv"));

    // A FIFO: its reader gets the bytes and it stays a FIFO.
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    {
        ForkedReader reader(dir / "fifo.csv", dir / "fifo.got");
        std::string error;
        EXPECT_TRUE(WriteOutputFile(dir / "fifo.csv", bytes, &error)) << error;
        EXPECT_EQ(reader.Finish(), bytes);
    }
    EXPECT_TRUE(IsFifo(dir / "fifo.csv"));

    // A descriptor the program holds, a pipe and a file opened for
    // appending, by both of its names.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        ForkedReader reader(pipeEnds[0], pipeEnds[1], dir / "pipe.got");
        std::string error;
        EXPECT_TRUE(WriteOutputFile("/dev/fd/" + std::to_string(pipeEnds[1]), bytes, &error)) << error;
        EXPECT_TRUE(WriteOutputFile("/proc/self/fd/" + std::to_string(pipeEnds[1]), bytes, &error)) << error;
        ::close(pipeEnds[1]);
        EXPECT_EQ(reader.Finish(), bytes + bytes);
    }
    Put(dir / "log.txt", "earlier\n");
    const int log = ::open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(log, 0);
    std::unique_ptr<OutputFile> appended;
    {
        std::string error;
        appended = OutputFile::Open("/dev/fd/" + std::to_string(log), error);
        ASSERT_TRUE(appended) << error;
    }
    EXPECT_EQ(appended->GetKind(), OutputFile::Kind::kDescriptor);
    EXPECT_TRUE(appended->Write(bytes) && appended->Commit());
    EXPECT_NE(::fcntl(log, F_GETFD), -1) << "a held descriptor is not closed";
    ::close(log);
    EXPECT_EQ(Read(dir / "log.txt"), "earlier\n" + bytes);

    // A character device stays one; a full one says why.
    if (MakeNullDevice(dir / "null.csv")) {
        std::string error;
        EXPECT_TRUE(WriteOutputFile(dir / "null.csv", bytes, &error)) << error;
        EXPECT_TRUE(IsCharacterDevice(dir / "null.csv"));
    }
    std::string full;
    EXPECT_FALSE(WriteOutputFile("/dev/full", bytes, &full));
    EXPECT_EQ(full, "No space left on device");

    // What cannot take an output is refused by what it is, and stays.
    fs::create_directory(dir / "folder.csv");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket.csv").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::set<std::string> before = folder.Names();
    const struct {
        fs::path path;
        const char* reason;
    } refused[] = {
        {dir / "folder.csv", "it is a folder"},
        {dir / "socket.csv", "it is a socket"},
        {dir / "none" / "x.csv", "No such file or directory"},
        {"/dev/fd/987", "Bad file descriptor"},
    };
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(WriteOutputFile(r.path, bytes, &error)) << r.path;
        EXPECT_EQ(error, r.reason) << r.path;
    }
    ::close(listening);
    EXPECT_EQ(folder.Names(), before);
    EXPECT_TRUE(fs::is_directory(dir / "folder.csv"));
}

// Rows streamed to a regular file build a temporary beside it; the file
// takes them whole at the commit (a run cut after K rows commits K whole
// rows), and keeps what it held when the output is abandoned or dropped.
// Streamed to a FIFO, each row reaches the reader before the next is made.
TEST(OutputFile, AStreamedTableReachesAFifoRowByRowAndAFileWhole) {
    TempFolder folder;
    const fs::path table = folder.path / "samples.csv";
    Put(table, "old table\n");
    for (const char* end : {"commit", "abandon", "drop"}) {
        std::string error;
        std::unique_ptr<OutputFile> out = OutputFile::Open(table, error);
        ASSERT_TRUE(out) << error;
        EXPECT_EQ(out->GetKind(), OutputFile::Kind::kReplaced);
        for (const char* row : {"Sample,Margin (dB)\n", "1,12.5\n", "2,nan\n"}) {
            ASSERT_TRUE(out->Write(row)) << out->Error();
            EXPECT_EQ(Read(table), "old table\n") << end;
        }
        EXPECT_EQ(folder.Names().size(), 2u) << "the temporary beside the table";
        if (end == std::string("commit")) {
            ASSERT_TRUE(out->Commit()) << out->Error();
            EXPECT_EQ(Read(table), "Sample,Margin (dB)\n1,12.5\n2,nan\n");
            Put(table, "old table\n");
        } else if (end == std::string("abandon")) {
            out->Abandon();
        }
        out.reset();
        EXPECT_EQ(Read(table), "old table\n") << end;
        EXPECT_EQ(folder.Names(), std::set<std::string>{"samples.csv"}) << end;
    }

    const fs::path fifo = folder.path / "rows.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int echo[2];
    ASSERT_EQ(::pipe(echo), 0);
    // The reader copies the FIFO into the pipe, whose end the test reads.
    ForkedReader reader(fifo, echo[1]);
    ::close(echo[1]);
    std::string error;
    std::unique_ptr<OutputFile> out = OutputFile::Open(fifo, error);
    ASSERT_TRUE(out) << error;
    EXPECT_EQ(out->GetKind(), OutputFile::Kind::kInPlace);
    for (const std::string row : {"Sample,Margin (dB)\n", "1,12.5\n", "2,nan\n"}) {
        ASSERT_TRUE(out->Write(row)) << out->Error();
        std::string got(row.size(), '\0');
        std::size_t done = 0;
        while (done < got.size()) {
            pollfd ready{echo[0], POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the row did not arrive";
            const ssize_t n = ::read(echo[0], got.data() + done, got.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(got, row);
    }
    EXPECT_TRUE(out->Commit());
    reader.Finish();
    ::close(echo[0]);
    EXPECT_TRUE(IsFifo(fifo));
}

// The first write error of a standard stream is kept for the end of the
// run: a full device, and a pipe closed while SIGPIPE is ignored.
TEST(DescriptorStream, KeepsTheFirstWriteErrorForTheEnd) {
    const BrokenOutputs broken;
    const struct {
        int fd;
        std::size_t buffer;
        const char* reason;
    } cases[] = {{broken.full, 4096, "No space left on device"},
                 {broken.full, 0, "No space left on device"},
                 {broken.closedPipe, 4096, "Broken pipe"}};
    for (const auto& c : cases) {
        DescriptorStream stream(c.fd, c.buffer);
        for (int row = 0; row < 1000; ++row)
            stream << "1,12.5\n";
        std::string reason;
        EXPECT_FALSE(stream.Finish(reason));
        EXPECT_EQ(reason, c.reason);
    }

    TempFolder folder;
    const int file = ::open((folder.path / "out.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    {
        DescriptorStream stream(file, 4);
        stream << "line one\n" << 2 << '\n';
        std::string reason;
        EXPECT_TRUE(stream.Finish(reason)) << reason;
    }
    ::close(file);
    EXPECT_EQ(Read(folder.path / "out.txt"), "line one\n2\n");
}
