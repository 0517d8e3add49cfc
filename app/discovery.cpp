#include "app/discovery.h"

#include "app/station.h"
#include "core/format.h"
#include "link/discovery.h"
#include "link/receive.h"
#include "link/requests.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

using Plan = std::vector<std::pair<int, std::string>>; // channel, port

// Sends the queries of the first `opened` plan entries, 50 ms after their ports opened.
void QueryOpened(Station& st, std::shared_ptr<const Plan> plan, size_t opened, uint32_t search,
                 bool arrival) {
    Defer(st, 50, [&st, plan, opened, search, arrival] {
        st.Guarded([&] {
            if (search != st.link.SearchGeneration) return;
            for (size_t i = 0; i < opened; ++i) {
                ProgrammerChannel& ch = st.Channel((*plan)[i].first);
                if (!ch.Port->IsOpen()) continue;
                SendIdentifyQuery(ch);
                ExpectAnswer(st, ch, search);
            }
            if (!arrival) st.searchUnderway = false;
        });
    });
}

// Opens the ports of the plan on their channels, then, 50 ms later without holding up
// the window, sends each its query. Every port has its 50 ms between its open and its
// query; the ports wait them out together, since each programmer sees only its own.
// A refresh or a newer search drops the queries; an open error ends the search with its
// error box, the ports opened before it still queried.
// arrival: one port that came while the program ran; the search of the other channel,
// if any, is not this one's to end, and channel 2 leaves channel 1's caption alone.
void SearchPlan(Station& st, std::shared_ptr<const Plan> plan, uint32_t search, bool arrival = false) {
    if (plan->empty()) {
        if (!arrival) st.searchUnderway = false;
        return;
    }
    for (size_t i = 0; i < plan->size(); ++i) {
        const auto& [number, name] = (*plan)[i];
        ProgrammerChannel& ch = st.Channel(number);
        ch.TimeoutTicks = 500;
        ch.Connected = false;
        if (!arrival || number == 1) st.panel.InfoPanel.caption = st.env.T(msg::SearchingDevices);
        st.log.WriteInfo(Fmt(st.env.T(msg::CheckingDevice), number, name.c_str()));
        ch.PortName = name;
        ch.StableKey = st.seams.ports.StableKey(name);
        try {
            ch.Port->Open(name);
        } catch (...) {
            // The open error ends the search with its box; the ports may move again.
            if (!arrival) st.searchUnderway = false;
            if (i > 0) QueryOpened(st, plan, i, search, true);
            throw;
        }
    }
    QueryOpened(st, plan, plan->size(), search, arrival);
}

// The first search binds list entry 0 to channel 1 and entry 1 to channel 2. After it,
// a channel keeps its programmer: a port whose programmer a channel had goes back to
// that channel, and the other ports fill the free channels in list order, so a port that
// was busy at the start does not push the other programmer onto another channel.
Plan BindChannels(Station& st, const std::vector<std::string>& names) {
    Plan plan;
    if (!st.searchedOnce) {
        for (size_t i = 0; i < names.size() && i < 2; ++i)
            plan.emplace_back(static_cast<int>(i) + 1, names[i]);
        return plan;
    }
    std::vector<bool> used(names.size(), false);
    std::array<std::optional<std::string>, 2> bound;
    for (int n = 1; n <= 2; ++n) {
        const std::string& key = st.Channel(n).StableKey;
        if (key.empty()) continue;
        for (size_t i = 0; i < names.size(); ++i)
            if (!used[i] && st.seams.ports.StableKey(names[i]) == key) {
                used[i] = true;
                bound[static_cast<size_t>(n - 1)] = names[i];
                break;
            }
    }
    // Newcomers go first to a channel that never had a programmer, so that a channel
    // whose own programmer is away keeps its place for it while another one is free.
    std::vector<int> free;
    for (int n = 1; n <= 2; ++n)
        if (!bound[static_cast<size_t>(n - 1)] && st.Channel(n).StableKey.empty()) free.push_back(n);
    for (int n = 1; n <= 2; ++n)
        if (!bound[static_cast<size_t>(n - 1)] && !st.Channel(n).StableKey.empty()) free.push_back(n);
    size_t next = 0;
    for (int n : free) {
        while (next < names.size() && used[next])
            ++next;
        if (next >= names.size()) break;
        used[next] = true;
        bound[static_cast<size_t>(n - 1)] = names[next];
    }
    for (int n = 1; n <= 2; ++n)
        if (bound[static_cast<size_t>(n - 1)]) plan.emplace_back(n, *bound[static_cast<size_t>(n - 1)]);
    return plan;
}

} // namespace

