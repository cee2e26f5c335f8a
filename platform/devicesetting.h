// One setting of a device or of a media element, as the device describes
// it: its key, the label shown for it, its kind, its range or its choices,
// and its present value. The media and device back ends fill these; the
// settings dialog shows and edits them without knowing where they came
// from.
//
// Threads: plain data.
#pragma once

#include <utility>
#include <vector>

#include "platform/system.h"

struct TDeviceSetting {
  enum TKind : Byte { kInteger, kReal, kBoolean, kChoice, kText };
  String Key;    ///< what the back end knows it by
  String Label;  ///< what is shown
  String Group;  ///< the page it is shown on ("" : the first)
  TKind Kind = kInteger;
  /// kInteger and kReal: the range and the step between values.
  double Min = 0, Max = 0, Step = 1;
  /// kInteger, kReal, kBoolean (0 or 1) and kChoice (the chosen entry's
  /// value): the present value.
  double Value = 0;
  String Text;  ///< kText: the present text
  /// kChoice: the entries, each with its label and value.
  std::vector<std::pair<String, Int64>> Choices;
};
