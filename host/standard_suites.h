// The suites every Host serves from the start.
#pragma once

namespace vexa::host {

class Host;

// Called by the Host constructor. Each host component that serves suites
// adds one call here to its own installer (see README.md).
void InstallStandardSuites(Host& host);

}  // namespace vexa::host
