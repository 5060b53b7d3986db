// "PF World Suite" v2: what a world holds. PF_GetPixelFormat answers the
// pixel-format code of any world this host made, PF_Err_BAD_CALLBACK_PARAM
// for others. PF_NewWorld and PF_DisposeWorld are not served.
#pragma once

#include "host_api.h"

namespace vexa::host {

class Host;

const PF_WorldSuite2* WorldSuite();

// Serves the suite from `host`. Called for every Host.
void InstallWorldSuite(Host& host);

}  // namespace vexa::host
