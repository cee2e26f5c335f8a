// The SANE module: SANE's calls on the platform's scanner types, for
// platform/sane.cpp, which loads it on first use.
#include "platform/backends/sane_backend.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Value as the word of a number option of Type: a whole number rounded to
// the nearest, a fixed-point one in 1/65536ths. False when the word cannot
// hold it (it would come out as another number) or it is no number.
bool WordOf(SANE_Value_Type Type, double Value, SANE_Word& W) {
  // X is Value in the word's own units: a fixed value is scaled by 65536 (2.5 becomes 163840),
  // while a whole number is rounded half away from zero (2.5 becomes 3).
  const double X = Type == SANE_TYPE_FIXED ? Value * (1 << SANE_FIXED_SCALE_SHIFT) : std::round(Value);
  // The check is written as a negated range so that NaN also fails: every comparison with NaN is
  // false.
  if (!(X >= -2147483648.0 && X < 2147483648.0)) return false;
  // For fixed options SANE_FIX converts Value itself; X was only needed for the range check.
  W = Type == SANE_TYPE_FIXED ? SANE_FIX(Value) : static_cast<SANE_Word>(X);
  return true;
}

// sane_init runs once per process and its result is kept; a failed start is not retried, and the
// reported version is not used.
bool SaneStarted() {
  static std::once_flag Once;
  static bool Ok = false;
  std::call_once(Once, [] {
    SANE_Int Version = 0;
    Ok = sane_init(&Version, nullptr) == SANE_STATUS_GOOD;
  });
  return Ok;
}

// Statuses without a case of their own, including I/O and memory errors, all become Failed.
TSaneRead FromStatus(SANE_Status S) {
  switch (S) {
    case SANE_STATUS_GOOD: return TSaneRead::Data;
    case SANE_STATUS_EOF: return TSaneRead::EndOfFrame;
    case SANE_STATUS_NO_DOCS: return TSaneRead::NoDocuments;
    case SANE_STATUS_JAMMED: return TSaneRead::Jammed;
    case SANE_STATUS_CANCELLED: return TSaneRead::Cancelled;
    default: return TSaneRead::Failed;
  }
}

// Owns the SANE handle: the destructor closes it, so a TSaneHandle must be deleted once and not
// copied.
class TSaneHandle final : public ILKSaneHandle {
 public:
  explicit TSaneHandle(SANE_Handle H) : FHandle(H) {}
  ~TSaneHandle() override { sane_close(FHandle); }

  std::vector<TSaneOption> Options() override {
    std::vector<TSaneOption> List;
    SANE_Int Count = 0;
    // Option 0's value is the number of options, itself included, so real options run from index
    // 1.
    if (sane_control_option(FHandle, 0, SANE_ACTION_GET_VALUE, &Count, nullptr) != SANE_STATUS_GOOD) return List;
    // A device claiming more options than any device has is not believed.
    Count = std::min<SANE_Int>(Count, 4096);
    String Group;
    // Each group descriptor's title carries over to the options that follow it until the next
    // group; options before the first group get an empty Group.
    for (SANE_Int i = 1; i < Count; ++i) {
      const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
      if (!D) continue;
      TSaneOption O;
      O.Name = D->name ? D->name : "";
      O.Title = D->title ? D->title : "";
      O.Description = D->desc ? D->desc : "";
      switch (D->type) {
        case SANE_TYPE_BOOL: O.Type = TSaneType::Bool; break;
        case SANE_TYPE_INT: O.Type = TSaneType::Int; break;
        case SANE_TYPE_FIXED: O.Type = TSaneType::Fixed; break;
        case SANE_TYPE_STRING: O.Type = TSaneType::String; break;
        case SANE_TYPE_BUTTON: O.Type = TSaneType::Button; break;
        // SANE_TYPE_GROUP, and any type not listed above, becomes Group.
        default: O.Type = TSaneType::Group; break;
      }
      switch (D->unit) {
        case SANE_UNIT_PIXEL: O.Unit = TSaneUnit::Pixel; break;
        case SANE_UNIT_BIT: O.Unit = TSaneUnit::Bit; break;
        case SANE_UNIT_MM: O.Unit = TSaneUnit::Mm; break;
        case SANE_UNIT_DPI: O.Unit = TSaneUnit::Dpi; break;
        case SANE_UNIT_PERCENT: O.Unit = TSaneUnit::Percent; break;
        case SANE_UNIT_MICROSECOND: O.Unit = TSaneUnit::Microsecond; break;
        default: O.Unit = TSaneUnit::None; break;
      }
      if (O.Type == TSaneType::Group) Group = O.Title;
      O.Group = Group;
      const bool Numeric = O.Type == TSaneType::Bool || O.Type == TSaneType::Int || O.Type == TSaneType::Fixed;
      // For numeric options Count is the number of words in the value, never below 1: size 16
      // gives 4, and size 0 gives 1.
      O.Count = Numeric ? std::max<Integer>(1, D->size / static_cast<Integer>(sizeof(SANE_Word))) : 1;
      O.Active = SANE_OPTION_IS_ACTIVE(D->cap);
      O.Settable = SANE_OPTION_IS_SETTABLE(D->cap);
      O.Advanced = (D->cap & SANE_CAP_ADVANCED) != 0;
      O.Automatic = (D->cap & SANE_CAP_AUTOMATIC) != 0;
      // Looks the option up by name again; nameless entries and groups get no constraint.
      if (!O.Name.empty() && O.Type != TSaneType::Group) O.HasConstraint = GetConstraint(O.Name, O.Constraint);
      List.push_back(std::move(O));
    }
    return List;
  }

