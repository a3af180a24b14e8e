#include "support/string_table.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace support {
namespace {

// Ids are sparse but small; a sorted array keeps the table readable as data.
constexpr std::pair<int, std::string_view> kStrings[] = {
    {1, "Sonavel Plus RuzeDav"},
    {2, "Sonavel Plus Reelcord"},
    {3, "Sonavel Plus Vezadoro"},
    {8, "*.CMP"},
    {9, "*.RCD"},
    {10, "*.JKB"},
    {11, "*.MID"},
    {12, "MThd"},
    {13, "CMPS"},
    {14, "RLCD"},
    {15, "JKBX"},
    {16, "System Error!"},
    {17, "Too Many Programs Running Timers."},
    {18, "File Error # %d !"},
    {19, "Unable to Open File "},
    {20, "Not a Valid File Name."},
    {21, "This Type of File Not Yet Supported."},
    {22, "Error While Saving File, File Not Saved!"},
    {23, "Warning!"},
    {24, "Work Has Changed, Do You Want to Save it?"},
    {25, "Save As"},
    {26, "&Save"},
    {27, "Unable to Open a Temporary File necesarry for this routine."},
    {28, "A Bizzare File Error Has Occured."},
    {29, "Not Enough Memory to Perform this Action, Aborting..."},
    {33, "Memory Free"},
    {35, "Data Entry Error!"},
    {36, "You Must Enter a Number Between %d and %d."},
    {37, "Midi Error!"},
    {38, "There is Nothing to Play."},
    {39, "Another Window is Using the Midi Device."},
    {40, "No Midi Device Detected."},
    {41, "No More Songs Can be Added to This Gig."},
    {42, "A Problem Has Occurred with the Midi Port, Unable to Continue."},
    {43, "Keep Take?"},
    {44, "Processing Record Data..."},
    {45, "Processing Quantize Data..."},
    {46, "Miscellaneous Error!"},
    {47, "You Can't Do That While Playing!"},
    {48, "Are You Sure You Want to Erase This Track?"},
    {49, "There has been a File Seek Error while using a Temporary File."},
    {50, "There has been a File Write Error while using a Temporary File."},
    {51, "There has been a File Read Error while using a Temporary File."},
    {52, "There has been an Error Allocating Virtual Memory."},
    {53, "There has been an Error Reallocating a Memory Block."},
    {54, "There has been an Error while Locking Memory."},
    {55, "There are Too Many Hanging Notes to Continue Recording."},
    {56, "Midi Channel = %d"},
    {57, "Select Midi Channel"},
    {58, "Tempo = %d"},
    {59, "Set Tempo"},
    {60, "Volume = %d"},
    {61, "Set Volume"},
    {62, "Transpose = %d"},
    {63, "Set Transposition"},
    {64, "Midi Channel = %d"},
    {65, "Change Midi Channel of Notes"},
    {66, "Volume = %d"},
    {67, "Change Volume of Notes"},
    {68, "Transpose = %d"},
    {69, "Transpose Notes"},
    {70, "Unable to Open the ClipBoard File"},
    {71, "Seek Error in the ClipBoard File"},
    {72, "Write Error in the ClipBoard File"},
    {73, "Read Error in the ClipBoard File"},
    {74, "%s Already Exists, Replace it?"},
    {76, "Either can't load midi driver, or wrong version, exiting program."},
    {77, "Can't open file K3.INI, exiting program."},
    {78, "Null Pointer Virtual Memory Error, save work to a new file and restart Reelcord."},
    {79, "Can't initialize midi device, No midi functions will work."},
    {80, "Either can't find or can't load MMSYSTEM.DLL, No midi functions will work."},
    {81, "The time base of this file is not 120 ticks per beat, there may be timing "
         "differences."},
    {82, "There is not enough free memory to play this song."},
    {83, "The MultiMedia System is in use by another program, no midi functions will be "
         "available."},
    {84, "Not enough memory free for the MultiMedia system to work properly."},
    {85, "There is no MultiMedia input device available, no midi data will come in."},
    {86, "The Midi Mapper is either not installed, or not functioning properly."},
    {87, "The Midi Mapper isn't connected to a valid midi input device, no midi data will be "
         "recieved."},
    {88, "The MultiMedia Output System is in use by another program, no midi data will be sent "
         "out."},
    {89, "Not enough memory free for the MultiMedia system to work properly."},
    {90, "There is no MultiMedia device available, no midi functions will be available."},
    {91, "The Midi Mapper is either not installed, or not functioning properly."},
    {92, "The Midi Mapper isn't connected to a valid midi output device, no midi data will be "
         "sent."},
    {93, "&OK"},
    {94, "&Cancel"},
    {95, "&Yes"},
    {96, "&No"},
    {97, "&Help"},
    {98, "Can't Find CONTROL.EXE"},
    {99, "Miscellanous Error running CONTROL.EXE"},
    {100, "CONTROL.EXE"},
    {101, "Control Panel"},
    {102, "CtlPanelClass"},
    {103, "Midi Mapper"},
    {104, "Midi Mapper Problem.  Sonavel is using the %s Driver instead."},
    {105, "Are You Sure You Want to Delete This Staff?"},
    {106, "This Printing function not available in this version of Windows."},
    {107, "Unable to obtain a Printer Display Context."},
    {108, "General Printer Failure."},
    {109, "Out of Disk Space."},
    {110, "Not enough memory to print."},
    {111, "Unknown printing problem."},
    {112, "Can't load the fonts necesary for printing."},
    {114, "Printing Error!"},
    {115, "There is no note at the correct location to tie to.  Use the Grid Button to Check."},
    {116, "The Midi Driver was unable to hook IRQ %d.  Record and Play will not work."},
    {118, "There is no default printer set, unable to run this routine."},
    {119, "Unable to load the printer driver, can't run this routine."},
    {120, "The Reelcord can't save Vezadoro files.  Save as a Reelcord file and read into "
          "Vezadoro."},
    {121, "The Vezadoro can't save Reelcord files.  Save as a Vezadoro file and read into "
          "Reelcord."},
};

constexpr bool sortedById() {
    for (std::size_t i = 1; i < std::size(kStrings); ++i) {
        if (kStrings[i - 1].first >= kStrings[i].first) {
            return false;
        }
    }
    return true;
}
static_assert(sortedById(), "string table must stay sorted by id");

} // namespace

std::string_view LoadK3String(int id) {
    const auto* end = std::end(kStrings);
    const auto* it = std::lower_bound(std::begin(kStrings), end, id,
                                      [](const auto& entry, int key) { return entry.first < key; });
    return (it != end && it->first == id) ? it->second : std::string_view{};
}

} // namespace support
