#pragma once
// The connection box: "Fresh" lists the programmer ports, "Connecting" opens the first
// two, sends each the identification query and lets the replies decide.

namespace tqv {

class Station;

void BitBtnFreshClick(Station& st);
void BitBtnFindCOMClick(Station& st);

// The ports changed while the program runs (a programmer plugged in or out): a bound
// port that went away is hung up, and a candidate port that came is bound to a free
// channel (the one that had its programmer, where it is free) and identified as the
// search identifies it. A channel at work is never touched.
void PortsChanged(Station& st);

} // namespace tqv
