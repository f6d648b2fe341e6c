#include "files/units.hpp"

#include "files/device_file.hpp"

#include <cerrno>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

constexpr std::string_view promptText = "File name missing or blank - please enter file name\r\nUNIT ";
// An answer longer than this (far beyond any path the system can open) is refused, not cut.
constexpr std::size_t longestAnswer = std::size_t{1} << 20;

ErrorCode openFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENXIO:
    case ENODEV: return ErrorCode::F6416;
    case EMFILE:
    case ENFILE: return ErrorCode::F6417;
    // No room for a new file: no free inode, or a full directory.
    case ENOSPC:
    case EDQUOT: return ErrorCode::F6422;
    default: return ErrorCode::F6414;
    }
}

ErrorCode writeFailure(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorCode::F6422;
    default: return ErrorCode::F6421;
    }
}

// A disk file, or the device file behind the printer or the serial port. Writes go straight to
// the file, so a failing write is reported by the statement that made it.
class FileChannel final : public Channel {
public:
    FileChannel(std::string name, Device device, int fd, const struct stat& status)
        : Channel(std::move(name), device), fd_(fd), regular_(S_ISREG(status.st_mode)),
          fileDevice_(status.st_dev), inode_(status.st_ino), cutPending_(regular_) {}
    ~FileChannel() override { close(); }

    bool isSameFile(const FileChannel& other) const {
        return regular_ && other.regular_ && fileDevice_ == other.fileDevice_ && inode_ == other.inode_;
    }

    std::size_t read(char* buffer, std::size_t capacity) override {
        for (;;) {
            const ssize_t count = ::read(fd_, buffer, capacity);
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EINTR) throw RunError(ErrorCode::F6500, Statement::read, name());
        }
    }

    void write(std::string_view bytes) override {
        if (cutPending_) {
            cutPending_ = false;
            startCut();
        }
        if (cutInFlight_ && written_ + static_cast<off_t>(bytes.size()) > cutFirst) finishCut();
        while (!bytes.empty()) {
            const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
            if (count < 0) {
                if (errno == EINTR) continue;
                failWithoutPartialLine(errno);
            }
            if (count == 0) failWithoutPartialLine(ENOSPC);
            const std::string_view sent = bytes.substr(0, static_cast<std::size_t>(count));
            const std::size_t lastLineEnd = sent.rfind('\n');
            if (lastLineEnd != std::string_view::npos) completeLines_ = written_ + static_cast<off_t>(lastLineEnd) + 1;
            written_ += count;
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
    }

    std::uint64_t regularFileSize() const override {
        struct stat status {};
        if (!regular_ || ::fstat(fd_, &status) != 0 || status.st_size < 0) return 0;
        return static_cast<std::uint64_t>(status.st_size);
    }

    void settle() override {
        if (cutInFlight_) finishCut();
    }

    void close() override {
        if (fd_ < 0) return;
        if (cutInFlight_) {
            try {
                finishCut();
            } catch (const RunError&) {
                // Nothing is left to report a failure to; the cut is tried once more below.
                ::ftruncate(fd_, written_);
            }
        }
        ::close(fd_);
        fd_ = -1;
    }

private:
    // Old contents beyond this offset are cut on a thread of their own while the deck is read:
    // cutting a large file can take as long. The lines written meanwhile stay below it.
    static constexpr off_t cutFirst = 65536;

    // The old contents go at the first write, not at the connection. An empty file has none.
    void startCut() {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) fail(errno);
        if (status.st_size == 0) return;
        if (status.st_size > cutFirst) {
            try {
                cutter_ = std::thread([this] { cutError_ = ::ftruncate(fd_, cutFirst) == 0 ? 0 : errno; });
                cutInFlight_ = true;
                return;
            } catch (const std::system_error&) {
                // No thread to be had: cut here.
            }
        }
        if (::ftruncate(fd_, 0) != 0) fail(errno);
    }

    // Waits for the cut beyond cutFirst and cuts what is left of the old contents after the
    // bytes written since.
    void finishCut() {
        cutter_.join();
        cutInFlight_ = false;
        if (cutError_ != 0) fail(cutError_);
        if (::ftruncate(fd_, written_) != 0) fail(errno);
    }

    [[noreturn]] void fail(int error) const { throw RunError(writeFailure(error), Statement::write, name()); }

    // A write refused part way leaves no part of a line behind: the file ends with the last
    // complete line that reached it.
    [[noreturn]] void failWithoutPartialLine(int error) {
        // The old contents still beyond the bytes written go too.
        const bool cutDue = cutInFlight_;
        if (cutInFlight_) {
            cutter_.join();
            cutInFlight_ = false;
        }
        if (regular_ && (written_ > completeLines_ || cutDue) && ::ftruncate(fd_, completeLines_) == 0) {
            written_ = completeLines_;
        }
        fail(error);
    }

    int fd_;
    bool regular_;
    dev_t fileDevice_;
    ino_t inode_;
    bool cutPending_;
    bool cutInFlight_ = false;
    std::thread cutter_;
    int cutError_ = 0;
    off_t written_ = 0;        // bytes written since the cut
    off_t completeLines_ = 0;  // where the last complete line ends
};

// The operator's console: input line by line, so that the rest of standard input stays with the
// console for file-name prompts and pause replies; output shares the console's line state.
class ConsoleChannel final : public Channel {
public:
    ConsoleChannel(std::string name, files::Console& console) : Channel(std::move(name), Device::console), console_(console) {}
    std::size_t read(char* buffer, std::size_t capacity) override { return console_.readLine(buffer, capacity); }
    // A report line sent to the console has no line end after it: its line stays open. Each
    // statement's bytes are pushed out at once, so that a refusal is reported by that statement.
    void write(std::string_view bytes) override {
        console_.write(bytes, true);
        if (const int error = console_.flush()) throw RunError(writeFailure(error), Statement::write, name());
    }
    void close() override { console_.flush(); }

private:
    files::Console& console_;
};

