#pragma once
#include <QString>
#include <memory>

class WindowController;

// EksportAgreso: the window "Eksport til Agresso" (year, period, the marked
// datasett, the file and the heading choice) that runs EksporterAgresso. It
// keeps its placement.
std::unique_ptr<WindowController> makeEksportAgreso();

// Installs the window in the procedure registry (program start).
void installEksportAgreso();

// The file name the window shows for a year and period: the proposed name,
// unless the current name was typed or chosen for the same year and period
// (it stays until the year or period changes). Keeps what it was given in
// GLO:AGRESSOFILE.
QString agressoFileFor(const QString &aar, int periode);