  // True only for an option that is both active and settable, not for one that is merely present.
  bool HasOption(const String& Name) override {
    Integer i = FindOption(Name);
    if (i < 0) return false;
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    return D && SANE_OPTION_IS_ACTIVE(D->cap) && SANE_OPTION_IS_SETTABLE(D->cap);
  }

  bool GetConstraint(const String& Name, TSaneConstraint& Out) override {
    Integer i = FindOption(Name);
    if (i < 0) return false;
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    if (!D) return false;
    Out = TSaneConstraint{};
    // Converts a constraint word by the option's own type, so fixed ranges come back in real
    // units.
    auto Num = [&](SANE_Word W) { return D->type == SANE_TYPE_FIXED ? SANE_UNFIX(W) : static_cast<double>(W); };
    switch (D->constraint_type) {
      case SANE_CONSTRAINT_RANGE:
        Out.IsRange = true;
        Out.Min = Num(D->constraint.range->min);
        Out.Max = Num(D->constraint.range->max);
        Out.Quant = Num(D->constraint.range->quant);
        return true;
      case SANE_CONSTRAINT_WORD_LIST:
        // Element 0 of a word list is its length, and the values follow it.
        for (SANE_Word k = 1; k <= D->constraint.word_list[0]; ++k) Out.Values.push_back(Num(D->constraint.word_list[k]));
        return true;
      case SANE_CONSTRAINT_STRING_LIST:
        // A string list ends with a null pointer.
        for (int k = 0; D->constraint.string_list[k]; ++k) Out.Strings.push_back(D->constraint.string_list[k]);
        return true;
      // SANE_CONSTRAINT_NONE lands here: false, with Out left empty.
      default:
        return false;
    }
  }

