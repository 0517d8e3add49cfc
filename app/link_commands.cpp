#include "app/link_commands.h"

#include "app/discovery.h"
#include "app/serial_number.h"
#include "app/station.h"

namespace tqv {

void WireLinkCommands(Station& st) {
    st.seams.port1.SetListener(&st.listener1);
    st.seams.port2.SetListener(&st.listener2);

    st.panel.BitBtnFresh.onClick = st.Handler([&st] { BitBtnFreshClick(st); });
    st.panel.BitBtnFindCOM.onClick = st.Handler([&st] { BitBtnFindCOMClick(st); });
    WireSerialNumbers(st);
}

} // namespace tqv
