#include "standard_suites.h"

#include "basic_suite.h"
#include "host.h"

namespace vexa::host {

void InstallStandardSuites(Host& host) {
    host.suites().Provide(kPFANSISuite, kPFANSISuiteVersion1, AnsiSuite());
}

}  // namespace vexa::host
