// The pixel iterate suites: "PF Iterate8 Suite" v2, "PF iterate16 Suite" v2
// and "PF iterateFloat Suite" v1. Of each, only `iterate` is served; the
// other slots answer PF_Err_INVALID_CALLBACK (unserved.h).
//
// An iterate calls the effect's callback once for every pixel of the
// destination world (or of `area` within it), with x and y the pixel's column
// and row in the destination and the source world's pixel at the same x and y
// as input. The rows are split into contiguous bands, one per thread
// (RenderControl::threads, default every core), so each thread runs long
// stretches of whole rows. The first error a callback returns stops every
// thread at the end of its current row and becomes the iterate's result.
// Progress rises from progress_base to progress_final as rows finish.
#pragma once

#include "host_api.h"

namespace vexa::host {

class Host;

const PF_Iterate8Suite2* Iterate8Suite();
const PF_iterate16Suite2* Iterate16Suite();
const PF_iterateFloatSuite1* IterateFloatSuite();

// Serves the three suites from `host`. Called for every Host.
void InstallIterateSuites(Host& host);

// The threads an iterate runs on for a RenderControl::threads setting.
int IterateThreadCount(int requested);

}  // namespace vexa::host
