#include "app/firmware_commands.h"

#include "app/startup.h"
#include "app/station.h"
#include "core/errors.h"
#include "link/firmware_upgrade.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tqv {

namespace {

fs::path ImagePath(const Station& st) {
    return fs::path(st.StartDir) / FirmwareImageName;
}

bool ImageFileExists(const Station& st) {
    std::error_code ec;
    return fs::is_regular_file(ImagePath(st), ec);
}

} // namespace

void LoadStartupFirmware(Station& st) {
    if (!ImageFileExists(st)) {
        ForgetFirmwareImage(st.firmware);
        st.log.WriteInfo(st.env.T(msg::FirmwareMissingLine));
        st.env.Info(st.env.T(msg::FirmwareMissingBox));
        return;
    }
    try {
        LoadFirmwareImage(ImagePath(st).string(), st.firmware);
    } catch (const FileError& e) {
        // The rest of the start-up (the port search above all) does not depend on it.
        ForgetFirmwareImage(st.firmware);
        st.env.Error(e.what());
    }
}

void DoFirmwareUpgrade1Click(Station& st) {
    if (!ImageFileExists(st)) {
        st.firmware.FirmwareValid = false;
        st.env.Info(st.env.T(msg::FirmwareMissingBox));
        return;
    }
    if (!st.firmware.FirmwareValid || st.link.DevicesFound == 0) {
        st.env.Info(st.env.T(msg::NoDeviceConnected));
        return;
    }
    // Every connected programmer, by its channel: counting the first DevicesFound channels
    // would pick channel 1 when only programmer 2 answered the search.
    for (ProgrammerChannel* c : {&st.channel1, &st.channel2}) {
        ProgrammerChannel& ch = *c;
        // An operation under way is not cut off half way by firmware blocks.
        if (!ch.Connected || ch.Busy || ch.Streaming) continue;
        ch.RxCount = 0;
        StartFirmwareUpgrade(st.linkCtx, ch);
    }
}

void WireFirmwareCommands(Station& st) {
    st.panel.DoFirmwareUpgrade1.onClick = st.Handler([&st] { DoFirmwareUpgrade1Click(st); });
}

} // namespace tqv
