#pragma once
// What the system lets both programs do, checked before they begin their work: how many
// threads a process can start, and whether an input can be read more than once.

#include <string>

namespace kels {

// The most threads the system lets this process start: the kernel's limit of threads,
// the user's limit of processes, and one thread per two memory mappings (a stack and its
// guard page) of the limit of mappings; infinite where none is known. The OpenMP runtime
// fails, or crashes, starting more.
double MostThreads();

// Whether the path names an existing file that is neither a regular file nor a folder:
// a device, a pipe (the path of a process substitution too) or a socket, which give their
// content once, or without end.
bool NamesIrregularFile(const std::string& path);

}  // namespace kels
