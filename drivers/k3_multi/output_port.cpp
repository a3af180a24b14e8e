#include "drivers/k3_multi/output_port.h"

#include <mutex>
#include <thread>

namespace drivers::k3_multi {

using platform::DWORD;
using platform::MMRESULT;

namespace {

constexpr DWORD FullForm(ShortMessage m) {
    return DWORD{m.status} | (DWORD{m.data1} << 8) | (DWORD{m.data2} << 16);
}

constexpr DWORD RunningForm(ShortMessage m) {
    return DWORD{m.data1} | (DWORD{m.data2} << 8);
}

} // namespace

void OutputPort::UseRunningStatus(bool on) {
    std::lock_guard lock(lock_);
    alwaysStatus_ = !on;
}

void OutputPort::Attach(platform::HMIDIOUT handle) {
    handle_.store(handle, std::memory_order_release);
    {
        std::lock_guard lock(lock_);
        lastStatus_ = 0; // a new device has heard no status yet
    }
    usable_.store(true, std::memory_order_release);
}

void OutputPort::Detach() {
    usable_.store(false, std::memory_order_release);
    ResetRing();
}

void OutputPort::SendDirect(ShortMessage m) {
    if (!Usable()) {
        return;
    }
    platform::midiOutShortMsg(Handle(), FullForm(m));
    std::lock_guard lock(lock_);
    lastStatus_ = m.status;
}

void OutputPort::ForgetStatus() {
    std::lock_guard lock(lock_);
    lastStatus_ = 0;
}

void OutputPort::ResetRing() {
    std::lock_guard lock(lock_);
    read_ = 0;
    write_ = 0;
    ++epoch_;
}

std::uint8_t OutputPort::Sounding(int channel, int key) {
    std::lock_guard lock(lock_);
    return notes_.Count(channel, key);
}

std::uint8_t OutputPort::TakeSounding(int channel, int key) {
    std::lock_guard lock(lock_);
    return notes_.Take(channel, key);
}

void OutputPort::ClearSounding() {
    std::lock_guard lock(lock_);
    notes_.Clear();
}

void OutputPort::ResetAll() {
    Detach();
    std::lock_guard lock(lock_);
    notes_.Clear();
    lastStatus_ = 0;
    draining_ = false;
    alwaysStatus_ = true;
}

MMRESULT OutputPort::Send(ShortMessage m, Sender sender) {
    bool drain = false;
    for (bool mayWait = sender == Sender::Program;;) {
        std::unique_lock lock(lock_);
        if (usable_.load(std::memory_order_acquire)) {
            if (mayWait && Next(write_) == read_) {
                // Full: wait for the drainer, or drain when nobody does.
                const bool nobodyDrains = !draining_;
                draining_ = true;
                lock.unlock();
                if (nobodyDrains && Drain() != platform::MMSYSERR_NOERROR) {
                    mayWait = false; // the device fails: no room is coming
                } else if (!nobodyDrains) {
                    std::this_thread::yield();
                }
                continue;
            }
            DWORD packed = 0;
            if (alwaysStatus_ || m.status != lastStatus_ || m.status >= 0xF0) {
                packed = FullForm(m);
                lastStatus_ = m.status;
            } else {
                packed = RunningForm(m);
            }
            ring_[write_] = packed;
            write_ = Next(write_);
            if (write_ == read_) {
                read_ = Next(read_); // a callback cannot wait: the oldest is lost
                ++epoch_;
            }
            if (!draining_) {
                draining_ = true;
                drain = true;
            }
        }
        notes_.Note(m.status, m.data1, m.data2);
        break;
    }
    return drain ? Drain() : platform::MMSYSERR_NOERROR;
}

MMRESULT OutputPort::Drain() {
    MMRESULT rejected = platform::MMSYSERR_NOERROR;
    for (;;) {
        DWORD packed = 0;
        std::size_t at = 0;
        std::uint32_t epoch = 0;
        {
            std::lock_guard lock(lock_);
            if (read_ == write_) {
                draining_ = false;
                return rejected;
            }
            packed = ring_[read_];
            at = read_;
            epoch = epoch_;
        }
        const MMRESULT result = platform::midiOutShortMsg(Handle(), packed);
        std::lock_guard lock(lock_);
        if (result == platform::MMSYSERR_INVALPARAM) {
            // The device will never take this message (a data byte above 127, say):
            // left at the head it would hold back everything after it for good.
            rejected = result;
        } else if (result != platform::MMSYSERR_NOERROR) {
            draining_ = false;
            return result;
        }
        if (epoch == epoch_ && read_ == at) {
            read_ = Next(read_);
        }
    }
}

} // namespace drivers::k3_multi