  bool GetNumber(const String& Name, double& Value) override {
    Integer i = FindOption(Name);
    if (i < 0) return false;
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    if (!D || (D->type != SANE_TYPE_INT && D->type != SANE_TYPE_FIXED && D->type != SANE_TYPE_BOOL) ||
        D->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
      return false;
    // The buffer holds every word of the value plus one spare word, and only the first word is
    // returned.
    std::vector<SANE_Word> W(D->size / sizeof(SANE_Word) + 1);
    if (sane_control_option(FHandle, i, SANE_ACTION_GET_VALUE, W.data(), nullptr) != SANE_STATUS_GOOD) return false;
    Value = D->type == SANE_TYPE_FIXED ? SANE_UNFIX(W[0]) : static_cast<double>(W[0]);
    return true;
  }

  bool GetString(const String& Name, String& Value) override {
    Integer i = FindOption(Name);
    if (i < 0) return false;
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    if (!D || D->type != SANE_TYPE_STRING || D->size <= 0) return false;
    // The extra zero byte keeps Buf terminated even when the device fills all D->size bytes.
    std::vector<char> Buf(D->size + 1, 0);
    if (sane_control_option(FHandle, i, SANE_ACTION_GET_VALUE, Buf.data(), nullptr) != SANE_STATUS_GOOD) return false;
    Value = Buf.data();
    return true;
  }

  bool SetNumber(const String& Name, double Value) override {
    Integer i = FindOption(Name);
    if (i < 0) return false;
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    if (!D || !SANE_OPTION_IS_SETTABLE(D->cap)) return false;
    SANE_Word W;
    // Only INT and FIXED options are accepted; bool options go through SetBool.
    if ((D->type != SANE_TYPE_FIXED && D->type != SANE_TYPE_INT) || !WordOf(D->type, Value, W)) return false;
    return Set(i, &W);
  }

  bool SetString(const String& Name, const String& Value) override {
    Integer i = FindOption(Name);
    if (i < 0) return false;
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
    if (!D || D->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(D->cap)) return false;
    // The buffer is at least D->size bytes, and at least the value plus a terminator; it is
    // zero-filled, so everything after the value is zeros.
    std::vector<char> Buf(std::max<size_t>(D->size, Value.size() + 1), 0);
    std::memcpy(Buf.data(), Value.c_str(), Value.size());
    return Set(i, Buf.data());
  }

  // Neither type nor capability is checked here: the device's status for the set is the result.
  bool SetBool(const String& Name, bool Value) override {
    Integer i = FindOption(Name);
    if (i < 0) return false;
    SANE_Bool B = Value ? SANE_TRUE : SANE_FALSE;
    return Set(i, &B);
  }

  bool GetNumbers(const String& Name, std::vector<double>& Values) override {
    const Integer i = FindOption(Name);
    const SANE_Option_Descriptor* D = i < 0 ? nullptr : sane_get_option_descriptor(FHandle, i);
    if (!D || (D->type != SANE_TYPE_INT && D->type != SANE_TYPE_FIXED) || D->size < SANE_Int(sizeof(SANE_Word)))
      return false;
    std::vector<SANE_Word> W(D->size / sizeof(SANE_Word) + 1);
    if (sane_control_option(FHandle, i, SANE_ACTION_GET_VALUE, W.data(), nullptr) != SANE_STATUS_GOOD) return false;
    // Drops the spare word, so Values gets D->size / 4 entries; for example, size 12 gives 3.
    W.pop_back();
    Values.clear();
    for (SANE_Word w : W) Values.push_back(D->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w));
    return true;
  }

  bool SetNumbers(const String& Name, const std::vector<double>& Values) override {
    const Integer i = FindOption(Name);
    const SANE_Option_Descriptor* D = i < 0 ? nullptr : sane_get_option_descriptor(FHandle, i);
    // The count must match exactly; for example, an option of size 16 needs 4 values.
    if (!D || !SANE_OPTION_IS_SETTABLE(D->cap) || (D->type != SANE_TYPE_INT && D->type != SANE_TYPE_FIXED) ||
        D->size < SANE_Int(sizeof(SANE_Word)) || Values.size() != size_t(D->size) / sizeof(SANE_Word))
      return false;
    std::vector<SANE_Word> W(Values.size());
    for (size_t k = 0; k < Values.size(); ++k)
      if (!WordOf(D->type, Values[k], W[k])) return false;
    return Set(i, W.data());
  }

  bool Press(const String& Name) override {
    const Integer i = FindOption(Name);
    const SANE_Option_Descriptor* D = i < 0 ? nullptr : sane_get_option_descriptor(FHandle, i);
    // Unlike SetNumber, a press also requires the option to be active.
    if (!D || D->type != SANE_TYPE_BUTTON || !SANE_OPTION_IS_ACTIVE(D->cap) || !SANE_OPTION_IS_SETTABLE(D->cap))
      return false;
    // A button takes no value, so null is passed.
    return Set(i, nullptr);
  }

  TSaneRead Start(String& Error, Int64& FrameBytes) override {
    SANE_Status S = sane_start(FHandle);
    if (S != SANE_STATUS_GOOD) {
      // The mapped status still distinguishes, for example, no documents from a jam.
      Error = sane_strstatus(S);
      return FromStatus(S);
    }
    SANE_Parameters P{};
    // The frame length is computed in 64 bits: 2550 bytes per line x 3300 lines gives 8415000. A
    // negative line count, which means unknown, gives -1.
    FrameBytes = sane_get_parameters(FHandle, &P) == SANE_STATUS_GOOD && P.lines >= 0 && P.bytes_per_line >= 0
                     ? Int64(P.bytes_per_line) * P.lines
                     : -1;
    return TSaneRead::Data;
  }

