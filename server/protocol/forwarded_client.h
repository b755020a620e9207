// The client behind a reverse proxy: the address a trusted proxy names in
// `Forwarded` (for=) or `X-Forwarded-For`, and only a trusted one.
#pragma once

#include "protocol/client_address.h"

#include <string>
#include <string_view>
#include <vector>

namespace quintara {

// What a request brought: its peer's numeric address and the values of each
// Forwarded and X-Forwarded-For header, in the order they came.
struct ForwardingHeaders {
  std::vector<std::string_view> forwarded;
  std::vector<std::string_view> x_forwarded_for;
};

// The client's numeric address. From a peer outside `trusted` that is the
// peer. From a trusted one it is the right-most address of the chain (the
// for= of Forwarded when that header came, else X-Forwarded-For) that is not
// itself trusted, the left-most when all are; the peer when there is no
// chain, or the address found there is none (an obfuscated name, "unknown").
std::string forwarded_client(std::string_view peer, const ForwardingHeaders &headers,
                             const std::vector<AddressRange> &trusted);

}  // namespace quintara
