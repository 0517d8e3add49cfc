#pragma once
// The operator's commands on the image buffer: load, save, view, the read report on
// demand and the choice of the sum sent to the programmer.

namespace tqv {

class Station;

void WireDataCommands(Station& st);
// "View Data Buffer": only once a chip has been chosen.
void ViewDataBuffer1Click(Station& st);

} // namespace tqv
