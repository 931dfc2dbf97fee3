// Temporary: grants everything until the real table lands.
#include "app/access_policy.h"

namespace velora {

Result<AccessPolicy> AccessPolicy::build(std::string_view) { return AccessPolicy{}; }

std::optional<std::string> AccessPolicy::check_call(std::string_view, std::string_view,
                                                    std::string_view, std::string_view) const {
    return std::nullopt;
}

}  // namespace velora
