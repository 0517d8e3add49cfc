#include "app/discovery.h"

#include "app/station.h"
#include "core/format.h"
#include "link/discovery.h"
#include "link/requests.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tqv {

namespace {

void ClearPortList(Combo& list) {
    list.items.clear();
    list.index = -1;
}

void TellPortTrouble(Station& st, const std::string& port, const std::string& line) {
    if (st.portTrouble)
        st.portTrouble(port, line);
    else
        st.log.WriteInfo(line);
}

void Defer(Station& st, int ms, std::function<void()> call) {
    if (st.seams.scheduler)
        st.seams.scheduler->After(ms, std::move(call));
    else
        call();
}

// A port where nothing answers would otherwise leave the operator with no word at all:
// one second after the query it gets the line a wrong reply gets. A late reply is still
// judged, so a slow programmer connects all the same. Without a scheduler there is no
// time to wait, and nothing is said.
void ExpectAnswer(Station& st, ProgrammerChannel& ch, uint32_t search) {
    if (!st.seams.scheduler) return;
    st.seams.scheduler->After(1000, [&st, &ch, search] {
        if (search != st.link.SearchGeneration || !ch.QueryOpen || ch.Connected || !ch.Port->IsOpen()) return;
        st.log.WriteInfoC(ch.Number, st.env.T(msg::NoDeviceFound));
    });
}

// Opens the port of list entry i (channel i+1), then, 50 ms later without holding up
// the window, sends the query and goes on with the next entry. A refresh or a newer
// search ends the chain; an open error ends it with its error box.
void SearchEntry(Station& st, std::shared_ptr<const std::vector<std::string>> names, size_t i,
                 uint32_t search) {
    if (search != st.link.SearchGeneration || i >= std::min<size_t>(2, names->size())) return;
    ProgrammerChannel& ch = st.Channel(static_cast<int>(i) + 1);
    const std::string& name = (*names)[i];
    ch.TimeoutTicks = 500;
    ch.Connected = false;
    st.panel.InfoPanel.caption = st.env.T(msg::SearchingDevices);
    st.log.WriteInfo(Fmt(st.env.T(msg::CheckingDevice), static_cast<int>(i) + 1, name.c_str()));
    ch.PortName = name;
    ch.Port->Open(name);
    Defer(st, 50, [&st, names, i, search, &ch] {
        st.Guarded([&] {
            if (search != st.link.SearchGeneration) return;
            if (ch.Port->IsOpen()) {
                SendIdentifyQuery(ch);
                ExpectAnswer(st, ch, search);
            }
            SearchEntry(st, names, i + 1, search);
        });
    });
}

} // namespace

void BitBtnFreshClick(Station& st) {
    ++st.link.SearchGeneration;
    ClearPortList(st.panel.ComboBoxCOM);
    st.link.DevicesFound = 0;
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2}) {
        if (ch->Port->IsOpen()) ch->Port->Close();
        ch->Connected = false;
        ch->Busy = false;
    }
    st.freshPortLines.clear();
    BuildPortList(st.panel.ComboBoxCOM, st.seams.ports, st.edition,
                  [&st](const std::string& port, const std::string& line) {
                      st.freshPortLines.push_back(line);
                      TellPortTrouble(st, port, line);
                  });
}

void BitBtnFindCOMClick(Station& st) {
    const uint32_t search = ++st.link.SearchGeneration;
    st.link.DevicesFound = 0;
    ClearPortList(st.panel.ComboBoxCOM);
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2}) {
        ch->RxCount = 0;
        ch->Streaming = false;
        ch->Busy = false;
        ch->Connected = false;
        ch->Gauge->enabled = false;
        ch->Gauge->progress = 0;
        ch->Gauge->color = GaugeColor::Blue;
        if (ch->Port->IsOpen()) ch->Port->Close();
    }
    // Start-up runs "Fresh" and then the search: a port's trouble is told once.
    const std::vector<std::string> told = std::move(st.freshPortLines);
    st.freshPortLines.clear();
    BuildPortList(st.panel.ComboBoxCOM, st.seams.ports, st.edition,
                  [&st, &told](const std::string& port, const std::string& line) {
                      if (std::find(told.begin(), told.end(), line) == told.end()) TellPortTrouble(st, port, line);
                  });
    auto names = std::make_shared<const std::vector<std::string>>(st.panel.ComboBoxCOM.items);
    SearchEntry(st, names, 0, search);
}

} // namespace tqv
