#pragma once
// The operator's commands that make the programmers work: Download, Auto, Blank check,
// Erase, Program and Verify on every channel that may take them, and Read chip, Read
// chip ID and status and Address write on channel 1. Each returns as soon as its first
// requests are sent; the responses and the timers carry the operation on.

namespace tqv {

class Station;
struct ProgrammerChannel;

void SpdBtnDownLoadClick(Station& st);
void SpdBtnAutoPClick(Station& st);
void BlankCheck1Click(Station& st);
void SpdBtnEraseClick(Station& st);
void SpdBtnProgClick(Station& st);
void SpdBtnVerifyClick(Station& st);
void SpeedButtonRDClick(Station& st);
void ReadChipIDandStatus1Click(Station& st);
void AddressWrite1Click(Station& st);

// A key pressed while the main window itself has the keyboard focus (never a key typed
// into a field): Space or Enter start Auto when its button is enabled.
enum class Key { Space, Enter, Other };
void FormKeyPress(Station& st, Key key);

// A channel may take a new command: connected, not busy, and not in the middle of a
// streamed transfer that the timers run unsupervised.
bool Eligible(const Station& st, const ProgrammerChannel& channel);

// The image buffer is too large to copy for every job, so what would rewrite it (a load,
// a project, a chip choice, a chip read into it, the fixed S/N) waits until no channel
// sends from it or reads into it. Shows the message that names those channels and
// returns true when the command must stop.
bool RefusedWhileImageInUse(Station& st);

void WireOperations(Station& st);

} // namespace tqv
