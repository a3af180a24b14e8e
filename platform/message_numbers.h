#pragma once
// The suite's message numbers, each named once. Every layer reports a failure
// as one of these (lastError(), a StatusPair, a returned number), from the
// platform's font loader up to the programs' commands; the program hands it to
// support::ERROR_HANDLER, which shows the box the number stands for. The
// comment after each number is the text of its box.
//
// Every module names a number through this header; none defines its own
// constant for a number listed here.
//
// How each layer reports a failure, one way per layer (each layer's main
// header says it again):
//   platform   a call returns the old platform's failure value (HFILE_ERROR,
//              0, false, an MMRESULT) and the reason is read after it (the
//              file-system error number); the font loader returns a number
//              from here.
//   formats    a reader or writer returns a number from here, 0 for success.
//   store      a call returns false or nullptr and leaves the number in the
//              store's lastError().
//   drivers    the contract's StatusPair and the binding's returned number.
//   sequencer, notation
//              an operation on the document returns its success (bool, a page
//              address, or std::optional when it yields a value) and leaves
//              the number in lastError(), 0 when the call was refused rather
//              than failed; reading or writing a whole file, and a command,
//              returns the number itself, 0 for success. A search that may
//              find nothing says so in its `found` out-parameter: finding
//              nothing is not a failure.
//   support    ERROR_HANDLER shows a number; a dialog model's OK check shows
//              the number of a wrong field itself and returns a DialogCheck.

#include "platform/win_types.h"

namespace msg {

inline constexpr platform::WORD kNothingToPlay = 1;   // "There is Nothing to Play."
inline constexpr platform::WORD kDeviceBusy = 2;      // "Another Window is Using the Midi Device."
inline constexpr platform::WORD kMemoryFree = 3;      // "Memory Free" and the free memory
inline constexpr platform::WORD kNoTimer = 4;         // "Too Many Programs Running Timers."
inline constexpr platform::WORD kGigFull = 5;         // "No More Songs Can be Added to This Gig."
inline constexpr platform::WORD kBadFileName = 6;     // "Not a Valid File Name."
inline constexpr platform::WORD kUnknownFileKind = 7; // "This Type of File Not Yet Supported."
inline constexpr platform::WORD kSaveChanges = 8;     // "Work Has Changed, Do You Want to Save it?"
inline constexpr platform::WORD kNoMemoryToPlay = 9; // "There is not enough free memory to play..."
inline constexpr platform::WORD kCannotOpenFile = 10; // "Unable to Open File "
inline constexpr platform::WORD kNoMidiDevice = 11;   // "No Midi Device Detected."
inline constexpr platform::WORD kSaveFailed = 12;     // "Error While Saving File, File Not Saved!"
inline constexpr platform::WORD kOutOfRange = 14;  // "You Must Enter a Number Between %d and %d."
inline constexpr platform::WORD kTempFile = 15;    // "Unable to Open a Temporary File..."
inline constexpr platform::WORD kPortProblem = 16; // "A Problem Has Occurred with the Midi Port..."
inline constexpr platform::WORD kBizarreFileError = 17; // "A Bizzare File Error Has Occured."
inline constexpr platform::WORD kKeepTake = 18;         // "Keep Take?" (Yes/No)
inline constexpr platform::WORD kNoMemory = 19;  // "Not Enough Memory to Perform this Action..."
inline constexpr platform::WORD kTempSeek = 20;  // temporary file: seek error
inline constexpr platform::WORD kTempWrite = 21; // temporary file: write error
inline constexpr platform::WORD kTempRead = 22;  // temporary file: read error
inline constexpr platform::WORD kAlloc = 23;     // "...Error Allocating Virtual Memory."
inline constexpr platform::WORD kReAlloc = 24;   // "...Error Reallocating a Memory Block."
inline constexpr platform::WORD kLock = 25;      // "...Error while Locking Memory."
inline constexpr platform::WORD kTooManyHangingNotes = 26; // "There are Too Many Hanging Notes..."
inline constexpr platform::WORD kWhilePlaying = 27;        // "You Can't Do That While Playing!"
inline constexpr platform::WORD kSureToErase = 28; // "Are You Sure You Want to Erase This Track?"
inline constexpr platform::WORD kClipSeek = 29;    // "Seek Error in the ClipBoard File"
inline constexpr platform::WORD kClipWrite = 30;   // "Write Error in the ClipBoard File"
inline constexpr platform::WORD kClipRead = 31;    // "Read Error in the ClipBoard File"
inline constexpr platform::WORD kClipOpen = 32;    // "Unable to Open the ClipBoard File"
inline constexpr platform::WORD kReplaceFile = 33; // "%s Already Exists, Replace it?"
inline constexpr platform::WORD kFileError = 34;   // the file-system error alone
inline constexpr platform::WORD kAbout = 35;       // the About box
inline constexpr platform::WORD kCannotLoadDriver = 36; // "Either can't load midi driver..."
inline constexpr platform::WORD kNoProfile = 37;    // "Can't open file K3.INI, exiting program."
inline constexpr platform::WORD kNullPage = 38;     // "Null Pointer Virtual Memory Error..."
inline constexpr platform::WORD kNoMultimedia = 39; // "...can't load MMSYSTEM.DLL..."
inline constexpr platform::WORD kDeviceError = 40;  // "Can't initialize midi device..."
inline constexpr platform::WORD kTimeBase = 41;     // "The time base of this file is not 120..."
inline constexpr platform::WORD kFellBackToDevice = 54; // "...is using the %s Driver instead."
inline constexpr platform::WORD kSureToDeleteStaff =
    55; // "Are You Sure You Want to Delete This Staff?"
inline constexpr platform::WORD kPrintNotAvailable = 56; // printing errors 56-62, 65 and 66
inline constexpr platform::WORD kNoPrinterContext = 57;
inline constexpr platform::WORD kPrinterFailure = 58;
inline constexpr platform::WORD kPrintDiskFull = 59;
inline constexpr platform::WORD kPrintNoMemory = 60;
inline constexpr platform::WORD kPrintUnknown = 61;
inline constexpr platform::WORD kPrintFonts = 62;
inline constexpr platform::WORD kNoNoteToTieTo =
    63; // "There is no note at the correct location to tie to..."
inline constexpr platform::WORD kIrqHook = 64; // "The Midi Driver was unable to hook IRQ %d..."
inline constexpr platform::WORD kNoDefaultPrinter = 65;
inline constexpr platform::WORD kNoPrinterDriver = 66;
inline constexpr platform::WORD kSaveKind = 67; // this program cannot save files of the kind chosen

} // namespace msg
