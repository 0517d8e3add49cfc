#include "app/link_commands.h"

#include "app/discovery.h"
#include "app/serial_number.h"
#include "app/station.h"

namespace tqv {

void WireLinkCommands(Station& st) {
    st.channel1.Number = 1;
    st.channel2.Number = 2;
    st.channel1.Port = &st.seams.port1;
    st.channel2.Port = &st.seams.port2;
    st.channel1.Gauge = &st.panel.GaugeBar1;
    st.channel2.Gauge = &st.panel.GaugeBar2;
    st.seams.port1.SetListener(&st.listener1);
    st.seams.port2.SetListener(&st.listener2);

    LinkHooks& hooks = st.linkCtx.hooks;
    hooks.reportReadData = [&st] {
        DataRecords d = st.Data();
        ReportReadData(d, st.load.ReadSize);
    };
    hooks.reportChipRange = [&st] {
        DataRecords d = st.Data();
        ReportChipRange(d);
    };
    hooks.reportChecksums = [&st](uint32_t first, uint32_t last) {
        DataRecords d = st.Data();
        ReportChecksums(d, first, last);
    };

    st.panel.BitBtnFresh.onClick = st.Handler([&st] { BitBtnFreshClick(st); });
    st.panel.BitBtnFindCOM.onClick = st.Handler([&st] { BitBtnFindCOMClick(st); });
    WireSerialNumbers(st);
}

} // namespace tqv
