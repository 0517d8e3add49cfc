/*
 * Holds the program's wording as compile-time pairs of an English and a Chinese string. A caller
 * names a message, calls it with an edition to get one of the two pointers, and, where the text
 * has placeholders, fills them in with its own values. The same values serve whichever edition is
 * picked, so the two strings of a message must keep the same placeholders in the same order and of
 * the same kinds. Some messages are fragments that are joined to others or put into their
 * placeholders; their blanks, commas and missing full stops are part of the wording.
 */
#pragma once
// Every text the program shows or logs, in both editions, in one place. Code names a
// message; it never repeats the literal. Texts are the operators' own, misspellings and
// all: scripts and habits on the production line depend on them.
//
// Format strings follow the program's conventions (see core/format.h): %x prints
// upper-case hexadecimal, a precision such as %0.2x gives that many digits at least.

#include "core/edition.h"

namespace tqv {

// Both fields point to string literals, which live as long as the program, so a Message owns
// nothing and may be copied freely. It is filled by position, English first; giving one string
// alone would leave cn null, which is what Same prevents. An edition other than English gets the
// Chinese text.
struct Message {
    const char* en;
    const char* cn;
    constexpr const char* operator()(Edition e) const { return e == Edition::English ? en : cn; }
};

// A message that both editions show alike.
constexpr Message Same(const char* both) {
    // Both fields get the one pointer, so the choice of edition makes no difference and neither
    // field is null.
    return Message{both, both};
}

namespace msg {

// ---- start-up, main window, information log -----------------------------------------
inline constexpr Message AppTitle = Same("TolvanQV-Zeza  Flash Programmer");
// One blank stands before Flash here and two in AppTitle, so the two do not match in an exact
// comparison.
inline constexpr Message MainCaption = Same("TolvanQV-Zeza Flash Programmer");
// The question marks are plain characters and not placeholders: the text takes no argument.
inline constexpr Message DevicePanelStart = Same("Device = ??????");
inline constexpr Message FirmwareMissingLine = Same("File of \"TLxQVZeza.TFR\" not Found!");
// The image's file name is spelled out in both editions here, in the line above and in the doctor
// texts DoctorLoaderFix and DoctorFirmware; a new name has to go into all of them.
inline constexpr Message FirmwareMissingBox{"File \"TLxQVZeza.TFR\" not found, please confirm!",
                                            "文件\"TLxQVZeza.TFR\"没有找到，请确认！"};
inline constexpr Message Greeting = Same("Hello TolvanQV-Zeza User! ----- %s");
// The same wording as Voltage33Selected, but a literal of its own: a change to one does not reach
// the other.
inline constexpr Message VoltageStart = Same("3.3V Interface is selected!");
// Saving the information pane.
inline constexpr Message InfoSaveFilter = Same("All Log Files(*.Log)|*.log");
// A pattern with its star, as in the filter above, and not a bare extension.
inline constexpr Message InfoSaveDefaultExt = Same("*.log");
// A window edition started where there is no display to open it on.
inline constexpr Message NoDisplay{
    "%s: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set); without a display, "
    "use tolvanqv-cli.",
    "%s：没有可显示窗口的显示器（未设置 DISPLAY 和 WAYLAND_DISPLAY）；没有显示器时请使用 tolvanqv-cli。"};

// ---- chip catalogue, chip selection, chip settings ------------------------------------
// Chip selection dialog.
inline constexpr Message ChipSelectCaption = Same("Chip Selection");
inline constexpr Message ChipSelectPrompt = {"Click to Select!", "点击选择芯片....."};
// Reaction to a new chip name; the same in both editions.
inline constexpr Message ChipSelected = Same("Chip \"%s\" is selectd.");
// One size in two units, bytes first: a 4096-byte flash reads 4096B/4KB. The text does no scaling,
// so the caller passes both figures.
inline constexpr Message ChipSizeBytes = Same("Chip Main Flash is %dB/%dKB.");
// Kilobytes first, then megabytes: 8192KB/8MB. As %d prints whole numbers only, a 512 KB flash
// cannot be shown exactly in the second figure; the byte form above suits it.
inline constexpr Message ChipSizeMegabytes = Same("Chip Main Flash is %dKB/%dMB.");
inline constexpr Message FlashSizeBytes = Same("%d Byte");
// The number has to be in kilobytes already: 65536 bytes are passed as 64.
inline constexpr Message FlashSizeKBytes = Same("%d KByte");
inline constexpr Message ChipChoiceRule = Same("..............................................");
// Chip settings; the same in both editions.
inline constexpr Message Voltage33Selected = Same("3.3V Interface is selected!");
// The voltage is part of the wording and not an argument, so a further voltage needs a message of
// its own.
inline constexpr Message Voltage50Selected = Same("5.0V Interface is selected!");
inline constexpr Message Voltage18Selected = Same("1.8V Interface is selected!");
// Two digits at least, upper case after a lower-case 0x: the value 5 shows as 0x05, 28 as 0x1C.
inline constexpr Message ProtectionLabel = Same("Protected Setting: 0x%0.2x.");     // LabelWP
inline constexpr Message ProtectionComposed = Same("Protected Setting:  0x%0.2x."); // log line, two blanks

// ---- data buffer, files, reports --------------------------------------------------------
inline constexpr Message LoadFileFilter = Same(
    "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|All Motorola Hex "
    "Files(*.S19,*.Sxx)|*.S19;*.Sx|All Hex/Binary Files (*.Hex,*.S1*,*.Bin)|*.Hex;*.S1*;*.Bin");
// The same patterns as the last entry of LoadFileFilter, joined by semicolons; a file type added
// there belongs here too.
inline constexpr Message LoadFileDefaultExt = Same("*.Hex;*.S1*;*.Bin");
// Description and pattern are parted by a bar, as in the other filters. Saving offers binary files
// only, although loading also offers the Hex and S-record forms.
inline constexpr Message SaveFileFilter = Same("All Binary Files(*.BIN)|*.BIN");
inline constexpr Message SaveFileDefaultExt = Same("*.bin");
inline constexpr Message LoadObjectFile = Same("Load object file : %s");
// Names neither the file nor a reason, unlike the four messages that follow.
inline constexpr Message ReadFileDataError = Same("Read File Data Error!");
// File errors carry the system's reason; both editions show them alike.
inline constexpr Message CannotOpenFile = Same("Cannot open file \"%s\": %s");
// The file errors take the name first and the reason second. Both are strings, so swapped
// arguments would pass a check of types and show only in the text.
inline constexpr Message CannotReadFile = Same("Cannot read file \"%s\": %s");
inline constexpr Message CannotCreateFile = Same("Cannot create file \"%s\": %s");
inline constexpr Message CannotWriteFile = Same("Cannot write file \"%s\": %s");
// At least six digits: 0x1F00 shows as 0x001F00, while an address that needs seven digits is
// printed whole and not cut.
inline constexpr Message FileStartAddress = {"File Start Address = 0x%0.6x.", "目标文件首地址 = 0x%0.6x."};
// The extra blanks bring the equals sign under that of the start address line; the check sum line
// below is padded to the same column.
inline constexpr Message FileEndAddress = {"File End Address   = 0x%0.6x.", "目标文件尾地址 = 0x%0.6x."};
// Eight digits, enough for a full 32-bit sum, where the addresses around it have six.
inline constexpr Message FileAccCheckSum = Same("File ACC CheckSum  = 0x%0.8x.");
inline constexpr Message ChipStartAddress = {"Chip Start Address = 0x%0.6x.", "目标芯片首地址 = 0x%0.6x."};
// Padded like FileEndAddress, so that the chip's two English lines align as well.
inline constexpr Message ChipEndAddress = {"Chip End Address   = 0x%0.6x.", "目标芯片尾地址 = 0x%0.6x."};
// The paged report speaks Chinese in both editions.
inline constexpr Message PagedFileStart = Same(FileStartAddress.cn);
// Taken from the cn field of the message above and not typed again, so a change to the Chinese
// wording reaches the paged report by itself. The message it copies has to stay declared before
// it.
inline constexpr Message PagedFileEnd = Same(FileEndAddress.cn);
inline constexpr Message PagedChipStart = Same(ChipStartAddress.cn);
inline constexpr Message PagedChipEnd = Same(ChipEndAddress.cn);
// The three actual-data lines are padded to one column for the equals sign: the longest label,
// this one, has a single blank, the others two or three.
inline constexpr Message ActualDataStart = Same("Actual Data Start Address = 0x%0.6x.");
inline constexpr Message ActualDataEnd = Same("Actual Data End Address   = 0x%0.6x.");
// Decimal, while the two addresses before it are hexadecimal: a range of 256 bytes shows as 256 B.
inline constexpr Message ActualDataSize = Same("Actual Data Size in Byte  = %d B.");
inline constexpr Message ChipAcc32CheckSum = Same("Chip ACC32 CheckSum  = 0x%0.8x.");
// The sum comes first and the CRC second, each with four digits at least. The width is a minimum:
// a sum wider than 16 bits would print in full, so the caller has to reduce it if four digits are
// wanted.
inline constexpr Message ChipAccCrcCheckSum = Same("Chip ACC/CRC CheckSum  = 0x%0.4x/0x%0.4x.");
// Eight digits and a colon here, against six digits and an equals sign in the load report; the two
// reports are not laid out alike.
inline constexpr Message ReadDataEndAddress = Same("Read Data End Address : 0x%0.8x.");
inline constexpr Message ReadChipAcc32CheckSum = Same("Read Chip ACC32 CheckSum  = 0x%0.8x.");
// The 16-bit form of the sum, in four digits; ChipAcc32CheckSum and ReadChipAcc32CheckSum show
// eight.
inline constexpr Message StatusAccCheckSum = Same("ACC CheckSum : 0x%0.4x");
inline constexpr Message StatusCrcCheckSum = Same("CRC CheckSum : 0x%0.4x");
inline constexpr Message NoDataToBeSaved = {"No data to be saved!", "没有数据需要保存!"};
inline constexpr Message FileHasBeenSaved = {"File \"%s\" has been saved!", "文件\"%s\"已保存！"};
inline constexpr Message DataViewCaption = Same("View Data Buffer Form");
// The sixteen column digits stand four characters apart. The blanks are the layout: taking one out
// moves the columns to its right, and the alignment needs a font of fixed width.
inline constexpr Message DataViewHeader =
    Same("            0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F");
// The blank at the end parts the label from what stands beside it.
inline constexpr Message DataViewGoto = Same("GOTO: ");
inline constexpr Message DataViewGo = Same("GO");
inline constexpr Message DataViewPageUp = Same("Page Up");
inline constexpr Message DataViewPageDown = Same("Page Down");
inline constexpr Message DataViewOk = Same("OK");

// ---- link: ports, discovery, requests, serial numbers -----------------------------------
inline constexpr Message NoDeviceAvalible = Same("No Device Avalible");
// Translated, unlike the search texts below, which are English in both editions.
inline constexpr Message PleaseSelectComAfterHangup =
    Message{"Please select COM......", "请选择通讯口......"};
inline constexpr Message SearchingDevices = Same("Searching Devices............");
// The device number comes first and the port second.
inline constexpr Message CheckingDevice = Same("Checking Device %d In %s............");
inline constexpr Message FindDevice = Message{"Find Device: %s!", "找到设备 ：%s!"};
inline constexpr Message NoDeviceFound = Message{"No Device Found!", "未找到设备!"};
inline constexpr Message RawReadDone = Same("目标芯片数据已读出。");
// The port comes first, then the reason, which the text itself puts in brackets.
inline constexpr Message SerialOpenError = Same("Error opening serial port:%s (%s)");
// Chinese in both editions, as RawReadDone is: Same makes the English edition show this very text.
inline constexpr Message FixedSnEmpty = Same("请输入有效的序列号数据!");
inline constexpr Message FixedSnCaption = Same("Config S/N Constant");
// The image buffer ends at 0x8200000; a serial number or fixed text that would run past
// it is refused rather than cut short.
inline constexpr Message SnBeyondBuffer =
    Message{"S/N address 0x%0.8x is beyond the data buffer, nothing is written!",
            "序列号地址 0x%0.8x 超出数据缓冲区，未写入任何数据！"};
// The address-write dialog; its captions are the same in both editions.
inline constexpr Message SetAdrCaption = Same("SetAdrForm");
// The trailing blanks belong to the label: two here, one in DataViewLabel's counterpart
// SetAdrDataLabel.
inline constexpr Message SetAdrStartLabel = Same("Start Address :  ");
// A ready text of four zero digits, not a format: no address is filled in.
inline constexpr Message SetAdrStartText = Same("0x0000");
inline constexpr Message SetAdrDataLabel = Same("Data to Write: ");
// One write at address carries a bounded number of bytes; longer data are refused
// rather than cut short or sent as a request the programmer cannot take.
inline constexpr Message AddrWriteTooMuchData =
    Message{"Too much data to write: at most %d bytes!", "写入数据过多：最多 %d 字节！"};
// The read-size dialog; the Chinese edition keeps the layout's texts.
inline constexpr Message RdSetCaption = Same("Read Chip Setting Dialog");
inline constexpr Message ReadByChipSize =
    Message{"Read data using chip flash Size", "按芯片实际大小读取数据"};
inline constexpr Message ReadByFileSize =
    Message{"Read data using loaded file size", "按加载的数据文件大小读取数据"};
// One of several messages that read OK. They have names of their own, so one place can be reworded
// without touching the others; RecordsOk is not a button text but the counterpart of NG.
inline constexpr Message DialogOk = Same("OK");

// ---- operations: commands, supervision, responses, results -----------------------------
inline constexpr Message PleaseSelectChipType = {"Please select Chip Type!", "请选择并确认芯片型号！"};
inline constexpr Message PleaseLoadDataFile = {"Please Load Data File!", "请加载目标文件！"};
// Differs from the Box form only in its ending: two exclamation marks in English and an ASCII one
// in Chinese, where the box has one mark and a full-width one.
inline constexpr Message PleaseConnectDeviceLine = {"Please connect device!!", "请连接好设备!"};
inline constexpr Message PleaseConnectDeviceBox = {"Please connect device!", "请连接好设备！"};
// A load, a project, a chip choice, a chip read or a fixed S/N would change the image
// under a running job; %s names the channels at work ("C1", "C2" or "C1, C2").
inline constexpr Message ImageInUse = {"%s: Operation in progress, please wait until it ends!",
                                       "%s：正在操作，请等待操作结束！"};
inline constexpr Message AutoRule = Same(">---------------------------------------------------------------");
// The number is called a programmer here and a chip in the messages that follow.
inline constexpr Message StartDownload = {"Programmer %d: Download Data......", "编程器 %d ：下载数据......"};
// With StartAutoWrite, the pair for automatic programming; a step started by itself uses
// StartErase or StartProgram, whose wording does not mention auto-programming.
inline constexpr Message StartAutoErase = {"Chip %d : Auto-Programming,Start to Erase......",
                                           "芯片%d : 启动自动编程，擦除芯片......"};
inline constexpr Message StartAutoWrite = {"Chip %d : Auto-Programming,Start to write......",
                                           "芯片%d : 启动自动编程，开始数据写入......"};
inline constexpr Message StartBlankCheck = {"Chip %d : Do Blank Check......", "芯片%d ：开始芯片查空......"};
// The Chinese text has blanks around the number, which its neighbours lack or place differently.
// Whatever searches a log for these lines has to match each one as it stands.
inline constexpr Message StartErase = {"Chip %d : Do Erase......", "芯片 %d ：芯片擦除......"};
inline constexpr Message StartProgram = {"Chip %d : Do Programming......", "芯片%d ：开始芯片编程......"};
inline constexpr Message StartVerify = {"Chip %d : Do Verification......", "芯片%d ：执行数据校验......"};
// Chip 1 is fixed in the wording and there is no placeholder, so this line cannot announce another
// channel.
inline constexpr Message StartReadChip = {"Chip 1: Read Chip......", "芯片 1：读取芯片数据......"};
// Fixed to chip 1 as well; StartReadIdOn is the form that takes a channel number.
inline constexpr Message StartReadId = {"Chip 1: Read Chip Information......",
                                        "芯片 1：读取芯片信息数据......"};
inline constexpr Message StartWriteAddress = Same("Chip 1 : Wrtie data to Specific Address......");
// A Read chip with nothing to read: the read-size dialog was never confirmed.
inline constexpr Message ReadSizeUnset = {
    "Read size is 0: choose a read size in the dialog first, nothing is read!",
    "读取大小为 0：请先在对话框中选择读取大小，未读取任何数据！"};
// Time-outs; %d is the channel.
inline constexpr Message ChipTimeOut = {"Chip %d : Operation Time Out", "芯片%d ：操作超时！"};
// Takes the same channel number as ChipTimeOut but blames the programmer, not the chip, so the
// choice between the two tells the operator where to look.
inline constexpr Message ProgrammerTimeOut = {"Programmer %d : Operation Time Out!", "编程器%d ：操作超时！"};
// Carries no channel number, like RawReadSuccess, its counterpart for a read that ended well.
inline constexpr Message RawReadTimeOut = {"Time out when Read Chip data!", "读取芯片数据操作超时！"};
// The Chinese text differs from that of ChipDataReadOut in its closing mark alone; the English
// texts are worded differently.
inline constexpr Message RawReadSuccess = {"Chip data has been read out successfully!",
                                           "目标芯片数据已读出!"};
inline constexpr Message BurnOkTotal = {"Burn OK, Total: %d", "烧写OK总数: %d"};
// Operation ends.
inline constexpr Message OperationSuccess = {"Operation Success!", "操作成功！"};
inline constexpr Message OperationFailed = {"Operation Failed!", "操作失败！"};
// Result codes.
inline constexpr Message ResultPacketData = {"Packet Data error", "数据包错误！"};
// The Chinese text says more than the English one: it names a failed check of the packet, where
// ResultPacketData speaks of a packet error in general.
inline constexpr Message ResultPacketError = {"Packet error!", "数据包校验错误！"};
inline constexpr Message ResultUnknownCommand = {"Unknow Command!", "不认识的命令！"};
inline constexpr Message ResultFlashMemory = {"Flash Memory Error!", "Flash Memory错误！"};
inline constexpr Message ResultWriteFlash = {"Write Flash Memory Error!", "写Flash Memory错误！"};
inline constexpr Message ResultDataVerify = {"Data verify error!", "数据校验错误！"};
inline constexpr Message ResultCheckSum = {"Check sum error!", "芯片校验和不正确！"};
inline constexpr Message ResultChipUnmatched = {"Chip unmatched!", "芯片类型不正确！"};
// The Chinese text covers the maker and the model, the English one the maker only.
inline constexpr Message ResultMakerUnmatched = {"Manufacturer unmatched!", "芯片厂家型号不正确！"};
inline constexpr Message ResultCommandTimeOut = {"Command Time Out!", "命令执行超时!"};
// About waiting on the communication, where ResultCommandTimeOut is about a command that took too
// long.
inline constexpr Message ResultWaitTimeOut = {"Communication Waiting Time Out!", "通讯等待超时!"};
inline constexpr Message ResultCommandError = {"Command error!", "命令执行错误"};
// The Chinese text adds a second cause that the English one leaves out: the chip may not be
// connected.
inline constexpr Message ResultInterface = {"Initialize interface error!", "接口错误或芯片未连接！"};
// The 0 before %d is a plain character and the number is decimal: code 17 shows as 017, which is
// not octal. It is the only result text that carries a code, for results without wording of their
// own.
inline constexpr Message ResultOther = {"Operation Failed,Error Code: 0%d", "操作失败！错误代码: 0%d"};
// Progress phases; %d is the channel. The same in both editions.
inline constexpr Message PhaseInitialText = Same("Channel %d : Initial Programming Interface ....");
// The phase texts share one form: channel, colon, phase, four dots. The channel is the only
// argument.
inline constexpr Message PhaseBlankText = Same("Channel %d : Chip Blank Checking....");
inline constexpr Message PhaseEraseText = Same("Channel %d : Do Chip Erasing....");
inline constexpr Message PhaseProgramText = Same("Channel %d : Do Main Flash Programming....");
// EEP data have programming and verification texts of their own beside those of the main flash, so
// the operator can tell which memory is being worked on.
inline constexpr Message PhaseEepProgramText = Same("Channel %d : Do EEP Data Programming....");
inline constexpr Message PhaseVerifyText = Same("Channel %d : Do Main Flash Verification....");
inline constexpr Message PhaseEepVerifyText = Same("Channel %d : Do EEP Data Verification....");
inline constexpr Message PhaseConfigText = Same("Channel %d : Do Chip Config Data Programming....");
// An opening and not a whole line: it ends in a colon and a blank, to be completed by one of the
// three outcome texts below.
inline constexpr Message CompletionText = Same("Channel %d : Progrmming Completed : ");
inline constexpr Message CompletionOk1 = Same("Successed !");
// Lacks the blank that CompletionOk1 has before the exclamation mark; the two are kept apart
// because the exact wording counts.
inline constexpr Message CompletionOk2 = Same("Successed!");
// The error is hexadecimal here and decimal in ResultOther: the number 17 would read 0x11 in this
// text and 017 in that one.
inline constexpr Message CompletionFailed = Same("Failed : Error=0x%0.2x!");
// Three numbers in the order channel, good chips, failed chips. CliWatchCounts has the same counts
// without a channel.
inline constexpr Message CompletionCounts = Same("Channel %d : OK=%d, NG=%d.");
// Responses.
inline constexpr Message StartTransmitter = Same("Start Transmitter Data......");
inline constexpr Message ChipIsBlank = {"Chip is Blank!", "芯片为空！"};
inline constexpr Message ChipNotBlank = {"Chip is Not Blank!", "芯片不为空！"};
// Reports the end of one step and the start of the next in a single line, as ProgrammedDoVerify
// does after programming.
inline constexpr Message ErasedDoProgramming = {"Chip has been Erased, Do Programming......",
                                                "芯片擦除成功，开始编程......"};
inline constexpr Message ProgrammedDoVerify = {"Programming Success, do verification......",
                                               "芯片编程完成，执行校验......"};
inline constexpr Message ChipDataReadOut = {"Chip Data has been read out.", "目标芯片数据已读出。"};
// Ends at the equals sign, so that the bytes of ReadIdBytes and ReadIdLastByte can follow
// directly.
inline constexpr Message ReadIdSuccess = {"Read Chip Information success: ID=", "读取芯片信息数据成功: ID="};
// Three bytes, two of the ID and then the status register, with a comma at the end for
// ReadIdLastByte. The bytes 0x12, 0x34, 0x05 and 0x06 give 0x12,0x34, Statu Reg=0x05,0x06.
inline constexpr Message ReadIdBytes = Same("0x%0.2x,0x%0.2x, Statu Reg=0x%0.2x,");
inline constexpr Message ReadIdLastByte = Same("0x%0.2x");
inline constexpr Message ReadStatusByte = Same("Read Chip Statu data is : 0x%0.2x.");
// An opening that ends in a blank; the data bytes are appended one item at a time.
inline constexpr Message ReadDidHeader = Same("Read Chip DID data are : ");
// One byte with its own trailing blank, so items can be strung together without a separator: 10
// and 255 give 0A FF and a last blank.
inline constexpr Message HexItem = Same("%0.2x ");
// The same item with a prefix: 10 gives 0x0A and a blank.
inline constexpr Message HexItem0x = Same("0x%0.2x ");
inline constexpr Message ProtectionStatus = Same("Chip Protection Statu is : ");
inline constexpr Message WriteAddressSuccess = Same("Write Specific Address Success!");

// ---- log files: the log configuration dialog and the log written at close --------------
// The dialog's captions are the same in both editions.
inline constexpr Message LogCfgCaption = Same("Config Log File.");
inline constexpr Message LogCfgCheckBoxLog = Same("生成Logog文件");
inline constexpr Message LogCfgCreatGroup = Same("RadioGrpCreat");
inline constexpr Message LogCfgCreatAuto = Same("系统自动生成Logo文件");
inline constexpr Message LogCfgCreatUser = Same("客户指定Log文件");
inline constexpr Message LogCfgModGroup = Same("RadioGroup1");
inline constexpr Message LogCfgModNew = Same("生成新的文件");
inline constexpr Message LogCfgModOverwrite = Same("覆盖原文件");
inline constexpr Message LogCfgModAppend = Same("追加到原文件尾部");
// The run of blanks after the colon is part of the caption.
inline constexpr Message LogCfgNameLabel = Same("指定Log文件名：       ");
// A sample name offered as it stands: the letters in it are not placeholders, and no date is put
// in.
inline constexpr Message LogCfgNameStart = Same("QV_2016xx.log");
inline constexpr Message LogCfgBrowse = Same("浏览");
inline constexpr Message LogCfgOk = Same("OK");
// One entry with two patterns, joined by a semicolon after the bar.
inline constexpr Message LogCfgFilter = Same("All Log Files(*.Log,*.Txt)|*.log;*.Txt");
inline constexpr Message LogCfgDefaultExt = Same("*.log");
inline constexpr Message LogCfgNameEmpty = Same("请输入有效的Log文件名称！");
// The log at close.
inline constexpr Message AutoLogWriteError = Same("Write Log File error!");
inline constexpr Message AppendLogHeader = Same("Brenik Log File!");

// ---- programmer firmware upgrade -------------------------------------------------------
inline constexpr Message FirmwareUpgradeStart = Same("开始升级编程器%d固件......");
inline constexpr Message FirmwareUpgradeCompleted = Same("Firmware %d Upgrade Completed!");
inline constexpr Message NoDeviceConnected = Same("No Device is Connected!");

// ---- project files ------------------------------------------------------------------
inline constexpr Message LoadProjectFilter = Same("All Brenik Project Files (*.BNP)|*.BNP");
// Lacks the blank before the bracket that the filter for loading has; the pattern after the bar is
// the same.
inline constexpr Message SaveProjectFilter = Same("All Brenik Project Files(*.BNP)|*.BNP");
inline constexpr Message ProjectDefaultExt = Same("*.BNP");
inline constexpr Message LoadProjectLine = Same("Load Project file \"%s\"");
inline constexpr Message ProjectSaved = Same("Brenik Project file of %s has been saved!");
// The three short refusals begin with a mark and a blank and do not name the file; the longer ones
// below do.
inline constexpr Message ProjectBadSignature = Same("> Invalid File format for Brenik Project file!");
inline constexpr Message ProjectBadMagic = Same("> File is not the Brenik_QV Project file!");
inline constexpr Message ProjectNoDataMark = Same("> Data is Corrupted 2!");
// A damaged or hostile project is refused with a reason rather than half-applied.
inline constexpr Message ProjectFileShort = {
    "Project file \"%s\" ends before its layout does: loading stopped.",
    "工程文件\"%s\"不完整，加载已停止！"};
// Three arguments: the file, then the start and the end of the range, each with eight digits.
inline constexpr Message ProjectRangeNotLoaded = {
    "Project file \"%s\" holds the range 0x%0.8x..0x%0.8x, which does not fit the data buffer: not loaded.",
    "工程文件\"%s\"的数据范围0x%0.8x..0x%0.8x超出数据缓冲区，未加载！"};
inline constexpr Message ProjectChipSizeNotLoaded = {
    "Project file \"%s\" gives a chip size of 0x%0.8x, which does not fit the data buffer: not loaded.",
    "工程文件\"%s\"的芯片容量0x%0.8x不适合数据缓冲区，未加载！"};
// Unlike its counterpart for loading, this takes no file name: the two ends of the range are the
// only arguments.
inline constexpr Message ProjectRangeNotSaved = {
    "The range 0x%0.8x..0x%0.8x does not fit the data buffer: project not saved.",
    "数据范围0x%0.8x..0x%0.8x超出数据缓冲区，工程文件未保存！"};
inline constexpr Message ProjectChipSizeNotSaved = {
    "The chip size 0x%0.8x does not fit the data buffer: project not saved.",
    "芯片容量0x%0.8x不适合数据缓冲区，工程文件未保存！"};
// The length is in bytes and not in characters, so a Chinese character counts more than once.
inline constexpr Message ProjectTextTooLong = {
    "A text of %d bytes is too long for a project file: project not saved.",
    "文本过长（%d字节），无法存入工程文件，工程文件未保存！"};

// ---- command line (tolvanqv-cli) ---------------------------------------------------------
// What the command line says beside the operations' own texts; the same in both editions.
inline constexpr Message CliNoProgrammer = Same("No programmer found!");
// Names programmer 1 in the wording and takes no number, because it speaks of commands bound to
// channel 1.
inline constexpr Message CliNoChannel1 =
    Same("Programmer 1 is not connected: this command runs on channel 1 only!");
// Quotes a command for the operator to type; if that command is renamed, this text has to follow.
// The same goes for HintRunDownload.
inline constexpr Message CliUnknownChip =
    Same("Unknown chip \"%s\": \"tolvanqv-cli chips\" lists the chip names");
// What was asked for comes first, the chip second.
inline constexpr Message CliNotForChip = Same("%s is not available for chip \"%s\"");
inline constexpr Message CliBadFile = Same("The data file \"%s\" could not be loaded");
// The form to use when a reason is known; CliBadFile is the one without.
inline constexpr Message CliFileUnreadable = Same("The data file \"%s\" could not be loaded: %s");
inline constexpr Message HintPressDownload = {
    "The programmer does not hold the job loaded here: press Download first, then Auto.",
    "编程器中没有当前加载的任务：请先下载，再自动编程。"};
// The same finding as HintPressDownload, but with the remedy for the command line in place of a
// button. The quoted command stays untranslated in the Chinese text so that it can be typed as
// shown.
inline constexpr Message HintRunDownload = {
    "The programmer does not hold the job loaded here: run \"tolvanqv-cli download\" with it first.",
    "编程器中没有当前加载的任务：请先用该任务运行 \"tolvanqv-cli download\"。"};
inline constexpr Message CliNoChipMatches = Same("No chip matches \"%s\"");
inline constexpr Message CliBadProject = Same("The project \"%s\" could not be opened");
inline constexpr Message CliProjectSaved = Same("Project written to \"%s\".");
inline constexpr Message CliProjectNotSaved = Same("The project \"%s\" could not be written");
inline constexpr Message CliNoData = Same("The data file \"%s\" holds no data");
// The file comes first, the chip second. This is a refusal, whereas FileLargerThanChip reports a
// load that took in part of the file.
inline constexpr Message CliLargerThanChip =
    Same("The data file \"%s\" is larger than the chip %s: a cut image is not burned");
// The name of the value, the value, then the lowest and the highest allowed: a 9 where 1 to 2 is
// allowed reads 9 is out of range (1 to 2).
inline constexpr Message CliOutOfRange = Same("%s: %d is out of range (%d to %d)");
// The size is printed with %u, so it must be passed as an unsigned number; the count in
// ActualDataSize is a signed %d.
inline constexpr Message CliReadSaved = Same("Chip data written to \"%s\" (%u bytes).");
inline constexpr Message CliLogNotWritten = Same("The log file was not written: %s");
inline constexpr Message CliWatchCounts = Same("Watch: OK=%d, NG=%d.");
inline constexpr Message CliInterrupted = Same("Interrupted: the ports are closed.");

// ---- ports that cannot be used, programmers that come and go ---------------------------
// One line per candidate port that cannot be used: the port, the reason, the fix.
inline constexpr Message PortMissing = {
    "Port %s cannot be used: it does not exist. Plug the programmer in, or check the port name.",
    "端口%s无法使用：该端口不存在。请插上编程器，或检查端口名。"};
inline constexpr Message PortNotSerial = {
    "Port %s cannot be used: it is not a serial device. Check the port name.",
    "端口%s无法使用：它不是串口设备。请检查端口名。"};
// The remedy is a shell command and is the same in both editions. The shell replaces $USER; to the
// format it is plain text, and the port is the only argument.
inline constexpr Message PortPermissionDenied = {
    "Port %s cannot be used: permission denied. Add yourself to the dialout group "
    "(sudo usermod -aG dialout $USER), then log out and in.",
    "端口%s无法使用：没有访问权限。请把当前用户加入dialout组（sudo usermod -aG dialout "
    "$USER），然后注销并重新登录。"};
// Port, name of the holding program, process number. Needs both facts about the holder; without
// them PortHeld is the one to use.
inline constexpr Message PortHeldBy = {
    "Port %s cannot be used: it is held by another program (%s, process %d). Close that program, then search "
    "again.",
    "端口%s无法使用：已被其他程序占用（%s，进程号%d）。请关闭该程序后重新搜索。"};
// Two placeholders for one value: the port goes in twice, once for the sentence and once for the
// fuser command that the operator can copy.
inline constexpr Message PortHeld = {
    "Port %s cannot be used: it is held by another program. Close that program (fuser -v %s names it), then "
    "search "
    "again.",
    "端口%s无法使用：已被其他程序占用。请关闭该程序（fuser -v %s 可查出是哪个程序）后重新搜索。"};
// For a reason that has no message of its own: the reason is passed in and the text offers no
// remedy.
inline constexpr Message PortUnusable = {"Port %s cannot be used: %s.", "端口%s无法使用：%s。"};

// What a chip's ID bytes mean, after the Read ID line, and the check before a burn.
inline constexpr Message ChipIdMeaning = {
    "Chip ID: maker 0x%0.2x (%s), device 0x%0.2x; catalogue chips with this ID: %s.",
    "芯片ID：厂家代码0x%0.2x（%s），器件代码0x%0.2x；具有此ID的芯片：%s。"};
// Goes into the brackets of ChipIdMeaning in place of a maker's name, hence the lower case and the
// missing full stop.
inline constexpr Message ChipIdUnknownMaker = {"maker not in the JEDEC table", "JEDEC厂家代码表中没有此厂家"};
// Fills the last placeholder of ChipIdMeaning when no catalogue chip has the ID; the full stop is
// supplied there.
inline constexpr Message ChipIdNoRow = {"none", "无"};
inline constexpr Message ChipIdNoChip = {"No chip, or a bad contact: the ID reads 0x%0.2x,0x%0.2x.",
                                         "没有芯片或接触不良：ID读数为0x%0.2x,0x%0.2x。"};
// Five arguments: the two bytes read, the chip's name, then the two bytes expected of it. Swapping
// the two pairs would still format well but would blame the wrong ID.
inline constexpr Message ChipIdMismatch = {
    "The chip's ID 0x%0.2x,0x%0.2x is not that of %s (0x%0.2x,0x%0.2x): nothing was erased or written.",
    "芯片ID 0x%0.2x,0x%0.2x与%s的ID（0x%0.2x,0x%0.2x）不符：未擦除，也未写入。"};
// Says that the burn was refused and gives the channel; ChipIdNoChip reports the same condition
// with the bytes that were read.
inline constexpr Message ChipIdNoChipRefused = {
    "No chip, or a bad contact, on channel %d: nothing was erased or written.",
    "通道%d没有芯片或接触不良：未擦除，也未写入。"};
// For a Read ID that brought no answer to judge, as opposed to bytes that mean there is no chip.
inline constexpr Message ChipIdNotRead = {
    "The chip's ID could not be read on channel %d: nothing was erased or written.",
    "通道%d无法读取芯片ID：未擦除，也未写入。"};
inline constexpr Message ChipIdNotForFamily = {"%s has no JEDEC ID to read.", "%s没有可读取的JEDEC ID。"};

// tolvanqv-cli doctor: a finding, then its fix.
inline constexpr Message DoctorPortsUsb = Same("Candidate ports (the USB serial ports):");
// The three headings tell where the list of ports came from, which explains why a port is or is
// not in it.
inline constexpr Message DoctorPortsListed = Same("Candidate ports (from TOLVANQV_PORTS):");
inline constexpr Message DoctorPortsNamed = Same("Candidate ports (named with --port):");
inline constexpr Message DoctorNoPorts = Same("no candidate port: no USB serial device is plugged in");
// The commands in brackets are for the operator's shell; the bar in them is a pipe and has nothing
// to do with the bars of the file filters.
inline constexpr Message DoctorNoPortsFix =
    Same("plug the programmer in and check that it appears (ls /dev/ttyUSB* /dev/ttyACM*; dmesg | tail)");
// A finding in lower case and without a full stop, to stand beside the port it is about; the
// findings and fixes below are written alike.
inline constexpr Message DoctorMayOpen = Same("you may open it");
inline constexpr Message DoctorMayNotOpen = Same("you may not open it");
inline constexpr Message DoctorAnswers = Same("a programmer answers: %s");
// Kept apart from DoctorAnswers because this programmer needs the firmware upgrade of
// DoctorLoaderFix before use.
inline constexpr Message DoctorLoader = Same("a programmer in its loader mode answers: %s");
inline constexpr Message DoctorLoaderFix =
    Same("upgrade its firmware: tolvanqv-cli firmware TLxQVZeza.TFR, or start the windows with the image");
inline constexpr Message DoctorSilent = Same("the port opens, but no programmer answers there");
inline constexpr Message DoctorSilentFix =
    Same("check that this is the programmer's port (unplug it and see which port goes), and its cable");
inline constexpr Message DoctorGroups = Same("Your groups: %s");
inline constexpr Message DoctorRoot =
    Same("you run as root: every port opens for you, but not for an operator");
// Takes the group that owns the port, and the fix below takes the same name. DoctorNoDialout takes
// nothing and speaks of dialout alone.
inline constexpr Message DoctorNotInGroup = Same("you are not in the group %s that may open the port");
// The escaped quotes reach the screen, so that the command can be copied with its quoting intact.
inline constexpr Message DoctorNotInGroupFix =
    Same("sudo usermod -aG %s \"$USER\", then log out and in again");
inline constexpr Message DoctorNoDialout =
    Same("you are not in the group dialout, which owns USB serial ports on most systems");
inline constexpr Message DoctorModemManager = Same("ModemManager:");
inline constexpr Message DoctorNoModemManager = Same("not running");
inline constexpr Message DoctorModemManagerRuns =
    Same("ModemManager runs (process %d): it probes new ACM ports and holds them for seconds");
// In a udev rule a double equals sign compares and a single one assigns, so the signs and quotes
// have to stay exactly as they are. VVVV is for the operator to replace with the vendor number
// that lsusb shows.
inline constexpr Message DoctorModemManagerFix = Same(
    "keep it away with a udev rule, e.g. /etc/udev/rules.d/99-tolvanqv.rules: "
    "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"VVVV\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" "
    "(VVVV from lsusb), then sudo udevadm control --reload; or stop it: sudo systemctl stop ModemManager");
inline constexpr Message DoctorFirmware = Same("Firmware image TLxQVZeza.TFR (in the current directory):");
inline constexpr Message DoctorFirmwareOk = Same("valid, version %s");
inline constexpr Message DoctorFirmwareMissing = Same("missing: programmers cannot be upgraded");
// A file that is there but fails the check, as opposed to DoctorFirmwareMissing.
inline constexpr Message DoctorFirmwareInvalid = Same("not a valid firmware image");
inline constexpr Message DoctorFirmwareFix =
    Same("start the program in the directory that holds the image supplied with the programmers");
// The bracketed plural serves for any number above zero; DoctorVerdictNone has the wording for
// none.
inline constexpr Message DoctorVerdictOk = Same("Result: %d programmer(s) can be used.");
inline constexpr Message DoctorVerdictNone = Same("Result: no programmer can be used.");

// The chip check's Read ID on a channel of its own.
inline constexpr Message StartReadIdOn = {"Chip %d: Read Chip Information......",
                                          "芯片 %d：读取芯片信息数据......"};

// A programmer whose port went away: which one, where, and why its operation ended.
inline constexpr Message ProgrammerDisconnected = {"Programmer %d on %s: disconnected!",
                                                   "编程器%d（%s）：连接已断开！"};

// ---- information log bound ------------------------------------------------------------
// The first line of a full information pane; %s is the number of lines dropped.
inline constexpr Message InfoLinesDropped = {"... %s earlier lines dropped ...",
                                             "... 已删除 %s 行较早的信息 ..."};

// ---- tolvanqv-cli: firmware upgrade ---------------------------------------------------
inline constexpr Message CliFirmwareNotRead = Same("The firmware image \"%s\" could not be read: %s");
inline constexpr Message CliFirmwareInvalid = Same("\"%s\" is not a valid firmware image");
// The programmer is a number, the firmware version a string.
inline constexpr Message CliFirmwareUpgraded = Same("Programmer %d: firmware %s written.");
inline constexpr Message CliFirmwareFailed = Same("Programmer %d: the firmware upgrade failed.");
// Says what follows from the failure: this programmer takes no part in what comes next.
inline constexpr Message CliFirmwareLeftOut = Same("Programmer %d is left out: its firmware upgrade failed.");

// ---- mends: data-file loads, Data View --------------------------------------------------
// What a load says when a file is not what it should be; the reasons complete LoadStopped.
inline constexpr Message LoadStopped =
    Message{"Data file \"%s\", line %u: %s. The load stopped at this line.",
            "数据文件\"%s\"第%u行：%s。加载在此行停止！"};
inline constexpr Message StopNoStartMark =
    Message{"the line does not start with the record mark", "该行不以记录标志开头"};
inline constexpr Message StopAddressField =
    Message{"an address record with a non-zero address field", "地址记录的地址字段不为零"};
// One reason for two causes, so the operator has to look at the length of the line as well as at
// its check sum.
inline constexpr Message StopChecksum =
    Message{"the checksum does not match, or the line is too short", "校验和不符或该行过短"};
inline constexpr Message StopRecordType = Message{"a record of unknown type", "未知的记录类型"};
inline constexpr Message StopOutsideBuffer = Message{"data outside the data buffer", "数据超出数据缓冲区"};
inline constexpr Message StopNotHexDigit =
    Message{"a character that is not a hexadecimal digit", "含有非十六进制字符"};
inline constexpr Message StopAddressTooWide = Message{"an address wider than 32 bits", "地址超过32位"};
inline constexpr Message NoDataInFile =
    Message{"Data file \"%s\" holds no data: no data loaded.", "数据文件\"%s\"中没有数据，未加载数据！"};
// File, bytes loaded, bytes left out. The two counts are strings, so the caller has to turn them
// into text first.
inline constexpr Message FileLargerThanChip =
    Message{"Data file \"%s\" is larger than the chip: %s bytes loaded, %s bytes left out.",
            "数据文件\"%s\"大于芯片容量：已加载%s字节，%s字节未加载！"};
// The heading of the Data View grid's text column: one character per byte of the row.
inline constexpr Message HexGridTextHeading = Same("0123456789ABCDEF");

// ---- production records ----------------------------------------------------------------
inline constexpr Message RecordsOpenFailed = {
    "Records: the record database %s could not be opened (%s): chips are not recorded.",
    "生产记录：无法打开记录数据库%s（%s），芯片将不被记录！"};
// The channel comes first, then the reason.
inline constexpr Message RecordNotStored = {"Records: the record of channel %d was not stored: %s",
                                            "生产记录：通道%d的记录未能保存：%s"};
inline constexpr Message RecordsUnfinished = {
    "Records: %d chip(s) cut off by an earlier end of the program are recorded as unfinished.",
    "生产记录：%d个因程序中途结束而未完成的芯片已记录为未完成。"};
inline constexpr Message RecordsWaiting = {
    "Records: the shared database %s is not reachable (%s); records wait on this station and go up when it "
    "is back.",
    "生产记录：共享数据库%s无法连接（%s），记录暂存本机，恢复后自动上传。"};
// The counterpart of RecordsWaiting: the database again, then the number of records sent instead
// of a reason.
inline constexpr Message RecordsSent = {"Records: the waiting records have gone up to %s (%d).",
                                        "生产记录：暂存的记录已上传到%s（%d条）。"};
// The serial-number ledger.
inline constexpr Message SnLedgerAway = {
    "Serial numbers: the shared ledger %s is not reachable (%s); this station's own ledger numbers its chips "
    "until it is back.",
    "序列号：共享序列号台账%s无法连接（%s），在其恢复前由本机台账为芯片编号。"};
inline constexpr Message SnLedgerBack = {"Serial numbers: the shared ledger %s numbers the chips again.",
                                         "序列号：共享序列号台账%s已恢复，重新为芯片编号。"};
// Here the only argument is the reason; SnLedgerAway names the ledger first. It matches an empty
// answer from SerialLedger::Take, after which the station does its own counting.
inline constexpr Message SnLedgerFailed = {
    "Serial numbers: the ledger could not hand out a number (%s); this station counts on its own.",
    "序列号：台账无法分配序列号（%s），本机自行计数。"};
// The job, the number the chip does get, then the one that was asked for. This is the notice for
// LedgerNumber::countedElsewhere; eight digits show the 32-bit number in full.
inline constexpr Message SnLedgerCounted = {
    "S/N: job \"%s\" is already counted by the serial-number ledger: this chip gets 0x%0.8x, not 0x%0.8x.",
    "序列号：任务\"%s\"已由序列号台账计数：本芯片序列号为0x%0.8x，而非0x%0.8x。"};

// The records window (tolvanqv-records).
inline constexpr Message RecordsWindowTitle = {"TolvanQV-Zeza Production Records", "TolvanQV-Zeza 生产记录"};
inline constexpr Message RecordsSince = {"Since:", "起始："};
inline constexpr Message RecordsUntil = {"Until:", "截止："};
inline constexpr Message RecordsJob = {"Job:", "工单："};
inline constexpr Message RecordsStation = {"Station:", "工位："};
inline constexpr Message RecordsSerial = {"S/N:", "序列号："};
inline constexpr Message RecordsResult = {"Result:", "结果："};
// The choice that stands for no restriction by result.
inline constexpr Message RecordsAnyResult = {"all", "全部"};
inline constexpr Message RecordsApply = {"Apply", "应用"};
// Shows the two forms of time in both editions; RecordsBadTime repeats the same examples, so the
// two should change together.
inline constexpr Message RecordsTimeHint = {"2024-05-06 or 2024-05-06T14:03",
                                            "2024-05-06 或 2024-05-06T14:03"};
inline constexpr Message RecordsShown = {"%d record(s) shown, newest first, from %s",
                                         "显示%d条记录（最新在前），来自%s"};
// Takes the same two arguments as RecordsShown, count and source, so either can be used once it is
// known whether more rows remain.
inline constexpr Message RecordsMore = {"%d record(s) shown, newest first, from %s; more as you scroll",
                                        "显示%d条记录（最新在前），来自%s；向下滚动显示更多"};
// The Chinese text has typographic quotes, which need no escaping in a literal, unlike the ASCII
// ones in the English text.
inline constexpr Message RecordsBadTime = {"\"%s\" is not a date (2024-05-06) or a time (2024-05-06T14:03)",
                                           "“%s”不是日期（2024-05-06）或时间（2024-05-06T14:03）"};
inline constexpr Message RecordsBadSerial = {"\"%s\" is not a serial number", "“%s”不是序列号"};
inline constexpr Message RecordsReadFailed = {"The records could not be read: %s", "无法读取记录：%s"};
inline constexpr Message RecordsOpenBox = {"The record database %s could not be opened: %s",
                                           "无法打开记录数据库%s：%s"};
inline constexpr Message RecordsChartTitle = {"OK/NG per hour of job \"%s\"", "工单“%s”每小时 OK/NG"};
// For a chart without records, so it names no job and takes no argument.
inline constexpr Message RecordsChartEmpty = {"OK/NG per hour: no records", "每小时 OK/NG：无记录"};
inline constexpr Message RecordsOk = Same("OK");
inline constexpr Message RecordsNg = Same("NG");
// The line's page shows these headings too, so a new wording appears there as well as in the
// records window.
inline constexpr Message RecordsColStart = {"Start", "开始"};
inline constexpr Message RecordsColEnd = {"End", "结束"};
inline constexpr Message RecordsColStation = {"Station", "工位"};
inline constexpr Message RecordsColOperator = {"Operator", "操作员"};
inline constexpr Message RecordsColJob = {"Job", "工单"};
// Abbreviated in English; the Chinese heading is the full word.
inline constexpr Message RecordsColChannel = {"Ch", "通道"};
inline constexpr Message RecordsColPort = {"Port", "端口"};
inline constexpr Message RecordsColProgrammer = {"Programmer", "编程器"};
inline constexpr Message RecordsColFirmware = {"Firmware", "固件"};
inline constexpr Message RecordsColChip = {"Chip", "芯片"};
inline constexpr Message RecordsColFamily = {"Family", "类型"};
inline constexpr Message RecordsColOperation = {"Operation", "操作"};
// The Chinese heading says file, where the English one says image.
inline constexpr Message RecordsColImage = {"Image", "文件"};
inline constexpr Message RecordsColSha = Same("SHA-256");
inline constexpr Message RecordsColAcc = Same("ACC");
inline constexpr Message RecordsColCrc = Same("CRC");
inline constexpr Message RecordsColSerial = {"S/N", "序列号"};
inline constexpr Message RecordsColResult = {"Result", "结果"};
inline constexpr Message RecordsColCode = {"Code", "代码"};
inline constexpr Message RecordsColText = {"Text", "信息"};
inline constexpr Message RecordsColCause = {"Cause", "原因"};
// The heading is the unit: the values under it are in milliseconds.
inline constexpr Message RecordsColElapsed = {"ms", "毫秒"};

// The line's page (tolvanqv-cli serve); the column headings are the records window's.
inline constexpr Message LinePageTitle = {"TolvanQV-Zeza Line", "TolvanQV-Zeza 产线"};
inline constexpr Message LineStations = {"Stations", "工位"};
inline constexpr Message LineChannel = {"CH%d", "通道%d"};
inline constexpr Message LineIdle = {"idle", "空闲"};
// A doubled percent sign prints a single one: the work at hand and 40 give the name, a blank and
// 40%.
inline constexpr Message LineWorking = {"%s %d%%", "%s %d%%"};
inline constexpr Message LineLastResult = {"Last result", "上次结果"};
inline constexpr Message LineNoResult = {"none yet", "暂无"};
// Breaks off where the time belongs; with no placeholder in it, the time has to be set after the
// text.
inline constexpr Message LineSilent = {"No report since", "最后报告于"};
inline constexpr Message LineLastChip = {"Last chip", "上一芯片"};
inline constexpr Message LineNoStation = {"No station has reported yet.", "尚无工位上报。"};
inline constexpr Message LineYield = {"Yield of job \"%s\"", "工单“%s”良率"};
// Used in place of LineYield while there is no job to name, so it takes no argument.
inline constexpr Message LineNoJob = {"Yield: no chip on record yet", "良率：尚无芯片记录"};
// The share of good chips and not a speed: the Chinese heading is the word used for yield in
// LineYield.
inline constexpr Message LineRate = {"Rate", "良率"};
inline constexpr Message LineFailures = {"Last failures", "最近失败"};
inline constexpr Message LineNoFailure = {"No failure on record.", "无失败记录。"};
inline constexpr Message LineColTime = {"Time", "时间"};
inline constexpr Message LineColError = {"Error", "错误"};
// A result word for a chip whose operation was cut off; LineRunning is for one still at work.
inline constexpr Message LineUnfinished = {"unfinished", "未完成"};
inline constexpr Message LineRunning = {"running", "进行中"};
inline constexpr Message LineLost = {"The page cannot reach its server; it keeps trying.",
                                     "页面无法连接服务器，正在重试。"};
// Host, port number and the source of the records, in that order in both editions.
inline constexpr Message LineServing = {
    "tolvanqv-cli serve: the line's page is at http://%s:%d/ (records: %s)",
    "tolvanqv-cli serve：产线页面位于 http://%s:%d/（记录：%s）"};
// The same host and port, followed by the system's reason.
inline constexpr Message LineListenFailed = {"tolvanqv-cli serve: cannot listen on %s:%d (%s)",
                                             "tolvanqv-cli serve：无法在 %s:%d 上监听（%s）"};

// ---- simulated programmer and tools -----------------------------------------------------

} // namespace msg
} // namespace tqv
