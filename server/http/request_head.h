// The request head at the start of a connection's input: how far it reaches,
// whether it keeps within its bound, and whether its framing is one that every
// reader of HTTP reads alike. Bytes only, so that tables of cases test it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quintara {

struct HeadVerdict {
  int status = 0;           // 0: acceptable (so far); else the status of the refusal, 431 or 400
  std::string_view reason;  // for a refusal: why, as its reply's text says it
  size_t length = 0;        // the whole head with its blank line; 0 while it is not whole
};

// The length of the whole head at the start of input, its blank line
// included (a line may end with CRLF or LF alone, as the parser allows);
// 0 while the blank line has not come.
size_t request_head_length(std::string_view input);

// For each read of a head not yet whole: 431 once more than max_bytes have
// come without the blank line that ends it; else 0, with the length once it
// is whole.
HeadVerdict check_head_size(std::string_view input, size_t max_bytes);

// For a whole request at the start of input, before it is answered: its size
// as above (431), then its framing (400): Content-Length twice with different
// values, Content-Length beside Transfer-Encoding, Transfer-Encoding twice, or
// a field folded onto a second line. The library reads the first
// Content-Length or the last Transfer-Encoding of such a head; a proxy in
// front may read another, and the bytes it takes for a body would be a
// second request here.
HeadVerdict check_request_head(std::string_view input, size_t max_bytes);

}  // namespace quintara
