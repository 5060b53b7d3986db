// Stands in for a source file of one of tessel's rooms: it includes the
// header named by PROBE_INCLUDE. The tests compile it with the include roots
// that room's library is built with, and nothing else.
#define PROBE_QUOTE(name) #name
#define PROBE_HEADER(name) PROBE_QUOTE(name)
#include PROBE_HEADER(PROBE_INCLUDE)
