#include "app/startup.h"

#include "app/firmware_commands.h"
#include "app/info_pane.h"
#include "app/log_file.h"
#include "app/station.h"
#include "core/format.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tqv {

namespace {

void ClosePorts(Station& st) {
    for (SerialPort* port : {&st.seams.port1, &st.seams.port2})
        if (port->IsOpen()) port->Close();
}

std::string ShortDate(Clock& clock) {
    const std::tm t = clock.Now();
    return Fmt("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

} // namespace

void FormShow(Station& st) {
    Panel& p = st.panel;

    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    st.StartDir = ec ? std::string() : cwd.string();

    // The hex grid's column widths and header texts belong to the grid model
    // (HexGridHeaderText in data/hex_grid.h); the file field's height to the layout.
    p.TabChipSet.visible = false;
    p.TabSheetFlash.visible = false;
    p.PageControlMain.active = 0;

    if (st.edition == Edition::English) ApplyEnglishCaptions(p);

    // A Log directory that cannot be made is not reported here: the automatic log
    // reports its own failure at close.
    if (!fs::is_directory(LogDirName, ec)) fs::create_directory(fs::path(st.StartDir) / LogDirName, ec);

    // What a run before this one left without its close is kept first, then this run's
    // lines go to disk as they are written.
    const std::string logDir = (fs::path(st.StartDir) / LogDirName).string();
    RecoverWorkingLogs(logDir);
    if (st.logWork.Start(logDir, st.seams.clock.Now())) st.log.SetSink(&st.logWork);

    st.InitRunState();

    LoadStartupFirmware(st);

    st.log.WriteInfo(Fmt(st.env.T(msg::Greeting), ShortDate(st.seams.clock).c_str()));
    st.log.WriteInfo(st.env.T(msg::VoltageStart));

    p.BitBtnFresh.Click();
    p.BitBtnFindCOM.Click();
}

void SpdBtnExitClick(Station& st) {
    ClosePorts(st);
    st.panel.TQVProgrammer.Close(Window::Result::None);
}

bool FormClose(Station& st) {
    ClosePorts(st);
    return WriteLogFileAtClose(st);
}

void WireStartup(Station& st) {
    Panel& p = st.panel;
    p.SpdBtnExit.onClick = st.Handler([&st] { SpdBtnExitClick(st); });
    p.Exit1.onClick = st.Handler([&st] { SpdBtnExitClick(st); });
    WireInfoPane(st);
}

} // namespace tqv
