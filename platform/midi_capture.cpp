// The capture device: a text log of every message sent to it, one a line:
//   <milliseconds since the device opened, 3 decimals> <bytes in hex as sent>
// e.g. "1234.000 90 3C 64"; a running-status message shows only its data bytes.
//
// Senders stamp each message and queue it without waiting; a writer thread of
// the device turns the queue into lines every few milliseconds, so neither the
// timer nor the input callback ever waits for the disk. Should the queue
// overflow, the writer notes how many messages were lost in a '#' line.

#include "platform/midi_clock.h"
#include "platform/midi_devices.h"
#include "platform/midi_ring.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>

namespace platform::mm {
namespace {

constexpr std::uint64_t kWriterNapNs = 2'000'000;

class CaptureDevice final : public OutDevice {
public:
    CaptureDevice(std::FILE* file, std::uint64_t openNs) : file_(file), openNs_(openNs) {
        writer_ = std::thread([this] { writerMain(); });
    }

    ~CaptureDevice() override {
        quit_.store(true);
        writer_.join();
        std::fclose(file_);
    }

    MMRESULT send(const DecodedMessage& message) override {
        const std::uint64_t now = ClockNowNs();
        const Record record{now >= openNs_ ? now - openNs_ : 0, message.sent};
        if (queue_.push(record)) {
            pushed_.fetch_add(1);
        } else {
            lost_.fetch_add(1);
        }
        return MMSYSERR_NOERROR;
    }

    void flush() override {
        const std::uint64_t target = pushed_.load();
        while (written_.load() < target) {
            std::this_thread::yield();
        }
    }

private:
    struct Record {
        std::uint64_t sinceOpenNs;
        MidiBytes bytes;
    };

    // The writer thread: everything queued so far goes to the file.
    void drain() {
        Record record{};
        std::uint64_t count = 0;
        while (queue_.pop(record)) {
            char hex[16];
            FormatHexBytes(record.bytes, hex);
            const std::uint64_t us = record.sinceOpenNs / 1000;
            std::fprintf(file_, "%" PRIu64 ".%03" PRIu64 " %s\n", us / 1000, us % 1000, hex);
            ++count;
        }
        const std::uint64_t lost = lost_.load();
        if (lost != reportedLost_) {
            std::fprintf(file_, "# %" PRIu64 " messages lost: the log could not keep up\n",
                         lost - reportedLost_);
            reportedLost_ = lost;
        }
        if (count > 0) {
            std::fflush(file_);
            written_.fetch_add(count);
        }
    }

    void writerMain() {
        while (!quit_.load()) {
            drain();
            timespec nap{0, static_cast<long>(kWriterNapNs)};
            nanosleep(&nap, nullptr);
        }
        drain();
    }

    std::FILE* file_;                       // the writer thread (the destructor after the join)
    const std::uint64_t openNs_;            // set at open
    MpscRing<Record, 8192> queue_;          // senders push, the writer pops
    std::atomic<std::uint64_t> pushed_{0};  // senders: records queued
    std::atomic<std::uint64_t> written_{0}; // writer: records in the file
    std::atomic<std::uint64_t> lost_{0};    // senders: records dropped on a full queue
    std::uint64_t reportedLost_ = 0;        // writer
    std::atomic<bool> quit_{false};         // program thread asks the writer to finish
    std::thread writer_;
};

} // namespace

std::unique_ptr<OutDevice> OpenCaptureDevice(const std::string& path, MMRESULT* error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        *error = MMSYSERR_ERROR;
        return nullptr;
    }
    try {
        auto device = std::make_unique<CaptureDevice>(file, ClockNowNs());
        *error = MMSYSERR_NOERROR;
        return device;
    } catch (const std::system_error&) {
        std::fclose(file); // no writer thread could be started
        *error = MMSYSERR_NOMEM;
        return nullptr;
    }
}

} // namespace platform::mm
