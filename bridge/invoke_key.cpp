// Temporary until the Z85 key lands: hex of 10 random bytes.
#include "bridge/invoke_key.h"

#include <sys/random.h>

#include <cstdio>

namespace velora {

std::string make_invoke_key() {
    unsigned char bytes[10] = {};
    (void)getrandom(bytes, sizeof bytes, 0);
    std::string key;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        key += pair;
    }
    return key;
}

}  // namespace velora
