// Fetching the body of an "http://" address for the I/O components: the
// address split into host, port and path, the proxy settings, the limits of
// a download (TLKUrlLimits), a stop test and progress in percent.
#pragma once

#include <functional>
#include <vector>

#include "core/hylkdefs.h"

/// What a fetch brought.
struct TLKUrlFetch {
  bool Ok = false;
  /// The address has no host or port: nothing was asked for.
  bool BadAddress = false;
  std::vector<Byte> Body;
  String ContentType;  ///< as the server stated it ("" when it did not)
  String Error;        ///< why it failed ("" when Ok)
};

/// What a fetch may take, the same for every component of the process: the
/// body is held in memory while it arrives, and a server that stops sending
/// (or sends a byte a second) must not hold a load for ever.
struct TLKUrlLimits {
  /// Largest body, in bytes (held to the allocation limit's share for
  /// memory as well); 0 or less: that share alone.
  Int64 MaxBodyBytes = Int64{256} << 20;
  /// Seconds allowed to make the connection; 0 or less: the HTTP library's
  /// own (minutes).
  Integer ConnectSeconds = 30;
  /// A download that moves fewer than LowSpeedBytes a second for
  /// LowSpeedSeconds in a row (headers included) fails; 0 or less in
  /// either: no such bound.
  Integer LowSpeedBytes = 1024;
  Integer LowSpeedSeconds = 30;
  /// Seconds the whole download may take, however steadily it moves (at
  /// the low speed a body of the largest size would take days); 0 or less:
  /// no such bound.
  Integer TotalSeconds = 900;
};
/// The limits in force; any thread may read or set them (a fetch under way
/// keeps those it started with).
TLKUrlLimits LKGetUrlLimits();
void LKSetUrlLimits(const TLKUrlLimits& Limits);

/// Fetches URL (which starts with "http://", any case) through the proxy
/// when ProxyServer is not empty, under the limits in force. Stop is asked
/// while the body arrives; Progress gets percentages of a stated length.
TLKUrlFetch LKFetchURL(const String& URL, const String& ProxyServer, const String& ProxyUserName,
                       const String& ProxyUserPassword, std::function<bool()> Stop,
                       std::function<void(Integer Percent)> Progress);
