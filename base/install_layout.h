#pragma once

#include <string>
#include <vector>

// Where the programs find one another and their files: relative to the folder of the running
// program, so that the build tree and an install under any prefix both work.
//
//   build tree:  build/app/vorel-host, build/panel/vorel-panel, build/simulator/printer-simulator,
//                build/plugins/<plugin>, build/simulator/models/printer.json
//   installed:   PREFIX/bin/<programs>, PREFIX/lib/.../vorel/plugins/<plugin>,
//                PREFIX/share/vorel/models/printer.json
//
// The build tree's file wins where there is one: a program run from the build tree never picks
// up an installed copy by accident.
enum class InstalledFile { Plugin, Simulator, PrinterModel };

// The folder of the running program ("." when it cannot be told).
std::string ProgramDirectory();

// Where file is looked for, the build tree's place first, then the installed one.
std::vector<std::string> InstallPlaces(InstalledFile file);

// The first place that holds the file; the build tree's when none does, for the message.
std::string FindInstalled(InstalledFile file);
