#pragma once
// The connection box: "Fresh" lists the programmer ports, "Connecting" opens the first
// two, sends each the identification query and lets the replies decide.

namespace tqv {

class Station;

void BitBtnFreshClick(Station& st);
void BitBtnFindCOMClick(Station& st);

} // namespace tqv
