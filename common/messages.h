// The system's numbered messages: one table, in numeric order. A text is
// shown, returned to a client and compared exactly as it stands here, typos
// included, because operators and client scripts match on it.
#pragma once

namespace common::msg {

// A device's refusal of a universal command's result file.
inline constexpr const char kNewFileErr[] = "63:NEW FILE ERR";
inline constexpr const char kFileNotFound[] = "100:File not found.";
inline constexpr const char kFileAccessError[] = "101:File access error.";
inline constexpr const char kFileFormatError[] = "102:File format error.";
inline constexpr const char kIrregular[] = "103:Irregular parameters.";
inline constexpr const char kDoubleByteName[] =
    "104:Can not use double byte character to filename.";
inline constexpr const char kRs232cConnected[] = "105:RS232C already connected.";
inline constexpr const char kNotConnected00[] = "110:Can not Connected to Movra. 00";
inline constexpr const char kNotConnected01[] = "110:Can not Connected to Movra. 01";
// Followed by the place where the link failed (Err_Suffix).
inline constexpr const char kNotConnected02[] = "110:Can not Connected to Movra. 02";
inline constexpr const char kTimeOut00[] = "111:Movra Time Out 00";
inline constexpr const char kTimeOut01[] = "111:Movra Time Out 01";
// The time-out as a reader of a pending command reports it, in the device's
// own form (text up to and including "%").
inline constexpr const char kTimeOut01Percent[] = "111:Movra Time Out 01%";
inline constexpr const char kInvalidData[] = "112:Invalid data.";
inline constexpr const char kCommBreakFailed[] = "113:Can not Communication Break.";
inline constexpr const char kNotIpAddress[] = "114:Not IP Address.";
inline constexpr const char kSearchNameUndefined[] = "115:The search name is not defined.";
inline constexpr const char kFileNameError[] = "116:File Name Error";
inline constexpr const char kFileUploadError[] = "117:File Upload Error";
inline constexpr const char kFolderNameError[] = "117:Folder Name Error";
inline constexpr const char kFolderNotFound[] = "118:Folder not found.";
inline constexpr const char kFunctionError[] = "120:Device function error.";
inline constexpr const char kCommandNotSupport[] = "121:Command Not Support";
inline constexpr const char kQimSystemError[] = "122:QIM Folder System Error.";
inline constexpr const char kFolderPathError[] = "123:Folder Path Error";
inline constexpr const char kQimNameError[] = "124:QIM Folder Name Error";
inline constexpr const char kQimSaveError[] = "125:QIM Folder Save Error.";
inline constexpr const char kLogFileAccessError[] = "126:Log file access error.";
inline constexpr const char kTimeSetError[] = "127:Time Set Error";
inline constexpr const char kLogFunctionSetError[] = "128:Log Function Set Error";
inline constexpr const char kProbeSelectError[] = "130:Probe Select Error";
inline constexpr const char kTimeParameterError[] = "131:Time Parameter Error";
inline constexpr const char kDioFilterSettingError[] = "132:DIO Filter Setting Error";
inline constexpr const char kFormatError[] = "133:Format error.";
// The display lines' own spelling.
inline constexpr const char kDisplayFormatError[] = "133:Format Error!";
inline constexpr const char kRemote2IniFormatError[] = "140:Remote2.ini File Format Error ";
inline constexpr const char kModuleUndefined[] = "200:Control Module Undefined.";
// The save from the current module without one: the window's text and the
// client's differ by the point.
inline constexpr const char kCurrentModuleUndefined[] = "200:Current Module Undefined";
inline constexpr const char kCurrentModuleUndefinedClient[] = "200:Current Module Undefined.";
inline constexpr const char kModuleNotFound[] = "201:Module not found.";
inline constexpr const char kDownloadUnmatching[] = "202:Download File Unmatching.";
inline constexpr const char kModuleNameTooLong[] = "203:Module Name is too long.";
inline constexpr const char kQimFolderFull[] = "204:QIM Folder Full";
// The window's form of the three "full" texts ends with a full stop.
inline constexpr const char kQimFolderFullWindow[] = "204:QIM Folder Full.";
inline constexpr const char kControlFileFull[] = "205:Control File Full";
inline constexpr const char kControlFileFullWindow[] = "205:Control File Full.";
inline constexpr const char kModuleFileFull[] = "206:Current Module File Full";
inline constexpr const char kModuleFileFullWindow[] = "206:Current Module File Full.";
inline constexpr const char kQimNotSelected[] = "207:QIM folder is not selected.";
inline constexpr const char kParaAutomation[] = "208:Parameters are not set into Movra.";
inline constexpr const char kCheckerLoadError[] = "270:CHECKER LOAD ERR";
inline constexpr const char kCheckerEntryError[] = "271:CHECKER ENTRY ERR";
inline constexpr const char kQmnExecuteError[] = "300:QMN Execute error.";
inline constexpr const char kCommandFileCheckError[] = "800:COMMAND FILE CHECK ERROR";
inline constexpr const char kUnivCommandExecError[] = "801:UNIV COMMAND EXEC ERROR";
inline constexpr const char kLogFileError[] = "802:LOG FILE ERROR";
inline constexpr const char kNotSupport[] = "900:This function is not support.";
inline constexpr const char kFolderNotSelected[] = "901:Folder is not selected.";
// Prefix: the failing step's name follows.
inline constexpr const char kUnexpected[] = "998:Unexpected failure in ";
inline constexpr const char kUnsupportedCommand[] = "999:Unspported Command.";
// Both forms are in use: the QIM folder checks end with a point, its
// transfer steps without.
inline constexpr const char kUnknownError[] = "999:Unknown Error.";
inline constexpr const char kUnknownErrorNoPoint[] = "999:Unknown Error";
inline constexpr const char kFullPathError[] = "1066:Full Path Error!";
inline constexpr const char kQimProtected[] = "1151:QIM PROTECTED";
inline constexpr const char kFilesOver[] = "1202:The number of files is over!";
// A folder copy that would overfill a level table or a folder's child list.
inline constexpr const char kCopyEntriesOver[] = "1202:The number of files and folders is over!";
// A folder create (or a file copy) that would overfill a table.
inline constexpr const char kFilesFoldersOver[] = "1203:The number of files and folders is over!";
// Lettered, after the numbers: the device's own code for a missing command file.
inline constexpr const char kCommandFileNotFound[] = "U1:COMMAND FILE NOT FOUND";

}  // namespace common::msg
