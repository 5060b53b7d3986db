// Stands in for a kernel header: it includes a kernel header, as kernels do,
// and then the header named by PROBE_INCLUDE. The tests compile it with the
// kernels' include root and nothing else.
#include "compositing/shade_pixel.h"

#define PROBE_QUOTE(name) #name
#define PROBE_HEADER(name) PROBE_QUOTE(name)
#include PROBE_HEADER(PROBE_INCLUDE)