void BitBtnFreshClick(Station& st) {
    ++st.link.SearchGeneration;
    st.searchUnderway = false;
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
                      if (std::find(told.begin(), told.end(), line) == told.end())
                          TellPortTrouble(st, port, line);
                  });
    auto plan = std::make_shared<const Plan>(BindChannels(st, st.panel.ComboBoxCOM.items));
    st.searchedOnce = true;
    st.searchUnderway = true;
    st.arrivalLines.clear();
    SearchPlan(st, plan, search);
}

namespace {

bool Free(const ProgrammerChannel& ch) {
    return !ch.Port->IsOpen() && !ch.Connected && !ch.Busy && !ch.Streaming;
}

bool BoundTo(Station& st, const std::string& port) {
    for (const ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (ch->Port->IsOpen() && ch->PortName == port) return true;
    return false;
}

// The free channel a newcomer goes to: the one that had it, else one that never had a
// programmer, else one whose programmer is away.
ProgrammerChannel* HomeFor(Station& st, const std::string& key) {
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (Free(*ch) && !ch->StableKey.empty() && ch->StableKey == key) return ch;
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (Free(*ch) && ch->StableKey.empty()) return ch;
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (Free(*ch)) return ch;
    return nullptr;
}

} // namespace

void PortsChanged(Station& st) {
    // The search binds every port itself; what changed meanwhile is seen when it is done.
    if (st.searchUnderway || !st.searchedOnce) return;
    PortSource& ports = st.seams.ports;
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (ch->Port->IsOpen() && !ch->PortName.empty() && !ports.Present(ch->PortName))
            RequestHangup(st.linkCtx, *ch);
    const std::vector<std::string> candidates = ports.ListCandidates();
    // A port that is no longer there may be said again when it comes back.
    std::erase_if(st.arrivalLines, [&](const std::string& line) {
        return std::none_of(candidates.begin(), candidates.end(), [&](const std::string& c) {
            return ports.Present(c) && line.find(c) != std::string::npos;
        });
    });
    for (const std::string& name : candidates) {
        if (!ports.Present(name) || BoundTo(st, name)) continue;
        const std::string key = ports.StableKey(name);
        ProgrammerChannel* home = HomeFor(st, key);
        if (!home) return;
        if (!ports.TestOpen(name)) {
            const std::string line = PortTroubleText(name, ports.Diagnose(name), st.edition);
            if (std::find(st.arrivalLines.begin(), st.arrivalLines.end(), line) == st.arrivalLines.end()) {
                st.arrivalLines.push_back(line);
                TellPortTrouble(st, name, line);
            }
            continue;
        }
        Combo& list = st.panel.ComboBoxCOM;
        if (std::find(list.items.begin(), list.items.end(), name) == list.items.end()) {
            list.items.push_back(name);
            list.Select(static_cast<int>(list.items.size()) - 1);
        }
        home->RxCount = 0;
        home->Streaming = false;
        home->StateCode = StIdle;
        if (home->Gauge) {
            home->Gauge->progress = 0;
            home->Gauge->color = GaugeColor::Blue;
        }
        auto plan = std::make_shared<const Plan>(Plan{{home->Number, name}});
        SearchPlan(st, plan, st.link.SearchGeneration, true);
    }
}

} // namespace tqv
