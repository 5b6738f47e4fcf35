#pragma once
// Faults injected into the system calls a file written to disk goes
// through, for this test program only: it defines write, fsync and rename
// itself, so every call in the process reaches them first. Unarmed (and for
// every file outside the armed directory) they pass the call on unchanged.
#include <string>
#include <vector>

namespace SyscallFaults {

enum class Fault {
    None,                  // only record what happens
    ShortWrites,           // each write stores and reports at most 100 bytes
    LostBytes,             // the first write stores half of its bytes but reports them all
    FileFsyncFails,        // fsync of a file fails (EIO)
    DirectoryFsyncFails,   // fsync of a directory fails (EIO)
};

// From now on, for files in directory (and the directory itself): apply
// the fault and record each call, as "write <name>", "fsync <name>",
// "fsync-dir ." or "rename <name> -> <name>" (names without the directory).
void arm(const std::string &directory, Fault fault);
void disarm();
std::vector<std::string> events();

// Disarms when it ends.
struct Armed {
    Armed(const std::string &directory, Fault fault) { arm(directory, fault); }
    ~Armed() { disarm(); }
    Armed(const Armed &) = delete;
    Armed &operator=(const Armed &) = delete;
};

}
