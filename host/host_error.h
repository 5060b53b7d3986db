// Failures of the host itself (a module that will not load, a parameter name
// that does not exist), as opposed to the error codes commands return.
#pragma once

#include <stdexcept>
#include <string>

namespace vexa::host {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vexa::host
