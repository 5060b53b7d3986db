// Temporary files removed when a signal ends tessel. A handler may not
// allocate or lock, so the paths live in a few fixed slots.
#pragma once

namespace vexa::cli {

// Installs the handlers, once at start-up. Every signal whose default is to
// end the process gets one (the real-time signals and those faults raise
// too), except those the parent set to be ignored (nohup, `trap '' INT`),
// which stay ignored; after the cleanup each does what it did before. SIGXFSZ is ignored, so a file
// past the size limit fails its write with EFBIG and is reported like any
// other failed write.
void InstallInterruptCleanup();

// Marks `path` to be removed if a signal ends the process; returns the slot
// to pass to ForgetOnInterrupt, or -1 when every slot is taken or the path
// is too long to keep (the file is then left to the normal cleanup).
int RemoveOnInterrupt(const char* path);
void ForgetOnInterrupt(int slot);

// Forgets every path, in a child process just forked: the files are its
// parent's, and a signal that ends the child must leave them be.
void ForgetAllOnInterrupt();

}  // namespace vexa::cli
