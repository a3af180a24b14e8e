#pragma once
// The sequencer's ports to the small shared dialogs, as windows:
//   QtFaderPort          FaderPort: the fader box, each move handed on at once;
//   QtMapperLauncher     MapperLauncher: EDITMIDIMAPPER (our mapper editor,
//                        which posts UM_MAPPERCLOSED to the program's window
//                        when it closes);
//   QtShellPort          ShellPort::runSync: the sync dialog (help is left to
//                        a subclass: override openHelp);
//   QtProgressMeterPort  the transport's progress box (a take moved into the
//                        song while the window's timer keeps running);
//   QtEditMeterPort      the edit operations' progress box, stepping the work
//                        from its own timer.
// Every box is modal over the owner's registered widget. Help buttons post
// UM_HELPREQUEST to the owner window. GUI thread only.

#include "sequencer/edit/edit_meter.h"
#include "sequencer/program/midi_mapper_command.h"
#include "sequencer/program/program.h"
#include "sequencer/program/track_settings_fader.h"
#include "sequencer/transport/transport_ports.h"
#include "support/ui/meter_box.h"

#include <QPointer>

namespace sequencer::ui {

class QtFaderPort final : public FaderPort {
public:
    int run(platform::HWND owner, int formatId, int initial,
            const std::function<void(int value)>& moved) override;
};

class QtMapperLauncher final : public MapperLauncher {
public:
    platform::WORD start(platform::HWND window) override;
    void finish(platform::HWND window) override;
};

class QtShellPort : public ShellPort {
public:
    std::uint8_t runSync(platform::HWND owner, std::uint8_t current,
                         platform::DWORD capabilities) override;
};

class QtProgressMeterPort final : public ProgressMeterPort {
public:
    void run(platform::HWND owner, platform::WORD number) override;
    void progress(std::uint32_t total, std::uint32_t done) override;
    void end() override;
    // The box while it is up (tests); nullptr otherwise.
    support::ui::MeterBox* box() const { return box_.data(); }

private:
    QPointer<support::ui::MeterBox> box_;
    bool running_ = false; // inside run()
    bool ended_ = false;   // end() came while running
};

class QtEditMeterPort final : public MeterPort {
public:
    // `periodMs`: how often a step of the work runs while the box is up (the
    // owner's timer); tests may pass 0.
    explicit QtEditMeterPort(unsigned periodMs = kTimerPeriodMs) : periodMs_(periodMs) {}
    void Run(platform::HWND owner, int titleId, MeterWork& work) override;

private:
    unsigned periodMs_;
};

} // namespace sequencer::ui