  bool GetParameters(TSaneParameters& Out) override {
    SANE_Parameters P{};
    if (sane_get_parameters(FHandle, &P) != SANE_STATUS_GOOD) return false;
    Out.Format = P.format;
    Out.LastFrame = P.last_frame;
    Out.BytesPerLine = P.bytes_per_line;
    Out.PixelsPerLine = P.pixels_per_line;
    Out.Lines = P.lines;
    Out.Depth = P.depth;
    return true;
  }

  TSaneRead Read(Byte* Buffer, Integer Max, Integer& Got, String& Error) override {
    SANE_Int Len = 0;
    SANE_Status S = sane_read(FHandle, Buffer, Max, &Len);
    // Got is clamped to 0..Max, so a length beyond the buffer is never reported; EOF and errors
    // report 0.
    Got = (S == SANE_STATUS_GOOD) ? std::max<SANE_Int>(0, std::min<SANE_Int>(Len, Max)) : 0;
    // EOF ends a frame and is not an error, so Error is left untouched.
    if (S != SANE_STATUS_GOOD && S != SANE_STATUS_EOF) Error = sane_strstatus(S);
    return FromStatus(S);
  }

  void Cancel() override { sane_cancel(FHandle); }

  bool TakeOptionsChanged() override {
    const bool Changed = FOptionsChanged;
    FOptionsChanged = false;
    return Changed;
  }

 private:
  // Sets option i to what Value points at; the device's info word marks a
  // change of the other options (SANE_INFO_RELOAD_OPTIONS).
  bool Set(Integer i, void* Value) {
    SANE_Int Info = 0;
    const bool Ok = sane_control_option(FHandle, i, SANE_ACTION_SET_VALUE, Value, &Info) == SANE_STATUS_GOOD;
    // Only a successful set can raise the mark, and only TakeOptionsChanged clears it.
    if (Ok && (Info & SANE_INFO_RELOAD_OPTIONS) != 0) FOptionsChanged = true;
    return Ok;
  }

  // Rescans every option on each call because the count can change after a reload; the first name
  // that matches wins, and -1 means not found.
  Integer FindOption(const String& Name) {
    SANE_Int Count = 0;
    if (sane_control_option(FHandle, 0, SANE_ACTION_GET_VALUE, &Count, nullptr) != SANE_STATUS_GOOD) return -1;
    for (SANE_Int i = 1; i < Count; ++i) {
      const SANE_Option_Descriptor* D = sane_get_option_descriptor(FHandle, i);
      if (D && D->name && Name == D->name) return i;
    }
    return -1;
  }

  SANE_Handle FHandle;
  bool FOptionsChanged = false;
};

class TSaneBackend final : public ILKSaneBackend {
 public:
  // SANE_TRUE asks for local devices only; null fields become empty strings.
  std::vector<TSaneDeviceInfo> ListDevices() override {
    std::vector<TSaneDeviceInfo> List;
    if (!SaneStarted()) return List;
    const SANE_Device** Devices = nullptr;
    if (sane_get_devices(&Devices, SANE_TRUE) != SANE_STATUS_GOOD || !Devices) return List;
    for (int i = 0; Devices[i]; ++i) {
      auto S = [](const char* P) { return String(P ? P : ""); };
      List.push_back({S(Devices[i]->name), S(Devices[i]->vendor), S(Devices[i]->model), S(Devices[i]->type)});
    }
    return List;
  }

  // The returned handle belongs to the caller, and deleting it closes the device.
  ILKSaneHandle* Open(const String& Name, String& Error) override {
    if (!SaneStarted()) {
      Error = "SANE could not be started";
      return nullptr;
    }
    SANE_Handle H = nullptr;
    SANE_Status S = sane_open(Name.c_str(), &H);
    if (S != SANE_STATUS_GOOD || !H) {
      Error = sane_strstatus(S);
      return nullptr;
    }
    return new TSaneHandle(H);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* LKBackendKind() { return LK_SANE_BACKEND_KIND; }

// There is one backend object per process, returned only when Version equals
// kLKSaneBackendVersion.
extern "C" __attribute__((visibility("default"))) void* LKBackendEntry(int Version) {
  static TSaneBackend Backend;
  return Version == kLKSaneBackendVersion ? static_cast<ILKSaneBackend*>(&Backend) : nullptr;
}