// Standard error (output only) or the null device: neither can be read.
class SinkChannel final : public Channel {
public:
    SinkChannel(std::string name, Device device, files::Console& console) : Channel(std::move(name), device), console_(console) {}
    std::size_t read(char*, std::size_t) override { throw RunError(ErrorCode::F6500, Statement::read, name()); }
    void write(std::string_view bytes) override {
        if (device() != Device::error) return;
        if (const int error = console_.writeError(bytes)) throw RunError(writeFailure(error), Statement::write, name());
    }
    void close() override {}

private:
    files::Console& console_;
};

enum class Direction { read, write };

std::unique_ptr<Channel> openFile(const std::string& name, Device device, const char* path, Direction direction) {
    const bool writeOnly = direction == Direction::write && (device != Device::none || isSpecialFile(path));
    int flags = O_CLOEXEC | O_NOCTTY;
    if (direction == Direction::read) flags |= O_RDONLY;
    else flags |= writeOnly ? O_WRONLY : O_RDWR | O_CREAT;
    const int fd = device != Device::none || writeOnly ? openWithoutBlocking(path, flags) : ::open(path, flags, 0666);
    if (fd < 0) {
        // A FIFO that nobody reads cannot take the report.
        if (errno == ENXIO && writeOnly && isFifo(path)) throw RunError(ErrorCode::F6414, Statement::open, name);
        throw RunError(openFailure(errno), Statement::open, name);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        throw RunError(ErrorCode::F6414, Statement::open, name);
    }
    return std::make_unique<FileChannel>(name, device, fd, status);
}

} // namespace

Units::Units(std::string_view program, std::vector<std::string> arguments, files::Console& console)
    : program_(program), arguments_(std::move(arguments)), console_(console) {}

Units::~Units() { closeAll(); }

std::string Units::takeFileName(int unit) {
    if (nextArgument_ < arguments_.size()) {
        const std::string_view name = trimBlanks(arguments_[nextArgument_++]);
        if (!name.empty()) return std::string(name);
    }
    const std::string unitNumber = std::to_string(unit);
    std::string prompt(promptText);
    prompt.append(unitNumber).append("? ");
    std::string line;
    for (;;) {
        console_.write(prompt);
        // The whole line is the answer, so nothing of it is left for the next prompt.
        const std::size_t length = console_.readWholeLine(line, longestAnswer);
        if (length == 0) throw RunError::plain("UNIT " + unitNumber, "no file name given: standard input ended");
        std::string_view answer = line;
        if (!answer.empty() && answer.back() == '\n') {
            answer.remove_suffix(1);
            if (!answer.empty() && answer.back() == '\r') answer.remove_suffix(1);
        }
        answer = trimBlanks(answer);
        if (length > line.size()) throw RunError(ErrorCode::F6416, Statement::open, std::string(answer));
        if (!answer.empty()) return std::string(answer);
    }
}

namespace {

// Connects a unit to `fileName`. The deck (unit 1) is only ever read, so it is opened for
// reading alone and a write-protected deck can be used.
std::unique_ptr<Channel> connect(const std::string& fileName, Direction direction, const Channel* otherUnit,
                                 files::Console& console) {
    const UnitName resolved = resolveUnitName(fileName);
    const std::string& name = resolved.name;
    const Device kind = resolved.device;

    if (otherUnit != nullptr && kind != Device::null && otherUnit->name() == name) {
        throw RunError(ErrorCode::F6413, Statement::open, name);
    }
    switch (kind) {
    case Device::console: return std::make_unique<ConsoleChannel>(name, console);
    case Device::error:
    case Device::null: return std::make_unique<SinkChannel>(name, kind, console);
    case Device::printer: return openFile(name, kind, "/dev/lp0", direction);
    case Device::serial: return openFile(name, kind, "/dev/ttyS0", direction);
    case Device::none: break;
    }
    // No file has a NUL in its name; passing it on would open a shorter name.
    if (name.find('\0') != std::string::npos) throw RunError(ErrorCode::F6416, Statement::open, name);
    return openFile(name, kind, name.c_str(), direction);
}

} // namespace

std::unique_ptr<Channel> openForReading(std::string_view fileName, files::Console& console) {
    return connect(std::string(fileName), Direction::read, nullptr, console);
}

Channel& Units::deck() {
    if (!deck_) deck_ = connect(takeFileName(1), Direction::read, report_.get(), console_);
    return *deck_;
}

Channel& Units::report() {
    if (report_) return *report_;
    std::unique_ptr<Channel> report = connect(takeFileName(2), Direction::write, deck_.get(), console_);
    // Another path to the deck (./deck.dat, a link) would let the first report write cut it.
    const auto* reportFile = dynamic_cast<const FileChannel*>(report.get());
    const auto* deckFile = dynamic_cast<const FileChannel*>(deck_.get());
    if (reportFile != nullptr && deckFile != nullptr && reportFile->isSameFile(*deckFile)) {
        const std::string name = report->name();
        report->close();
        throw RunError(ErrorCode::F6413, Statement::open, name);
    }
    report_ = std::move(report);
    return *report_;
}

void Units::closeAll() {
    if (deck_) deck_->close();
    if (report_) report_->close();
}

} // namespace files
