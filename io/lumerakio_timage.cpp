// The I/O component's side of an image control, built into the window
// library beside the control: the component itself holds the control only
// as a component and its picture, so the library that reads and writes
// pictures needs nothing of the control's type.
#include "io/lumerakio.h"
#include "platform/imagecontrol.h"

TImage* TLumerakIO::GetAttachedTImage() const { return static_cast<TImage*>(FImageControl); }

void TLumerakIO::SetTImage(TImage* Value) {
  AttachImageControl(Value, Value != nullptr ? Value->GetPicture() : nullptr);
}
