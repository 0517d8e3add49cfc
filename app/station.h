#pragma once
// Station owns every record of the program and the handlers that work on them. The
// main window creates one; tests create as many as they like. Nothing here is global.

#include "app/dialogs.h"
#include "app/log_file.h"
#include "app/serial_number.h"
#include "chips/chip_profile.h"
#include "chips/chip_settings.h"
#include "core/env.h"
#include "data/data_buffer.h"
#include "data/data_reports.h"
#include "data/data_view.h"
#include "data/hex_grid.h"
#include "data/project_file.h"
#include "link/channel.h"
#include "link/link_context.h"
#include "link/program_config.h"
#include "link/receive.h"
#include "link/responses.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tqv {

class Station {
public:
    Station(Edition edition, Seams& seams);
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    Edition edition;
    Seams& seams;
    Panel panel;
    // Before the log, which writes into it, so it outlives every line.
    LogWorkingFile logWork;
    InfoLog log;
    Env env;

    ChipProfile chip;
    ChipChooser* chipChooser = nullptr; // the chip selection dialog, set by the main window
    DataBuffer buffer;
    LoadState load;
    ChecksumState sums;
    ProjectReserved project;
    HexGridState grid;
    DataView dataView{buffer, load};
    DataRecords Data() { return {env, chip, buffer, load, sums, grid}; }
    ProgrammerChannel channel1;
    ProgrammerChannel channel2;
    LinkState link;
    std::string StartDir;
    // The name of the project file whose job the buffer holds; empty once a data file
    // is loaded over it. The records name their job by it.
    std::string projectFile;
    FirmwareState firmware; // the programmer firmware read at start-up

    // The link: the collected settings, the view of the records its routines share, and
    // the two ports' listeners.
    ProgramConfig config;
    LinkContext linkCtx{env, chip, buffer, load, sums, grid, link, config, channel1, channel2};
    ChannelListener listener1{linkCtx, channel1};
    ChannelListener listener2{linkCtx, channel2};
    ResponseHandling responses{linkCtx};
    ConfigSNForm configSN;
    LogCfgForm logCfg;
    SetAdrForm setAdr;
    RdSetForm rdSet;
    AddressWriteData addressWrite;

    ProgrammerChannel& Channel(int n) { return n == 1 ? channel1 : channel2; }

    // Where a port that cannot be used is told: the log unless a front end takes it
    // (the command line puts it on standard error).
    std::function<void(const std::string& port, const std::string& line)> portTrouble;
    // The lines "Fresh" gave, so that the search right after it does not repeat them.
    std::vector<std::string> freshPortLines;
    // The first search binds by position; later ones keep each channel's programmer.
    bool searchedOnce = false;
    // A search is opening its ports: ports that come and go wait for it.
    bool searchUnderway = false;
    // What was last said of each port that came but could not be used, so that every
    // change of the port list does not say it again.
    std::vector<std::string> arrivalLines;

    // The online serial numbers: each chip's own, and the ones failed chips gave back.
    SerialNumberPool serialNumbers;
    SerialLedgerLink serialLedger;
    struct SerialNumberJobs : OutcomeListener {
        explicit SerialNumberJobs(Station& s) : st(s) {}
        void OperationEnded(const OperationOutcome& outcome) override;
        Station& st;
    } serialNumberJobs{*this};

    // Remembers what each programmer was last downloaded, so that an automatic run that
    // fails on a programmer holding another job says what to do about it.
    struct JobHints : OutcomeListener {
        explicit JobHints(Station& s) : st(s) {}
        void OperationEnded(const OperationOutcome& outcome) override;
        Station& st;
    } jobHints{*this};
    // The hint's words: the window's button, or the command line's command.
    const Message* downloadHint = &msg::HintPressDownload;

    // The link's way to the firmware image and its upgrade.
    struct Firmware : FirmwareUpgrader {
        explicit Firmware(Station& s) : st(s) {}
        std::string VersionText() const override;
        void StartFirmwareUpgrade(ProgrammerChannel& channel) override;
        Station& st;
    } firmwareUpgrader{*this};

    // The start-up defaults of every record.
    void InitRunState();

    // Runs one operator command or event: a CommandError (bad number text, file error,
    // port error) ends it and shows its text in an error box; the program goes on.
    void Guarded(const std::function<void()>& handler);
    // The same, packaged for a control's onClick/onChange.
    std::function<void()> Handler(std::function<void()> handler);
};

} // namespace tqv
