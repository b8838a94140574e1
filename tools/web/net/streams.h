#pragma once

// The two streams a browser's connection comes over.

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <type_traits>

namespace tolvane {

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

template <class Stream>
inline constexpr bool IsTls = std::is_same_v<Stream, TlsStream>;

}  // namespace tolvane
