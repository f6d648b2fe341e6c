#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/run_error.hpp"
#include "files/unit_names.hpp"
#include "files/console.hpp"

namespace files {

// A connected unit: the bytes of one file or device.
class Channel {
public:
    Channel(std::string name, Device device) : name_(std::move(name)), device_(device) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    virtual ~Channel() = default;

    // The name as connected (the bare device name for a device).
    const std::string& name() const { return name_; }
    Device device() const { return device_; }

    // Reads up to `capacity` bytes; returns the count, 0 at the end of the data.
    // A refused read raises RunError(F6500, read, name).
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // Writes all of `bytes`. A disk file is cut at the write position by its first write.
    // A refused write raises RunError(F6421, write, name); a full device RunError(F6422, ...).
    virtual void write(std::string_view bytes) = 0;
    // Pushes pending bytes out and releases the file. Never raises; called once at the end.
    virtual void close() = 0;
    // Finishes cutting the old contents of a disk file, which its first write may leave to go on
    // beside the run for a while. Raises RunError(F6421 or F6422, write, name) if the cut failed.
    virtual void settle() {}
    // The size of a disk file (bytes), 0 for anything else.
    virtual std::uint64_t regularFileSize() const { return 0; }

private:
    std::string name_;
    Device device_;
};

// Opens `fileName` for reading as the programs connect their deck: the name resolved by
// resolveUnitName, a disk file opened as it is. Refusals raise RunError(..., Statement::open, name).
std::unique_ptr<Channel> openForReading(std::string_view fileName, files::Console& console);

// The two units of a run: unit 1 the input deck, unit 2 the report. Each is connected at its
// first use, taking the next command-line argument or asking the operator for a file name.
class Units {
public:
    Units(std::string_view program, std::vector<std::string> arguments, files::Console& console);
    ~Units();
    Units(const Units&) = delete;
    Units& operator=(const Units&) = delete;

    // Unit 1, connected (for reading) at the first call.
    Channel& deck();
    // Unit 2, connected at the first call. Refuses the name, or the file, of unit 1 (F6413).
    Channel& report();

    bool reportConnected() const { return report_ != nullptr; }
    files::Console& console() { return console_; }

    // Closes both units (pending output written). Safe to call more than once.
    void closeAll();

private:
    std::string takeFileName(int unit);

    std::string_view program_;
    std::vector<std::string> arguments_;
    std::size_t nextArgument_ = 0;
    files::Console& console_;
    std::unique_ptr<Channel> deck_;
    std::unique_ptr<Channel> report_;
};

} // namespace files
