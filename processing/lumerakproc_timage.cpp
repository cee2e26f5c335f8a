// The processing component's side of an image control, built into the
// window library beside the control: the component itself holds the control
// only as a component and its picture, so the library that processes
// pictures needs nothing of the control's type.
#include "processing/lumerakproc.h"
#include "platform/imagecontrol.h"

TImage* TLumerakProc::GetAttachedTImage() const { return static_cast<TImage*>(FImageControl); }

void TLumerakProc::SetTImage(TImage* Image) {
  AttachImageControl(Image, Image ? Image->GetPicture() : nullptr);
}
