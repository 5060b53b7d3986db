/*
 * Registers the ANSI suite directly, then lets the iterate, world and UI installers add theirs to
 * the same host.
 */
#include "standard_suites.h"

#include "basic_suite.h"
#include "host.h"
#include "iterate_suites.h"
#include "ui_suites.h"
#include "world_suite.h"

namespace vexa::host {

void InstallStandardSuites(Host& host) {
    host.suites().Provide(kPFANSISuite, kPFANSISuiteVersion1, AnsiSuite());
    InstallIterateSuites(host);
    InstallWorldSuite(host);
    InstallUISuites(host);
}

}  // namespace vexa::host
